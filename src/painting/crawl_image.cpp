/*
 * Turns placement figures on a floor grid into a coloured plan with markers and a dB scale. The
 * layout is computed first, from the picture, the font and the image size alone: figure range,
 * plan rectangle and scale bar. Drawing then uses that layout for cells, outline, markers and bar,
 * and returns it, so a caller can relate pixels to the room afterwards. One function maps
 * millimetres to pixels for cells and markers, which keeps them aligned.
 */
#include "painting/crawl_image.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QFontMetrics>
#include <QPainter>

#include "painting/qt_text.h"
#include "strings/placement_texts.h"

namespace zv {

namespace {

constexpr int Margin = 8;
constexpr int BarWidth = 16;
constexpr int LabelGap = 4;
constexpr int SeatRadius = 4;
constexpr int FoundRadius = 7;
constexpr int KeptHalf = 4;

QString Label(double db, char decimalSeparator) {
    return QString::number(db, 'f', 1).replace('.', QChar(decimalSeparator));
}

QColor Rgb(TColor c) {
    return QColor::fromRgb(0xFF000000u | c);
}

}  // namespace

TCrawlLayout FitCrawlPicture(const TCrawlPicture& picture, int width, int height, const QFont& font) {
    TCrawlLayout layout;
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    // The start values are infinities the wrong way round, so without a finite figure lo stays
    // above hi and the layout keeps its default range.
    for (const TCrawlCell& c : picture.Cells) {
        if (std::isfinite(c.FigureDb)) {
            lo = std::min(lo, c.FigureDb);
            hi = std::max(hi, c.FigureDb);
        }
    }
    layout.HasFigures = lo <= hi;
    if (layout.HasFigures) {
        // Figures that are all -20 get the range -20.5 to -19.5, so that top and bottom differ.
        if (lo == hi) {
            lo -= 0.5;
            hi += 0.5;
        }
        layout.BottomDb = lo;
        layout.TopDb = hi;
    }

    const QFontMetrics metrics(font);
    // Reserves the width of a fixed text, so the bar's place does not change with the figures.
    const int labelWidth = metrics.horizontalAdvance(QStringLiteral("-000.0"));
    const int barLeft = width - Margin - labelWidth - LabelGap - BarWidth;
    const int barTop = Margin + metrics.height() + 2;
    layout.Bar = QRect(barLeft, barTop, BarWidth, std::max(0, height - Margin - barTop));

    const double availW = barLeft - 2 * Margin;
    const double availH = height - 2 * Margin;
    // Without this test a room with no area would divide by zero; PxPerMm stays 0 and drawing then
    // skips the plan.
    if (picture.RoomX > 0.0 && picture.RoomY > 0.0 && availW > 0.0 && availH > 0.0) {
        // The smaller ratio fits both directions: 400 x 400 pixels for a room of 5000 x 4000 mm
        // give 0.08 and 0.1, so 0.08 is used and the plan is 400 x 320.
        layout.PxPerMm = std::min(availW / picture.RoomX, availH / picture.RoomY);
        layout.Plan = QRectF(Margin, Margin, picture.RoomX * layout.PxPerMm, picture.RoomY * layout.PxPerMm);
        // The scale stands beside the plan, not at the far edge of a wider image.
        layout.Bar.moveLeft(
            std::min(barLeft, static_cast<int>(std::lround(layout.Plan.right())) + 2 * Margin));
    }
    return layout;
}

QPoint CrawlPixel(const TCrawlLayout& layout, double x, double y) {
    return QPoint(static_cast<int>(std::nearbyint(layout.Plan.left() + x * layout.PxPerMm)),
                  static_cast<int>(std::nearbyint(layout.Plan.top() + y * layout.PxPerMm)));
}

TCrawlLayout DrawCrawlPicture(QImage& image, const TCrawlPicture& picture, const QFont& font,
                              char decimalSeparator) {
    const TCrawlLayout layout = FitCrawlPicture(picture, image.width(), image.height(), font);
    if (image.isNull()) {
        return layout;
    }
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    const TAreaPalette palette = BuildAreaPalette(picture.Palette);
    // Cells and scale bar share this mapping, so a colour on the plan can be read off the bar.
    auto colourOf = [&](double db) {
        return Rgb(palette[static_cast<std::size_t>(AreaPaletteIndex(db, layout.TopDb, layout.BottomDb))]);
    };

    if (layout.PxPerMm > 0.0) {
        // Each cell covers its step around its centre, cut at the walls. Edges are rounded from
        // millimetres, so neighbouring cells meet without gaps or overlaps.
        const double half = picture.StepMm / 2.0;
        for (const TCrawlCell& c : picture.Cells) {
            if (!std::isfinite(c.FigureDb)) {
                continue;
            }
            const QPoint a = CrawlPixel(layout, std::max(0.0, c.X - half), std::max(0.0, c.Y - half));
            const QPoint b =
                CrawlPixel(layout, std::min(picture.RoomX, c.X + half), std::min(picture.RoomY, c.Y + half));
            // With steps of 200 mm, centres at 100 and 300 share the edge at 200. The pixel column
            // at b belongs to the next cell, and a cell that rounds to no width or height is
            // skipped.
            if (b.x() > a.x() && b.y() > a.y()) {
                painter.fillRect(QRect(a, QSize(b.x() - a.x(), b.y() - a.y())), colourOf(c.FigureDb));
            }
        }
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        const QPoint a = CrawlPixel(layout, 0.0, 0.0);
        const QPoint b = CrawlPixel(layout, picture.RoomX, picture.RoomY);
        // A one pixel outline covers one more pixel than the rectangle's size, so the right and
        // bottom lines fall on the walls' own pixels.
        painter.drawRect(QRect(a, QSize(b.x() - a.x(), b.y() - a.y())));

        painter.setRenderHint(QPainter::Antialiasing, false);
        // Loudspeakers that stay: small black squares with a white rim, seen on the darkest
        // cells too.
        painter.setPen(Qt::white);
        painter.setBrush(Qt::black);
        for (const TPlanPoint& p : picture.Kept) {
            const QPoint at = CrawlPixel(layout, p.X, p.Y);
            painter.drawRect(at.x() - KeptHalf, at.y() - KeptHalf, 2 * KeptHalf, 2 * KeptHalf);
        }
        // Seats: white discs with a black rim.
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        for (const TPlanPoint& p : picture.Seats) {
            painter.drawEllipse(CrawlPixel(layout, p.X, p.Y), SeatRadius, SeatRadius);
        }
        // Found positions: open rings (white inside black), so the cell's own colour shows in the
        // middle; the best one is drawn last, on top.
        painter.setBrush(Qt::NoBrush);
        for (auto it = picture.Found.rbegin(); it != picture.Found.rend(); ++it) {
            const QPoint at = CrawlPixel(layout, it->X, it->Y);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawEllipse(at, FoundRadius, FoundRadius);
            painter.setPen(QPen(Qt::white, 1));
            painter.drawEllipse(at, FoundRadius - 1, FoundRadius - 1);
        }
    }

    if (layout.HasFigures && layout.Bar.height() > 1) {
        const QRect& bar = layout.Bar;
        // Row r shows the figure at its middle: the top row the highest figure, the bottom row
        // the lowest.
        for (int r = 0; r < bar.height(); ++r) {
            const double t = bar.height() == 1 ? 0.0 : static_cast<double>(r) / (bar.height() - 1);
            // With figures from -30 to -10 and 101 rows, row 50 stands at -20.
            const double db = layout.TopDb - t * (layout.TopDb - layout.BottomDb);
            painter.fillRect(QRect(bar.left(), bar.top() + r, bar.width(), 1), colourOf(db));
        }
        painter.setPen(Qt::black);
        painter.setBrush(Qt::NoBrush);
        // Made one smaller each way to keep the outline inside the bar.
        painter.drawRect(bar.adjusted(0, 0, -1, -1));
        const QFontMetrics metrics(font);
        const int x = bar.right() + 1 + LabelGap;
        painter.drawText(bar.left(), bar.top() - 2 - metrics.descent(), Q(str::PlaceScaleUnit));
        const double mid = (layout.TopDb + layout.BottomDb) / 2.0;
        // Text is placed by its baseline: the top label hangs below the bar's top by its ascent,
        // the bottom one stands on the last row.
        painter.drawText(x, bar.top() + metrics.ascent(), Label(layout.TopDb, decimalSeparator));
        painter.drawText(x, bar.center().y() + metrics.ascent() / 2, Label(mid, decimalSeparator));
        painter.drawText(x, bar.bottom(), Label(layout.BottomDb, decimalSeparator));
    }
    return layout;
}

}  // namespace zv
