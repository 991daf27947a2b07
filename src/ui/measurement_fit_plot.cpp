/*
 * Draws measured levels on a logarithmic frequency axis with the comparison band shaded behind
 * them. SetCurves and SetBand store what to draw and ask for a repaint; paintEvent then works the
 * picture out afresh from that state and the current widget size. X is the one mapping from
 * frequency to pixels, so the band edges and the curves always line up.
 */
#include "ui/measurement_fit_plot.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/widgets.h"

namespace zv {

TFitBandPlot::TFitBandPlot(QWidget* parent) : QWidget(parent) {
    setObjectName("PlotFitBand");
    setMinimumSize(300, 130);
}

void TFitBandPlot::SetCurves(std::vector<TCurve> curves, double loHz, double hiHz) {
    curves_ = std::move(curves);
    // A non-positive, empty or reversed range would break the logarithms or the division in X, so
    // the previous axis stays while the curves are still replaced.
    if (loHz > 0.0 && hiHz > loHz) {
        axisLo_ = loHz;
        axisHi_ = hiHz;
    }
    update();
}

void TFitBandPlot::SetBand(double lo, double hi, bool valid) {
    bandLo_ = lo;
    bandHi_ = hi;
    bandValid_ = valid && lo < hi;
    update();
}

QRectF TFitBandPlot::Area() const {
    return QRectF(rect()).adjusted(8, 6, -8, -18);
}

double TFitBandPlot::X(double f) const {
    const QRectF area = Area();
    // The clamp puts frequencies beyond the axis on its edge. With an axis of 10..500 Hz, 70.7 Hz
    // gives ln 7.07 / ln 50 = 0.5, the middle of the area.
    const double t = (std::log(std::clamp(f, axisLo_, axisHi_)) - std::log(axisLo_)) /
                     (std::log(axisHi_) - std::log(axisLo_));
    return area.left() + t * area.width();
}

void TFitBandPlot::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const QRectF area = Area();
    if (bandValid_) {
        const QRectF band(QPointF(X(bandLo_), area.top()), QPointF(X(bandHi_), area.bottom()));
        painter.fillRect(band, QColor(220, 230, 245));
        painter.setPen(QColor(90, 110, 160));
        painter.drawLine(band.topLeft(), band.bottomLeft());
        painter.drawLine(band.topRight(), band.bottomRight());
        const QString lo = QString::number(bandLo_, 'g', 4), hi = QString::number(bandHi_, 'g', 4);
        painter.drawText(QPointF(band.left(), height() - 4), lo);
        painter.drawText(QPointF(band.right() - painter.fontMetrics().horizontalAdvance(hi), height() - 4),
                         hi);
    }
    painter.setPen(Qt::gray);
    painter.drawRect(area);
    // The vertical range of the levels within the axis.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const TCurve& c : curves_) {
        for (std::size_t i = 0; i < c.Data.Freq.size(); ++i) {
            if (c.Data.Freq[i] >= axisLo_ && c.Data.Freq[i] <= axisHi_ && std::isfinite(c.Data.Level[i])) {
                lo = std::min(lo, c.Data.Level[i]);
                hi = std::max(hi, c.Data.Level[i]);
            }
        }
    }
    // With no usable level lo is still +infinity and hi -infinity; a flat curve has lo == hi,
    // which would divide by zero in y. Both end here, with the band and frame already drawn.
    if (!(lo < hi)) {
        return;
    }
    auto y = [&](double level) { return area.bottom() - (level - lo) / (hi - lo) * area.height(); };
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(area);
    for (const TCurve& c : curves_) {
        QPainterPath path;
        bool started = false;
        for (std::size_t i = 0; i < c.Data.Freq.size(); ++i) {
            const double f = c.Data.Freq[i];
            if (f < axisLo_ || f > axisHi_ || !std::isfinite(c.Data.Level[i])) {
                // A skipped point leaves no gap: the next usable point is joined to the last one
                // drawn.
                continue;
            }
            const QPointF p(X(f), y(c.Data.Level[i]));
            if (!started) {
                path.moveTo(p);
                started = true;
            } else {
                path.lineTo(p);
            }
        }
        painter.setPen(QPen(ToQColor(c.Color), 1.2, Qt::DashLine));
        painter.drawPath(path);
    }
}

}  // namespace zv
