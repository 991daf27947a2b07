// The image-source kernel: wall powers, image products and coordinates, bounds, the enumeration
// with its order, skips, progress and stop, phase indices, levels, phases and the trig tables.
#include "engine/image_kernel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "engine/trig_tables.h"
#include "model/project.h"

namespace zv {
namespace {

constexpr double Pi = 3.141592653589793;

struct TWalls {
    double W[6];
};

TWalls AllWalls(double r) {
    TWalls w;
    std::fill(std::begin(w.W), std::end(w.W), r);
    return w;
}

// Walls given by name, in the order of TWall.
TWalls Walls(double front, double back, double right, double left, double top, double bottom) {
    TWalls w;
    w.W[WallFront] = front;
    w.W[WallBack] = back;
    w.W[WallRight] = right;
    w.W[WallLeft] = left;
    w.W[WallTop] = top;
    w.W[WallBottom] = bottom;
    return w;
}

struct TVisit {
    int A, B, C;
    double Product;
};

struct TRun {
    bool Completed = false;
    std::vector<TVisit> Visits;
    std::vector<int> Progress;
};

TRun Enumerate(const TImageBounds& bounds, const TWalls& w, double mis) {
    TRun run;
    const std::atomic<bool> stop{false};
    run.Completed = EnumerateImages(
        bounds, w.W, mis,
        [&](int a, int b, int c, double p) {
            run.Visits.push_back({a, b, c, p});
        },
        [&](int percent) { run.Progress.push_back(percent); }, stop);
    return run;
}

TImageBounds Box(int xNeg, int xPos, int yNeg, int yPos, int zNeg, int zPos, int maxOrder) {
    TImageBounds b;
    b.XNeg = xNeg;
    b.XPos = xPos;
    b.YNeg = yNeg;
    b.YPos = yPos;
    b.ZNeg = zNeg;
    b.ZPos = zPos;
    b.MaxOrder = maxOrder;
    return b;
}

// --- ReflPower -------------------------------------------------------------------------------

TEST(ReflPowerTest, WorkedValues) {
    struct Case {
        int n;
        double x, expected;
    };
    const Case cases[] = {
        {0, 0.0, 1.0},  {0, 0.5, 1.0}, {0, -0.3, 1.0}, {3, 0.0, 0.0},         {1, 0.0, 0.0},
        {2, -0.5, 0.0}, {1, 0.7, 0.7}, {2, 0.5, 0.25}, {10, 0.5, 1.0 / 1024},
    };
    for (const Case& c : cases) {
        // exp(n ln x) in extended precision lands within an ulp of the exact power.
        EXPECT_NEAR(ReflPower(c.n, c.x), c.expected, 2.3e-16 * std::fabs(c.expected))
            << "n=" << c.n << " x=" << c.x;
    }
}

TEST(ReflPowerTest, AgreesWithRepeatedMultiplication) {
    // An extended exp/log keeps the relative error of the power near one double ulp even at
    // high counts; a double exp(n * log(x)) would drift by up to ~n ulps.
    for (double x : {0.99, 0.9, 0.7, 0.33, 0.05}) {
        long double power = 1.0L;
        for (int n = 1; n <= 600 && power > 1e-300; ++n) {  // stay clear of subnormals
            power *= x;
            ASSERT_NEAR(ReflPower(n, x), static_cast<double>(power), 4e-16 * static_cast<double>(power))
                << "n=" << n << " x=" << x;
        }
    }
}

// --- ImageProduct and MirrorCoord ------------------------------------------------------------

TEST(ImageProductTest, CountsReflectionsPerWall) {
    // Distinct coefficients show which wall each reflection is charged to.
    const TWalls w = Walls(/*front*/ 0.2, /*back*/ 0.3, /*right*/ 0.5, /*left*/ 0.7, /*top*/ 0.11,
                           /*bottom*/ 0.13);
    struct Case {
        int a, b, c;
        double expected;
    };
    const Case cases[] = {
        {0, 0, 0, 1.0},
        {1, 0, 0, 0.5},                     // far x wall: right
        {-1, 0, 0, 0.7},                    // near x wall: left
        {2, 0, 0, 0.7 * 0.5},               // one of each
        {-2, 0, 0, 0.7 * 0.5},              //
        {3, 0, 0, 0.7 * 0.5 * 0.5},         // n >= 0: near n div 2, far (n+1) div 2
        {-3, 0, 0, 0.7 * 0.7 * 0.5},        // n < 0: near (1-n) div 2, far -n div 2
        {0, 1, 0, 0.3},                     // back
        {0, -1, 0, 0.2},                    // front
        {0, -4, 0, 0.2 * 0.2 * 0.3 * 0.3},  //
        {0, 0, 1, 0.11},                    // top
        {0, 0, -1, 0.13},                   // bottom
        {0, 0, 5, 0.13 * 0.13 * 0.11 * 0.11 * 0.11},
        {1, -1, 1, 0.5 * 0.2 * 0.11},
        {-3, 2, -5, 0.7 * 0.7 * 0.5 * 0.2 * 0.3 * 0.11 * 0.11 * 0.13 * 0.13 * 0.13},
    };
    for (const Case& c : cases) {
        // The expected values are double products of up to ten factors: a few ulps of slack.
        EXPECT_NEAR(ImageProduct(c.a, c.b, c.c, w.W), c.expected, 4e-15 * c.expected)
            << c.a << "," << c.b << "," << c.c;
    }
}

TEST(ImageProductTest, ZeroWallRemovesEveryImageThatTouchesIt) {
    const TWalls w = Walls(0.5, 0.5, 0.9, 0.0, 0.5, 0.5);  // left wall absorbs everything
    EXPECT_GT(ImageProduct(1, 0, 0, w.W), 0.0);            // right wall only
    for (int a : {-1, 2, -2, 3, 7}) {
        EXPECT_EQ(ImageProduct(a, 1, -1, w.W), 0.0) << "a=" << a;
    }
}

TEST(MirrorCoordTest, WorkedValues) {
    struct Case {
        int n;
        double L, p, expected;
    };
    const Case cases[] = {
        {0, 4000, 1000, 1000},   {1, 4000, 1000, 7000},  {-1, 4000, 1000, -1000}, {2, 4000, 1000, 9000},
        {-2, 4000, 1000, -7000}, {3, 4000, 1000, 15000}, {-3, 4000, 1000, -9000}, {5, 3000, 250.5, 17749.5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MirrorCoord(c.n, c.L, c.p), c.expected) << "n=" << c.n;
    }
}

// --- FindImageBounds --------------------------------------------------------------------------

struct TBoundsCase {
    const char* Name;
    TWalls W;
    double Mis;
    TImageBounds Expected;
};

void PrintTo(const TBoundsCase& c, std::ostream* os) {
    *os << c.Name;
}

class FindImageBoundsTest : public ::testing::TestWithParam<TBoundsCase> {};

TEST_P(FindImageBoundsTest, Bounds) {
    const TBoundsCase& c = GetParam();
    const TImageBounds b = FindImageBounds(c.W.W, c.Mis);
    const TImageBounds& e = c.Expected;
    EXPECT_EQ(std::tie(b.XNeg, b.XPos, b.YNeg, b.YPos, b.ZNeg, b.ZPos, b.MaxOrder),
              std::tie(e.XNeg, e.XPos, e.YNeg, e.YPos, e.ZNeg, e.ZPos, e.MaxOrder));
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, FindImageBoundsTest,
    ::testing::Values(
        TBoundsCase{"Walls099", AllWalls(0.99), 0.001, Box(688, 688, 688, 688, 688, 688, 688)},
        TBoundsCase{"Walls05", AllWalls(0.5), 0.001, Box(10, 10, 10, 10, 10, 10, 10)},
        TBoundsCase{"Walls0", AllWalls(0.0), 0.001, Box(1, 1, 1, 1, 1, 1, 1)},
        TBoundsCase{"Walls099Map", AllWalls(0.99), 0.005, Box(528, 528, 528, 528, 528, 528, 528)},
        TBoundsCase{"Walls05Map", AllWalls(0.5), 0.005, Box(8, 8, 8, 8, 8, 8, 8)},
        TBoundsCase{"Walls0Map", AllWalls(0.0), 0.005, Box(1, 1, 1, 1, 1, 1, 1)},
        // Left 0, right 0.9: image -1 goes through the left wall; image 1 through the right.
        TBoundsCase{"LeftDeadRight09", Walls(0, 0, 0.9, 0, 0, 0), 0.001, Box(1, 2, 1, 1, 1, 1, 2)},
        TBoundsCase{"FrontDeadBack09", Walls(0, 0.9, 0, 0, 0, 0), 0.001, Box(1, 1, 1, 2, 1, 1, 2)},
        TBoundsCase{"BottomDeadTop09", Walls(0, 0, 0, 0, 0.9, 0), 0.001, Box(1, 1, 1, 1, 1, 2, 2)},
        TBoundsCase{"LeftOnly09", Walls(0, 0, 0, 0.9, 0, 0), 0.001, Box(2, 1, 1, 1, 1, 1, 2)},
        // MaxOrder is the largest bound, whichever axis holds it.
        TBoundsCase{"MixedAxes", Walls(0.5, 0.5, 0, 0, 0.99, 0.99), 0.001, Box(1, 1, 10, 10, 688, 688, 688)},
        // Coefficient 1 never falls below the threshold: the search stops at its cap.
        TBoundsCase{"CapAt1001", AllWalls(1.0), 0.001, Box(1001, 1001, 1001, 1001, 1001, 1001, 1001)},
        // A product exactly at the threshold is not below it: the search goes one image further.
        TBoundsCase{"Walls0001AtTheirThreshold", AllWalls(0.001), 0.001, Box(2, 2, 2, 2, 2, 2, 2)},
        TBoundsCase{"Walls0005AtTheirThreshold", AllWalls(0.005), 0.005, Box(2, 2, 2, 2, 2, 2, 2)},
        TBoundsCase{"Walls00009BelowTheThreshold", AllWalls(0.0009), 0.001, Box(1, 1, 1, 1, 1, 1, 1)},
        TBoundsCase{"HalfWallsSecondImageAtTheThreshold", Walls(0, 0, 0.5, 0.5, 0, 0), 0.25,
                    Box(3, 3, 1, 1, 1, 1, 3)}),
    [](const ::testing::TestParamInfo<TBoundsCase>& info) { return std::string(info.param.Name); });

TEST(FindImageBoundsPropertyTest, BoundIsFirstIndexBelowThreshold) {
    // For random walls, each bound n is the first index whose on-axis image is below mis: image
    // +-n is, image +-(n - 1) is not.
    std::mt19937 rng(20240611);
    std::uniform_real_distribution<double> coef(0.0, 0.99);
    for (int trial = 0; trial < 40; ++trial) {
        TWalls w;
        for (double& r : w.W) {
            r = coef(rng);
        }
        for (double mis : {0.001, 0.005}) {
            const TImageBounds b = FindImageBounds(w.W, mis);
            struct Axis {
                int bound, sign, axis;
            };
            const Axis axes[] = {{b.XNeg, -1, 0}, {b.XPos, 1, 0},  {b.YNeg, -1, 1},
                                 {b.YPos, 1, 1},  {b.ZNeg, -1, 2}, {b.ZPos, 1, 2}};
            auto product = [&](int axis, int n) {
                const int idx[3] = {axis == 0 ? n : 0, axis == 1 ? n : 0, axis == 2 ? n : 0};
                return ImageProduct(idx[0], idx[1], idx[2], w.W);
            };
            for (const Axis& ax : axes) {
                ASSERT_GE(ax.bound, 1);
                EXPECT_LT(product(ax.axis, ax.sign * ax.bound), mis) << "trial " << trial;
                if (ax.bound > 1) {
                    EXPECT_GE(product(ax.axis, ax.sign * (ax.bound - 1)), mis) << "trial " << trial;
                }
            }
            EXPECT_EQ(b.MaxOrder, std::max({b.XNeg, b.XPos, b.YNeg, b.YPos, b.ZNeg, b.ZPos}));
        }
    }
}

// --- Enumeration -----------------------------------------------------------------------------

TEST(EnumerateImagesTest, DeadWallsLeaveOnlyTheDirectPath) {
    const TWalls w = AllWalls(0.0);
    const TRun run = Enumerate(FindImageBounds(w.W, 0.001), w, 0.001);
    EXPECT_TRUE(run.Completed);
    ASSERT_EQ(run.Visits.size(), 1u);
    EXPECT_EQ(std::tie(run.Visits[0].A, run.Visits[0].B, run.Visits[0].C), std::make_tuple(0, 0, 0));
    EXPECT_EQ(run.Visits[0].Product, 1.0);
}

TEST(EnumerateImagesTest, HalfWallsVisitEveryImageUpToOrderNine) {
    // 0.5^9 = 0.00195 passes the 0.001 threshold, 0.5^10 = 0.000977 does not.
    const TWalls w = AllWalls(0.5);
    const TRun run = Enumerate(FindImageBounds(w.W, 0.001), w, 0.001);
    std::set<std::tuple<int, int, int>> seen;
    int maxOrder = 0;
    for (const TVisit& v : run.Visits) {
        const int order = std::abs(v.A) + std::abs(v.B) + std::abs(v.C);
        maxOrder = std::max(maxOrder, order);
        EXPECT_TRUE(seen.insert({v.A, v.B, v.C}).second) << "visited twice";
        EXPECT_DOUBLE_EQ(v.Product, std::pow(0.5, order));
    }
    EXPECT_EQ(maxOrder, 9);
    for (int a = -9; a <= 9; ++a) {
        for (int b = -9; b <= 9; ++b) {
            for (int c = -9; c <= 9; ++c) {
                if (std::abs(a) + std::abs(b) + std::abs(c) <= 9) {
                    EXPECT_TRUE(seen.count({a, b, c})) << a << "," << b << "," << c << " missing";
                }
            }
        }
    }
}

TEST(EnumerateImagesTest, MatchesBruteForceFilterInOrderWithExactProducts) {
    // Random, unequal walls: the visits are exactly the triples of the box that a plain filter
    // keeps (order <= MaxOrder and ImageProduct > mis), in ascending (a, b, c) order, and every
    // product is bit-identical to ImageProduct.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> coef(0.0, 0.9);
    for (int trial = 0; trial < 8; ++trial) {
        TWalls w;
        for (double& r : w.W) {
            r = coef(rng);
        }
        const double mis = trial % 2 ? 0.005 : 0.001;
        const TImageBounds b = FindImageBounds(w.W, mis);
        std::vector<TVisit> expected;
        for (int a = -b.XNeg; a <= b.XPos; ++a) {
            for (int y = -b.YNeg; y <= b.YPos; ++y) {
                for (int c = -b.ZNeg; c <= b.ZPos; ++c) {
                    if (std::abs(a) + std::abs(y) + std::abs(c) > b.MaxOrder) {
                        continue;
                    }
                    const double p = ImageProduct(a, y, c, w.W);
                    if (p > mis) {
                        expected.push_back({a, y, c, p});
                    }
                }
            }
        }
        const TRun run = Enumerate(b, w, mis);
        EXPECT_TRUE(run.Completed);
        ASSERT_EQ(run.Visits.size(), expected.size()) << "trial " << trial;
        for (size_t i = 0; i < expected.size(); ++i) {
            const TVisit& v = run.Visits[i];
            const TVisit& e = expected[i];
            ASSERT_EQ(std::tie(v.A, v.B, v.C), std::tie(e.A, e.B, e.C)) << "trial " << trial << " #" << i;
            ASSERT_EQ(v.Product, e.Product) << "trial " << trial << " #" << i;
        }
    }
}

TEST(EnumerateImagesTest, OrderLimitSkipsImagesThatWouldPass) {
    // Bounds 3 on every axis but MaxOrder 2: strong walls would pass every image of the box, so
    // only the order limit decides.
    const TWalls w = AllWalls(0.9);
    const TRun run = Enumerate(Box(3, 3, 3, 3, 3, 3, 2), w, 0.001);
    std::set<std::tuple<int, int, int>> seen;
    for (const TVisit& v : run.Visits) {
        EXPECT_LE(std::abs(v.A) + std::abs(v.B) + std::abs(v.C), 2);
        seen.insert({v.A, v.B, v.C});
    }
    EXPECT_TRUE(seen.count({0, 0, 2}));
    EXPECT_TRUE(seen.count({-1, 1, 0}));
    EXPECT_FALSE(seen.count({1, 1, 1}));
}

TEST(EnumerateImagesTest, ProductEqualToThresholdIsSkipped) {
    // Only the walls of x reflect, at 0.5; with mis = 0.25 image +-2 (product 0.25) is not
    // strictly above it and is dropped, +-1 (0.5) stays.
    const TWalls w = Walls(0, 0, 0.5, 0.5, 0, 0);
    const TRun run = Enumerate(Box(3, 3, 0, 0, 0, 0, 3), w, 0.25);
    std::vector<int> as;
    for (const TVisit& v : run.Visits) {
        as.push_back(v.A);
    }
    EXPECT_EQ(as, (std::vector<int>{-1, 0, 1}));
}

TEST(EnumerateImagesTest, ProgressFollowsTheSCurve) {
    struct Case {
        int xNeg, xPos;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {1, 1, {0, 50, 100}},
        {1, 2, {0, 26, 74, 100}},      // P = 1/3: 25.93; P = 2/3: 74.07
        {2, 2, {0, 16, 50, 84, 100}},  // P = 1/4: 15.625; P = 3/4: 84.375
        {3, 1, {0, 16, 50, 84, 100}},  // only the span XNeg + XPos matters
        {4, 6, {0, 3, 10, 22, 35, 50, 65, 78, 90, 97, 100}},
    };
    for (const Case& c : cases) {
        const TRun run =
            Enumerate(Box(c.xNeg, c.xPos, 0, 0, 0, 0, std::max(c.xNeg, c.xPos)), AllWalls(0.5), 0.001);
        EXPECT_EQ(run.Progress, c.expected) << "XNeg " << c.xNeg << " XPos " << c.xPos;
    }
}

TEST(EnumerateImagesTest, NoProgressWhenMaxOrderIsZero) {
    const TRun run = Enumerate(Box(0, 0, 0, 0, 0, 0, 0), AllWalls(0.5), 0.001);
    EXPECT_TRUE(run.Completed);
    EXPECT_TRUE(run.Progress.empty());
    ASSERT_EQ(run.Visits.size(), 1u);
}

TEST(EnumerateImagesTest, StopEndsAtOnce) {
    // The flag is raised inside the n-th visit; nothing may follow it: no visit, no progress.
    const TWalls w = AllWalls(0.5);
    const TImageBounds bounds = FindImageBounds(w.W, 0.001);
    for (int stopAfter : {1, 2, 37, 600}) {
        std::atomic<bool> stop{false};
        int visits = 0;
        int progressAfterStop = 0;
        const bool completed = EnumerateImages(
            bounds, w.W, 0.001,
            [&](int, int, int, double) {
                EXPECT_FALSE(stop.load()) << "visit after stop";
                if (++visits == stopAfter) {
                    stop = true;
                }
            },
            [&](int) { progressAfterStop += stop.load() ? 1 : 0; }, stop);
        EXPECT_FALSE(completed) << "stop after " << stopAfter;
        EXPECT_EQ(visits, stopAfter);
        EXPECT_EQ(progressAfterStop, 0);
    }
}

TEST(EnumerateImagesTest, StopRaisedBeforeStartEndsAfterTheFirstTriple) {
    // The first triple (-XNeg, -YNeg, -ZNeg) lies beyond MaxOrder and is skipped; the flag read
    // after it ends the enumeration before any visit or progress.
    const TWalls w = AllWalls(0.0);
    std::atomic<bool> stop{true};
    int calls = 0;
    const bool completed = EnumerateImages(
        FindImageBounds(w.W, 0.001), w.W, 0.001, [&](int, int, int, double) { ++calls; },
        [&](int) { ++calls; }, stop);
    EXPECT_FALSE(completed);
    EXPECT_EQ(calls, 0);
}

TEST(EnumerateImagesTest, StopRaisedInProgressEndsBeforeTheNextValueOfA) {
    // Bounds 2 with MaxOrder 2 and strong walls: every image of order <= 2 passes. After the
    // report for a = -2 the flag is up; the next triple, (-1, -2, -2), lies beyond MaxOrder and
    // the flag read after it must end the enumeration before (-1, -1, 0) would be visited.
    const TWalls w = AllWalls(0.9);
    std::atomic<bool> stop{false};
    std::vector<int> progress;
    std::vector<int> visitedA;
    const bool completed = EnumerateImages(
        Box(2, 2, 2, 2, 2, 2, 2), w.W, 0.001, [&](int a, int, int, double) { visitedA.push_back(a); },
        [&](int percent) {
            progress.push_back(percent);
            stop = true;
        },
        stop);
    EXPECT_FALSE(completed);
    EXPECT_EQ(progress, std::vector<int>{0});
    EXPECT_EQ(visitedA, std::vector<int>{-2});
}

// --- PhaseIndex, LevelDb, PhaseOf --------------------------------------------------------------

TEST(PhaseIndexTest, TruncatedExtendedProductModulo65536) {
    struct Case {
        double T, f;
        int expected;
    };
    const Case cases[] = {
        {0.0, 500.0, 0},
        {1.0, 65535.9, 65535},
        {1.0, 65536.0, 0},
        {1.0, 65537.5, 1},
        {2.0, 100000.25, 200000 - 3 * 65536},
        {65.536, 1000.0, 0},  // 65536 steps: one whole cycle per ms at 1 kHz
        // Delay 4.5 ms at 500 Hz: the exact product of the doubles is 147455.99999999999...;
        // the double product would round to 147456 = 2 * 65536 + 16384, the extended one keeps
        // it below and truncates to 16383.
        {294.91199999999998, 500.0, 16383},
        {-294.91199999999998, 500.0, 65536 - 16383},
        // A whole-number double product that is exact stays whole.
        {0.5, 1024.0, 512},
        {-1.5, 1.0, 65535},  // truncation toward zero, then the low 16 bits
        // Beyond the int64 range the product is an integer already; its low 16 bits count.
        {0x1p63 + 0x1p11, 1.0, 2048},
        {0x1p64, 3.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PhaseIndex(c.T, c.f), c.expected) << "T=" << c.T << " f=" << c.f;
    }
}

TEST(LevelDbTest, TwentyLog10OfMagnitudePlus60) {
    struct Case {
        double s, c, expected;
    };
    const Case cases[] = {
        {0.0, 0.001, 0.0},
        {-0.001, 0.0, 0.0},
        {0.002, 0.0, 20 * std::log10(2.0)},
        {0.003, -0.004, 20 * std::log10(5.0)},  // |(3, 4)| = 5
        {1.0, 0.0, 60.0},
        {0.0, 0.1, 40.0},
        {1e-200, 0.0, -3940.0},  // no underflow: squared in extended precision
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(LevelDb(c.s, c.c), c.expected, 1e-12) << c.s << "," << c.c;
    }
}

TEST(PhaseOfTest, ArctanOfRatioWithoutQuadrantCorrection) {
    struct Case {
        double s, c, expected;
    };
    const Case cases[] = {
        {1.0, 0.0, Pi / 2},
        {0.0, 0.0, Pi / 2},
        {-1.0, 0.0, Pi / 2},  // CosSum exactly 0
        {1.0, 1.0, Pi / 4},
        {1.0, -1.0, -Pi / 4},
        {-1.0, -1.0, Pi / 4},
        {0.0, -2.0, 0.0},
        {std::sqrt(3.0), 1.0, Pi / 3},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(PhaseOf(c.s, c.c), c.expected, 1e-15) << c.s << "," << c.c;
    }
    EXPECT_EQ(PhaseOf(1.0, 0.0), 1.5707963267948966);
    EXPECT_EQ(PhaseOf(-3.0, 0.0), 1.5707963267948966);
}

// --- Trig tables -------------------------------------------------------------------------------

class TrigTablesTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        tables_ = std::make_unique<TTrigTables>();
        FillTrigTables(*tables_);
    }
    static void TearDownTestSuite() { tables_.reset(); }
    static std::unique_ptr<TTrigTables> tables_;
};
std::unique_ptr<TTrigTables> TrigTablesTest::tables_;

TEST_F(TrigTablesTest, QuarterPoints) {
    // Angles formed in extended precision put the zero crossings within 1e-19 of 0; a double
    // angle would leave ~1e-16 there.
    struct Case {
        int i;
        double sin, cos;
    };
    const Case cases[] = {{0, 0, 1}, {16384, 1, 0}, {32768, 0, -1}, {49152, -1, 0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(tables_->Sin[c.i], c.sin, 1e-18) << "i=" << c.i;
        EXPECT_NEAR(tables_->Cos[c.i], c.cos, 1e-18) << "i=" << c.i;
    }
    EXPECT_DOUBLE_EQ(tables_->Sin[8192], std::sqrt(0.5));
    EXPECT_DOUBLE_EQ(tables_->Cos[8192], std::sqrt(0.5));
}

TEST_F(TrigTablesTest, EveryEntryIsOnePeriodOfSineAndCosine) {
    // Compared with double sin/cos of a double angle: that angle carries up to ~4e-16 of error,
    // so the two agree to well within 1e-15.
    for (int i = 0; i < TrigTableSize; ++i) {
        const double angle = 2.0 * Pi * i / TrigTableSize;
        ASSERT_NEAR(tables_->Sin[i], std::sin(angle), 1e-15) << "i=" << i;
        ASSERT_NEAR(tables_->Cos[i], std::cos(angle), 1e-15) << "i=" << i;
    }
}

}  // namespace
}  // namespace zv
