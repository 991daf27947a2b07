/*
 * Draws the decay pictures: impulse responses over time, decay curves per band, and a waterfall of
 * spectra as a colour image or as stacked slices. Each picture starts by clearing the image and
 * taking the plot area from one helper, and axes and data are then mapped into that area, so both
 * must be given matching value ranges. Ticks and number labels come from shared helpers. In the
 * two time plots the data is clipped to the area and the frame is drawn after it. Nothing is kept
 * between calls.
 */
#include "painting/decay_plot.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QPen>
#include <QPolygonF>

#include "painting/qt_text.h"
#include "strings/decay_texts.h"

namespace zv {

namespace {

// The level range shared by curves, slices, axes and colour scale. The colour stops in
// WaterfallColor end at the same two levels and must change with them.
constexpr double TopDb = 0.0;
constexpr double FloorDb = -60.0;
constexpr int MarginLeft = 56;    // the rotated caption and the tick labels
constexpr int MarginTop = 22;     // the title
constexpr int MarginBottom = 34;  // the tick labels and the caption
constexpr int MarginRight = 14;
constexpr int ScaleMarginRight = 64;
constexpr int LegendRowHeight = 14;  // the waterfall image's colour scale with its labels
const QColor GridColor(215, 215, 215);
// Entry b belongs to band b in curves and legend. The legend indexes without wrapping round, so
// DecayBandsHz must not have more entries than this list.
const QColor BandColors[] = {Qt::black, QColor(0, 110, 220), QColor(0, 160, 70), QColor(220, 120, 0),
                             QColor(200, 0, 60)};

QString Label(double v, char separator) {
    // Ticks are summed step by step, so the one at zero may come out as a tiny remainder, which
    // the general format would print in exponent form.
    if (std::fabs(v) < 1e-9) {
        v = 0;
    }
    QString text = QString::number(v, 'g', 6);
    if (separator != '.') {
        text.replace('.', QChar(separator));
    }
    return text;
}

// The smallest of 1, 2, 5 times a power of ten that is at least `x` (> 0).
double NiceStep(double x) {
    const double power = std::pow(10.0, std::floor(std::log10(x)));
    for (double m : {1.0, 2.0, 5.0}) {
        if (m * power >= x * (1 - 1e-12)) {
            return m * power;
        }
    }
    // Reached for values above 5 times the power: 7 has the power 1 and gives 10.
    return 10 * power;
}

// Round values between lo and hi, about `spacing` pixels apart over `pixels`.
std::vector<double> Ticks(double lo, double hi, int pixels, int spacing) {
    std::vector<double> ticks;
    // Equal, reversed or undefined limits give no ticks. The axis functions rely on it: their
    // division by v1 - v0 is reached only when the two differ.
    if (!(hi > lo) || pixels <= 0) {
        return ticks;
    }
    // 0 to 300 over 700 pixels at a spacing of 70 allows 10 steps of 30, rounded up to 50: ticks
    // at 0, 50 and so on to 300.
    const double step = NiceStep((hi - lo) / std::max(1, pixels / spacing));
    // The small tolerances keep ticks that lie exactly on lo or hi despite rounding.
    for (double v = std::ceil(lo / step - 1e-9) * step; v <= hi + 1e-9 * step; v += step) {
        ticks.push_back(v);
    }
    return ticks;
}

// Clears the image, writes the title and gives the plot area.
QRect Begin(QImage& image, QPainter& p, const QString& title, int right, int extraTop = 0) {
    // Must come before all other drawing, because it wipes the image. The font height is fixed in
    // pixels, like the margins around the plot.
    image.fill(Qt::white);
    QFont font = p.font();
    font.setPixelSize(11);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 3, image.width(), 16), Qt::AlignCenter, title);
    // At least 10 pixels each way, so that later divisions by the width or height do not meet
    // zero.
    return QRect(MarginLeft, MarginTop + extraTop, std::max(10, image.width() - MarginLeft - right),
                 std::max(10, image.height() - MarginTop - extraTop - MarginBottom));
}

// The horizontal axis below `area` from v0 (left) to v1 (right): tick labels, the caption under
// them and, with `grid`, vertical grid lines.
void XAxis(QPainter& p, const QRect& a, double v0, double v1, const QString& caption, char sep, bool grid) {
    for (double v : Ticks(std::min(v0, v1), std::max(v0, v1), a.width(), 70)) {
        const int x = a.left() + static_cast<int>(std::lround((v - v0) / (v1 - v0) * a.width()));
        if (grid) {
            p.setPen(GridColor);
            p.drawLine(x, a.top(), x, a.bottom());
        }
        p.setPen(Qt::black);
        p.drawLine(x, a.bottom(), x, a.bottom() + 3);
        p.drawText(QRect(x - 40, a.bottom() + 4, 80, 14), Qt::AlignHCenter | Qt::AlignTop, Label(v, sep));
    }
    p.drawText(QRect(a.left(), a.bottom() + 18, a.width(), 14), Qt::AlignHCenter | Qt::AlignTop, caption);
}

// The vertical axis left of `area` from v0 (bottom) to v1 (top), the caption turned upright.
void YAxis(QPainter& p, const QRect& a, double v0, double v1, const QString& caption, char sep, bool grid) {
    for (double v : Ticks(std::min(v0, v1), std::max(v0, v1), a.height(), 28)) {
        // v0 lies at the bottom even when it is the larger value; the waterfall image passes its
        // end time there so that time runs downwards.
        const int y = a.bottom() - static_cast<int>(std::lround((v - v0) / (v1 - v0) * a.height()));
        if (grid) {
            p.setPen(GridColor);
            p.drawLine(a.left(), y, a.right(), y);
        }
        p.setPen(Qt::black);
        p.drawLine(a.left() - 3, y, a.left(), y);
        p.drawText(QRect(a.left() - 44, y - 7, 40, 14), Qt::AlignRight | Qt::AlignVCenter, Label(v, sep));
    }
    p.save();
    // Moves the origin beside the axis and turns it by a quarter, so the caption is laid out in a
    // flat box as long as the area is high. Restoring the saved state keeps later drawing upright.
    p.translate(a.left() - 50, a.center().y());
    p.rotate(-90);
    p.drawText(QRect(-a.height() / 2, -4, a.height(), 14), Qt::AlignCenter, caption);
    p.restore();
}

// Lines of coloured text in the plot area's top right corner on a white box.
void Legend(QPainter& p, const QRect& a, const std::vector<std::pair<QPen, QString>>& items) {
    if (items.empty()) {
        return;
    }
    int width = 0;
    for (const auto& item : items) {
        width = std::max(width, p.fontMetrics().horizontalAdvance(item.second));
    }
    const int line = 14;
    const QSize size(width + 30, line * static_cast<int>(items.size()) + 4);
    const QRect box(QPoint(a.right() - 4 - size.width(), a.top() + 4), size);
    p.fillRect(box, Qt::white);
    p.setPen(GridColor);
    p.drawRect(box);
    int y = box.top() + 2;
    for (const auto& item : items) {
        p.setPen(item.first);
        p.drawLine(box.left() + 4, y + line / 2, box.left() + 22, y + line / 2);
        p.setPen(Qt::black);
        p.drawText(QRect(box.left() + 26, y, width + 4, line), Qt::AlignLeft | Qt::AlignVCenter, item.second);
        y += line;
    }
}

// The same as one row of items centred above the plot area.
void LegendRow(QPainter& p, const QRect& a, const std::vector<std::pair<QPen, QString>>& items) {
    int width = 0;
    for (const auto& item : items) {
        // Each item takes 18 pixels of line, 3 of gap, its text and 5 of space. The total is
        // needed first to centre the row; a row wider than the area starts at its left edge.
        width += 26 + p.fontMetrics().horizontalAdvance(item.second);
    }
    int x = a.left() + std::max(0, (a.width() - width) / 2);
    const int y = a.top() - LegendRowHeight - 2;
    for (const auto& item : items) {
        p.setPen(item.first);
        p.drawLine(x, y + LegendRowHeight / 2, x + 18, y + LegendRowHeight / 2);
        p.setPen(Qt::black);
        const int w = p.fontMetrics().horizontalAdvance(item.second);
        p.drawText(QRect(x + 21, y, w + 2, LegendRowHeight), Qt::AlignLeft | Qt::AlignVCenter, item.second);
        x += 26 + w;
    }
}

// One response, each pixel column a line between the extremes of the samples it covers.
void DrawTrace(QPainter& p, const QRect& a, const TDecayTrace& t, TDecaySpan span, QColor color) {
    // Samples must be set; DrawImpulsePlot checks it. Each response is scaled by its own peak, so
    // two of them can be compared in shape but not in level.
    const std::vector<double>& s = *t.Samples;
    double peak = 0;
    for (double v : s) {
        peak = std::max(peak, std::fabs(v));
    }
    if (s.empty() || !(peak > 0) || !(span.T1 > span.T0)) {
        return;
    }
    p.setPen(color);
    const double msPerPixel = (span.T1 - span.T0) / a.width();
    const auto last = static_cast<long long>(s.size()) - 1;
    const double scale = a.height() / 2.2 / peak;  // the axis runs from -1.1 to 1.1
    const int mid = a.top() + a.height() / 2;
    for (int x = 0; x < a.width(); ++x) {
        const double ta = span.T0 + x * msPerPixel - t.FirstMs;
        // The samples from this column's start to the next one's first, so that columns join up.
        auto k0 = static_cast<long long>(std::floor(ta * t.RateHz / 1000.0));
        // At 48000 Hz and 0.5 ms per pixel, with the trace starting at T0, column 0 takes samples
        // 0 to 24 and column 1 starts at 24. Rounding down with floor matters before the first
        // sample: a plain cast would turn -0.5 into 0.
        auto k1 = static_cast<long long>(std::floor((ta + msPerPixel) * t.RateHz / 1000.0));
        if (k1 < 0 || k0 > last) {
            continue;
        }
        k0 = std::max(k0, 0LL);
        k1 = std::min(k1, last);
        double lo = s[static_cast<std::size_t>(k0)], hi = lo;
        for (long long k = k0 + 1; k <= k1; ++k) {
            lo = std::min(lo, s[static_cast<std::size_t>(k)]);
            hi = std::max(hi, s[static_cast<std::size_t>(k)]);
        }
        p.drawLine(a.left() + x, mid - static_cast<int>(std::lround(hi * scale)), a.left() + x,
                   mid - static_cast<int>(std::lround(lo * scale)));
    }
}

void DrawCurves(QPainter& p, const QRect& a, const TDecayFigures& f, double firstMs, TDecaySpan span,
                Qt::PenStyle style) {
    for (std::size_t b = 0; b < f.Bands.size(); ++b) {
        const TBandDecay& band = f.Bands[b];
        QPen pen(BandColors[b % std::size(BandColors)]);
        pen.setStyle(style);
        pen.setWidthF(1.3);
        p.setPen(pen);
        QPolygonF line;
        for (std::size_t i = 0; i < band.CurveDb.size(); ++i) {
            // Curve points lie CurveStep samples apart: 48 at 48000 Hz is 1 ms.
            const double t = firstMs + static_cast<double>(i * f.CurveStep) * 1000.0 / f.RateHz;
            // Minus infinity cannot be drawn, so levels stop 1 dB below the floor. The first point
            // under the floor is still added, so the line crosses the plot's lower edge before it
            // ends, and the clip set by the caller cuts the rest.
            const double db = std::max(FloorDb - 1.0, band.CurveDb[i]);  // -inf once the energy is spent
            line << QPointF(a.left() + a.width() * (t - span.T0) / (span.T1 - span.T0),
                            a.top() + a.height() * (TopDb - db) / (TopDb - FloorDb));
            if (db < FloorDb) {
                break;
            }
        }
        p.drawPolyline(line);
    }
}

// An empty range gives 0 instead of a division by zero. The result is not limited to 0..1, so
// callers clamp where they need to.
double Fraction(double v, double lo, double hi) {
    return hi > lo ? (v - lo) / (hi - lo) : 0.0;
}

// The level of a spectrum between its points, linearly.
double LevelAt(const TWaterfall& w, std::size_t slice, double pos) {
    const std::size_t nf = w.FreqHz.size();
    // `pos` counts in points: 3.25 takes three quarters of point 3 and one quarter of point 4. The
    // last point has no right neighbour and is used as it is.
    const auto j = std::min(static_cast<std::size_t>(std::max(0.0, pos)), nf - 1);
    if (j + 1 >= nf) {
        return w.At(slice, nf - 1);
    }
    const double frac = pos - static_cast<double>(j);
    return w.At(slice, j) * (1 - frac) + w.At(slice, j + 1) * frac;
}

void DrawWaterfallImage(QPainter& p, const QRect& a, const TWaterfall& w, char sep) {
    const std::size_t nf = w.FreqHz.size(), ns = w.TimeMs.size();
    const double step = ns > 1 ? w.TimeMs[1] - w.TimeMs[0] : 10.0;
    // Each slice fills a band of rows, so the axis ends one step after the last time: slices at 0,
    // 10 and 20 ms give an axis to 30 ms. A single slice is taken as 10 ms long.
    const double tEnd = w.TimeMs.back() + step;
    QImage cells(a.size(), QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto s = std::min(ns - 1, static_cast<std::size_t>(static_cast<double>(y) / a.height() * ns));
        auto* row = reinterpret_cast<QRgb*>(cells.scanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // Columns are spread evenly over the point numbers while the axis is linear in Hz, so
            // the two agree only for evenly spaced frequencies.
            row[x] = WaterfallColor(LevelAt(w, s, (x + 0.5) / a.width() * static_cast<double>(nf - 1)));
        }
    }
    p.drawImage(a.topLeft(), cells);
    p.setPen(Qt::black);
    p.drawRect(a);
    XAxis(p, a, w.FreqHz.front(), w.FreqHz.back(), Q(str::DecayFreqAxis), sep, false);
    YAxis(p, a, tEnd, 0.0, Q(str::DecayTimeAxis), sep, false);
    // The colour scale, 0 dB at the top.
    const QRect bar(a.right() + 10, a.top(), 12, a.height());
    for (int y = 0; y < bar.height(); ++y) {
        p.setPen(QColor::fromRgb(WaterfallColor(TopDb + (FloorDb - TopDb) * y / (bar.height() - 1.0))));
        p.drawLine(bar.left(), bar.top() + y, bar.right(), bar.top() + y);
    }
    p.setPen(Qt::black);
    p.drawRect(bar);
    for (double db : Ticks(FloorDb, TopDb, bar.height(), 24)) {
        const int y =
            bar.top() + static_cast<int>(std::lround((TopDb - db) / (TopDb - FloorDb) * bar.height()));
        p.drawLine(bar.right(), y, bar.right() + 3, y);
        p.drawText(QRect(bar.right() + 5, y - 7, 40, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   db == TopDb ? Label(db, sep) + Q(str::DecayDbUnit) : Label(db, sep));
    }
}

void DrawWaterfallSlices(QPainter& p, const QRect& a, const TWaterfall& w, char sep) {
    const std::size_t nf = w.FreqHz.size(), ns = w.TimeMs.size();
    const double depthX = 0.22 * a.width(), depthY = 0.36 * a.height();
    // The front slice gets what the depth leaves over: an area of 500 x 300 gives a depth of 110 x
    // 108 and a front of 390 x 192.
    const QRect front(a.left(), a.top() + static_cast<int>(depthY), a.width() - static_cast<int>(depthX),
                      a.height() - static_cast<int>(depthY));
    const double lo = w.FreqHz.front(), hi = w.FreqHz.back();
    const auto x = [&](double f) { return front.left() + Fraction(f, lo, hi) * front.width(); };
    const auto y = [&](double db) {
        return front.bottom() - Fraction(std::clamp(db, FloorDb, TopDb), FloorDb, TopDb) * front.height();
    };
    // At most one point per pixel column: the loudest of the spectrum's points it covers.
    const std::size_t stride = std::max<std::size_t>(1, nf / static_cast<std::size_t>(front.width()));
    const QColor firstColor = QColor::fromRgb(DecayModelRgb), lastColor(150, 175, 215);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The first spectrum at the back, drawn first; the later ones, lower as the sound dies away, come
    // forward without hiding it.
    for (std::size_t s = 0; s < ns; ++s) {
        // 1 for the first slice at the back, 0 for the last at the front; five slices stand at 1,
        // 0.75, 0.5, 0.25 and 0. It counts slices, not times, so the time axis below fits evenly
        // spaced times starting at 0.
        const double depth = ns > 1 ? 1.0 - static_cast<double>(s) / static_cast<double>(ns - 1) : 0.0;
        const QPointF shift(depthX * depth, -depthY * depth);
        QPolygonF slice;
        // Floor points at both ends close the outline, so that the white filling covers what
        // stands behind the slice.
        slice << QPointF(x(lo), y(FloorDb)) + shift;
        for (std::size_t j = 0; j < nf; j += stride) {
            double level = FloorDb;
            for (std::size_t k = j; k < std::min(nf, j + stride); ++k) {
                level = std::max(level, w.At(s, k));
            }
            slice << QPointF(x(w.FreqHz[j]), y(level)) + shift;
        }
        slice << QPointF(x(hi), y(FloorDb)) + shift;
        const double later = 1.0 - depth;  // paler with time
        const QColor c =
            QColor::fromRgbF(firstColor.redF() + (lastColor.redF() - firstColor.redF()) * later,
                             firstColor.greenF() + (lastColor.greenF() - firstColor.greenF()) * later,
                             firstColor.blueF() + (lastColor.blueF() - firstColor.blueF()) * later);
        p.setPen(QPen(c, s == 0 ? 1.6 : 1.0));
        p.setBrush(Qt::white);
        p.drawPolygon(slice);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.drawLine(front.bottomLeft(), front.topLeft());
    XAxis(p, front, lo, hi, Q(str::DecayFreqAxis), sep, false);
    YAxis(p, front, FloorDb, TopDb, Q(str::DecayLevelAxis), sep, false);
    // The time axis runs from the back's right end (0) to the front's.
    const double tLast = w.TimeMs.back();
    const QPointF t0(front.right(), front.bottom()), t1(front.right() + depthX, front.bottom() - depthY);
    p.drawLine(t0, t1);
    for (double t : Ticks(0.0, tLast, static_cast<int>(std::hypot(depthX, depthY)), 40)) {
        // With a last time of 200 ms, 50 ms lies a quarter of the way from the back end to the
        // front.
        const QPointF at = t1 + (t0 - t1) * Fraction(t, 0.0, tLast);
        p.drawLine(at, at + QPointF(4, 0));
        p.drawText(QRectF(at.x() + 6, at.y() - 7, 40, 14), Qt::AlignLeft | Qt::AlignVCenter, Label(t, sep));
    }
    p.drawText(QRectF(t1.x() - 120, t1.y() - 30, 120, 14), Qt::AlignRight | Qt::AlignVCenter,
               Q(str::DecayTimeAxis));
}

}  // namespace

QRgb WaterfallColor(double levelDb) {
    // From dark blue at the floor through cyan, green and yellow to red at the top.
    struct TStop {
        double Db;
        int R, G, B;
    };
    static constexpr TStop stops[] = {{-60, 10, 10, 60},  {-48, 20, 40, 190}, {-36, 0, 170, 220},
                                      {-24, 40, 190, 70}, {-12, 250, 220, 0}, {0, 200, 0, 0}};
    const double v = std::clamp(levelDb, FloorDb, TopDb);
    std::size_t i = 1;
    // Stops at the pair around v: -30 ends halfway between the stops at -36 and -24, which gives
    // (20, 180, 145).
    while (i + 1 < std::size(stops) && v > stops[i].Db) {
        ++i;
    }
    const TStop& a = stops[i - 1];
    const TStop& b = stops[i];
    const double f = Fraction(v, a.Db, b.Db);
    return qRgb(static_cast<int>(std::lround(a.R + (b.R - a.R) * f)),
                static_cast<int>(std::lround(a.G + (b.G - a.G) * f)),
                static_cast<int>(std::lround(a.B + (b.B - a.B) * f)));
}

void DrawImpulsePlot(QImage& image, const TDecayTrace& model, const TDecayTrace& measured, TDecaySpan span,
                     char separator) {
    QPainter p(&image);
    const QRect a = Begin(image, p, Q(str::DecayIrTitle), MarginRight);
    XAxis(p, a, span.T0, span.T1, Q(str::DecayTimeAxis), separator, true);
    YAxis(p, a, -1.1, 1.1, Q(str::DecayIrValueAxis), separator, true);
    p.setClipRect(a);
    std::vector<std::pair<QPen, QString>> legend;
    // The measurement first: the computed response stays visible over it.
    if (measured.Samples) {
        DrawTrace(p, a, measured, span, QColor::fromRgb(DecayMeasuredRgb));
        legend.emplace_back(QPen(QColor::fromRgb(DecayMeasuredRgb), 2), Q(str::DecayLegendMeasured));
    }
    if (model.Samples) {
        DrawTrace(p, a, model, span, QColor::fromRgb(DecayModelRgb));
        // The computed response is drawn second but listed first.
        legend.emplace(legend.begin(), QPen(QColor::fromRgb(DecayModelRgb), 2), Q(str::DecayLegendModel));
    }
    // The clip must be off before the frame, whose right and bottom lines lie just outside the
    // area.
    p.setClipping(false);
    p.setPen(Qt::black);
    p.drawRect(a);
    Legend(p, a, legend);
}

void DrawDecayCurves(QImage& image, const TDecayFigures* model, double modelFirstMs,
                     const TDecayFigures* measured, double measuredFirstMs, TDecaySpan span, char separator) {
    QPainter p(&image);
    const QRect a = Begin(image, p, Q(str::DecayCurveTitle), MarginRight, LegendRowHeight + 2);
    XAxis(p, a, span.T0, span.T1, Q(str::DecayTimeAxis), separator, true);
    YAxis(p, a, FloorDb, TopDb, Q(str::DecayLevelAxis), separator, true);
    p.setClipRect(a);
    p.setRenderHint(QPainter::Antialiasing, true);
    if (model) {
        DrawCurves(p, a, *model, modelFirstMs, span, Qt::SolidLine);
    }
    if (measured) {
        DrawCurves(p, a, *measured, measuredFirstMs, span, Qt::DashLine);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setClipping(false);
    p.setPen(Qt::black);
    p.drawRect(a);
    std::vector<std::pair<QPen, QString>> legend;
    // The names follow DecayBandsHz, not the figures, so Bands must be in that order; an entry of
    // 0 gets a text in place of a number.
    for (std::size_t b = 0; b < DecayBandsHz.size(); ++b) {
        // Hz once, after the last band.
        const QString name = DecayBandsHz[b] == 0.0 ? Q(str::DecayBandWhole)
                             : b + 1 == DecayBandsHz.size()
                                 ? Label(DecayBandsHz[b], separator) + Q(str::DecayHzUnit)
                                 : Label(DecayBandsHz[b], separator);
        legend.emplace_back(QPen(BandColors[b], 2), name);
    }
    // Explains only the line style: solid curves are the model's, dashed ones the measured.
    if (measured) {
        legend.emplace_back(QPen(Qt::black, 1, Qt::DashLine), Q(str::DecayLegendMeasuredShort));
    }
    LegendRow(p, a, legend);
}

void DrawWaterfall(QImage& image, const TWaterfall& w, TWaterfallView view, const QString& title,
                   const QString& empty, char separator) {
    QPainter p(&image);
    const bool slices = view == TWaterfallView::Slices;
    const QRect a = Begin(image, p, title, slices ? MarginRight : ScaleMarginRight);
    // The waterfall functions take the first and last entries and interpolate, so they need two
    // frequencies, one time and a level for each pair. Three times and 100 frequencies need 300
    // levels.
    if (w.FreqHz.size() < 2 || w.TimeMs.empty() || w.LevelDb.size() != w.FreqHz.size() * w.TimeMs.size()) {
        p.drawRect(a);
        p.drawText(a, Qt::AlignCenter | Qt::TextWordWrap, empty);
        return;
    }
    if (slices) {
        DrawWaterfallSlices(p, a, w, separator);
    } else {
        DrawWaterfallImage(p, a, w, separator);
    }
}

}  // namespace zv
