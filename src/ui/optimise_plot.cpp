#include "ui/optimise_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "model/app_state.h"
#include "ui/widgets.h"

namespace zv {

TSeatPlot::TSeatPlot(QWidget* parent, const QString& name, const QString& caption)
    : QWidget(parent), caption_(caption) {
    setObjectName(name);
    setMinimumSize(260, 160);
}

void TSeatPlot::SetCurves(const std::vector<double>& freq, const std::vector<double>& levels, double lo,
                          double hi) {
    freq_ = freq;
    levels_ = levels;
    lo_ = lo;
    hi_ = hi > lo ? hi : lo + 1.0;
    update();
}

void TSeatPlot::Clear() {
    freq_.clear();
    levels_.clear();
    update();
}

void TSeatPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRectF area = QRectF(rect()).adjusted(34, 18, -8, -18);
    painter.setPen(Qt::gray);
    painter.drawRect(area);
    painter.setPen(Qt::black);
    painter.drawText(QPointF(area.left(), 13), caption_);
    if (freq_.size() < 2 || levels_.empty()) {
        return;
    }
    // Level marks at the top and bottom, frequency marks at both ends.
    painter.drawText(QPointF(2, area.top() + 10), QString::number(hi_, 'f', 0));
    painter.drawText(QPointF(2, area.bottom()), QString::number(lo_, 'f', 0));
    painter.drawText(QPointF(area.left(), height() - 4), QString::number(freq_.front(), 'f', 0));
    const QString top = QString::number(freq_.back(), 'f', 0);
    painter.drawText(QPointF(area.right() - painter.fontMetrics().horizontalAdvance(top), height() - 4), top);

    const double logLo = std::log(freq_.front());
    const double logSpan = std::log(freq_.back()) - logLo;
    auto x = [&](double f) { return area.left() + (std::log(f) - logLo) / logSpan * area.width(); };
    auto y = [&](double level) {
        const double t = (std::clamp(level, lo_, hi_) - lo_) / (hi_ - lo_);
        return area.bottom() - t * area.height();
    };
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    for (int s = 0; s < Curves(); ++s) {
        QPainterPath path;
        for (std::size_t i = 0; i < freq_.size(); ++i) {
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
