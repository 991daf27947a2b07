// The map view: tile layout, tile contents and labels, the colour scale with its ticks and
// labels, the number formats, and the rules of the two scale fields.
#include "painting/area_view.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>

#include "painting_test_support.h"

namespace zv {
namespace {

using test::Pixel;
using test::White;

constexpr int SurfaceW = 1150;
constexpr int SurfaceH = 534;
// The colour scale takes the rightmost 75 pixels, from column 1075. Tiles end at column 1070
// (SurfaceW - 80), which leaves a gap of 5 pixels.
constexpr int ScaleX0 = SurfaceW - 75;
constexpr TColor Black = 0x000000;

// The size is set in pixels, not points, so that the label cells do not depend on the screen
// resolution.
QFont LabelFont() {
    QFont font("DejaVu Sans");
    font.setPixelSize(11);
    return font;
}

// --- Layout -----------------------------------------------------------------------------------------

TEST(AreaViewLayoutTest, WorkedLayoutsOfAHorizontalPlaneSixByFourMetres) {
    // A picture is limited by the height or the width of its tile. Height: 524 pixels shared by 1,
    // 2 or 4 rows, less 15 each, give 509, 247 and 116. Width limits n = 2, 5 and 8, whose
    // pictures are lower than their rows would allow. Three pictures use the same 2 by 2 grid as
    // four and leave one tile empty.
    const struct {
        int n;
        int rows, columns;
        int imageW, imageH;
    } cases[] = {
        {1, 1, 1, 764, 509}, {2, 1, 2, 529, 353}, {3, 2, 2, 371, 247},  {4, 2, 2, 371, 247},
        {5, 2, 3, 351, 234}, {8, 2, 4, 262, 174}, {16, 4, 4, 176, 116},
    };
    // The aspect is height over width, here 4000 / 6000.
    const double aspect = AreaPlaneAspect(6000, 4000, 3000, TAreaOrientation::Horizontal);
    for (const auto& c : cases) {
        const TAreaTileLayout l = ComputeAreaTileLayout(SurfaceW, SurfaceH, aspect, c.n);
        EXPECT_EQ(l.Rows, c.rows) << "n = " << c.n;
        EXPECT_EQ(l.Columns, c.columns) << "n = " << c.n;
        EXPECT_EQ(l.ImageWidth, c.imageW) << "n = " << c.n;
        EXPECT_EQ(l.ImageHeight, c.imageH) << "n = " << c.n;
        // The tiles fit the area left of the scale and above the bottom margin.
        EXPECT_LE(l.Columns * l.TileWidth, SurfaceW - 80 + 1e-9) << "n = " << c.n;
        // Tile sizes are fractions, so multiplying back by the count may land a rounding error
        // above the limit. The small tolerance absorbs that.
        EXPECT_LE(l.Rows * l.TileHeight, SurfaceH - 10 + 1e-9) << "n = " << c.n;
    }
}

TEST(AreaViewLayoutTest, TallPlanesAndTinySurfaces) {
    // A side plane 1000 deep and 3000 high is three times as tall as wide: five of them stand in
    // one row.
    const double tall = AreaPlaneAspect(6000, 1000, 3000, TAreaOrientation::Side);
    // A picture at most 509 high is about 170 wide at this aspect, which fits five times into
    // tiles of 1070 / 5 = 214.
    const TAreaTileLayout l = ComputeAreaTileLayout(SurfaceW, SurfaceH, tall, 5);
    EXPECT_EQ(l.Rows, 1);
    EXPECT_EQ(l.Columns, 5);
    EXPECT_LE(l.ImageHeight, SurfaceH - 10 - 15);
    // No tile area: no tiles.
    for (const QSize size : {QSize(80, 534), QSize(1150, 10), QSize(0, 0)}) {
        // A width of 80 or a height of 10 is used up by the margins alone. Zero rows is how the
        // layout reports that there is nothing to place.
        EXPECT_EQ(ComputeAreaTileLayout(size.width(), size.height(), 0.5, 3).Rows, 0) << size.width();
    }
}

// --- Drawing ----------------------------------------------------------------------------------------

class AreaViewDrawTest : public ::testing::Test {
  protected:
    // All slots get a picture but none is shown yet, so each test switches on just the ones it
    // needs. The input holds pointers into images_, which must therefore live as long as the input
    // is drawn.
    void SetUp() override {
        input_.RoomX = 6000;
        input_.RoomY = 4000;
        input_.RoomZ = 3000;
        for (std::size_t s = 0; s < NumSlots; ++s) {
            // No layout in these tests yields pictures of 84 by 56, so the view has to scale them.
            // The ratio of 1.5 matches the room's 6000 by 4000.
            images_[s] = QImage(84, 56, QImage::Format_RGB32);
            // The grey level tells which slot a tile shows: slot 2 is 0x303030, slot 5 is 0x606060
            // and slot 9 is 0xA0A0A0.
            images_[s].fill(static_cast<QRgb>(0xFF000000u | (0x101010u * (s + 1))));
            input_.Slots[s].Image = &images_[s];
        }
    }
    // Each call paints a new surface from the current input_, so a test can change the input and
    // draw again without traces of the earlier picture.
    QImage Draw() {
        QImage surface(SurfaceW, SurfaceH, QImage::Format_RGB32);
        surface.fill(Qt::red);  // the view must cover all of it
        DrawAreaView(surface, input_, palette_, LabelFont());
        return surface;
    }
    // Must follow the same formula as the fill in SetUp.
    static TColor SlotColor(std::size_t s) { return 0x101010u * static_cast<TColor>(s + 1); }

    TAreaViewInput input_;
    std::array<QImage, NumSlots> images_;
    const TAreaPalette palette_ = BuildAreaPalette(TAreaPaletteKind::Contrast);
};

// The text alone, in black on white, with its cell's top-left at `topLeft`, must match the view
// inside that cell.
void ExpectText(const QImage& view, QPoint topLeft, const QString& text) {
    SCOPED_TRACE(text.toStdString());
    // The reference has the size and format of the view and the text at the same coordinates, so
    // that the antialiased glyph edges can be compared pixel for pixel.
    QImage alone(view.size(), QImage::Format_RGB32);
    alone.fill(Qt::white);
    const QFont font = LabelFont();
    QFontMetrics metrics(font, &alone);
    {
        // The painter lives in its own block so that painting has ended before the pixels are
        // read.
        QPainter painter(&alone);
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText takes the baseline, not the top, so the ascent is added to the cell's top-left
        // corner.
        painter.drawText(topLeft + QPoint(0, metrics.ascent()), text);
    }
    // The last row of the font height is left out of the comparison.
    const QRect cell = QRect(topLeft, QSize(metrics.horizontalAdvance(text), metrics.height() - 1));
    int dark = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y) {
        for (int x = cell.left(); x <= cell.right(); ++x) {
            // A fatal failure leaves only this helper; the calling test goes on with its next
            // label.
            ASSERT_EQ(Pixel(view, x, y), Pixel(alone, x, y)) << x << "," << y;
            dark += Pixel(alone, x, y) != White ? 1 : 0;
        }
    }
    // Guards against an empty comparison: if the reference text drew nothing, a blank view would
    // match it.
    EXPECT_GT(dark, 0);
}

TEST_F(AreaViewDrawTest, ShownSlotsFillTheTilesInSlotOrder) {
    // Three shown slots in the worked layout: 2 x 2 tiles of 535 x 262 (after the second search),
    // pictures of 371 x 247 at +(5, 17); the fourth tile stays white.
    for (std::size_t s : {2u, 5u, 9u}) {
        input_.Slots[s].Shown = true;
    }
    const QImage view = Draw();
    const TAreaTileLayout l = ComputeAreaTileLayout(SurfaceW, SurfaceH, 4000.0 / 6000, 3);
    const std::size_t order[] = {2, 5, 9};
    for (int k = 0; k < 3; ++k) {
        // Tiles fill row by row. The origin is rounded after multiplying, so rounding errors do
        // not add up from tile to tile.
        const int x0 = static_cast<int>(std::nearbyint((k % 2) * l.TileWidth));
        const int y0 = static_cast<int>(std::nearbyint((k / 2) * l.TileHeight));
        const TColor c = SlotColor(order[k]);
        SCOPED_TRACE(k);
        // The first and last picture pixels and their outer neighbours pin down position and size.
        // For the first row, the pixel below the picture is at row 17 + 247 = 264, still above the
        // next tile's label, which starts at 262 + 4 = 266.
        EXPECT_EQ(Pixel(view, x0 + 5, y0 + 17), c);
        EXPECT_EQ(Pixel(view, x0 + 5 + l.ImageWidth - 1, y0 + 17 + l.ImageHeight - 1), c);
        EXPECT_EQ(Pixel(view, x0 + 4, y0 + 17), White);
        EXPECT_EQ(Pixel(view, x0 + 5 + l.ImageWidth, y0 + 17), White);
        EXPECT_EQ(Pixel(view, x0 + 5, y0 + 17 + l.ImageHeight), White);
    }
    // The pictures of the first row reach 2 pixels into the second row (17 + 247 > 262); below
    // that the fourth tile is white.
    const int x3 = static_cast<int>(std::nearbyint(l.TileWidth));
    const int y3 = static_cast<int>(std::nearbyint(l.TileHeight));
    // Confirms the 2 pixel overlap, since the scan below starts just under it. If the layout
    // changed, this line would fail first and explain the rest.
    EXPECT_EQ(y3 + 2, 17 + l.ImageHeight);
    // A step of 7 pixels keeps the scan short and still hits a picture or any larger block.
    for (int y = y3 + 2; y < y3 + l.ImageHeight + 17; y += 7) {
        for (int x = x3; x < x3 + l.ImageWidth + 5; x += 7) {
            ASSERT_EQ(Pixel(view, x, y), White) << x << "," << y;
        }
    }
}

// Labels number slots from 1, but their place follows the order of the shown slots: slot 11 is
// labelled 12 and stands in the second tile, at column 535 + 5 = 540.
TEST_F(AreaViewDrawTest, EachTileCarriesItsLabel) {
    input_.Slots[0].Shown = true;
    input_.Slots[0].Min = -7.34;
    input_.Slots[0].Max = 85.27;
    input_.Slots[0].Freq = 62.5;
    input_.Slots[11].Shown = true;  // never completed: 0,0 for both levels
    const QImage view = Draw();
    ExpectText(view, QPoint(5, 4), QString::fromUtf8("1) SPL: -7,3 .. 85,3dB, F=62,5"));
    const TAreaTileLayout l = ComputeAreaTileLayout(SurfaceW, SurfaceH, 4000.0 / 6000, 2);
    ExpectText(view, QPoint(static_cast<int>(std::nearbyint(l.TileWidth)) + 5, 4),
               QString::fromUtf8("12) SPL: 0,0 .. 0,0dB, F=0"));
}

// Both cases leave no tile to place, for different reasons. The scale must not depend on either,
// so its top colour is checked as well.
TEST_F(AreaViewDrawTest, WithoutShownSlotsOrWithoutARoomOnlyTheScaleIsDrawn) {
    const struct {
        const char* name;
        bool shown;
        double roomY;
    } cases[] = {{"nothing shown", false, 4000}, {"zero room", true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        input_.Slots[0].Shown = c.shown;
        input_.RoomY = c.roomY;
        const QImage view = Draw();
        for (int y = 0; y < SurfaceH; y += 3) {
            for (int x = 0; x < ScaleX0; x += 3) {
                ASSERT_EQ(Pixel(view, x, y), White) << x << "," << y;
            }
        }
        EXPECT_EQ(Pixel(view, ScaleX0 + 15, 10), palette_[2047]);
    }
}

// The scale has 256 steps of two rows, from row 10 to row 521. Each row moves 4 palette entries,
// so step s shows 2047 - 8s above 2043 - 8s; the last step, 255, ends on entries 7 and 3.
TEST_F(AreaViewDrawTest, TheColourScaleRunsFromTheTopEntryDownInPairsOfRows) {
    const QImage view = Draw();
    for (int s : {0, 1, 31, 32, 100, 128, 255}) {
        SCOPED_TRACE(s);
        const int y = 10 + 2 * s;
        for (int x : {ScaleX0, ScaleX0 + 15, ScaleX0 + 29}) {
            EXPECT_EQ(Pixel(view, x, y), palette_[static_cast<std::size_t>(2047 - 8 * s)]);
            EXPECT_EQ(Pixel(view, x, y + 1), palette_[static_cast<std::size_t>(2043 - 8 * s)]);
        }
        // The column just left of the scale stays white, which fixes its left edge.
        EXPECT_EQ(Pixel(view, ScaleX0 - 1, y), White);
        // Ticks every 32 steps, right of the axis.
        EXPECT_EQ(Pixel(view, ScaleX0 + 37, y), s % 32 == 0 ? Black : White);
    }
    // The axis, 2 pixels wide, down the scale and along its foot.
    for (int y : {9, 100, 300, 522}) {
        // Row 9 is one above the scale and row 522 one below its last row, so the axis overshoots
        // the colours at both ends.
        EXPECT_EQ(Pixel(view, ScaleX0 + 33, y), Black) << y;
    }
    EXPECT_EQ(Pixel(view, ScaleX0 + 38, 522), Black);
    // Two rows above the foot line and right of the axis it is white again, which bounds the
    // thickness of the foot.
    EXPECT_EQ(Pixel(view, ScaleX0 + 36, 520), White);
}

// Label k shows top - k * (top - bottom) / 8. For -5..-20 the step is 1.875, so k = 1 gives
// -6.875, written -6,9, and k = 6 gives the tie -16.25, written -16,2. The bottom value itself is
// not among the eight.
TEST_F(AreaViewDrawTest, ScaleLabelsStepDownByEighths) {
    const struct {
        double top, bottom;
        const char* labels[8];
    } cases[] = {
        {20, -20, {"20,0", "15,0", "10,0", "5,0", "0,0", "-5,0", "-10,0", "-15,0"}},
        {-5, -20, {"-5,0", "-6,9", "-8,8", "-10,6", "-12,5", "-14,4", "-16,2", "-18,1"}},
    };
    for (const auto& c : cases) {
        input_.ScaleTop = c.top;
        input_.ScaleBottom = c.bottom;
        const QImage view = Draw();
        for (int k = 0; k < 8; ++k) {
            // Labels are 64 rows apart, the same as 32 steps of two rows, so each one stays beside
            // its tick. The cell starts 7 rows above the tick at 10 + 64k.
            ExpectText(view, QPoint(ScaleX0 + 42, 3 + 64 * k), QString::fromUtf8(c.labels[k]));
        }
    }
}

// --- Number formats ------------------------------------------------------------------------------

TEST(AreaViewFormatTest, LevelsHaveThreeSignificantDigitsAndOneDecimal) {
    // The value is first rounded to three significant digits and then written with one decimal, so
    // 105.2 becomes 105 and reads 105,0. When the rounded value needs four digits before the
    // separator, as 999.6 does, the exponent form takes over. A small negative that rounds to zero
    // loses its minus sign.
    const struct {
        double value;
        char sep;
        const char* text;
    } cases[] = {
        {85.27, ',', "85,3"},         {105.2, ',', "105,0"},    {-7.34, ',', "-7,3"},
        {85.27, '.', "85.3"},         {0.0, ',', "0,0"},        {-0.04, ',', "0,0"},
        {0.123, ',', "0,1"},          {-140.0, ',', "-140,0"},  {99.96, ',', "100,0"},
        {999.4, ',', "999,0"},        {999.6, ',', "1,00E+03"}, {1234.5, ',', "1,23E+03"},
        {-20000.0, '.', "-2.00E+04"}, {-16.25, ',', "-16,2"},  // an exact tie goes to the even digit
        {8.75, ',', "8,8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatAreaLevel(c.value, c.sep), c.text) << c.value;
    }
}

TEST(AreaViewFormatTest, LabelsJoinSlotRangeAndFrequency) {
    // The slot index is printed plus one, and the levels pass through the rounding above, so 105.2
    // reads 105.0. The frequency keeps more digits and drops trailing zeros: 1000, 62.5,
    // 1234,5679. The separator applies to all three numbers. The picture pointer may be null
    // because only text is built.
    const struct {
        int slot;
        TAreaViewSlot data;
        char sep;
        const char* text;
    } cases[] = {
        {2, {true, nullptr, -7.34, 12.5, 1000.0}, ',', "3) SPL: -7,3 .. 12,5dB, F=1000"},
        {15, {true, nullptr, 40.0, 105.2, 62.5}, '.', "16) SPL: 40.0 .. 105.0dB, F=62.5"},
        {0, {true, nullptr, 0.0, 0.0, 0.0}, ',', "1) SPL: 0,0 .. 0,0dB, F=0"},
        {4, {true, nullptr, -3.0, 3.0, 1234.56789}, ',', "5) SPL: -3,0 .. 3,0dB, F=1234,5679"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AreaSlotLabel(c.slot, c.data, c.sep), c.text);
    }
}

// --- Scale fields ---------------------------------------------------------------------------------

TEST(AreaScaleFieldTest, WholeNumbers) {
    // The whole text must be an optional sign followed by digits that fit an int; anything else
    // gives no value rather than a partial one. The lowest int is written as -2147483647 - 1
    // because the literal 2147483648 does not fit an int before it is negated.
    const struct {
        const char* text;
        std::optional<int> value;
    } cases[] = {
        {"20", 20},
        {"-20", -20},
        {"+7", 7},
        {"007", 7},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1,5", std::nullopt},
        {" 5", std::nullopt},
        {"5a", std::nullopt},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadWholeNumber(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(AreaScaleFieldTest, ChangeAppliesOnlyABottomBelowTheTop) {
    // An unreadable top counts as -1111 and an unreadable bottom as 1111, which puts them in the
    // wrong order in these rows. A bottom below the top applies, a bottom above it is restored on
    // leaving, and equal values do neither.
    const struct {
        const char* top;
        const char* bottom;
        bool applies;
        bool exitRestores;
    } cases[] = {
        {"20", "-20", true, false}, {"-5", "-20", true, false},  // minus then 5 typed over the top value
        {"-", "-20", false, true},  // after the minus alone: not a number, -1111 < -20
        {"20", "3", true, false},   // 3 typed over the bottom value
        {"20", "30", false, true},  // then 0: bottom above top; leaving restores
        {"5", "5", false, false},   // equal values stay, red and unapplied
        {"", "", false, true},      // -1111 / 1111
        {"x", "0", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " / " << c.bottom);
        const auto scale = AreaScaleToApply(c.top, c.bottom);
        EXPECT_EQ(scale.has_value(), c.applies);
        // The texts are read back only when a scale was returned; for "-" or "" there would be no
        // number to dereference.
        if (scale) {
            EXPECT_EQ(scale->Top, *ReadWholeNumber(c.top));
            EXPECT_EQ(scale->Bottom, *ReadWholeNumber(c.bottom));
        }
        EXPECT_EQ(AreaScaleExitRestores(c.top, c.bottom), c.exitRestores);
    }
}

TEST(AreaScaleFieldTest, KeyFilterTakesDigitsBackspaceAndALeadingMinusUpToTheBound) {
    // The bound is compared with the number already in the field, not with the one the key would
    // make: with 10, a 0 after "9" is taken and gives 90, but a 5 after "15" is refused. A
    // selection lifts the bound, as the key replaces text. Text that is not a number, such as "-"
    // or "x9", does not block a digit.
    const struct {
        char32_t key;
        const char* text;
        int caret;
        bool selection;
        bool accepted;
    } cases[] = {
        {U'5', "", 0, false, true},    {U'5', "1", 1, false, true},    {U'0', "9", 1, false, true},
        {U'5', "15", 2, false, false}, {U'5', "-25", 3, false, false}, {U'5', "15", 0, true, true},
        {U'\b', "15", 2, false, true}, {U'-', "", 0, false, true},     {U'-', "5", 1, false, false},
        {U'-', "20", 0, true, true},   {U'-', "15", 0, false, false},  {U'5', "-", 1, false, true},
        {U'a', "", 0, false, false},   {U'.', "1", 1, false, false},   {U',', "1", 1, false, false},
        {U'+', "", 0, false, false},   {U' ', "", 0, false, false},    {U'7', "x9", 2, false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AreaScaleKeyAccepted(c.key, c.text, c.caret, c.selection, 10), c.accepted)
            << "key " << static_cast<unsigned>(c.key) << " text \"" << c.text << "\" caret " << c.caret
            << (c.selection ? " selected" : "");
    }
    // Another bound (the shift step field's own tag).
    EXPECT_TRUE(AreaScaleKeyAccepted(U'0', "999", 3, false, 1000));
    // Reaching the bound already closes the field, while 999 is still below it and may grow to
    // 9990.
    EXPECT_FALSE(AreaScaleKeyAccepted(U'0', "1000", 4, false, 1000));
}

}  // namespace
}  // namespace zv
