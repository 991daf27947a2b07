#include "painting/afc_plot.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPolygon>
#include <QRect>
#include <QString>

namespace zv {

namespace {

// Plot frame: the plot area spans x from FrameLeft to W - FrameRight and y from FrameTop to
// H - FrameBottom.
constexpr int FrameLeft = 60;
constexpr int FrameRight = 30;
constexpr int FrameTop = 30;
constexpr int FrameBottom = 30;
constexpr int LevelLabelX = 30;
constexpr int LevelLabelRise = 7;        // a level label's top is this far above its grid line
constexpr int FreqLabelShift = 7;        // a frequency label's left is this far left of its grid line
constexpr int FreqLabelFromBottom = 24;  // a frequency label's top is this far above the image bottom

const QColor GridColor(192, 192, 192);

// No finite level a double can carry reaches this many dB; a range beyond it can only come from an
// infinite or undefined stored extreme and is held here so the grid stays drawable.
constexpr double LevelLimit = 1.0e4;
// Pixel coordinates are held within this bound; beyond it a point is far outside any image anyway.
constexpr double PixelLimit = 1 << 22;

// Nearest integer, halves to even, saturated to +-PixelLimit; undefined values give 0.
int Nint(double v) {
    const double r = std::nearbyint(v);
    if (std::isnan(r)) {
        return 0;
    }
    return static_cast<int>(std::clamp(r, -PixelLimit, PixelLimit));
}

double SaneLevel(double v) {
    return std::isnan(v) ? 0.0 : std::clamp(v, -LevelLimit, LevelLimit);
}

QColor ToQColor(TColor c) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (c & 0xFFFFFFu)));
}

// Writes `text` with its cell's top-left corner at (x, y), in black on a white cell.
void TextOut(QPainter& painter, int x, int y, const QString& text) {
    const QFontMetrics metrics = painter.fontMetrics();
    painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), Qt::white);
    const QPen pen = painter.pen();
    painter.setPen(Qt::black);
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
    painter.setPen(pen);
}

// Column of frequency `f` (Hz) on a plot `plotWidth` pixels wide.
class TFreqAxis {
  public:
    TFreqAxis(const TAppState& state, bool logarithmic, int plotWidth)
        : Lo_(state.FreqLoHz), Hi_(state.FreqHiHz), Logarithmic_(logarithmic), PlotWidth_(plotWidth) {}

    int X(double f) const {
        const double t = Logarithmic_ ? std::log(f / Lo_) / std::log(Hi_ / Lo_) : (f - Lo_) / (Hi_ - Lo_);
        return Nint(t * PlotWidth_) + FrameLeft;
    }

  private:
    double Lo_;
    double Hi_;
    bool Logarithmic_;
    int PlotWidth_;
};

}  // namespace

TAfcPlotScale ComputeAfcPlotScale(const TAppState& state, const std::array<TAfcPlotSlot, NumSlots>& plotSlots,
                                  int height, const std::vector<TAfcPlotOverlay>& overlays) {
    TAfcPlotScale scale;
    const auto first =
        std::find_if(plotSlots.begin(), plotSlots.end(), [](const TAfcPlotSlot& s) { return s.Ticked; });
    if (first != plotSlots.end()) {
        const auto i = static_cast<std::size_t>(first - plotSlots.begin());
        scale.Max = state.AfcMax[1 + i];
        scale.Min = state.AfcMin[1 + i];
    }
    for (std::size_t i = 0; i < plotSlots.size(); ++i) {
        if (!plotSlots[i].Ticked) {
            continue;
        }
        if (scale.Max < state.AfcMax[1 + i]) {
            scale.Max = state.AfcMax[1 + i];
        }
        if (scale.Min > state.AfcMin[1 + i]) {
            scale.Min = state.AfcMin[1 + i];
        }
    }
    // Shown measurements count too: the first value found starts the range when no curve is ticked.
    bool any = first != plotSlots.end();
    const auto points = static_cast<std::size_t>(std::clamp(state.FreqPoints, 0, MaxFreqPoints)) + 1;
    for (const TAfcPlotOverlay& overlay : overlays) {
        for (std::size_t j = 0; j < std::min(points, overlay.Level.size()); ++j) {
            const double level = overlay.Level[j];
            if (std::isnan(level)) {
                continue;
            }
            scale.Max = any ? std::max(scale.Max, level) : level;
            scale.Min = any ? std::min(scale.Min, level) : level;
            any = true;
        }
    }
    scale.Max = SaneLevel(scale.Max);
    scale.Min = SaneLevel(scale.Min);
    if (scale.Max == scale.Min) {
        scale.Max += 0.5;
        scale.Min -= 0.5;
    }

    const int span = height - FrameTop - FrameBottom;
    const double k0 = span / (scale.Max - scale.Min);
    scale.Step = k0 > 40 ? 1 : k0 > 20 ? 2 : k0 > 8 ? 5 : k0 > 4 ? 10 : 20;
    scale.Low = (Nint(scale.Min) / scale.Step - 1) * scale.Step;
    scale.High = (Nint(scale.Max) / scale.Step + 1) * scale.Step;
    scale.K = static_cast<double>(span) / (scale.High - scale.Low);
    scale.Base = Nint(scale.High * scale.K + FrameTop);
    return scale;
}

void DrawAfcPlot(QImage& image, TAppState& state, const std::array<TAfcPlotSlot, NumSlots>& plotSlots,
                 bool logarithmic, const QFont& font, const std::vector<TAfcPlotOverlay>& overlays) {
    if (image.isNull()) {
        return;
    }
    const int width = image.width();
    const int height = image.height();

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setFont(font);
    painter.fillRect(image.rect(), Qt::white);
    painter.setPen(QPen(GridColor, 1));

    const TAfcPlotScale scale = ComputeAfcPlotScale(state, plotSlots, height, overlays);
    state.AfcMax[0] = scale.Max;
    state.AfcMin[0] = scale.Min;
    const auto y = [&scale](double level) { return scale.Base - Nint(level * scale.K); };
    const TFreqAxis axis(state, logarithmic, width - FrameLeft - FrameRight);

    for (int level = scale.Low; level <= scale.High; level += scale.Step) {
        const int row = y(level);
        painter.drawLine(FrameLeft, row, width - FrameRight, row);
        TextOut(painter, LevelLabelX, row - LevelLabelRise, QString::number(level));
    }

    const int freqHi = state.FreqHiHz;
    for (int f = state.FreqLoHz; f <= freqHi;) {
        const int column = axis.X(f);
        painter.drawLine(column, FrameTop, column, height - FrameBottom);
        TextOut(painter, column - FreqLabelShift, height - FreqLabelFromBottom, QString::number(f));
        f += f < 100 ? 10 : logarithmic ? 50 : 20;
    }

    // Each curve is one stroke from the first grid point to the last; later slots cover earlier ones.
    const auto points = static_cast<std::size_t>(std::clamp(state.FreqPoints, 0, MaxFreqPoints));
    QPolygon curve(static_cast<qsizetype>(points + 1));
    for (std::size_t i = 0; i < plotSlots.size(); ++i) {
        if (!plotSlots[i].Ticked) {
            continue;
        }
        const auto& levels = state.AfcLevel[i];
        curve[0] = QPoint(FrameLeft, y(levels[0]));
        for (std::size_t j = 1; j <= points; ++j) {
            curve[static_cast<qsizetype>(j)] = QPoint(axis.X(state.FreqTable[j]), y(levels[j]));
        }
        painter.setPen(QPen(ToQColor(plotSlots[i].Color), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(curve);
    }

    // Measured curves: each run of points with a value is one dashed stroke.
    painter.save();
    painter.setClipRect(QRect(QPoint(FrameLeft, FrameTop), QPoint(width - FrameRight, height - FrameBottom)));
    for (const TAfcPlotOverlay& overlay : overlays) {
        painter.setPen(QPen(ToQColor(overlay.Color), 2, Qt::DashLine, Qt::FlatCap, Qt::RoundJoin));
        QPolygon run;
        const std::size_t n = std::min(points + 1, overlay.Level.size());
        for (std::size_t j = 0; j <= n; ++j) {
            if (j < n && !std::isnan(overlay.Level[j])) {
                run << QPoint(j == 0 ? FrameLeft : axis.X(state.FreqTable[j]),
                              y(SaneLevel(overlay.Level[j])));
                continue;
            }
            if (run.size() > 1) {
                painter.drawPolyline(run);
            }
            run.clear();
        }
    }
    painter.restore();

    // Axes over everything; the frequency axis reaches one pixel past the frame.
    painter.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPoint axes[] = {{FrameLeft, FrameTop},
                           {FrameLeft, height - FrameBottom},
                           {width - FrameRight + 1, height - FrameBottom}};
    painter.drawPolyline(axes, 3);
}

void DrawAfcModeMarks(QImage& image, const TAppState& state, const std::vector<TAfcModeMark>& marks,
                      bool logarithmic) {
    if (image.isNull() || state.FreqHiHz <= state.FreqLoHz || (logarithmic && state.FreqLoHz == 0)) {
        return;
    }
    const TFreqAxis axis(state, logarithmic, image.width() - FrameLeft - FrameRight);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(ToQColor(AfcModeTickColor), 1));
    for (const TAfcModeMark& mark : marks) {
        if (mark.FreqHz < state.FreqLoHz || mark.FreqHz > state.FreqHiHz) {
            continue;
        }
        const int column = axis.X(mark.FreqHz);
        const int length = mark.Long ? AfcModeLongTick : AfcModeShortTick;
        painter.drawLine(column, FrameTop + 1, column, FrameTop + length);
    }
}

}  // namespace zv
