// The frequency-response plot: level grid, frequency grid, the ticked curves and the axes, drawn
// from scratch onto an image. UI thread only.
#pragma once

#include <array>
#include <vector>

#include <QFont>
#include <QImage>

#include "model/app_state.h"

namespace zv {

struct TAfcPlotSlot {
    bool Ticked = false;  // the slot's check box
    TColor Color = 0;     // the colour selected in the slot's colour box
};

// The level axis of one redraw.
struct TAfcPlotScale {
    double Max = 5.0;  // level range covered by the ticked curves (after widening)
    double Min = -5.0;
    int Step = 1;  // 1, 2, 5, 10 or 20
    int Low = 0;   // lowest and highest grid line, multiples of Step
    int High = 0;
    double K = 0.0;  // pixels per level unit
    int Base = 0;    // pixel row of level 0
};

// A measured curve drawn over the simulated ones: dashed, in its own colour, on the same axes
// and clipped to the plot frame.
struct TAfcPlotOverlay {
    TColor Color = 0;
    std::vector<double> Level;  // dB at grid points 0..FreqPoints; NaN where there is no value
};

// Level range and grid of the plot for an image of height `height`: the range of the ticked
// curves, widened to hold the shown overlays' levels on the grid (±5 dB when there is neither).
TAfcPlotScale ComputeAfcPlotScale(const TAppState& state, const std::array<TAfcPlotSlot, NumSlots>& slots,
                                  int height, const std::vector<TAfcPlotOverlay>& overlays = {});

// Redraws the whole plot onto `image` (its size is the plot's W x H). Sets state.AfcMax[0] and
// state.AfcMin[0] to the level range it used. `logarithmic` is the "Логарифм" check box.
// `overlays` are drawn after the curves, under the axes.
void DrawAfcPlot(QImage& image, TAppState& state, const std::array<TAfcPlotSlot, NumSlots>& slots,
                 bool logarithmic, const QFont& font, const std::vector<TAfcPlotOverlay>& overlays = {});

// Room-mode marks, drawn over a finished plot: short vertical ticks hanging from the top of the
// frame at each mark's frequency, Long ones (axial modes) AfcModeLongTick pixels, the others
// AfcModeShortTick. Marks outside the grid's range are skipped.
struct TAfcModeMark {
    double FreqHz = 0.0;
    bool Long = false;
};
inline constexpr int AfcModeLongTick = 12;
inline constexpr int AfcModeShortTick = 6;
inline constexpr TColor AfcModeTickColor = 0x2040A0;
void DrawAfcModeMarks(QImage& image, const TAppState& state, const std::vector<TAfcModeMark>& marks,
                      bool logarithmic);

}  // namespace zv
