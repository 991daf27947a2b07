/*
 * Draws the map view, with labelled tiles on the left and the colour scale on the right, and
 * interprets the text typed for the scale's limits. Drawing takes its levels from the input
 * structure, into which FillAreaViewLevels copies them from the map. The shown slots are counted
 * first, because the tile layout depends on their number; the tiles are then filled row by row.
 * The scale is drawn even when there is no tile to show. The functions for typed limits share one
 * strict integer reader and differ in what they do with its result.
 */
#include "painting/area_view.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QRect>
#include <QString>

#include "strings/string_consts.h"

namespace zv {

namespace {

constexpr int ScaleAreaWidth = 80;  // right of the tiles: the colour scale
constexpr int BottomMargin = 10;
constexpr int LabelHeight = 15;  // room for the label above a tile's picture
constexpr int TileMargin = 6;    // picture width short of the tile width
constexpr int LabelLeft = 5;
constexpr int LabelTop = 4;
constexpr int PictureTop = 17;
constexpr int ScaleFromRight = 75;  // x0 of the colour bar
constexpr int ScaleTop = 10;        // first row of the colour bar
constexpr int ScaleSteps = 256;     // two rows each

// Nearest integer, halves to even; values outside int range are held at its ends.
int Nint(double v) {
    const double r = std::nearbyint(v);
    // NaN fails this comparison as well, so it is caught before the cast. The bounds of
    // ±2000000000 lie inside the int range, which keeps the cast defined.
    if (!(r > -2e9)) {
        return std::isnan(r) ? 0 : -2000000000;
    }
    return r < 2e9 ? static_cast<int>(r) : 2000000000;
}

// to_chars ignores the locale and writes a point and a small e, so both are replaced here: with a
// comma, "1.23e+03" becomes "1,23E+03".
std::string WithSeparator(std::string s, char sep) {
    for (char& c : s) {
        if (c == '.') {
            c = sep;
        } else if (c == 'e') {
            c = 'E';
        }
    }
    return s;
}

std::string ToChars(double v, std::chars_format format, int precision) {
    // Large enough for the forms used here, since fixed notation is reached only for magnitudes
    // below 1000.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, format, precision);
    return std::string(buf, r.ptr);
}

// Rows and columns of the layout search for aspect `a` (tile height over width) on a tile area
// of aspect A = H / W, and the tile size.
struct TSearch {
    int Rows;
    int Columns;
    double TileWidth;
    double TileHeight;
};

// Finds a grid that holds n tiles and then the largest tile that fits it. q is the number of
// columns that fit per row when the rows fill the height. With a = 1, H = 400, W = 800 and n = 5,
// q is 2: one row offers 4 columns, too few; two rows offer 6, cut to 5, which is enough. Five
// tiles in two rows need only 3 columns, and the tile becomes 200 x 200. Needs positive a, H, W
// and n.
TSearch SearchLayout(double a, double H, double W, int n) {
    const double A = H / W;
    const double q = a / A;
    int rows = 1;
    int columns = 1;
    if (q > 1.0) {
        // Ends by rows = n at the latest: q is above 1, so each row count offers at least that
        // many columns, up to n.
        for (rows = 1;; ++rows) {
            const double c = std::floor((rows + 1) * q);
            // Capping at n before the cast keeps a very large quotient out of the int conversion.
            columns = c < n ? static_cast<int>(c) : n;
            if (static_cast<long long>(columns) * rows >= n) {
                break;
            }
        }
        // Rounds up to the fewest columns that still hold n tiles, which leaves each tile more
        // width.
        columns = (n + rows - 1) / rows;
    } else {
        for (columns = 1;; ++columns) {
            const double r = std::floor((columns + 1) / q);
            rows = r < n ? static_cast<int>(r) : n;
            if (static_cast<long long>(columns) * rows >= n) {
                break;
            }
        }
        rows = (n + columns - 1) / columns;
    }
    TSearch s{rows, columns, 0.0, 0.0};
    // Compares the aspect of the whole block of tiles with that of the area: a block that is too
    // tall is limited by the height, otherwise by the width.
    if (rows * a / columns > A) {
        s.TileHeight = H / rows;
        s.TileWidth = s.TileHeight / a;
    } else {
        s.TileWidth = W / columns;
        s.TileHeight = s.TileWidth * a;
    }
    return s;
}

// Writes `text` with its cell's top-left corner at (x, y) in black; `opaque` blanks the cell white.
void TextOut(QPainter& painter, int x, int y, const QString& text, bool opaque) {
    const QFontMetrics metrics = painter.fontMetrics();
    if (opaque) {
        painter.fillRect(QRect(x, y, metrics.horizontalAdvance(text), metrics.height()), Qt::white);
    }
    painter.setPen(Qt::black);
    painter.drawText(QPoint(x, y + metrics.ascent()), text);
}

QColor ToQColor(TColor c) {
    return QColor::fromRgb(static_cast<QRgb>(0xFF000000u | (c & 0xFFFFFFu)));
}

}  // namespace

void FillAreaViewLevels(const TAreaMap& map, TAreaViewInput& input) {
    for (std::size_t s = 0; s < input.Slots.size(); ++s) {
        // Entry 0 of the extremes is the shared scale, so slot s sits at 1 + s there, but at s in
        // ResultFreq.
        input.Slots[s].Min = map.MinAmp[1 + s];
        input.Slots[s].Max = map.MaxAmp[1 + s];
        input.Slots[s].Freq = map.ResultFreq[s];
    }
    input.ScaleTop = map.MaxAmp[0];
    input.ScaleBottom = map.MinAmp[0];
}

TAreaTileLayout ComputeAreaTileLayout(int surfaceWidth, int surfaceHeight, double planeAspect, int n) {
    TAreaTileLayout layout;
    const double H = surfaceHeight - BottomMargin;
    const double W = surfaceWidth - ScaleAreaWidth;
    // The negated form also turns away NaN, and a zero aspect or size never reaches the divisions
    // in SearchLayout.
    if (!(H > 0.0 && W > 0.0 && n > 0 && planeAspect > 0.0 && std::isfinite(planeAspect))) {
        return layout;
    }
    // The first search places pictures of the plane's aspect; the second makes room for each
    // tile's label and margin.
    const TSearch first = SearchLayout(planeAspect, H, W, n);
    // Continuing the example of five square pictures, a surface of 880 x 410 first gives 200 x 200
    // tiles. The aspect becomes 215 / 206, the second search keeps 2 rows of 3, and the tile is
    // about 191.6 x 200, leaving a picture of 186 x 185.
    const double a = (first.TileHeight + LabelHeight) / (first.TileWidth + TileMargin);
    const TSearch second = SearchLayout(a, H, W, n);
    layout.Rows = second.Rows;
    layout.Columns = second.Columns;
    layout.TileWidth = second.TileWidth;
    layout.TileHeight = second.TileHeight;
    // Can be zero or negative on a small surface; DrawAreaView tests for that before drawing a
    // picture.
    layout.ImageWidth = Nint(second.TileWidth - TileMargin);
    layout.ImageHeight = Nint(second.TileHeight - LabelHeight);
    return layout;
}

std::string FormatAreaLevel(double value, char decimalSeparator) {
    if (!std::isfinite(value)) {
        // Infinity and NaN leave as words, before the steps below that expect digits.
        return ToChars(value, std::chars_format::general, 3);
    }
    // Three significant digits first; then one decimal, which can only drop digits.
    const std::string sci = ToChars(value, std::chars_format::scientific, 2);
    double rounded = 0.0;
    std::from_chars(sci.data(), sci.data() + sci.size(), rounded);
    // Tests the rounded value, not the original: 999.6 rounds to 1.00e+03 and keeps that form,
    // while 12.34 becomes 12.3.
    if (std::fabs(rounded) >= 1000.0) {
        return WithSeparator(sci, decimalSeparator);
    }
    std::string fixed = ToChars(rounded, std::chars_format::fixed, 1);
    // Small negative levels such as -0.04 round to a signed zero, which is shown without its sign.
    if (fixed == "-0.0") {
        fixed = "0.0";
    }
    return WithSeparator(fixed, decimalSeparator);
}

std::string FormatAreaFreq(double hz, char decimalSeparator) {
    return WithSeparator(ToChars(hz, std::chars_format::general, 8), decimalSeparator);
}

std::string AreaSlotLabel(int slot, const TAreaViewSlot& data, char decimalSeparator) {
    return std::to_string(slot + 1) + str::AreaLabelRange + FormatAreaLevel(data.Min, decimalSeparator) +
           str::AreaLabelTo + FormatAreaLevel(data.Max, decimalSeparator) + str::AreaLabelDb +
           str::AreaLabelFreq + FormatAreaFreq(data.Freq, decimalSeparator);
}

void DrawAreaView(QImage& surface, const TAreaViewInput& input, const TAreaPalette& palette,
                  const QFont& font) {
    if (surface.isNull()) {
        return;
    }
    const int width = surface.width();
    const int height = surface.height();
    QPainter painter(&surface);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Enlarged pictures keep hard-edged grid points instead of blending neighbouring colours.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setFont(font);
    painter.fillRect(surface.rect(), Qt::white);

    int n = 0;
    for (const TAreaViewSlot& s : input.Slots) {
        n += s.Shown ? 1 : 0;
    }
    if (n > 0 && input.RoomX * input.RoomY * input.RoomZ != 0.0) {
        const double aspect = AreaPlaneAspect(input.RoomX, input.RoomY, input.RoomZ, input.Orientation);
        const TAreaTileLayout layout = ComputeAreaTileLayout(width, height, aspect, n);
        int k = 0;
        // The Rows test comes before Columns is used as a divisor below.
        for (std::size_t s = 0; s < input.Slots.size() && layout.Rows > 0; ++s) {
            const TAreaViewSlot& slot = input.Slots[s];
            if (!slot.Shown) {
                continue;
            }
            // k counts shown slots only, so hidden ones leave no hole: with 3 columns, k = 4 lands
            // in column 1 of row 1. Multiplying the unrounded tile size keeps rounding errors from
            // adding up across tiles.
            const int x0 = Nint((k % layout.Columns) * layout.TileWidth);
            const int y0 = Nint((k / layout.Columns) * layout.TileHeight);
            ++k;
            const std::string label = AreaSlotLabel(static_cast<int>(s), slot, input.DecimalSeparator);
            TextOut(painter, x0 + LabelLeft, y0 + LabelTop, QString::fromStdString(label), true);
            if (slot.Image != nullptr && !slot.Image->isNull() && layout.ImageWidth > 0 &&
                layout.ImageHeight > 0) {
                painter.drawImage(
                    QRect(x0 + LabelLeft, y0 + PictureTop, layout.ImageWidth, layout.ImageHeight),
                    *slot.Image);
            }
        }
    }

    // The colour scale: two rows per step, top of the scale first.
    const int x0 = width - ScaleFromRight;
    for (int s = 0; s < ScaleSteps; ++s) {
        const int y = ScaleTop + 2 * s;
        // The bar's 512 rows take every fourth palette entry, from 2047 and 2043 at the top down
        // to 7 and 3 at the bottom.
        painter.setPen(QPen(ToQColor(palette[static_cast<std::size_t>(2047 - 8 * s)]), 1));
        painter.drawLine(x0, y, x0 + 30, y);
        painter.setPen(QPen(ToQColor(palette[static_cast<std::size_t>(2043 - 8 * s)]), 1));
        painter.drawLine(x0, y + 1, x0 + 30, y + 1);
        // Eight labels, one per 64 rows. On a scale of -10..10 the first reads 10 and the last, at
        // s = 224, reads -7.5; the bottom end gets a tick without a label.
        if (s % 32 == 0) {
            painter.setPen(QPen(Qt::black, 2));
            painter.drawLine(x0 + 33, y, x0 + 40, y);
            const double value = input.ScaleTop - (input.ScaleTop - input.ScaleBottom) * s / ScaleSteps;
            TextOut(painter, x0 + 42, y - 7,
                    QString::fromStdString(FormatAreaLevel(value, input.DecimalSeparator)), false);
        }
    }
    painter.setPen(QPen(Qt::black, 2));
    // Row 522 is ScaleTop + 2 * ScaleSteps, just below the bar, and must follow if either constant
    // changes.
    const QPoint axis[] = {{x0 + 33, ScaleTop - 1}, {x0 + 33, 522}, {x0 + 40, 522}};
    painter.drawPolyline(axis, 3);
}

std::optional<int> ReadWholeNumber(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // An empty text and a lone sign are both no number.
    if (i == text.size()) {
        return std::nullopt;
    }
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        v = v * 10 + (c - '0');
        // Checking after each digit keeps v far from overflow. The limit is one above the int
        // maximum so that -2147483648 can still be read; the same digits without a minus are
        // refused after the loop.
        if (v > static_cast<long long>(std::numeric_limits<int>::max()) + 1) {
            return std::nullopt;
        }
    }
    v = negative ? -v : v;
    if (v > std::numeric_limits<int>::max()) {
        return std::nullopt;
    }
    return static_cast<int>(v);
}

std::optional<TAreaScale> AreaScaleToApply(std::string_view topText, std::string_view bottomText) {
    // The fallbacks are crossed, top low and bottom high, so two unreadable texts never form a
    // range, nor does a top of 10 with an empty bottom.
    const int top = ReadWholeNumber(topText).value_or(-1111);
    const int bottom = ReadWholeNumber(bottomText).value_or(1111);
    if (bottom >= top) {
        return std::nullopt;
    }
    return TAreaScale{top, bottom};
}

bool AreaScaleExitRestores(std::string_view topText, std::string_view bottomText) {
    // Strictly greater, unlike the test in AreaScaleToApply: equal limits are not applied, but do
    // not ask for a restore either.
    return ReadWholeNumber(bottomText).value_or(1111) > ReadWholeNumber(topText).value_or(-1111);
}

bool AreaScaleKeyAccepted(char32_t key, std::string_view text, int caret, bool hasSelection, int tag) {
    if (key == U'\b') {
        return true;
    }
    const bool digit = key >= U'0' && key <= U'9';
    const bool leadingMinus = key == U'-' && caret == 0;
    if (!digit && !leadingMinus) {
        return false;
    }
    // Judges the text before the key is added; an unfinished text such as "-" counts as 0. With a
    // tag of 100, "99" still takes a digit and "100" does not. A selection lifts the limit.
    const long long value = ReadWholeNumber(text).value_or(0);
    return hasSelection || std::llabs(value) < tag;
}

}  // namespace zv
