// The wall fit's search over a table of cases: noise-free curves the program itself computed for
// walls drawn at random (0.1..0.95 each, from a fixed generator) are fitted back over the default
// band from seeded starts and from walls at the bounds, in a layout without symmetry and in one
// mirrored across the room's width, from one and two measurements, on a coarse linear grid (the
// window's 10..500 Hz in 100 steps, measured from 20 to 150 Hz) and on a logarithmic one. Every
// case must reach the curve: a single valley found from one start is not enough here.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "tune/wall_fit.h"
#include "wall_fit_fixture.h"

namespace zv {
namespace {

using wall_fit_test::Simulate;
using wall_fit_test::Trig;

enum class TLayout { Asymmetric, Mirrored };
enum class TGridKind { CoarseLinear, Log };

// A 5000 x 4000 x 3000 mm room. Asymmetric: one loudspeaker near a corner. Mirrored: two
// loudspeakers mirrored across the width with seat 0 on the mirror plane (the curve there cannot
// tell left from right). Seat 1 lies off every symmetry plane.
TRoomProject Room(TLayout layout, const std::array<double, 6>& walls) {
    TRoomProject p{};
    p.RoomX = 5000.0;
    p.RoomY = 4000.0;
    p.RoomZ = 3000.0;
    if (layout == TLayout::Asymmetric) {
        p.LS[0][0] = TLoudspeaker{600.0, 500.0, 400.0, 1.0, 0.0};
        p.Mic[0] = TMicrophone{3100.0, 2600.0, 1200.0};
        p.Mic[1] = TMicrophone{4300.0, 900.0, 1700.0};
    } else {
        p.LS[0][0] = TLoudspeaker{800.0, 500.0, 400.0, 1.0, 0.0};
        p.LS[1][0] = TLoudspeaker{4200.0, 500.0, 400.0, 1.0, 0.0};
        p.Mic[0] = TMicrophone{2500.0, 2700.0, 1200.0};
        p.Mic[1] = TMicrophone{1200.0, 3100.0, 1500.0};
    }
    std::copy(walls.begin(), walls.end(), p.ReflW);
    return p;
}

struct TCase {
    TLayout Layout;
    int Mics;
    TGridKind Grid;
    int Truth;
    unsigned Seed;
    int Start;  // see StartWalls
};

std::array<double, 6> TruthWalls(int k) {
    std::mt19937_64 gen(20240u + static_cast<unsigned>(k));
    std::uniform_real_distribution<double> u(0.1, 0.95);
    std::array<double, 6> w{};
    for (double& x : w) {
        x = std::round(u(gen) * 100.0) / 100.0;
    }
    return w;
}

std::array<double, 6> StartWalls(int k) {
    switch (k) {
        case 0:
            return {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        case 1:
            return {0.95, 0.95, 0.95, 0.95, 0.95, 0.95};
        case 2:
            return {0.0, 0.95, 0.0, 0.95, 0.0, 0.95};
        default:
            return {0.8, 0.8, 0.8, 0.8, 0.8, 0.8};
    }
}

class WallFitTable : public testing::TestWithParam<TCase> {};

TEST_P(WallFitTable, ReachesTheCurve) {
    const TCase c = GetParam();
    const std::array<double, 6> truth = TruthWalls(c.Truth);
    TWallFitInput in;
    in.Project = Room(c.Layout, StartWalls(c.Start));
    in.Seed = c.Seed;
    if (c.Grid == TGridKind::CoarseLinear) {
        in.Grid.assign(101, 0.0);
        BuildFreqGrid(10, 500, 100, false, in.Grid.data());
    } else {
        in.Grid.assign(201, 0.0);
        BuildFreqGrid(10, 500, 200, true, in.Grid.data());
    }
    std::vector<double> measured;
    for (double f : in.Grid) {
        if (c.Grid != TGridKind::CoarseLinear || (f >= 20.0 && f <= 150.0)) {
            measured.push_back(f);
        }
    }
    for (int mic = 0; mic < c.Mics; ++mic) {
        TFitMeasurement m;
        m.Mic = mic;
        m.Data.Freq = measured;
        for (double level : Simulate(Room(c.Layout, truth), mic, measured)) {
            m.Data.Level.push_back(level + 7.3);
        }
        in.Measurements.push_back(m);
    }
    std::vector<const TMeasurement*> data;
    for (const auto& m : in.Measurements) {
        data.push_back(&m.Data);
    }
    const auto band = DefaultFitBand(in.Grid, data);
    ASSERT_TRUE(band.has_value());
    in.LoHz = band->first;
    in.HiHz = band->second;
    std::atomic<bool> stop{false};
    const TWallFitResult r = FitWalls(in, Trig(), {}, stop);
    ASSERT_EQ(r.Outcome, TWallFitOutcome::Done);
    // The offset-corrected curves within 0.05 dB RMS of the measured ones.
    EXPECT_LT(r.RmsAfter, 0.05);
    if (c.Mics == 2) {
        // The second seat lies off every symmetry plane: each wall is determined.
        for (int w = 0; w < 6; ++w) {
            EXPECT_NEAR(r.After[w], truth[w], 0.02) << "wall " << w;
        }
    }
}

// Walls 0 hold 0.2 beside 0.92 and 1 and 2 are as far apart; each combination of layout,
// measurements and grid meets each of them once, with the seeds 1..5 and the starts (every wall
// at 0, every wall at the bound, alternating, every wall at 0.8) in turn.
std::vector<TCase> Cases() {
    std::vector<TCase> out;
    int k = 0;
    for (int truth = 0; truth < 3; ++truth) {
        for (TLayout layout : {TLayout::Asymmetric, TLayout::Mirrored}) {
            for (int mics : {1, 2}) {
                for (TGridKind grid : {TGridKind::CoarseLinear, TGridKind::Log}) {
                    out.push_back({layout, mics, grid, truth, 1u + static_cast<unsigned>(k % 5), k % 4});
                    ++k;
                }
            }
        }
    }
    return out;
}

std::string CaseName(const testing::TestParamInfo<TCase>& info) {
    const TCase& c = info.param;
    return std::string(c.Layout == TLayout::Asymmetric ? "Asymmetric" : "Mirrored") + std::to_string(c.Mics) +
           "Seats" + (c.Grid == TGridKind::CoarseLinear ? "Coarse" : "Log") + "Walls" +
           std::to_string(c.Truth) + "Seed" + std::to_string(c.Seed) + "Start" + std::to_string(c.Start);
}

INSTANTIATE_TEST_SUITE_P(WallFitSearch, WallFitTable, testing::ValuesIn(Cases()), CaseName);

// One loudspeaker and one seat, measured over part of the window's 10..500 Hz grid: the curve
// barely tells one combination of the walls from another, and along it the figure is a long,
// nearly straight valley. The derivative-free searches crawled along it and stopped short: on the
// coarse grid at 0.05-0.08 dB RMS with walls 0.07 off (two seeds of five), on the finer one in a
// wrong valley 0.2 dB away (two seeds of five). Every seed follows it to the floor, and then the
// walls themselves are found.
struct TValleyCase {
    const char* Name;
    double Room[3];  // x, y, z
    TLoudspeaker Loudspeaker;
    TMicrophone Seat;
    int Steps;                      // of the linear 10..500 Hz grid
    double MeasuredLo, MeasuredHi;  // Hz
    std::array<double, 6> Truth;
    std::array<double, 6> Start;
};

class WallFitValley : public testing::TestWithParam<TValleyCase> {};

TEST_P(WallFitValley, IsFollowedToItsFloor) {
    const TValleyCase& c = GetParam();
    const auto room = [&c](const std::array<double, 6>& walls) {
        TRoomProject p{};
        p.RoomX = c.Room[0];
        p.RoomY = c.Room[1];
        p.RoomZ = c.Room[2];
        p.LS[0][0] = c.Loudspeaker;
        p.Mic[0] = c.Seat;
        std::copy(walls.begin(), walls.end(), p.ReflW);
        return p;
    };
    TWallFitInput in;
    in.Project = room(c.Start);
    in.Grid.assign(static_cast<std::size_t>(c.Steps) + 1, 0.0);
    BuildFreqGrid(10, 500, c.Steps, false, in.Grid.data());
    TFitMeasurement m;
    for (double f : in.Grid) {
        if (f >= c.MeasuredLo && f <= c.MeasuredHi) {
            m.Data.Freq.push_back(f);
        }
    }
    for (double level : Simulate(room(c.Truth), 0, m.Data.Freq)) {
        m.Data.Level.push_back(level + 7.3);
    }
    in.Measurements.push_back(m);
    in.LoHz = m.Data.Freq.front();
    in.HiHz = m.Data.Freq.back();
    for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        in.Seed = seed;
        std::atomic<bool> stop{false};
        const TWallFitResult r = FitWalls(in, Trig(), {}, stop);
        ASSERT_EQ(r.Outcome, TWallFitOutcome::Done) << seed;
        EXPECT_LT(r.RmsAfter, 0.01) << seed;
        for (int w = 0; w < 6; ++w) {
            EXPECT_NEAR(r.After[w], c.Truth[w], 0.01) << "seed " << seed << " wall " << w;
        }
    }
}

const TValleyCase ValleyCases[] = {
    {"CoarseGrid28Points",
     {8582.0, 4280.0, 4469.0},
     {564.0, 1894.0, 345.0, 1.0, 0.0},
     {7980.0, 1908.0, 735.0},
     100,
     38.0,
     174.0,
     {0.338, 0.368, 0.742, 0.239, 0.273, 0.828},
     {0.82, 0.16, 0.01, 0.43, 0.01, 0.6}},
    {"FinerGridAWrongValleyNearby",
     {7803.2, 4732.5, 4434.2},
     {3829.6, 1644.0, 1535.2, 1.0, 0.0},
     {6414.8, 3474.6, 3164.4},
     200,
     17.2,
     126.4,
     {0.4057, 0.6928, 0.8055, 0.7826, 0.2, 0.865},
     {0.7666, 0.9082, 0.4605, 0.6294, 0.6971, 0.4428}},
};

INSTANTIATE_TEST_SUITE_P(WallFitSearch, WallFitValley, testing::ValuesIn(ValleyCases),
                         [](const testing::TestParamInfo<TValleyCase>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace
}  // namespace zv
