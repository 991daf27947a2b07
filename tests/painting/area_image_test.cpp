// Map palettes and the painting of a slot's levels against the shared colour scale.
#include "painting/area_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "painting_test_support.h"

namespace zv {
namespace {

using test::Pixel;
using test::White;

using P = TAreaPaletteKind;

// Entry i belongs to segment i / 256 at offset i % 256, and each colour channel is worked out
// alone as key + trunc(offset * difference / 256). Truncation goes toward zero, so a falling
// channel stays at its key one entry longer than flooring would leave it.
TEST(AreaPaletteTest, EntriesInterpolateTheKeysWithTruncation) {
    const struct {
        P kind;
        int entry;
        TColor rgb;
    } cases[] = {
        {P::Contrast, 0, 0x000000},         {P::Contrast, 2, 0x010101},  // 2 * 144 / 256 = 1.125
        {P::Contrast, 255, 0x8F8F8F},                                    // 255 * 144 / 256 = 143.4
        {P::Contrast, 256, 0x909090},                                    // key 1
        {P::Contrast, 257, 0x909090},   // green falls: 144 + trunc(-144 / 256) = 144
        {P::Contrast, 258, 0x908F90},   // ... and 144 + trunc(-288 / 256) = 143
        {P::Contrast, 1024, 0x00FFFF},  // key 4
        {P::Contrast, 2047, 0xFEFEFE},  // 187 + trunc(255 * 68 / 256) = 254; 255 * 255 / 256 = 254.0
        {P::HotMetal, 2047, 0xFFFFFE},  // blue: 128 + trunc(255 * 127 / 256) = 254
        {P::HotMetal, 768, 0xFF0000},       {P::Tarnish, 1024, 0xCC2222},
        {P::Tarnish, 1280 + 128, 0xF6A611},  // halfway from (238, 128, 34) to (255, 204, 0)
        {P::Grey, 2047, 0xFEFEFE},          {P::Grey, 1536 + 64, 0xC8C8C8},
    };
    // The stream switches to hex only after the entry number, so a failure prints the entry in
    // decimal and the colour in hex.
    for (const auto& c : cases) {
        const TAreaPalette palette = BuildAreaPalette(c.kind);
        EXPECT_EQ(palette[static_cast<std::size_t>(c.entry)], c.rgb)
            << "palette " << static_cast<int>(c.kind) << " entry " << c.entry << std::hex << " got "
            << palette[static_cast<std::size_t>(c.entry)];
    }
}

// Nine keys bound eight segments of 256 entries. The ninth key is only an end point: the last
// entry sits at offset 255 of 256, just short of it, so pure white never occurs in a palette.
TEST(AreaPaletteTest, EachSegmentStartsAtItsKeyAndNoEntryIsTheLastKey) {
    for (P kind : {P::Contrast, P::Tarnish, P::HotMetal, P::Grey}) {
        const TAreaPalette palette = BuildAreaPalette(kind);
        const auto& keys = AreaPaletteKeys(kind);
        for (int k = 0; k < 8; ++k) {
            EXPECT_EQ(palette[static_cast<std::size_t>(256 * k)], keys[static_cast<std::size_t>(k)])
                << static_cast<int>(kind) << " key " << k;
        }
        EXPECT_EQ(keys[8], 0xFFFFFFu);
        // A fatal assertion stops at the first hit instead of reporting up to 2048 entries.
        for (TColor c : palette) {
            ASSERT_NE(c, keys[8]) << static_cast<int>(kind);
        }
    }
}

// The index is trunc((level - bottom) * 2048 / (top - bottom)), held to 0..2047. NaN needs its own
// answer, 0, because converting it to an integer is undefined.
TEST(AreaPaletteTest, LevelsMapOntoTheScale) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double level, top, bottom;
        int index;
    } cases[] = {
        {-20.0, 20, -20, 0},                             // the bottom
        {-25.0, 20, -20, 0},                             // below it
        {-140.0, 20, -20, 0},                            // the silent level
        {-15.0, 20, -20, 256},                           // key 1 exactly: 5 dB * 51.2
        {0.0, 20, -20, 1024},   {19.99, 20, -20, 2047},  // 2047.49
        {20.0, 20, -20, 2047},                           // the top would be 2048
        {300.0, 20, -20, 2047}, {nan, 20, -20, 0},
        {3.0, 20, 3, 0},        {11.5, 20, 3, 1024},  // 8.5 / 17 of 2048
        {-5.5, -5, -6, 1024},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AreaPaletteIndex(c.level, c.top, c.bottom), c.index)
            << c.level << " on " << c.bottom << ".." << c.top;
    }
}

// Only slot 6 gets levels, which leaves slot 5 free to stand for an empty one. The grid is 3 by 2
// rather than square, so swapping columns and rows would show.
class AreaRenderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        map_ = std::make_unique<TAreaMap>();
        // Amp counts slots from 0, while MaxAmp and MinAmp keep the shared scale at index 0 and
        // the extremes of slot s at s + 1. Slot 6 therefore has its extremes at index 7.
        TAreaGrid& amp = map_->Amp[6];
        amp.Resize(3, 2);
        // Column i, row j: distinct levels across the default scale.
        const double levels[3][2] = {{-30.0, -15.0}, {0.0, 5.0}, {19.99, 40.0}};
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 2; ++j) {
                amp(i, j) = levels[i][j];
            }
        }
        map_->MaxAmp[7] = 1000.0;  // the slot's own extremes play no part
        map_->MinAmp[7] = -1000.0;
    }
    std::unique_ptr<TAreaMap> map_;
    const TAreaPalette palette_ = BuildAreaPalette(P::Contrast);
};

TEST_F(AreaRenderTest, PaintsOnePixelPerGridPointAgainstTheSharedScale) {
    QImage image;
    // The image starts out null, so the renderer has to give it the size of the grid. This first
    // call uses the map's initial scale of -20..20 dB, 51.2 entries per dB: 5 dB gives 25 * 51.2 =
    // 1280.
    RenderAreaSlot(6000, 4000, 3000, *map_, 6, palette_, image);
    // Fatal, because the pixel reads below would fall outside a smaller image.
    ASSERT_EQ(image.size(), QSize(3, 2));
    const int expected[3][2] = {{0, 256}, {1024, 1280}, {2047, 2047}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(Pixel(image, i, j), palette_[static_cast<std::size_t>(expected[i][j])])
                << i << "," << j;
        }
    }
    // A new shared scale of 0..40 dB moves every colour.
    map_->MaxAmp[0] = 40;
    map_->MinAmp[0] = 0;
    RenderAreaSlot(6000, 4000, 3000, *map_, 6, palette_, image);
    // The scale still spans 40 dB but starts at 0: 5 * 51.2 = 256, 19.99 * 51.2 = 1023.49 gives
    // 1023, and 40 dB would be 2048 and is held at 2047.
    const int rescaled[3][2] = {{0, 0}, {0, 256}, {1023, 2047}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 2; ++j) {
            EXPECT_EQ(Pixel(image, i, j), palette_[static_cast<std::size_t>(rescaled[i][j])])
                << i << "," << j;
        }
    }
}

// Each row breaks one precondition and leaves the other two met, so each early exit is tested by
// itself.
TEST_F(AreaRenderTest, PaintsNothingWithoutARoomOrLevelsOrAScale) {
    const struct {
        const char* name;
        double roomZ;
        int slot;
        double top, bottom;
    } cases[] = {
        {"zero room", 0.0, 6, 20, -20},
        {"slot without levels", 3000.0, 5, 20, -20},
        {"empty scale", 3000.0, 6, 5, 5},
    };
    for (const auto& c : cases) {
        // The size differs from the 3 by 2 grid, so an unchanged 4 by 4 image shows that the call
        // returned before resizing as well as before painting.
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(0x123456);
        map_->MaxAmp[0] = c.top;
        map_->MinAmp[0] = c.bottom;
        RenderAreaSlot(6000, 4000, c.roomZ, *map_, c.slot, palette_, image);
        EXPECT_EQ(image.size(), QSize(4, 4)) << c.name;
        EXPECT_EQ(Pixel(image, 3, 3), 0x123456u) << c.name;
    }
}

// The new size is narrower and taller at once, which covers cropping and growing in one call.
// Pixel (2, 1) is the last corner that both sizes share, and row 2 is the first new one.
TEST(AreaImageTest, AResizeKeepsTheOldPixelsAndWhitensNewOnes) {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(0x112233);
    ResizeAreaImage(image, 3, 5);
    ASSERT_EQ(image.size(), QSize(3, 5));
    EXPECT_EQ(Pixel(image, 2, 1), 0x112233u);
    EXPECT_EQ(Pixel(image, 0, 2), 0xFFFFFFu);
    // A null image has no pixels to keep, so the result is white throughout.
    QImage empty;
    ResizeAreaImage(empty, 2, 2);
    EXPECT_EQ(Pixel(empty, 1, 1), 0xFFFFFFu);
}

}  // namespace
}  // namespace zv
