/*
 * Paints the level curves of the seats inside a frame, with a caption, marks at the ends of both
 * axes and a legend column on the right. SetCurves stores copies of the data and asks for a
 * repaint, and paintEvent works out the geometry afresh from the widget's current size, so nothing
 * needs recomputing on a resize. The frame and the legend both take their position from
 * LegendWidth, which keeps them 8 px apart.
 */
#include "ui/optimise_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "model/app_state.h"
#include "painting/qt_text.h"
#include "strings/window_texts.h"
#include "ui/widgets.h"

namespace zv {
namespace {

constexpr int LegendRow = 13;      // px between legend entries
constexpr int LegendSwatchW = 14;  // px of the colour sample before a name
constexpr int LegendTop = 18;

}  // namespace

TSeatPlot::TSeatPlot(QWidget* parent, const QString& name, const QString& caption)
    : QWidget(parent), caption_(caption) {
    setObjectName(name);
    setMinimumSize(300, 150);
}

void TSeatPlot::SetCurves(const std::vector<double>& freq, const std::vector<double>& levels, double lo,
                          double hi, const QStringList& seats) {
    freq_ = freq;
    levels_ = levels;
    seats_ = seats;
    lo_ = lo;
    // A flat range is widened by 1 dB, since the level axis divides by hi_ - lo_: lo = hi = 80
    // becomes 80..81.
    hi_ = hi > lo ? hi : lo + 1.0;
    update();
}

void TSeatPlot::Clear() {
    freq_.clear();
    levels_.clear();
    seats_.clear();
    update();
}

// Entries fill columns from top to bottom, and the column count rounds up: at a height of 150 a
// column holds (150 - 18) / 13 = 10 entries, so 12 seats take two columns. The widest name sets
// the width of both. The floor of one entry avoids a division by zero on widgets lower than 31 px.
int TSeatPlot::LegendWidth() const {
    if (seats_.isEmpty()) {
        return 0;
    }
    int names = 0;
    for (const QString& seat : seats_) {
        names = std::max(names, fontMetrics().horizontalAdvance(seat));
    }
    const int perColumn = std::max(1, (height() - LegendTop) / LegendRow);
    const int columns = static_cast<int>((seats_.size() + perColumn - 1) / perColumn);
    return columns * (LegendSwatchW + 4 + names + 8);
}

QRectF TSeatPlot::PlotArea() const {
    return QRectF(rect()).adjusted(34, 18, -8 - LegendWidth(), -18);
}

QRect TSeatPlot::LegendSwatch(int s) const {
    const int perColumn = std::max(1, (height() - LegendTop) / LegendRow);
    // Repeats the column count of LegendWidth, so the division gives back one column's exact
    // width; change both formulas together. Without seats the count would be zero, hence the
    // separate case.
    const int columnWidth =
        seats_.isEmpty() ? 0
                         : LegendWidth() / ((static_cast<int>(seats_.size()) + perColumn - 1) / perColumn);
    // With 10 entries per column, s = 11 lands in column 1, row 1, its row starting at y = 18 + 13
    // = 31.
    const int left = width() - LegendWidth() + (s / perColumn) * columnWidth;
    const int top = LegendTop + (s % perColumn) * LegendRow;
    return QRect(left, top + 4, LegendSwatchW, 4);
}

void TSeatPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRectF area = PlotArea();
    painter.setPen(Qt::gray);
    painter.drawRect(area);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(area.left(), 13), caption_);
    // With fewer than two frequencies the axis has no span to divide by, so a cleared plot shows
    // just the frame and caption.
    if (freq_.size() < 2 || levels_.empty()) {
        return;
    }
    // Level marks at the top and bottom with the unit, frequency marks at both ends and the unit
    // between them.
    const QString levelUnit = Q(str::OptPlotLevelUnit);
    painter.drawText(QPointF(2, area.top() + 10), QString::number(hi_, 'f', 0));
    painter.drawText(QPointF(2, area.top() + 22), levelUnit);
    painter.drawText(QPointF(2, area.bottom()), QString::number(lo_, 'f', 0));
    painter.drawText(QPointF(area.left(), height() - 4), QString::number(freq_.front(), 'f', 0));
    const QString top = QString::number(freq_.back(), 'f', 0);
    painter.drawText(QPointF(area.right() - painter.fontMetrics().horizontalAdvance(top), height() - 4), top);
    const QString freqUnit = Q(str::OptPlotFreqUnit);
    painter.drawText(
        QPointF(area.center().x() - painter.fontMetrics().horizontalAdvance(freqUnit) / 2.0, height() - 4),
        freqUnit);

    for (int s = 0; s < static_cast<int>(seats_.size()); ++s) {
        const QRect swatch = LegendSwatch(s);
        painter.fillRect(swatch, ToQColor(DefaultSlotColors[static_cast<std::size_t>(s) % NumSlots]));
        painter.drawText(QPointF(swatch.right() + 5, swatch.bottom() + 3), seats_[s]);
    }

    const double logLo = std::log(freq_.front());
    const double logSpan = std::log(freq_.back()) - logLo;
    // Equal ratios take equal widths: on a band of 20..200 Hz, 40 Hz lies at log 2 / log 10, about
    // 30 % of the width.
    auto x = [&](double f) { return area.left() + (std::log(f) - logLo) / logSpan * area.width(); };
    auto y = [&](double level) {
        const double t = (std::clamp(level, lo_, hi_) - lo_) / (hi_ - lo_);
        return area.bottom() - t * area.height();
    };
    painter.setRenderHint(QPainter::Antialiasing);
    // Set after the marks and the legend, which lie outside the frame and would be clipped away.
    painter.setClipRect(area);
    for (int s = 0; s < Curves(); ++s) {
        QPainterPath path;
        for (std::size_t i = 0; i < freq_.size(); ++i) {
            // Levels lie seat after seat: with 400 frequencies, seat 2 starts at index 800.
            // Curves() rounds down, so an incomplete last seat is not read.
            const QPointF p(x(freq_[i]), y(levels_[static_cast<std::size_t>(s) * freq_.size() + i]));
            if (i == 0) {
                path.moveTo(p);
            } else {
                path.lineTo(p);
            }
        }
        painter.setPen(QPen(ToQColor(DefaultSlotColors[static_cast<std::size_t>(s) % NumSlots]), 1.5));
        painter.drawPath(path);
    }
}

}  // namespace zv
