// The map plane grid: sizes from the point budget, coordinates and their directions per
// orientation, walls exactly on the grid, resizing that keeps cells, the zero room, elongated
// planes, and the coordinate across the plane.
#include "engine/area_grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace zv {
namespace {

using O = TAreaOrientation;

std::unique_ptr<TAreaMap> NewMap() {
    return std::make_unique<TAreaMap>();
}

// Columns are sqrt(budget * width / height) and rows sqrt(budget * height / width), each rounded
// to the nearest integer. Front in the first room is 6000 x 3000: sqrt(9400) = 96.95 gives 97 and
// sqrt(2350) = 48.48 gives 48. The budget is a target and not a cap, since 84 x 56 is 4704 points
// for 4700.
TEST(AreaGridTest, SizesFollowTheBudgetAndThePlaneAspect) {
    const struct {
        double x, y, z;
        O orientation;
        int budget;
        int columns, rows;
    } cases[] = {
        {6000, 4000, 3000, O::Horizontal, 4700, 84, 56},  // sqrt(7050) = 83.96, sqrt(3133.3) = 55.98
        {6000, 4000, 3000, O::Front, 4700, 97, 48},
        {6000, 4000, 3000, O::Side, 4700, 79, 59},
        {6000, 4000, 3000, O::Horizontal, 100000, 387, 258},
        {3000, 3000, 3000, O::Horizontal, 4700, 69, 69},  // sqrt(4700) = 68.56
        {3000, 3000, 3000, O::Front, 4700, 69, 69},
        {3000, 3000, 3000, O::Side, 4700, 69, 69},
        {3000, 3000, 3000, O::Side, 1000, 32, 32},        // sqrt(1000) = 31.62
        {4000, 1000, 3000, O::Horizontal, 1000, 63, 16},  // sqrt(4000) = 63.2, sqrt(250) = 15.8
        {4000, 1000, 1000, O::Horizontal, 20, 9, 2},      // sqrt(80) = 8.94; sqrt(5) = 2.24
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << "x" << c.z << " orientation "
                                        << static_cast<int>(c.orientation) << " budget " << c.budget);
        auto map = NewMap();
        ASSERT_TRUE(BuildAreaGrid(c.x, c.y, c.z, c.orientation, c.budget, *map, 5));
        // XHigh and YHigh hold the last index, one less than the count.
        EXPECT_EQ(map->XHigh[5], c.columns - 1);
        EXPECT_EQ(map->YHigh[5], c.rows - 1);
        // The level grid has the size of the coordinate grids, so one (i, j) addresses a point and
        // its level alike.
        for (const TAreaGrid* g : {&map->X[5], &map->Y[5], &map->Z[5], &map->Amp[5]}) {
            EXPECT_EQ(g->Columns, c.columns);
            EXPECT_EQ(g->Rows, c.rows);
            EXPECT_EQ(g->Size(), static_cast<std::size_t>(c.columns * c.rows));
        }
        EXPECT_FALSE(map->HasGrid(4));  // other slots untouched
    }
}

// Coordinates of the corners and of one inner point, per orientation, in a 6000 x 4000 x 3000
// room at budget 4700, built over a grid whose coordinates were all 7.
TEST(AreaGridTest, CoordinatesRunFromWallToWallInTheirDirections) {
    // Horizontal runs upward on both axes. Front has X rising with the column and Z falling with
    // the row, so row 0 is the ceiling. Side has both Y and Z falling, so (0, 0) is the corner at
    // full Y and Z. The 7 marks the axis across the plane, which a build must not write.
    const struct {
        O orientation;
        int xHigh, yHigh;
        // X, Y, Z at (0, 0), at (XHigh, YHigh) and at (1, 1)
        double first[3], last[3], inner[3];
    } cases[] = {
        {O::Horizontal, 83, 55, {0, 0, 7}, {6000, 4000, 7}, {6000.0 / 83, 4000.0 / 55, 7}},
        {O::Front, 96, 47, {0, 7, 3000}, {6000, 7, 0}, {6000.0 / 96, 7, 46 * 3000.0 / 47}},
        {O::Side, 78, 58, {7, 4000, 3000}, {7, 0, 0}, {7, 77 * 4000.0 / 78, 57 * 3000.0 / 58}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        auto map = NewMap();
        ASSERT_TRUE(BuildAreaGrid(6000, 4000, 3000, c.orientation, 4700, *map, 0));
        // A rebuild overwrites both in-plane coordinates of every point and keeps the third.
        for (TAreaGrid* g : {&map->X[0], &map->Y[0], &map->Z[0]}) {
            g->Fill(7);
        }
        ASSERT_TRUE(BuildAreaGrid(6000, 4000, 3000, c.orientation, 4700, *map, 0));
        ASSERT_EQ(map->XHigh[0], c.xHigh);
        ASSERT_EQ(map->YHigh[0], c.yHigh);
        const auto at = [&](int i, int j) {
            return std::array<double, 3>{map->X[0](i, j), map->Y[0](i, j), map->Z[0](i, j)};
        };
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(at(0, 0)[k], c.first[k]) << "axis " << k;  // walls exactly
            EXPECT_EQ(at(c.xHigh, c.yHigh)[k], c.last[k]) << "axis " << k;
            // Inner points are compared with a tolerance because they come out of a rounded
            // division; the horizontal x step, for example, is 6000 / 83 = 72.29 mm.
            EXPECT_NEAR(at(1, 1)[k], c.inner[k], 1e-9) << "axis " << k;
        }
    }
}

TEST(AreaGridTest, WallsLieExactlyOnTheGridForAwkwardExtents) {
    // Extents for which high * L / high in plain double arithmetic misses L by a unit in the last
    // place (the far wall along y, then along x).
    const struct {
        double x, y;
        int budget;
    } cases[] = {{6000.1, 3999.7, 10000}, {6000.1, 2500.1, 1000}};
    // The sizes come out as 122 x 82 and 49 x 20, so the last index is 81 along y in the first
    // case and 48 along x in the second.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " x " << c.y);
        auto map = NewMap();
        ASSERT_TRUE(BuildAreaGrid(c.x, c.y, 2999.3, O::Horizontal, c.budget, *map, 2));
        const int xh = map->XHigh[2];
        const int yh = map->YHigh[2];
        // Exact equality is the point here: a tolerance would hide a miss in the last place.
        EXPECT_EQ(map->X[2](xh, 0), c.x);
        EXPECT_EQ(map->Y[2](0, yh), c.y);
        for (int i = 1; i <= xh; ++i) {
            ASSERT_GT(map->X[2](i, 0), map->X[2](i - 1, 0)) << i;  // strictly increasing
        }
    }
}

TEST(AreaGridTest, AZeroRoomChangesNothing) {
    auto map = NewMap();
    ASSERT_TRUE(BuildAreaGrid(6000, 4000, 3000, O::Front, 1000, *map, 3));
    // A marked level shows whether a refused build has cleared or moved cells. The refused builds
    // below also ask for another orientation and budget, so partial work would change the sizes.
    map->Amp[3](1, 1) = 42;
    const TAreaMap before = *map;
    // Each room has one zero extent. In the third it is the height, which the horizontal plane
    // does not use, and the build must refuse all the same.
    for (const auto& room : {std::array<double, 3>{0, 4000, 3000}, {6000, 0, 3000}, {6000, 4000, 0}}) {
        EXPECT_FALSE(BuildAreaGrid(room[0], room[1], room[2], O::Horizontal, 4700, *map, 3));
        EXPECT_EQ(map->XHigh, before.XHigh);
        EXPECT_EQ(map->YHigh, before.YHigh);
        EXPECT_EQ(map->X[3].Cells, before.X[3].Cells);
        EXPECT_EQ(map->Y[3].Cells, before.Y[3].Cells);
        EXPECT_EQ(map->Z[3].Cells, before.Z[3].Cells);
        EXPECT_EQ(map->Amp[3].Cells, before.Amp[3].Cells);
    }
    auto fresh = NewMap();
    EXPECT_FALSE(BuildAreaGrid(0, 0, 0, O::Horizontal, 4700, *fresh, 0));
    EXPECT_FALSE(fresh->HasGrid(0));
}

// All pairs of sizes are tried, equal ones included, and some grow one way while shrinking the
// other. From 5 x 3 to 7 x 2, cell (4, 1) keeps 5002 and cell (5, 0) is new and 0.
TEST(AreaGridTest, AResizeKeepsTheCellsThatExistBeforeAndAfter) {
    const struct { int columns, rows; } sizes[] = {{5, 3}, {7, 2}, {4, 6}, {2, 2}, {9, 9}};
    for (const auto& from : sizes) {
        for (const auto& to : sizes) {
            TAreaGrid g;
            g.Resize(from.columns, from.rows);
            for (int i = 0; i < from.columns; ++i) {
                for (int j = 0; j < from.rows; ++j) {
                    // The value names its cell and is never 0, so a cell that landed in the wrong
                    // place differs from both the expected value and a cleared one.
                    g(i, j) = 1000 * (i + 1) + j + 1;
                }
            }
            g.Resize(to.columns, to.rows);
            ASSERT_EQ(g.Size(), static_cast<std::size_t>(to.columns * to.rows));
            for (int i = 0; i < to.columns; ++i) {
                for (int j = 0; j < to.rows; ++j) {
                    const bool kept = i < from.columns && j < from.rows;
                    ASSERT_EQ(g(i, j), kept ? 1000 * (i + 1) + j + 1 : 0.0)
                        << from.columns << "x" << from.rows << " -> " << to.columns << "x" << to.rows
                        << " at " << i << "," << j;
                }
            }
        }
    }
}

// Levels survive a rebuild by index and not by position, even when the orientation changes. After
// a build they therefore still belong to the old plane until new ones are computed.
TEST(AreaGridTest, ABuildKeepsOldLevelsWhereTheGridOverlaps) {
    auto map = NewMap();
    ASSERT_TRUE(BuildAreaGrid(6000, 4000, 3000, O::Horizontal, 4700, *map, 1));  // 84 x 56
    map->Amp[1](10, 50) = -3.5;
    // Column 83 does not exist among the new 79, so this level is dropped, while (10, 50) lies
    // inside both grids.
    map->Amp[1](83, 0) = 9.0;
    ASSERT_TRUE(BuildAreaGrid(6000, 4000, 3000, O::Side, 4700, *map, 1));  // 79 x 59
    EXPECT_EQ(map->Amp[1](10, 50), -3.5);
    EXPECT_EQ(map->Amp[1](78, 58), 0.0);  // a new cell
}

// Each count is held between 2 and the budget. The last case gives sqrt(2200 * 4000) = 2966, cut
// to 2200, and sqrt(2200 / 4000) = 0.74, raised to 2. Two is the least that gives both walls a
// point of their own; with one, the last index would be 0 and could not divide the extent.
TEST(AreaGridTest, ElongatedPlanesStillGetBothWalls) {
    const struct {
        double x, y, z;
        O orientation;
        int budget;
        int columns, rows;
    } cases[] = {
        {100000, 10, 3000, O::Horizontal, 1000, 1000, 2},  // sqrt(1e7) held at the budget; sqrt(0.1) at 2
        {10, 100000, 3000, O::Horizontal, 1000, 2, 1000},
        {1e300, 1e-300, 1, O::Horizontal, 4700, 4700, 2},  // the aspect underflows to 0
        {5000, 4000, 1, O::Side, 2200, 2200, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "x" << c.y << "x" << c.z);
        auto map = NewMap();
        ASSERT_TRUE(BuildAreaGrid(c.x, c.y, c.z, c.orientation, c.budget, *map, 0));
        EXPECT_EQ(map->XHigh[0] + 1, c.columns);
        EXPECT_EQ(map->YHigh[0] + 1, c.rows);
        const int xh = map->XHigh[0];
        const int yh = map->YHigh[0];
        // Extreme extents can overflow or underflow in the aspect, and none of that may reach a
        // coordinate.
        for (const TAreaGrid* g : {&map->X[0], &map->Y[0], &map->Z[0]}) {
            for (double v : g->Cells) {
                ASSERT_TRUE(std::isfinite(v));
            }
        }
        // The full extents lie at the last point for Horizontal, whose axes rise, and at (0, 0)
        // for the Side case, whose axes both fall.
        if (c.orientation == O::Horizontal) {
            EXPECT_EQ(map->X[0](xh, yh), c.x);
            EXPECT_EQ(map->Y[0](xh, yh), c.y);
        } else {
            EXPECT_EQ(map->Y[0](0, 0), c.y);
            EXPECT_EQ(map->Z[0](0, 0), c.z);
        }
    }
}

// The axis across the plane is Z for Horizontal, Y for Front and X for Side. A build leaves it
// alone, so a caller needs both calls, the build first, to have all three coordinates.
TEST(AreaGridTest, TheShiftFillsTheCoordinateAcrossThePlane) {
    const struct {
        O orientation;
        int axis;  // 0 X, 1 Y, 2 Z
    } cases[] = {{O::Horizontal, 2}, {O::Front, 1}, {O::Side, 0}};
    for (const auto& c : cases) {
        auto map = NewMap();
        ASSERT_TRUE(BuildAreaGrid(6000, 4000, 3000, c.orientation, 1000, *map, 9));
        // Copied between the build and the fill, so the two in-plane axes can be checked for exact
        // equality afterwards.
        const TAreaMap built = *map;
        FillAreaShift(*map, 9, c.orientation, 1250);
        const TAreaGrid* grids[] = {&map->X[9], &map->Y[9], &map->Z[9]};
        const TAreaGrid* before[] = {&built.X[9], &built.Y[9], &built.Z[9]};
        for (int axis = 0; axis < 3; ++axis) {
            if (axis == c.axis) {
                for (double v : grids[axis]->Cells) {
                    ASSERT_EQ(v, 1250.0);
                }
            } else {
                EXPECT_EQ(grids[axis]->Cells, before[axis]->Cells) << axis;
            }
        }
    }
    auto empty = NewMap();
    FillAreaShift(*empty, 0, O::Horizontal, 1250);  // no grid yet: nothing to fill
    EXPECT_FALSE(empty->HasGrid(0));
    EXPECT_TRUE(empty->Z[0].Empty());
}

}  // namespace
}  // namespace zv
