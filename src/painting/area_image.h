// The colour palettes of the interference map and the painting of one slot's levels into its
// image. UI thread only.
#pragma once

#include <array>

#include <QImage>

#include "model/app_state.h"
#include "model/area_map.h"

namespace zv {

// The palettes, in the order of the palette list ("Контраст", "Побежалость", "Горячий металл",
// "Серый"); Contrast is the default.
enum class TAreaPaletteKind : int { Contrast = 0, Tarnish = 1, HotMetal = 2, Grey = 3 };

inline constexpr int AreaPaletteSize = 2048;
// Entry 0 stands for the bottom of the colour scale, entry 2047 for its top.
using TAreaPalette = std::array<TColor, AreaPaletteSize>;

// The nine key colours of a palette, lowest first.
const std::array<TColor, 9>& AreaPaletteKeys(TAreaPaletteKind kind);

// Eight segments of 256 entries: entry n * 256 + t is, channel by channel,
// K[n] + trunc(t * (K[n + 1] - K[n]) / 256), so each segment starts at key n exactly and stops
// 1/256 short of key n + 1 (no entry equals the last key).
TAreaPalette BuildAreaPalette(TAreaPaletteKind kind);

// Palette entry of `level` on the scale bottom..top: trunc((level - bottom) * 2048 / (top - bottom))
// held within 0..2047; a level that is not a number gives 0. Requires bottom < top.
int AreaPaletteIndex(double level, double top, double bottom);

// Makes `image` columns x rows pixels, keeping the pixels that exist before and after; new pixels
// are white. For the grid (re)build of a slot.
void ResizeAreaImage(QImage& image, int columns, int rows);

// Paints slot `slot`'s levels into `image`, one pixel per grid point (column i = pixel x, row j =
// pixel y), against the shared scale map.MaxAmp[0] / map.MinAmp[0]. The image is first given the
// grid's size if it has another. Does nothing when roomX * roomY * roomZ is 0, when the slot has no
// levels, or when the scale is not a range (MinAmp[0] >= MaxAmp[0]).
void RenderAreaSlot(double roomX, double roomY, double roomZ, const TAreaMap& map, int slot,
                    const TAreaPalette& palette, QImage& image);

}  // namespace zv
