/*
 * Turns levels into pixels in two stages. Nine key colours are first spread into a table of 2048
 * entries; each grid level is then scaled to an index into that table, and the entry goes straight
 * into a scan line. Slots are painted against one shared scale, so the same colour means the same
 * level in different slots. That scale must be in the map before painting, or the image stays as
 * it was.
 */
#include "painting/area_image.h"

#include <cstddef>
#include <cstdint>
#include <utility>

#include <QPainter>

namespace zv {

namespace {

// Key colours as 0xRRGGBB, lowest first.
constexpr std::array<TColor, 9> ContrastKeys = {0x000000, 0x909090, 0xFF00FF, 0x0000CC, 0x00FFFF,
                                                0x008800, 0xFFFF00, 0xBB0000, 0xFFFFFF};
constexpr std::array<TColor, 9> TarnishKeys = {0x000000, 0x250070, 0x6000A0, 0x990099, 0xCC2222,
                                               0xEE8022, 0xFFCC00, 0xFFFF60, 0xFFFFFF};
constexpr std::array<TColor, 9> HotMetalKeys = {0x000000, 0x550000, 0xAA0000, 0xFF0000, 0xFF5500,
                                                0xFFAA00, 0xFFDD00, 0xFFFF80, 0xFFFFFF};
constexpr std::array<TColor, 9> GreyKeys = {0x000000, 0x202020, 0x404040, 0x606060, 0x808080,
                                            0xA0A0A0, 0xC0C0C0, 0xE0E0E0, 0xFFFFFF};

int Channel(TColor c, int shift) {
    return static_cast<int>((c >> shift) & 0xFFu);
}

}  // namespace

const std::array<TColor, 9>& AreaPaletteKeys(TAreaPaletteKind kind) {
    switch (kind) {
        case TAreaPaletteKind::Tarnish:
            return TarnishKeys;
        case TAreaPaletteKind::HotMetal:
            return HotMetalKeys;
        case TAreaPaletteKind::Grey:
            return GreyKeys;
        // Contrast leaves the switch for the final return, which also serves a value outside the
        // four enumerators.
        case TAreaPaletteKind::Contrast:
            break;
    }
    return ContrastKeys;
}

TAreaPalette BuildAreaPalette(TAreaPaletteKind kind) {
    const std::array<TColor, 9>& keys = AreaPaletteKeys(kind);
    TAreaPalette palette{};
    for (int n = 0; n < 8; ++n) {
        const TColor from = keys[static_cast<std::size_t>(n)];
        const TColor to = keys[static_cast<std::size_t>(n) + 1];
        for (int t = 0; t < 256; ++t) {
            TColor c = 0;
            for (int shift : {16, 8, 0}) {
                const int k0 = Channel(from, shift);
                // Integer division truncates toward zero, for falling channels too.
                const int v = k0 + t * (Channel(to, shift) - k0) / 256;
                // v lies between the two key values, so it stays within 0..255 and cannot spill
                // into the next channel. Halfway from 0x00 to 0x90, t = 128 gives 128 * 144 / 256
                // = 72.
                c |= static_cast<TColor>(v) << shift;
            }
            palette[static_cast<std::size_t>(n * 256 + t)] = c;
        }
    }
    return palette;
}

int AreaPaletteIndex(double level, double top, double bottom) {
    const double f = AreaPaletteSize / (top - bottom);
    const double v = (level - bottom) * f;
    // Written as a negation so that NaN ends here too. Both range tests must precede the cast,
    // which is undefined for values an int cannot hold. On a scale of -10..10, level 0 gives 1024,
    // while level 10 gives 2048 and is held at 2047.
    if (!(v >= 0.0)) {
        return 0;
    }
    if (v >= AreaPaletteSize) {
        return AreaPaletteSize - 1;
    }
    return static_cast<int>(v);
}

void ResizeAreaImage(QImage& image, int columns, int rows) {
    // The format counts as well as the size, since RenderAreaSlot writes 32-bit pixels through a
    // raw pointer.
    if (image.width() == columns && image.height() == rows && image.format() == QImage::Format_RGB32) {
        return;
    }
    if (columns <= 0 || rows <= 0) {
        image = QImage();
        return;
    }
    QImage resized(columns, rows, QImage::Format_RGB32);
    resized.fill(Qt::white);
    // The inner block ends the painter before the image it draws on is moved from.
    if (!image.isNull()) {
        QPainter painter(&resized);
        painter.drawImage(0, 0, image);
    }
    image = std::move(resized);
}

void RenderAreaSlot(double roomX, double roomY, double roomZ, const TAreaMap& map, int slot,
                    const TAreaPalette& palette, QImage& image) {
    if (roomX * roomY * roomZ == 0.0) {
        return;
    }
    const double top = map.MaxAmp[0];
    const double bottom = map.MinAmp[0];
    const TAreaGrid& amp = map.Amp[static_cast<std::size_t>(slot)];
    // The negated test also refuses NaN limits, so AreaPaletteIndex gets the bottom < top it
    // requires.
    if (amp.Empty() || !(bottom < top)) {
        return;
    }
    ResizeAreaImage(image, amp.Columns, amp.Rows);
    for (int j = 0; j < amp.Rows; ++j) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(j));
        for (int i = 0; i < amp.Columns; ++i) {
            const TColor c = palette[static_cast<std::size_t>(AreaPaletteIndex(amp(i, j), top, bottom))];
            line[i] = 0xFF000000u | c;
        }
    }
}

}  // namespace zv
