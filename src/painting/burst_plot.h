// The tone-burst plot: pressure over time in ms for the shown burst slots, with a zero line, a
// time axis with ms labels and a pressure scale, drawn from scratch onto an image. UI thread only.
#pragma once

#include <cstddef>
#include <vector>

#include <QFont>
#include <QImage>

#include "model/app_state.h"

namespace zv {

// One response: sample k of Pressure[0..Count) at time (FirstIndex + k) * StepMs ms.
struct TBurstPlotCurve {
    const double* Pressure = nullptr;
    std::size_t Count = 0;
    long long FirstIndex = 0;
    double StepMs = 1.0;
    double Peak = 0.0;  // largest |pressure|
    TColor Color = 0;

    double TimeMs(std::size_t k) const {
        return static_cast<double>(FirstIndex + static_cast<long long>(k)) * StepMs;
    }
};

// The axes of one redraw.
struct TBurstPlotScale {
    double T0 = 0.0;  // ms at the left and right edge of the plot area
    double T1 = 1.0;
    double TimeStep = 1.0;  // ms between time labels: 1, 2 or 5 times a power of ten
    double PMax = 1e-3;     // pressure at the top edge; the bottom edge is -PMax
    double PStep = 1e-3;    // pressure between grid lines
};

// Time span of the curves (at least 1 ms) and a symmetric pressure range that holds the largest
// |pressure| of any curve (1e-3 when all are silent), for a plot area `plotWidth` pixels wide.
TBurstPlotScale ComputeBurstPlotScale(const std::vector<TBurstPlotCurve>& curves, int plotWidth);

// Redraws the whole plot onto `image` (its size is the plot's W x H); later curves cover earlier
// ones. Labels use `decimalSeparator`.
void DrawBurstPlot(QImage& image, const std::vector<TBurstPlotCurve>& curves, const QFont& font,
                   char decimalSeparator);

}  // namespace zv
