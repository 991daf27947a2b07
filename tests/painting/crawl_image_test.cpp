// The simulated sub crawl's picture: where the plan, the cells and the marks fall, the colours the
// figures take against the scale, and the scale bar itself.
#include "painting/crawl_image.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cmath>
#include <limits>

#include "painting_test_support.h"

namespace zv {
namespace {

using test::Pixel;
using test::White;

constexpr TColor Black = 0x000000;
const double NaN = std::numeric_limits<double>::quiet_NaN();

// A 4000 x 2000 mm room with a 1000 mm grid: 4 x 2 cells centred at 500, 1500, ... mm. Figures
// (dB) by column and row; the best position is column 2, row 1 (1 dB), the worst column 3, row 0
// (5 dB); column 1, row 1 was not computed.
TCrawlPicture Fixture() {
    TCrawlPicture p;
    p.RoomX = 4000;
    p.RoomY = 2000;
    p.StepMm = 1000;
    const double figures[2][4] = {{3.0, 2.0, 4.0, 5.0}, {2.5, NaN, 1.0, 3.5}};
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 4; ++i) {
            p.Cells.push_back({500.0 + 1000 * i, 500.0 + 1000 * j, figures[j][i]});
        }
    }
    p.Seats = {{1000, 1000}, {3000, 400}};
    p.Kept = {{200, 1800}};
    p.Found = {{2500, 1500}};
    return p;
}

class CrawlImage : public ::testing::Test {
  protected:
    void SetUp() override {
        picture = Fixture();
        image = QImage(600, 300, QImage::Format_RGB32);
        layout = DrawCrawlPicture(image, picture, QGuiApplication::font(), ',');
        palette = BuildAreaPalette(picture.Palette);
    }
    // The pixel a quarter step from the centre of cell (i, j) towards its top-left corner: inside
    // the cell, clear of the marks at its centre.
    QPoint InCell(int i, int j) const { return CrawlPixel(layout, 250.0 + 1000 * i, 250.0 + 1000 * j); }

    TCrawlPicture picture;
    QImage image;
    TCrawlLayout layout;
    TAreaPalette palette{};
};

TEST_F(CrawlImage, PlanKeepsTheRoomsProportionsLeftOfTheScale) {
    EXPECT_EQ(CrawlPixel(layout, 0, 0), QPoint(8, 8));
    EXPECT_NEAR(layout.Plan.width() / layout.Plan.height(), 2.0, 1e-12);
    EXPECT_LT(layout.Plan.right(), layout.Bar.left());
    EXPECT_LE(layout.Plan.bottom(), image.height() - 8);
    // The binding extent fills its room: here the width (2:1 room in the space left of the bar).
    EXPECT_NEAR(layout.Plan.right(), layout.Bar.left() - 8, 1.0);
    // The walls are black lines.
    const QPoint corner = CrawlPixel(layout, picture.RoomX, picture.RoomY);
    EXPECT_EQ(Pixel(image, 8, 40), Black);
    EXPECT_EQ(Pixel(image, corner.x(), 40), Black);
    EXPECT_EQ(Pixel(image, 40, corner.y()), Black);
    // Outside the room the picture is white.
    EXPECT_EQ(Pixel(image, 4, 40), White);
    EXPECT_EQ(Pixel(image, 40, corner.y() + 3), White);
}

TEST_F(CrawlImage, CellsTakeTheirFiguresColoursOnTheScaleOfTheLowestAndHighest) {
    EXPECT_DOUBLE_EQ(layout.BottomDb, 1.0);
    EXPECT_DOUBLE_EQ(layout.TopDb, 5.0);
    const struct {
        int i, j;
        TColor colour;
    } cases[] = {
        {2, 1, palette[0]},                                                          // the lowest figure
        {3, 0, palette[AreaPaletteSize - 1]},                                        // the highest
        {0, 0, palette[static_cast<std::size_t>(AreaPaletteIndex(3.0, 5.0, 1.0))]},  // halfway: 1024
        {1, 0, palette[512]},                                                        // 2 dB: a quarter
        {1, 1, White},                                                               // not computed
    };
    for (const auto& c : cases) {
        const QPoint at = InCell(c.i, c.j);
        EXPECT_EQ(Pixel(image, at.x(), at.y()), c.colour) << "cell " << c.i << "," << c.j;
    }
}

TEST_F(CrawlImage, MarksStandWhereTheirPointsAre) {
    // The best position: an open ring around the cell's own colour (the lowest figure's).
    const QPoint best = CrawlPixel(layout, 2500, 1500);
    EXPECT_EQ(Pixel(image, best.x(), best.y()), palette[0]);
    EXPECT_EQ(Pixel(image, best.x() + 7, best.y()), Black);
    EXPECT_EQ(Pixel(image, best.x(), best.y() - 7), Black);
    EXPECT_EQ(Pixel(image, best.x() + 6, best.y()), White);
    // Seats: white discs with a black rim.
    for (const TPlanPoint& s : picture.Seats) {
        const QPoint at = CrawlPixel(layout, s.X, s.Y);
        EXPECT_EQ(Pixel(image, at.x(), at.y()), White) << s.X << "," << s.Y;
        EXPECT_EQ(Pixel(image, at.x() + 4, at.y()), Black) << s.X << "," << s.Y;
        EXPECT_NE(Pixel(image, at.x() + 8, at.y()), Black) << s.X << "," << s.Y;
    }
    // A loudspeaker that stays: a black square with a white rim.
    const QPoint kept = CrawlPixel(layout, 200, 1800);
    EXPECT_EQ(Pixel(image, kept.x(), kept.y()), Black);
    EXPECT_EQ(Pixel(image, kept.x() - 3, kept.y() + 3), Black);
    EXPECT_EQ(Pixel(image, kept.x() + 4, kept.y()), White);
}

TEST_F(CrawlImage, ScaleBarRunsFromTheHighestFigureAtTheTopToTheLowestAtTheBottom) {
    const QRect& bar = layout.Bar;
    ASSERT_GT(bar.height(), 100);
    const int x = bar.center().x();
    EXPECT_EQ(Pixel(image, x, bar.top() + 1),
              palette[static_cast<std::size_t>(AreaPaletteIndex(5.0 - 4.0 / (bar.height() - 1), 5.0, 1.0))]);
    EXPECT_EQ(Pixel(image, x, bar.bottom() - 1),
              palette[static_cast<std::size_t>(AreaPaletteIndex(1.0 + 4.0 / (bar.height() - 1), 5.0, 1.0))]);
    // The frame is black; its labels lie to the right of it.
    EXPECT_EQ(Pixel(image, x, bar.top()), Black);
    EXPECT_EQ(Pixel(image, bar.left(), bar.center().y()), Black);
    bool inked = false;
    for (int y = bar.top(); y <= bar.bottom() && !inked; ++y) {
        for (int xx = bar.right() + 2; xx < image.width() && !inked; ++xx) {
            inked = Pixel(image, xx, y) != White;
        }
    }
    EXPECT_TRUE(inked) << "no scale labels";
}

TEST(CrawlImageEdges, CellsAreCutAtTheWallsAndEqualFiguresSitMidScale) {
    TCrawlPicture p;
    p.RoomX = 3000;
    p.RoomY = 3000;
    p.StepMm = 1000;
    p.Palette = TAreaPaletteKind::Grey;
    // Cells centred on the walls: only their inner halves may show.
    p.Cells = {{0, 1500, 7.0}, {3000, 1500, 7.0}, {1500, 0, 7.0}};
    QImage image(400, 300, QImage::Format_RGB32);
    const TCrawlLayout layout = DrawCrawlPicture(image, p, QGuiApplication::font(), '.');
    // The height binds (284 px for 3000 mm): the scale stands 16 px right of the plan.
    EXPECT_EQ(layout.Plan.right(), 8 + 284);
    EXPECT_EQ(layout.Bar.left(), 8 + 284 + 16);
    EXPECT_DOUBLE_EQ(layout.BottomDb, 6.5);
    EXPECT_DOUBLE_EQ(layout.TopDb, 7.5);
    const TColor mid = BuildAreaPalette(TAreaPaletteKind::Grey)[1024];
    const struct {
        double x, y;
        TColor colour;
    } cases[] = {
        {250, 1500, mid}, {2750, 1500, mid}, {1500, 250, mid}, {1500, 1500, White}, {1500, 2750, White}};
    for (const auto& c : cases) {
        const QPoint at = CrawlPixel(layout, c.x, c.y);
        EXPECT_EQ(Pixel(image, at.x(), at.y()), c.colour) << c.x << "," << c.y;
    }
    const QPoint left = CrawlPixel(layout, 0, 1500);
    EXPECT_EQ(Pixel(image, left.x() - 3, left.y()), White);
}

TEST(CrawlImageEdges, NoRoomOrNoFiguresDrawsNoPlanOrNoScale) {
    TCrawlPicture p = Fixture();
    for (TCrawlCell& c : p.Cells) {
        c.FigureDb = NaN;
    }
    QImage image(300, 200, QImage::Format_RGB32);
    TCrawlLayout layout = DrawCrawlPicture(image, p, QGuiApplication::font(), '.');
    EXPECT_FALSE(layout.HasFigures);
    EXPECT_EQ(Pixel(image, layout.Bar.center().x(), layout.Bar.center().y()), White);
    p.RoomY = 0;
    layout = DrawCrawlPicture(image, p, QGuiApplication::font(), '.');
    EXPECT_EQ(layout.PxPerMm, 0.0);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            ASSERT_EQ(Pixel(image, x, y), White) << x << "," << y;
        }
    }
    QImage none;
    DrawCrawlPicture(none, Fixture(), QGuiApplication::font(), '.');
    EXPECT_TRUE(none.isNull());
}

}  // namespace
}  // namespace zv
