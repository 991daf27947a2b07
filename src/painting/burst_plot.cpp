/*
 * Draws sound pressure over time for a set of curves onto an image. The scale is worked out first
 * from the curves together, and two small mappings built on it then turn times into columns and
 * pressures into rows for grid, labels and curves alike. Painting goes from back to front: white
 * background, grid with labels, curves, zero line and axes. Nothing is kept between calls.
 */
#include "painting/burst_plot.h"

#include <algorithm>
#include <cmath>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QString>

#include "painting/qt_text.h"
#include "strings/string_consts.h"
#include "strings/window_texts.h"

namespace zv {

namespace {

// The frame of the frequency-response plot, with room for the pressure labels on the left.
constexpr int FrameLeft = 70;
constexpr int FrameRight = 30;
constexpr int FrameTop = 30;
constexpr int FrameBottom = 30;
constexpr int MinLabelSpacing = 70;  // pixels between time labels at least
constexpr int PressureLines = 4;     // grid lines above the zero line (and as many below)

const QColor GridColor(192, 192, 192);

QColor ToColor(TColor c) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (c & 0xFFFFFFu)));
}

// The smallest of 1, 2, 5 times a power of ten that is at least `x` (> 0).
double NiceStep(double x) {
    // The power is the decade at or below x: 37 gives 10, and the first multiple not below 37 is 5
    // * 10 = 50.
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
        // The tolerance keeps a value that is a rounding error above a round step from jumping to
        // the next one.
        if (m * power >= x * (1 - 1e-12)) {
            return m * power;
        }
    }
    return 10 * power;
}

// A label in the general format with at most 6 significant digits and the given separator.
QString Label(double v, char separator) {
    // Also turns negative zero into zero, which rounding up a small negative start time can
    // produce.
    if (std::fabs(v) < 1e-300) {
        v = 0;
    }
    QString text = QString::number(v, 'g', 6);
    if (separator != '.') {
        text.replace('.', QChar(separator));
    }
    return text;
}

// Paints a white box first so that grid lines do not run through the text. `y` is the text's top,
// and the pen is put back because the caller sets the grid pen only once.
void TextOut(QPainter& painter, int x, int y, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), Qt::white);
    const QPen pen = painter.pen();
    painter.setPen(Qt::black);
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    painter.setPen(pen);
}

}  // namespace

TBurstPlotScale ComputeBurstPlotScale(const std::vector<TBurstPlotCurve>& curves, int plotWidth) {
    TBurstPlotScale scale;
    bool any = false;
    double peak = 0.0;
    for (const TBurstPlotCurve& c : curves) {
        if (c.Pressure == nullptr || c.Count == 0) {
            continue;
        }
        const double t0 = c.TimeMs(0);
        const double t1 = c.TimeMs(c.Count - 1);
        scale.T0 = any ? std::min(scale.T0, t0) : t0;
        scale.T1 = any ? std::max(scale.T1, t1) : t1;
        peak = std::max(peak, c.Peak);
        any = true;
    }
    if (!any) {
        scale.T0 = 0.0;
        scale.T1 = 1.0;
    }
    // A single sample at 5 ms gets the axis 5 to 6 ms; without this the time mapping would divide
    // by zero.
    if (!(scale.T1 - scale.T0 >= 1.0)) {
        scale.T1 = scale.T0 + 1.0;
    }
    const double msPerPixel = (scale.T1 - scale.T0) / std::max(1, plotWidth);
    // 300 ms over 700 pixels needs at least 30 ms per label, which becomes 50.
    scale.TimeStep = NiceStep(msPerPixel * MinLabelSpacing);
    // A peak of 0.9 gives 0.225 per line, rounded up to 0.5, so PMax is 2. The fallback covers
    // silence and a peak that is not finite, which would give no usable step.
    scale.PStep = NiceStep(peak > 0 && std::isfinite(peak) ? peak / PressureLines : 1e-3 / PressureLines);
    scale.PMax = scale.PStep * PressureLines;
    return scale;
}

void DrawBurstPlot(QImage& image, const std::vector<TBurstPlotCurve>& curves, const QFont& font,
                   char decimalSeparator) {
    if (image.isNull()) {
        return;
    }
    const int width = image.width();
    const int height = image.height();
    const int plotWidth = std::max(1, width - FrameLeft - FrameRight);
    const int plotHeight = std::max(1, height - FrameTop - FrameBottom);
    const TBurstPlotScale scale = ComputeBurstPlotScale(curves, plotWidth);
    const auto x = [&](double t) {
        return FrameLeft +
               static_cast<int>(std::nearbyint((t - scale.T0) / (scale.T1 - scale.T0) * plotWidth));
    };
    const int zeroRow = FrameTop + plotHeight / 2;
    const auto y = [&](double p) {
        const double row = zeroRow - p / scale.PMax * (plotHeight / 2.0);
        // Limited before the cast because a double beyond the int range has no defined result
        // there.
        return static_cast<int>(std::nearbyint(std::clamp(row, -1e6, 1e6)));
    };

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font);
    painter.fillRect(image.rect(), Qt::white);
    painter.setPen(QPen(GridColor, 1));

    for (int i = -PressureLines; i <= PressureLines; ++i) {
        const int row = y(i * scale.PStep);
        painter.drawLine(FrameLeft, row, width - FrameRight, row);
        TextOut(painter, 4, row - 7, Label(i * scale.PStep, decimalSeparator));
    }
    // First multiple of the step at or after T0: a start of 13 ms with a step of 5 gives 15.
    const double firstLabel = std::ceil(scale.T0 / scale.TimeStep) * scale.TimeStep;
    for (double t = firstLabel; t <= scale.T1 + 1e-9 * scale.TimeStep; t += scale.TimeStep) {
        const int column = x(t);
        painter.drawLine(column, FrameTop, column, height - FrameBottom);
        TextOut(painter, column - 7, height - FrameBottom + 6, Label(t, decimalSeparator));
    }
    TextOut(painter, width - FrameRight - 10, height - FrameBottom + 18, Q(str::BurstTimeUnit));
    TextOut(painter, 4, FrameTop - 24, Q(str::BurstPressureUnit));

    // Each curve: per pixel column the first, lowest, highest and last sample, so that a long
    // response keeps its envelope and a short one its shape.
    for (const TBurstPlotCurve& c : curves) {
        if (c.Pressure == nullptr || c.Count == 0) {
            continue;
        }
        const double* p = c.Pressure;
        QPolygon line;
        int column = x(c.TimeMs(0));
        int lo = y(p[0]);
        int hi = lo;
        int last = lo;
        line << QPoint(column, lo);
        for (std::size_t k = 1; k < c.Count; ++k) {
            const int cx = x(c.TimeMs(k));
            const int cy = y(p[k]);
            if (cx != column) {
                line << QPoint(column, lo) << QPoint(column, hi) << QPoint(column, last);
                column = cx;
                lo = hi = cy;
            }
            // Rows grow downwards, so the lowest pressure is the largest row. Rows 100, 80, 120,
            // 90 in one column give lo 120, hi 80 and last 90, and the line leaves for the next
            // column from 90.
            lo = std::max(lo, cy);
            hi = std::min(hi, cy);
            last = cy;
        }
        // The loop writes a column only when the next one starts, so the final column is written
        // here.
        line << QPoint(column, lo) << QPoint(column, hi) << QPoint(column, last);
        painter.setPen(QPen(ToColor(c.Color), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    }

    // Zero line and axes over everything.
    painter.setPen(QPen(Qt::black, 1));
    painter.drawLine(FrameLeft, zeroRow, width - FrameRight, zeroRow);
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPoint axes[] = {{FrameLeft, FrameTop},
                           {FrameLeft, height - FrameBottom},
                           {width - FrameRight + 1, height - FrameBottom}};
    painter.drawPolyline(axes, 3);
}

}  // namespace zv
