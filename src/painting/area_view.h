// The map view: the images of the shown interference slots tiled side by side, each under a
// label with its level range, and the colour scale at the right edge. Drawn from scratch onto an
// image from plain inputs; UI thread only. Also the pure rules of the two scale fields.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <QFont>
#include <QImage>

#include "model/area_map.h"
#include "painting/area_image.h"

namespace zv {

// Placement of the scale fields relative to the drawing surface's top-left corner: both at
// left = width - AreaScaleFieldFromRight; the top field at AreaMaxFieldTop, the bottom field at
// AreaMinFieldTop.
inline constexpr int AreaScaleFieldFromRight = 35;
inline constexpr int AreaMaxFieldTop = 1;
inline constexpr int AreaMinFieldTop = 513;

// One slot as the view shows it.
struct TAreaViewSlot {
    bool Shown = false;             // the slot's check box is ticked
    const QImage* Image = nullptr;  // the slot's image; null or empty draws no picture
    double Min = 0.0;               // lowest and highest level of the shown result, dB
    double Max = 0.0;
    double Freq = 0.0;  // Hz, of the run that produced the shown result
};

struct TAreaViewInput {
    std::array<TAreaViewSlot, NumSlots> Slots{};
    double RoomX = 0.0;  // mm
    double RoomY = 0.0;
    double RoomZ = 0.0;
    TAreaOrientation Orientation = TAreaOrientation::Horizontal;  // selected now
    double ScaleTop = DefaultAreaScaleTop;                        // MaxAmp[0], dB
    double ScaleBottom = DefaultAreaScaleBottom;                  // MinAmp[0], dB
    char DecimalSeparator = ',';
};

// Takes each slot's range and frequency (MinAmp/MaxAmp[1 + s], ResultFreq[s]) and the shared
// scale from `map`; leaves Shown, Image, the room and the orientation to the caller.
void FillAreaViewLevels(const TAreaMap& map, TAreaViewInput& input);

// Tiles for n shown slots (n >= 1) on a surface of the given size: `Rows` x `Columns` tiles of
// TileWidth x TileHeight pixels, the first at the top-left; tile (row, column) starts at
// (round(column * TileWidth), round(row * TileHeight)), its label at +(5, 4) and its picture, of
// ImageWidth x ImageHeight pixels, at +(5, 17). The tile area leaves 80 pixels at the right for
// the colour scale and 10 at the bottom. Returns no tiles (Rows = 0) when that area is empty.
struct TAreaTileLayout {
    int Rows = 0;
    int Columns = 0;
    double TileWidth = 0.0;
    double TileHeight = 0.0;
    int ImageWidth = 0;
    int ImageHeight = 0;
};
TAreaTileLayout ComputeAreaTileLayout(int surfaceWidth, int surfaceHeight, double planeAspect, int n);

// A level as the view writes it: rounded to three significant digits (an exact tie to the even
// digit), with exactly one decimal ("85,3", "105,0", "-7,3"); from 1000 up in magnitude after
// that rounding in exponent form ("1,23E+03").
std::string FormatAreaLevel(double value, char decimalSeparator);
// A frequency as the labels write it: general format, at most 8 significant digits ("62,5").
std::string FormatAreaFreq(double hz, char decimalSeparator);
// The label of slot `slot` (0..15): "3) SPL: -7,3 .. 12,0dB, F=1000".
std::string AreaSlotLabel(int slot, const TAreaViewSlot& data, char decimalSeparator);

// Redraws the whole view onto `surface` (its size is the view's client size): white background,
// the tiles of the shown slots in slot order when the room has no zero extent, and always the
// colour scale of `palette` with ticks and labels from ScaleTop down to ScaleBottom.
void DrawAreaView(QImage& surface, const TAreaViewInput& input, const TAreaPalette& palette,
                  const QFont& font);

// --- The scale fields ------------------------------------------------------------------------

// `text` as a whole number: an optional sign and decimal digits, nothing else, within int range.
std::optional<int> ReadWholeNumber(std::string_view text);

struct TAreaScale {
    int Top = 0;
    int Bottom = 0;
};
// The change rule: the scale to apply (top from the top field, bottom from the bottom field),
// or nothing when the pair is unusable (a text that is not a whole number, or bottom >= top);
// the changed field then turns red.
std::optional<TAreaScale> AreaScaleToApply(std::string_view topText, std::string_view bottomText);
// The exit rule: whether leaving a field must put the applied scale back into both fields
// (bottom above top, a field that is not a whole number counting as -1111 on top and 1111 at the
// bottom). Equal values stay as typed.
bool AreaScaleExitRestores(std::string_view topText, std::string_view bottomText);
// The key filter of a whole-number field with magnitude bound `tag`: Backspace ('\b') and digits
// are accepted anywhere, a minus sign only with the caret at the start (`caret` 0); every key but
// Backspace is dropped while the text reads as a whole number (0 if it does not) of magnitude >= tag
// and nothing is selected.
bool AreaScaleKeyAccepted(char32_t key, std::string_view text, int caret, bool hasSelection, int tag);

}  // namespace zv
