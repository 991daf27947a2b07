// The room view: the room box in an oblique projection with its axes, dimensions, the loudspeakers of
// the current group and the microphones, drawn from scratch onto an image. UI thread only.
//
// Projection: x runs to the right, z upwards, and the depth y down and to the left at 45 degrees with
// half scale, so the front wall (y = 0) lies up and to the right of the back wall. Pointer hit-testing
// must use ScreenX/ScreenY with the projection of the last redraw, which is what the user sees.
#pragma once

#include <bitset>

#include <QFont>
#include <QImage>
#include <QPoint>

#include "model/app_state.h"

namespace zv {

// Where the room lies on the view. Both members are zero until the first redraw on a room tab.
struct TRoomProjection {
    double ViewScale = 0.0;  // pixels per millimetre; exactly 0 when the room has no volume
    QPoint ViewOrigin;       // pixel of the room corner (0, 0, 0)
};

// Pixel column and row of the room point (x, y, z) in mm. The scaled offset from the origin is
// rounded to the nearest integer, halves to even, before the integer origin is added; offsets far
// beyond any image are held at a large bound instead of overflowing.
int ScreenX(const TRoomProjection& view, double x, double y, double z);
int ScreenY(const TRoomProjection& view, double x, double y, double z);

// The projection that fits `room` into an image of `width` x `height` pixels: 50 px margins at the
// left and top, the binding dimension filling the image less 100 px. A room with a zero extent (or
// an image without room for the margins) gets scale 0 and the origin at (width / 3, height / 2).
TRoomProjection FitRoomView(const TRoomProject& room, int width, int height);

// What the view needs from the window's controls.
struct TRoomViewInput {
    int Tab = 0;               // active tab; 0..2 show the room, any other tab a white image
    int LoudspeakerCount = 0;  // entries of the loudspeaker list (0..MaxLoudspeakers)
    std::bitset<MaxLoudspeakers> LoudspeakerSelected;  // bit i: list entry i is selected
    int MicrophoneCount = 0;                           // entries of the microphone list (0..MaxMicrophones)
    std::bitset<MaxMicrophones> MicrophoneSelected;
    char DecimalSeparator = '.';  // of the dimension texts
};

// Redraws the whole view onto `image` (its size is the view's W x H). On tabs 0 to 2 it draws the
// room of state.Project with the loudspeakers of state.CurrentGrLS and every microphone listed,
// highlighting the selection that belongs to the tab (loudspeakers on tab 1; microphones on tab 2
// unless the microphone line is being edited, and on every tab in multi-selection mode), the edges
// in state.HighlightEdges and, in microphone-line mode, the line being edited; `view` receives the
// projection it used. On any other tab it only fills the image white and leaves `view` unchanged.
// The texts use `font` made bold.
void DrawRoomView(QImage& image, const TAppState& state, const TRoomViewInput& input, const QFont& font,
                  TRoomProjection& view);

}  // namespace zv
