// The wall fit: curves the program itself computed for known walls, shifted and made noisy, are
// fitted back; the search ends with the best walls found when stopped; bad inputs are refused.
#include "tune/wall_fit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"

namespace zv {
namespace {

const TTrigTables& Trig() {
    static const auto tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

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

// The level the program computes for `project` at microphone `mic` over `grid`.
std::vector<double> Simulate(const TRoomProject& project, int mic, const std::vector<double>& grid) {
    auto in = std::make_unique<TAfcInput>();
    in->Project = project;
    in->SelMic = mic;
    in->HiFreq = static_cast<int>(grid.size()) - 1;
    std::copy(grid.begin(), grid.end(), in->Freq.begin());
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    std::atomic<bool> stop{false};
    EXPECT_EQ(ComputeAfc(*in, Trig(), *sums, *result, {}, stop), TAfcOutcome::Done);
    return {result->Level.begin(), result->Level.begin() + static_cast<long>(grid.size())};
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
TEST(WallFit, FindsTheCommonCoefficientBack) {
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
TEST(WallFit, SixWallsReproduceTheTrueCurves) {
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

TEST(WallFit, SameSeedSameResult) {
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
