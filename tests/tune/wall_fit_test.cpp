// The wall fit: curves the program itself computed for known walls, shifted and made noisy, are
// fitted back; the search reaches the same curve from every seed and start; walls the curves
// cannot separate are named and tied; the search ends with the best walls found when stopped;
// bad inputs are refused.
#include "tune/wall_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "wall_fit_fixture.h"

namespace zv {
namespace {

using wall_fit_test::Simulate;
using wall_fit_test::Trig;

// A 5000 x 4000 x 3000 mm room, one loudspeaker of group 0 near a corner, microphones at three
// different places, walls `walls`.
TRoomProject Room(const std::array<double, 6>& walls) {
    TRoomProject p{};
    p.RoomX = 5000.0;
    p.RoomY = 4000.0;
    p.RoomZ = 3000.0;
    p.LS[0][0] = TLoudspeaker{600.0, 500.0, 400.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{3100.0, 2600.0, 1200.0};
    p.Mic[1] = TMicrophone{4300.0, 900.0, 1700.0};
    p.Mic[2] = TMicrophone{1800.0, 3500.0, 2500.0};
    std::copy(walls.begin(), walls.end(), p.ReflW);
    p.Reflect = walls[0];
    return p;
}

// 20..200 Hz in 1 Hz steps.
std::vector<double> Grid() {
    std::vector<double> g(181);
    BuildFreqGrid(20, 200, 180, false, g.data());
    return g;
}

// A "measurement" of the true room: the program's curve raised by 7.3 dB with 0.5 dB of seeded
// Gaussian noise.
constexpr double MeasuredShift = 7.3;
TFitMeasurement Measure(const TRoomProject& truth, int mic, const std::vector<double>& grid, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 0.5);
    TFitMeasurement m;
    m.Mic = mic;
    m.Data.Freq = grid;
    for (double level : Simulate(truth, mic, grid)) {
        m.Data.Level.push_back(level + MeasuredShift + noise(rng));
    }
    return m;
}

TWallFitInput FitInput(const std::array<double, 6>& start, const std::vector<int>& mics,
                       const std::array<double, 6>& truthWalls) {
    TWallFitInput in;
    in.Project = Room(start);
    in.Grid = Grid();
    in.LoHz = 20.0;
    in.HiHz = 200.0;
    const TRoomProject truth = Room(truthWalls);
    for (int mic : mics) {
        in.Measurements.push_back(Measure(truth, mic, in.Grid, 100u + static_cast<unsigned>(mic)));
    }
    return in;
}

TWallFitResult Fit(const TWallFitInput& in) {
    std::atomic<bool> stop{false};
    return FitWalls(in, Trig(), {}, stop);
}

// One common coefficient is well determined by a single curve: with 181 points of 0.5 dB noise
// the fitted value lands within 0.005 of the truth (a change of 0.005 moves the peaks near 0.7
// by about 0.15 dB at every mode, far above what the averaged noise can imitate).
TEST(WallFitSearch, FindsTheCommonCoefficientBack) {
    for (double truth : {0.45, 0.7, 0.85}) {
        TWallFitInput in =
            FitInput({0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {0}, {truth, truth, truth, truth, truth, truth});
        in.Common = true;
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done) << truth;
        for (double w : r.After) {
            EXPECT_NEAR(w, truth, 0.005) << truth;
        }
        // The offset takes up the shift; what remains is about the noise.
        ASSERT_EQ(r.OffsetAfter.size(), 1u);
        EXPECT_NEAR(r.OffsetAfter[0], -MeasuredShift, 0.15) << truth;
        EXPECT_LT(r.RmsAfter, 0.6) << truth;
        EXPECT_LT(r.RmsAfter, r.RmsBefore) << truth;
        EXPECT_EQ(r.Before, (std::array<double, 6>{0.3, 0.3, 0.3, 0.3, 0.3, 0.3}));
    }
}

// Six walls from three microphones: the walls of one axis may trade against each other, so the
// test checks what the fit promises, the curves: each fitted curve lies within 0.3 dB RMS of the
// noise-free truth over the band (the noise alone is 0.5 dB per point).
TEST(WallFitSearch, SixWallsReproduceTheTrueCurves) {
    const std::array<double, 6> truth{0.55, 0.8, 0.65, 0.7, 0.5, 0.75};
    const TWallFitInput in = FitInput({0.4, 0.4, 0.4, 0.4, 0.4, 0.4}, {0, 1, 2}, truth);
    const TWallFitResult r = Fit(in);
    ASSERT_EQ(r.Outcome, TWallFitOutcome::Done);
    TRoomProject fitted = Room(r.After);
    for (int mic : {0, 1, 2}) {
        const std::vector<double> a = Simulate(fitted, mic, in.Grid);
        const std::vector<double> b = Simulate(Room(truth), mic, in.Grid);
        double sum = 0.0;
        for (std::size_t i = 0; i < a.size(); ++i) {
            sum += (a[i] - b[i]) * (a[i] - b[i]);
        }
        EXPECT_LT(std::sqrt(sum / static_cast<double>(a.size())), 0.3) << "microphone " << mic;
    }
    ASSERT_EQ(r.OffsetAfter.size(), 3u);
    for (double offset : r.OffsetAfter) {
        EXPECT_NEAR(offset, -MeasuredShift, 0.3);
    }
}

TEST(WallFit, FixedWallsKeepTheirValues) {
    const std::array<double, 6> truth{0.6, 0.6, 0.6, 0.6, 0.2, 0.6};
    for (bool common : {true, false}) {
        TWallFitInput in = FitInput({0.3, 0.3, 0.3, 0.3, 0.2, 0.3}, {0}, truth);
        in.Common = common;
        in.Fixed[WallTop] = true;
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done);
        EXPECT_EQ(r.After[WallTop], 0.2) << common;
        EXPECT_NEAR(r.After[WallFront], 0.6, common ? 0.01 : 0.1) << common;
    }
}

// A wall fixed away from the value the measurement implies: moving it would improve the figure,
// so a step that wrote it (the common scan, the refinement, the walls one by one) would show here.
TEST(WallFit, AWallFixedAwayFromTheMeasuredValueIsNeverMoved) {
    const struct {
        const char* Name;
        bool Common;
        std::array<bool, 6> Fixed;
    } cases[] = {
        {"common, top fixed", true, {false, false, false, false, true, false}},
        {"common, front and bottom fixed", true, {true, false, false, false, false, true}},
        {"six walls, top fixed", false, {false, false, false, false, true, false}},
    };
    const std::array<double, 6> start{0.2, 0.3, 0.3, 0.3, 0.2, 0.1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWallFitInput in = FitInput(start, {0}, {0.6, 0.6, 0.6, 0.6, 0.6, 0.6});
        in.Common = c.Common;
        in.Fixed = c.Fixed;
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done);
        for (std::size_t w = 0; w < 6; ++w) {
            if (c.Fixed[w]) {
                EXPECT_EQ(r.After[w], start[w]) << "fixed wall " << w;
            } else if (c.Common) {
                // (Six walls may trade along one axis; the common coefficient cannot.)
                EXPECT_GT(r.After[w], 0.4) << "free wall " << w << " moves towards the measured 0.6";
            }
        }
        EXPECT_LT(r.RmsAfter, r.RmsBefore);
    }
}

// The bound holds even when the measured room is more reverberant than the bound allows.
TEST(WallFit, KeepsWithinTheUpperBound) {
    for (bool common : {true, false}) {
        TWallFitInput in = FitInput({0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {0}, {0.9, 0.9, 0.9, 0.9, 0.9, 0.9});
        in.Common = common;
        in.UpperBound = 0.6;
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done);
        for (double w : r.After) {
            EXPECT_LE(w, 0.6) << common;
            EXPECT_GE(w, 0.0) << common;
        }
    }
}

TEST(WallFitSearch, SameSeedSameResult) {
    const std::array<double, 6> truth{0.5, 0.6, 0.55, 0.45, 0.6, 0.5};
    TWallFitInput in = FitInput({0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {0, 1}, truth);
    in.MaxTrials = 60;
    in.Seed = 7;
    const TWallFitResult a = Fit(in);
    in.Kernel.Threads = 1;  // nor on the number of threads
    const TWallFitResult b = Fit(in);
    EXPECT_EQ(a.After, b.After);
    EXPECT_EQ(a.RmsAfter, b.RmsAfter);
    EXPECT_EQ(a.Trials, b.Trials);
}

// A stop ends the fit at once with the best walls found so far and their figure.
TEST(WallFit, StopKeepsTheBestSoFar) {
    TWallFitInput in = FitInput({0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {0}, {0.7, 0.7, 0.7, 0.7, 0.7, 0.7});
    std::atomic<bool> stop{false};
    int reports = 0;
    const TWallFitResult r = FitWalls(
        in, Trig(),
        [&](int) {
            if (++reports == 10) {
                stop = true;
            }
        },
        stop);
    EXPECT_EQ(r.Outcome, TWallFitOutcome::Stopped);
    EXPECT_EQ(r.Trials, 10);
    EXPECT_LT(r.RmsAfter, r.RmsBefore);
    EXPECT_NE(r.After, r.Before);
}

struct TRefusal {
    const char* Name;
    void (*Spoil)(TWallFitInput&);
    TWallFitOutcome Outcome;
};

class WallFitRefusal : public testing::TestWithParam<TRefusal> {};

TEST_P(WallFitRefusal, ChangesNothing) {
    TWallFitInput in = FitInput({0.3, 0.3, 0.3, 0.3, 0.3, 0.3}, {0}, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5});
    GetParam().Spoil(in);
    const TWallFitResult r = Fit(in);
    EXPECT_EQ(r.Outcome, GetParam().Outcome);
    EXPECT_EQ(r.After, r.Before);
}

INSTANTIATE_TEST_SUITE_P(
    WallFit, WallFitRefusal,
    testing::Values(TRefusal{"NoRoom", [](TWallFitInput& in) { in.Project.RoomY = 0.0; },
                             TWallFitOutcome::NoRoom},
                    TRefusal{"SilentGroup", [](TWallFitInput& in) { in.Measurements[0].Group = 2; },
                             TWallFitOutcome::NoLoudspeakers},
                    TRefusal{"MeasurementOutsideTheBand",
                             [](TWallFitInput& in) {
                                 in.LoHz = 20.0;
                                 in.HiHz = 30.0;
                                 in.Measurements[0].Data = TMeasurement{{100.0, 150.0}, {60.0, 61.0}, {}};
                             },
                             TWallFitOutcome::NoOverlap},
                    TRefusal{"EveryWallFixed", [](TWallFitInput& in) { in.Fixed.fill(true); },
                             TWallFitOutcome::NothingFree},
                    TRefusal{"BoundAboveTheHighest", [](TWallFitInput& in) { in.UpperBound = 0.995; },
                             TWallFitOutcome::BadInput},
                    TRefusal{"MicrophoneOutOfRange", [](TWallFitInput& in) { in.Measurements[0].Mic = 32; },
                             TWallFitOutcome::BadInput},
                    TRefusal{"MicrophoneBeyondTheList",
                             [](TWallFitInput& in) {
                                 in.Microphones = 2;
                                 in.Measurements[0].Mic = 2;
                             },
                             TWallFitOutcome::BadInput},
                    TRefusal{"BandUpsideDown", [](TWallFitInput& in) { std::swap(in.LoHz, in.HiHz); },
                             TWallFitOutcome::BadInput},
                    TRefusal{"NoMeasurement", [](TWallFitInput& in) { in.Measurements.clear(); },
                             TWallFitOutcome::BadInput},
                    TRefusal{"GridNotIncreasing", [](TWallFitInput& in) { in.Grid[5] = in.Grid[4]; },
                             TWallFitOutcome::BadInput}),
    [](const testing::TestParamInfo<TRefusal>& info) { return std::string(info.param.Name); });

// --- Reaching the curve from every seed and start, and naming what it cannot tell ----------------

// The room of Room() with `loudspeaker` and its mirror image across the width in group 0, and
// seat 0 on the mirror plane at depth y and height z (mm).
TRoomProject MirroredPairRoom(const std::array<double, 6>& walls, const TLoudspeaker& loudspeaker, double y,
                              double z) {
    TRoomProject p = Room(walls);
    p.LS[0][0] = loudspeaker;
    p.LS[1][0] = loudspeaker;
    p.LS[1][0].X = p.RoomX - loudspeaker.X;
    p.Mic[0] = TMicrophone{p.RoomX / 2.0, y, z};
    return p;
}

// A room whose two loudspeakers and seat (microphone 0) are mirror images across its width: the
// curve at the seat cannot tell the left wall from the right. Microphone 1 lies off that plane.
TRoomProject MirroredRoom(const std::array<double, 6>& walls) {
    TRoomProject p = Room(walls);
    p.LS[0][0] = TLoudspeaker{800.0, 500.0, 400.0, 1.0, 0.0};
    p.LS[1][0] = TLoudspeaker{4200.0, 500.0, 400.0, 1.0, 0.0};
    p.Mic[0] = TMicrophone{2500.0, 2700.0, 1200.0};
    p.Mic[1] = TMicrophone{1200.0, 3100.0, 1500.0};
    return p;
}

// The program's default grid span, 10..500 Hz, by default in 201 points (half the default's
// points keeps the tests quick; the band is what the default band makes of the measurement: all
// of it).
std::vector<double> WideGrid(int steps = 200) {
    std::vector<double> g(static_cast<std::size_t>(steps) + 1);
    BuildFreqGrid(10, 500, steps, false, g.data());
    return g;
}

// Noise-free measurements of `truth` at microphones `mics`, shifted by MeasuredShift, over the
// default band of the wide grid (in `gridSteps` steps).
TWallFitInput ExactInput(const TRoomProject& start, const TRoomProject& truth, const std::vector<int>& mics,
                         unsigned seed, int gridSteps = 200) {
    TWallFitInput in;
    in.Project = start;
    in.Grid = WideGrid(gridSteps);
    in.Seed = seed;
    std::vector<const TMeasurement*> data;
    for (int mic : mics) {
        TFitMeasurement m;
        m.Mic = mic;
        m.Data.Freq = in.Grid;
        for (double level : Simulate(truth, mic, in.Grid)) {
            m.Data.Level.push_back(level + MeasuredShift);
        }
        in.Measurements.push_back(std::move(m));
    }
    for (const TFitMeasurement& m : in.Measurements) {
        data.push_back(&m.Data);
    }
    const auto band = DefaultFitBand(in.Grid, data);
    EXPECT_TRUE(band.has_value());
    in.LoHz = band->first;
    in.HiHz = band->second;
    return in;
}

// A noise-free curve the model reproduces exactly is matched to within 0.05 dB RMS (the fit's
// promise; an unlucky start stopped 0.24-0.36 dB away before the multi-start).
constexpr double MatchedDb = 0.05;

// The mirrored layout, one measurement, start walls 0.8: every seed reaches the curve; left and
// right are named as one combination and tied to one value, which lands at their mean (the curve
// depends on left + right to first order); the walls the curve does separate land within 0.02.
TEST(WallFitSearch, MirroredLayoutEverySeedReachesTheCurveAndTiesLeftAndRight) {
    const std::array<double, 6> truth{0.7, 0.65, 0.5, 0.6, 0.55, 0.75};
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        const TWallFitInput in =
            ExactInput(MirroredRoom({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}), MirroredRoom(truth), {0}, seed);
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done) << seed;
        EXPECT_LT(r.RmsAfter, MatchedDb) << seed;
        for (int w : {WallFront, WallBack, WallTop, WallBottom}) {
            EXPECT_NEAR(r.After[w], truth[w], 0.02) << seed << " wall " << w;
        }
        EXPECT_EQ(r.After[WallLeft], r.After[WallRight]) << seed;
        EXPECT_NEAR(r.After[WallLeft], (truth[WallLeft] + truth[WallRight]) / 2, 0.02) << seed;
        EXPECT_EQ(r.Shared[WallLeft], r.Shared[WallRight]) << seed;
        ASSERT_EQ(r.Unresolved.size(), 1u) << seed;
        EXPECT_EQ(r.Unresolved[0].Walls, (std::vector<int>{WallRight, WallLeft})) << seed;
        EXPECT_TRUE(r.Unresolved[0].Tied) << seed;
        // Left and right move in opposite senses along the combination.
        EXPECT_LT(r.Unresolved[0].Direction[WallLeft] * r.Unresolved[0].Direction[WallRight], 0.0) << seed;
        if (seed == 1) {
            // The whole run, ties included, does not depend on the number of threads.
            TWallFitInput one = in;
            one.Kernel.Threads = 1;
            const TWallFitResult again = Fit(one);
            EXPECT_EQ(again.After, r.After);
            EXPECT_EQ(again.Trials, r.Trials);
            EXPECT_EQ(again.Uncertainty, r.Uncertainty);
        }
    }
}

// A tie is kept only where it costs the curves nothing: on a coarse grid and a narrow band the
// sensitivity can point at a wider combination than left + right, and tying all of it would leave
// the curve behind the walls found apart. Whatever is tied, the fit is as good as without ties
// (within the tie's allowance, counted once however many ties are kept), and it reaches the curve.
// The curve has a notch 50 dB below its top on this grid: followed in dB, the figure is a field of narrow
// valleys around the true walls (for 0.6 with the right wall at 0.5 every earlier stage stops
// 0.07 dB away); the search with the notches filled finds them.
TEST(WallFitSearch, ATieNeverLeavesTheCurveBehindTheWallsApart) {
    // Loudspeakers and seat mirrored across the width, the window's default grid span on a linear
    // 100-step grid, measured from 20 to 150 Hz, start walls 0.3.
    const auto room = [](const std::array<double, 6>& walls) {
        return MirroredPairRoom(walls, TLoudspeaker{1000.0, 1000.0, 1200.0, 1.0, 0.0}, 2800.0, 1400.0);
    };
    const std::array<double, 6> truths[] = {{0.5, 0.5, 0.4, 0.5, 0.5, 0.5}, {0.6, 0.6, 0.5, 0.6, 0.6, 0.6}};
    for (const auto& truth : truths) {
        for (unsigned seed : {1u, 2u, 3u}) {
            TWallFitInput in;
            in.Project = room({0.3, 0.3, 0.3, 0.3, 0.3, 0.3});
            in.Grid.assign(101, 0.0);
            BuildFreqGrid(10, 500, 100, false, in.Grid.data());
            in.Seed = seed;
            TFitMeasurement m;
            for (std::size_t j = 0; j < in.Grid.size(); ++j) {
                if (in.Grid[j] >= 20.0 && in.Grid[j] <= 150.0) {
                    m.Data.Freq.push_back(in.Grid[j]);
                }
            }
            for (double level : Simulate(room(truth), 0, m.Data.Freq)) {
                m.Data.Level.push_back(level + MeasuredShift);
            }
            in.Measurements.push_back(m);
            in.LoHz = m.Data.Freq.front();
            in.HiHz = m.Data.Freq.back();
            const TWallFitResult tied = Fit(in);
            in.TieUnresolved = false;
            const TWallFitResult apart = Fit(in);
            ASSERT_EQ(tied.Outcome, TWallFitOutcome::Done) << seed;
            EXPECT_LE(tied.RmsAfter, apart.RmsAfter + std::max(0.02, 0.1 * apart.RmsAfter))
                << truth[WallRight] << " seed " << seed;
            EXPECT_LT(tied.RmsAfter, MatchedDb) << truth[WallRight] << " seed " << seed;
            EXPECT_LT(apart.RmsAfter, MatchedDb) << truth[WallRight] << " seed " << seed;
            for (int w : {WallFront, WallBack, WallTop, WallBottom}) {
                EXPECT_NEAR(apart.After[w], truth[w], 0.02)
                    << truth[WallRight] << " seed " << seed << " wall " << w;
            }
        }
    }
}

// Two loudspeakers mirrored across the width, one seat on the mirror plane, the program's default
// grid: the curve cannot tell left from right, and a search with the walls apart tends to end with
// the two nearly equal, midway between the mirrored answers. Walked apart, the pair reaches one of
// them.
TEST(WallFitSearch, AMirroredPairIsWalkedApartToAnAnswer) {
    const std::array<double, 6> truth{0.78, 0.68, 0.65, 0.82, 0.80, 0.33};
    const auto room = [](const std::array<double, 6>& walls) {
        return MirroredPairRoom(walls, TLoudspeaker{1500.0, 3000.0, 900.0, 1.0, 0.0}, 1200.0, 1000.0);
    };
    TWallFitInput in = ExactInput(room({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}), room(truth), {0}, 1, 400);
    in.TieUnresolved = false;
    const TWallFitResult r = Fit(in);
    ASSERT_EQ(r.Outcome, TWallFitOutcome::Done);
    EXPECT_LT(r.RmsAfter, 0.005);
    EXPECT_NEAR(std::abs(r.After[WallLeft] - r.After[WallRight]), truth[WallLeft] - truth[WallRight], 0.02);
    for (int w : {WallFront, WallBack, WallTop, WallBottom}) {
        EXPECT_NEAR(r.After[w], truth[w], 0.02) << w;
    }
}

// Asked not to tie, the fit still reaches the curve, names the pair, and gives its walls no
// finite uncertainty; a second measurement off the symmetry plane separates them.
TEST(WallFitSearch, UntiedPairIsNamedAndASeatOffThePlaneSeparatesIt) {
    const std::array<double, 6> truth{0.7, 0.65, 0.5, 0.6, 0.55, 0.75};
    TWallFitInput in = ExactInput(MirroredRoom({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}), MirroredRoom(truth), {0}, 1);
    in.TieUnresolved = false;
    const TWallFitResult apart = Fit(in);
    EXPECT_LT(apart.RmsAfter, MatchedDb);
    ASSERT_FALSE(apart.Unresolved.empty());
    EXPECT_FALSE(apart.Unresolved[0].Tied);
    EXPECT_NE(apart.Shared[WallLeft], apart.Shared[WallRight]);
    EXPECT_TRUE(std::isinf(apart.Uncertainty[WallLeft]));
    EXPECT_TRUE(std::isinf(apart.Uncertainty[WallRight]));
    EXPECT_TRUE(std::isfinite(apart.Uncertainty[WallFront]));

    const TWallFitInput both =
        ExactInput(MirroredRoom({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}), MirroredRoom(truth), {0, 1}, 1);
    const TWallFitResult r = Fit(both);
    EXPECT_LT(r.RmsAfter, MatchedDb);
    EXPECT_TRUE(r.Unresolved.empty());
    for (int w = 0; w < 6; ++w) {
        EXPECT_NEAR(r.After[w], truth[w], 0.02) << w;
    }
}

// A search that spends its share of the budget still ends with the analysis: every wall's
// uncertainty and the pair the measurement cannot separate (trials are kept back for them).
TEST(WallFit, ASpentBudgetStillLeavesTheAnalysis) {
    const std::array<double, 6> truth{0.7, 0.65, 0.5, 0.6, 0.55, 0.75};
    TWallFitInput in = ExactInput(MirroredRoom({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}), MirroredRoom(truth), {0}, 1);
    in.MaxTrials = 200;
    const TWallFitResult r = Fit(in);
    ASSERT_EQ(r.Outcome, TWallFitOutcome::Done);
    EXPECT_LE(r.Trials, in.MaxTrials);
    EXPECT_LT(r.RmsAfter, r.RmsBefore);
    ASSERT_EQ(r.Unresolved.size(), 1u);
    EXPECT_EQ(r.Unresolved[0].Walls, (std::vector<int>{WallRight, WallLeft}));
    for (int w : {WallFront, WallBack, WallTop, WallBottom}) {
        EXPECT_GT(r.Uncertainty[w], 0.0) << w;
        EXPECT_TRUE(std::isfinite(r.Uncertainty[w])) << w;
        EXPECT_GT(r.SensitivityDb[w], 0.0) << w;
    }
}

// An asymmetric layout, six walls, two measurements: every seed reaches the curves and the walls.
TEST(WallFitSearch, AsymmetricSixWallsTwoMeasurementsEverySeed) {
    const std::array<double, 6> truth{0.55, 0.8, 0.65, 0.7, 0.5, 0.75};
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        const TWallFitInput in = ExactInput(Room({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}), Room(truth), {0, 1}, seed);
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done) << seed;
        EXPECT_LT(r.RmsAfter, MatchedDb) << seed;
        EXPECT_TRUE(r.Unresolved.empty()) << seed;
        for (int w = 0; w < 6; ++w) {
            EXPECT_NEAR(r.After[w], truth[w], 0.02) << seed << " wall " << w;
        }
        ASSERT_EQ(r.OffsetAfter.size(), 2u);
        EXPECT_NEAR(r.OffsetAfter[1], -MeasuredShift, 0.05) << seed;
    }
}

// Walls spread around the common coefficient (0.35 beside 0.8), one measurement: a single local
// search from the common coefficient stops about 1.6 dB away; the seeded starts reach the curve.
TEST(WallFitSearch, WallsSpreadAroundTheCommonCoefficient) {
    const std::array<double, 6> truth{0.5, 0.8, 0.35, 0.7, 0.6, 0.4};
    for (unsigned seed : {1u, 2u, 3u}) {
        const TWallFitInput in = ExactInput(Room({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}), Room(truth), {0}, seed);
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done) << seed;
        EXPECT_LT(r.RmsAfter, MatchedDb) << seed;
        for (int w = 0; w < 6; ++w) {
            EXPECT_NEAR(r.After[w], truth[w], 0.02) << seed << " wall " << w;
        }
    }
}

// Starts at the corners and faces of the box of allowed walls (0 and the bound 0.95) lead to the
// same curve: the search does not depend on where the walls start.
TEST(WallFitSearch, StartsAtTheBoundsReachTheCurve) {
    const std::array<double, 6> truth{0.55, 0.8, 0.65, 0.7, 0.5, 0.75};
    const std::array<std::array<double, 6>, 3> starts{{{0.0, 0.0, 0.0, 0.0, 0.0, 0.0},
                                                       {0.95, 0.95, 0.95, 0.95, 0.95, 0.95},
                                                       {0.0, 0.95, 0.0, 0.95, 0.0, 0.95}}};
    for (const auto& start : starts) {
        const TWallFitInput in = ExactInput(Room(start), Room(truth), {0}, 3);
        const TWallFitResult r = Fit(in);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done) << start[0] << ' ' << start[1];
        EXPECT_LT(r.RmsAfter, MatchedDb) << start[0] << ' ' << start[1];
        EXPECT_EQ(r.Before, start);
    }
}

// With noisy measurements the reported uncertainty of every wall shrinks as measurements are
// added (more independent points constrain the same walls), and the fitted walls lie within a
// few of their uncertainties of the truth.
TEST(WallFitSearch, UncertaintyShrinksWithMoreMeasurements) {
    const std::array<double, 6> truth{0.55, 0.8, 0.65, 0.7, 0.5, 0.75};
    const TWallFitResult one = Fit(FitInput({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, {0}, truth));
    const TWallFitResult three = Fit(FitInput({0.8, 0.8, 0.8, 0.8, 0.8, 0.8}, {0, 1, 2}, truth));
    for (int w = 0; w < 6; ++w) {
        EXPECT_GT(three.Uncertainty[w], 0.0) << w;
        EXPECT_LT(three.Uncertainty[w], one.Uncertainty[w]) << w;
        EXPECT_LT(std::abs(three.After[w] - truth[w]), 5.0 * three.Uncertainty[w] + 0.005) << w;
    }
}

// --- The default band ---------------------------------------------------------------------------

TEST(DefaultFitBand, IsTheMeasurementsSharedRangeCutToTheGrid) {
    const std::vector<double> grid{10.0, 20.0, 30.0, 40.0, 50.0};
    const TMeasurement inside{{15.0, 35.0}, {0.0, 0.0}, {}};
    const TMeasurement wide{{1.0, 1000.0}, {0.0, 0.0}, {}};
    const TMeasurement high{{25.0, 48.0}, {0.0, 0.0}, {}};
    const TMeasurement apartLow{{11.0, 14.0}, {0.0, 0.0}, {}};
    const TMeasurement beyond{{60.0, 70.0}, {0.0, 0.0}, {}};
    const TMeasurement between{{21.0, 29.0}, {0.0, 0.0}, {}};
    struct TCase {
        std::vector<const TMeasurement*> Data;
        std::optional<std::pair<double, double>> Band;
    };
    const std::vector<TCase> cases = {
        {{&inside}, std::pair{15.0, 35.0}},
        {{&wide}, std::pair{10.0, 50.0}},             // cut to the grid
        {{&inside, &high}, std::pair{25.0, 35.0}},    // where both are trustworthy
        {{&apartLow, &high}, std::pair{11.0, 48.0}},  // nothing shared: where either is
        {{&beyond}, std::nullopt},                    // no grid point
        {{&between}, std::nullopt},                   // between two grid points
        {{}, std::pair{10.0, 50.0}},
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        EXPECT_EQ(DefaultFitBand(grid, cases[k].Data), cases[k].Band) << k;
    }
}

TEST(LevelOffset, IsTheMeanDifferenceOverTheSharedBand) {
    const std::vector<double> freq{10.0, 20.0, 30.0, 40.0, 50.0};
    const std::vector<double> level{70.0, 71.0, 72.0, 73.0, 90.0};
    const TMeasurement m{{15.0, 45.0}, {60.0, 60.0}, {}};
    // Points 20, 30, 40 lie within the measurement and the band 10..45: (11 + 12 + 13) / 3.
    EXPECT_DOUBLE_EQ(*LevelOffset(freq.data(), level.data(), 5, m, 10.0, 45.0), 12.0);
    EXPECT_DOUBLE_EQ(*LevelOffset(freq.data(), level.data(), 5, m, 25.0, 35.0), 12.0);
    EXPECT_FALSE(LevelOffset(freq.data(), level.data(), 5, m, 46.0, 50.0).has_value());
}

}  // namespace
}  // namespace zv
