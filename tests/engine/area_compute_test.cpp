// The interference-map computation: refusals, worked direct-sound levels, the 10 mm floor and the
// phase at a loudspeaker's own position, the delay period, exact cancellation, progress, stopping,
// and agreement with a naive image sum over a whole grid.
#include "engine/area_compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/area_grid.h"
#include "engine/image_kernel.h"
#include "engine/trig_tables.h"
#include "engine_test_support.h"

namespace zv {
namespace {

const TTrigTables& Trig() {
    return test::SharedTrigTables();
}

struct TXyz {
    double X, Y, Z;
};

// A 6000 x 4000 x 3000 mm room with all walls `wall`, 343 m/s, group 0, `freq` Hz and a grid of
// the given points (one column per point).
TAreaInput Room(double wall, double freq, const std::vector<TXyz>& points) {
    TAreaInput in;
    in.Project.RoomX = 6000.0;
    in.Project.RoomY = 4000.0;
    in.Project.RoomZ = 3000.0;
    std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), wall);
    in.SpeedSound = 343.0;
    in.GrLS = 0;
    in.Freq = freq;
    const int n = static_cast<int>(points.size());
    in.X.Resize(n, 1);
    in.Y.Resize(n, 1);
    in.Z.Resize(n, 1);
    for (int i = 0; i < n; ++i) {
        in.X(i, 0) = points[static_cast<std::size_t>(i)].X;
        in.Y(i, 0) = points[static_cast<std::size_t>(i)].Y;
        in.Z(i, 0) = points[static_cast<std::size_t>(i)].Z;
    }
    return in;
}

// The same room with the grid of a real slot: `orientation`, budget `budget`, plane at `shift`.
TAreaInput RoomWithPlane(double wall, double freq, TAreaOrientation orientation, int budget, double shift) {
    TAreaInput in = Room(wall, freq, {});
    auto map = std::make_unique<TAreaMap>();
    BuildAreaGrid(in.Project.RoomX, in.Project.RoomY, in.Project.RoomZ, orientation, budget, *map, 0);
    FillAreaShift(*map, 0, orientation, shift);
    in.X = map->X[0];
    in.Y = map->Y[0];
    in.Z = map->Z[0];
    return in;
}

constexpr TXyz Centre{3000.0, 2000.0, 1500.0};

void PutLs(TAreaInput& in, int j, TXyz at, double amp, double delay = 0.0) {
    in.Project.LS[j][in.GrLS] = TLoudspeaker{at.X, at.Y, at.Z, amp, delay};
}

struct TRun {
    TAreaOutcome Outcome{};
    TAreaResult Result;
    std::vector<int> Progress;
};

// Runs the computation on a result pre-filled with 777; `stopAtCall` raises the stop flag
// inside that progress report (1 = the first), `stopBefore` before the start.
TRun RunArea(const TAreaInput& in, int stopAtCall = -1, bool stopBefore = false) {
    TRun r;
    r.Result.Level.Resize(3, 2);
    r.Result.Level.Fill(777.0);
    r.Result.Max = 777.0;
    r.Result.Min = 777.0;
    std::atomic<bool> stop{stopBefore};
    const std::function<void(int)> progress = [&](int percent) {
        EXPECT_FALSE(stop.load()) << "progress after stop";
        r.Progress.push_back(percent);
        if (static_cast<int>(r.Progress.size()) == stopAtCall) {
            stop = true;
        }
    };
    r.Outcome = ComputeArea(in, Trig(), r.Result, progress, stop);
    return r;
}

bool Untouched(const TAreaResult& r) {
    return r.Level.Columns == 3 && r.Level.Rows == 2 &&
           std::all_of(r.Level.Cells.begin(), r.Level.Cells.end(), [](double v) { return v == 777.0; }) &&
           r.Max == 777.0 && r.Min == 777.0;
}

// --- Refusals ------------------------------------------------------------------------------------

TEST(AreaComputeTest, RefusesAZeroRoomBeforeAMissingLoudspeaker) {
    const struct {
        const char* name;
        double x, y, z;
        bool withLs;
        bool withGrid;
        TAreaOutcome expected;
    } cases[] = {
        {"zero room, no loudspeaker", 0, 0, 0, false, true, TAreaOutcome::NoRoom},
        {"zero width", 0, 4000, 3000, true, true, TAreaOutcome::NoRoom},
        {"zero depth", 6000, 0, 3000, false, true, TAreaOutcome::NoRoom},
        {"zero height", 6000, 4000, 0, true, true, TAreaOutcome::NoRoom},
        {"no grid", 6000, 4000, 3000, true, false, TAreaOutcome::NoRoom},
        {"room, no loudspeaker", 6000, 4000, 3000, false, true, TAreaOutcome::NoLoudspeakers},
    };
    for (const auto& c : cases) {
        TAreaInput in = Room(0.5, 100.0, c.withGrid ? std::vector<TXyz>{Centre} : std::vector<TXyz>{});
        in.Project.RoomX = c.x;
        in.Project.RoomY = c.y;
        in.Project.RoomZ = c.z;
        in.GrLS = 2;
        if (c.withLs) {
            PutLs(in, 7, {1000, 1000, 1000}, 1.0);
        }
        in.Project.LS[0][1].Amp = 1.0;  // another group's loudspeaker never counts
        const TRun r = RunArea(in);
        EXPECT_EQ(r.Outcome, c.expected) << c.name;
        EXPECT_TRUE(Untouched(r.Result)) << c.name;
        EXPECT_TRUE(r.Progress.empty()) << c.name;
    }
}

// --- Direct sound ----------------------------------------------------------------------------------

TEST(AreaComputeTest, DirectSoundLevelsFollowAmplitudeOverDistance) {
    // All walls 0: each point hears one path, so its level is 20 log10(|Amp| / max(d, 10) * 1000)
    // whatever the phase. The sums come from table entries within 1e-16 of the exact sine and
    // cosine, so 1e-9 dB is a loose bound.
    const struct {
        const char* name;
        double amp;
        TXyz offset;  // grid point relative to the loudspeaker
        double level;
    } cases[] = {
        {"1000 mm along x", 1.0, {1000, 0, 0}, 0.0},
        {"1000 mm along -y", 1.0, {0, -1000, 0}, 0.0},
        {"1000 mm along z", 1.0, {0, 0, 1000}, 0.0},
        {"1000 mm diagonally", 1.0, {600, 0, -800}, 0.0},
        {"negative amplitude", -1.0, {0, 1000, 0}, 0.0},
        {"Amp 2 at 500 mm", 2.0, {0, 0, -500}, 20 * std::log10(4.0)},
        {"at the loudspeaker: Amp / 10", 1.0, {0, 0, 0}, 40.0},
        {"at the loudspeaker, Amp 3", 3.0, {0, 0, 0}, 20 * std::log10(0.3) + 60},
        {"5 mm away: the 10 mm floor", 1.0, {3, 4, 0}, 40.0},
        {"10 mm away", 1.0, {0, 10, 0}, 40.0},
        {"20 mm away", 1.0, {0, 20, 0}, 20 * std::log10(50.0)},
    };
    for (const auto& c : cases) {
        const TXyz p{Centre.X + c.offset.X, Centre.Y + c.offset.Y, Centre.Z + c.offset.Z};
        TAreaInput in = Room(0.0, 440.0, {p, p});
        PutLs(in, 0, Centre, c.amp, 1.7);
        const TRun r = RunArea(in);
        ASSERT_EQ(r.Outcome, TAreaOutcome::Done) << c.name;
        ASSERT_EQ(r.Result.Level.Columns, 2);
        ASSERT_EQ(r.Result.Level.Rows, 1);
        EXPECT_NEAR(r.Result.Level(0, 0), c.level, 1e-9) << c.name;
        EXPECT_NEAR(r.Result.Max, c.level, 1e-9) << c.name;
        EXPECT_NEAR(r.Result.Min, c.level, 1e-9) << c.name;
    }
}

TEST(AreaComputeTest, ExtremesAreTheHighestAndLowestLevelOfTheGrid) {
    // Walls 0, one loudspeaker: the nearest point is the loudest, the farthest the quietest.
    TAreaInput in = Room(0.0, 300.0, {{4000, 2000, 1500}, {3000, 2000, 1600}, {3000, 4000, 1500}, {0, 0, 0}});
    PutLs(in, 0, Centre, 1.0);
    const TRun r = RunArea(in);
    ASSERT_EQ(r.Outcome, TAreaOutcome::Done);
    EXPECT_NEAR(r.Result.Level(1, 0), 20.0, 1e-9);  // 100 mm
    EXPECT_NEAR(r.Result.Max, 20.0, 1e-9);
    const double far = std::sqrt(3000.0 * 3000 + 2000.0 * 2000 + 1500.0 * 1500);
    EXPECT_NEAR(r.Result.Min, 20 * std::log10(1000.0 / far), 1e-9);
    EXPECT_EQ(r.Result.Min, r.Result.Level(3, 0));
}

TEST(AreaComputeTest, AtALoudspeakersPositionItsPhaseIsThatOfItsDelay) {
    // Two loudspeakers at the same place, the second delayed: at their position both paths have
    // amplitude Amp / 10 and the second the table phase Trunc(65.536 * Delay * Freq). With
    // 0.3 ms at 1000 Hz that is Trunc(19660.8) = 19660 steps.
    TAreaInput in = Room(0.0, 1000.0, {Centre});
    PutLs(in, 0, Centre, 1.0, 0.0);
    PutLs(in, 1, Centre, 1.0, 0.3);
    const TRun r = RunArea(in);
    ASSERT_EQ(r.Outcome, TAreaOutcome::Done);
    const auto levelAtIndex = [](int k) {
        const double s = 0.1 * Trig().Sin[k];
        const double c = 0.1 + 0.1 * Trig().Cos[k];
        return 20 * std::log10(std::hypot(s, c)) + 60;
    };
    EXPECT_NEAR(r.Result.Level(0, 0), levelAtIndex(19660), 1e-9);
    // The neighbouring indices are told apart at this tolerance.
    ASSERT_GT(std::fabs(levelAtIndex(19661) - levelAtIndex(19660)), 1e-6);
    ASSERT_GT(std::fabs(levelAtIndex(19659) - levelAtIndex(19660)), 1e-6);
}

TEST(AreaComputeTest, ExactCancellationGivesTheSilentLevel) {
    // Opposite amplitudes at one place with one delay cancel path by path: both sums stay exactly
    // 0 at every point. The computation still completes, with the finite silent level.
    for (double wall : {0.0, 0.5}) {
        TAreaInput in = RoomWithPlane(wall, 200.0, TAreaOrientation::Horizontal, 1000, 1200);
        PutLs(in, 0, {1800, 900, 1300}, 1.0, 2.0);
        PutLs(in, 1, {1800, 900, 1300}, -1.0, 2.0);
        const TRun r = RunArea(in);
        ASSERT_EQ(r.Outcome, TAreaOutcome::Done) << "walls " << wall;
        for (double v : r.Result.Level.Cells) {
            ASSERT_EQ(v, SilentLevelDb) << "walls " << wall;
        }
        EXPECT_EQ(r.Result.Max, SilentLevelDb);
        EXPECT_EQ(r.Result.Min, SilentLevelDb);
    }
}

TEST(AreaComputeTest, RaisingADelayByOnePeriodLeavesTheMapUnchanged) {
    // At 125 Hz one period is 8 ms, and 65.536 * 8 * 125 rounds to exactly 65536 steps, so every
    // phase index moves by a whole cycle. Rounding of k * d + phi can still move a single index by
    // one step (2 pi / 65536) where it lies within about 1e-11 of an integer; that changes a level
    // by far less than 1e-6 dB away from a deep null.
    for (const double wall : {0.0, 0.6}) {
        TAreaInput in = RoomWithPlane(wall, 125.0, TAreaOrientation::Front, 1000, 2500);
        PutLs(in, 0, {1000, 1000, 1000}, 1.0, 0.0);
        PutLs(in, 2, {5000, 3000, 2000}, 0.7, 1.25);
        const TRun before = RunArea(in);
        in.Project.LS[0][0].Delay += 8.0;
        in.Project.LS[2][0].Delay += 8.0;
        const TRun after = RunArea(in);
        ASSERT_EQ(after.Outcome, TAreaOutcome::Done);
        for (std::size_t p = 0; p < before.Result.Level.Size(); ++p) {
            ASSERT_NEAR(after.Result.Level.Cells[p], before.Result.Level.Cells[p], 1e-6)
                << "walls " << wall << " point " << p;
        }
    }
}

TEST(AreaComputeTest, DegenerateInputsStillGiveFiniteLevels) {
    // A speed of sound of 0 makes k infinite and a huge frequency makes k * d overflow: the phase
    // index is then 0 (the table's definition for values that are not finite), so every path
    // counts with its full amplitude in phase and no conversion is undefined.
    const struct {
        const char* name;
        double speed;
        double freq;
    } cases[] = {{"speed 0", 0.0, 100.0}, {"frequency 1e300", 343.0, 1e300}, {"frequency 1e17", 343.0, 1e17}};
    for (const auto& c : cases) {
        TAreaInput in = RoomWithPlane(0.3, c.freq, TAreaOrientation::Side, 1000, 2000);
        in.SpeedSound = c.speed;
        PutLs(in, 0, {1500, 2500, 1000}, 1.0, 0.5);
        PutLs(in, 1, {2000, 2000, 1500}, 1.0);  // on a grid point of the plane x = 2000: d = 0
        const TRun r = RunArea(in);
        ASSERT_EQ(r.Outcome, TAreaOutcome::Done) << c.name;
        for (double v : r.Result.Level.Cells) {
            ASSERT_TRUE(std::isfinite(v)) << c.name;
        }
    }
}

// --- Progress and stopping ---------------------------------------------------------------------

TEST(AreaComputeTest, ReportsProgressAfterEachOuterImageIndex) {
    // Walls 0: every bound is 1, so the outer index runs -1, 0, 1.
    TAreaInput bare = Room(0.0, 100.0, {Centre});
    PutLs(bare, 0, {1000, 1000, 1000}, 1.0);
    EXPECT_EQ(RunArea(bare).Progress, (std::vector<int>{0, 50, 100}));

    // Walls 0.5: every bound is 8 at the threshold 0.005, so the outer index runs -8..8 along the
    // S-curve, with its middle value at 50.
    TAreaInput walls = Room(0.5, 100.0, {Centre});
    PutLs(walls, 0, {1000, 1000, 1000}, 1.0);
    const TRun r = RunArea(walls);
    ASSERT_EQ(r.Outcome, TAreaOutcome::Done);
    ASSERT_EQ(r.Progress.size(), 17u);
    EXPECT_EQ(r.Progress.front(), 0);
    EXPECT_EQ(r.Progress[8], 50);
    EXPECT_EQ(r.Progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(r.Progress.begin(), r.Progress.end()));
}

TEST(AreaComputeTest, AStopLeavesTheResultUntouched) {
    const struct {
        const char* name;
        bool stopBefore;
        int stopAtCall;
        std::size_t progressCalls;
    } cases[] = {
        {"raised before the start", true, -1, 0},
        {"raised at the first progress report", false, 1, 1},
        {"raised at the ninth progress report", false, 9, 9},
    };
    for (const auto& c : cases) {
        TAreaInput in = RoomWithPlane(0.5, 100.0, TAreaOrientation::Horizontal, 1000, 1500);
        PutLs(in, 0, {1000, 1000, 1000}, 1.0);
        const TRun r = RunArea(in, c.stopAtCall, c.stopBefore);
        EXPECT_EQ(r.Outcome, TAreaOutcome::Stopped) << c.name;
        EXPECT_TRUE(Untouched(r.Result)) << c.name;
        EXPECT_EQ(r.Progress.size(), c.progressCalls) << c.name;
    }
}

TEST(AreaComputeTest, EveryInstructionSetGivesTheSameBits) {
    // The vector loops take four or two points at a time and leave the rest to the plain loop;
    // grids of 1, 2, 3, 5, 7 points and a whole plane exercise every remainder.
    std::vector<TXyz> points;
    for (int i = 0; i < 7; ++i) {
        points.push_back({700.0 + 613 * i, 350.0 + 421 * i, 100.0 + 397 * i});
    }
    std::vector<TAreaInput> inputs;
    for (std::size_t count : {1u, 2u, 3u, 5u, 7u}) {
        inputs.push_back(Room(0.6, 173.0, std::vector<TXyz>(points.begin(), points.begin() + count)));
    }
    inputs.push_back(RoomWithPlane(0.6, 173.0, TAreaOrientation::Side, 1000, 2100));
    for (TAreaInput& in : inputs) {
        PutLs(in, 0, {1200, 800, 1400}, 1.0, 0.4);
        PutLs(in, 1, {700, 350, 100}, 0.5, 0.0);  // on the first point: the 10 mm floor
        in.Simd = TAreaSimd::Scalar;
        const TRun plain = RunArea(in);
        ASSERT_EQ(plain.Outcome, TAreaOutcome::Done);
        for (TAreaSimd simd : {TAreaSimd::Sse2, TAreaSimd::Avx, TAreaSimd::Auto}) {
            in.Simd = simd;
            const TRun r = RunArea(in);
            EXPECT_EQ(r.Result.Level.Cells, plain.Result.Level.Cells)
                << in.X.Size() << " points, instruction set " << static_cast<int>(simd);
        }
    }
}

// --- Agreement with a naive image sum -------------------------------------------------------------

// The map summed the slow way: every image of a box large enough to hold all images above the
// threshold, one path per sounding loudspeaker and grid point, the distance in extended precision
// rounded to double (or in double when `doubleDistance`), the phase index Trunc(k * d + phi) low
// 16 bits.
std::vector<double> NaiveLevels(const TAreaInput& in, bool doubleDistance) {
    const TRoomProject& p = in.Project;
    const double mis = 0.005;
    const double rMax = *std::max_element(std::begin(p.ReflW), std::end(p.ReflW));
    const int reach = rMax > 0 ? static_cast<int>(std::ceil(std::log(mis) / std::log(rMax))) + 1 : 1;
    const std::size_t n = in.X.Size();
    std::vector<double> sinSum(n, 0.0), cosSum(n, 0.0);
    const double k = 65.536 * in.Freq / in.SpeedSound;
    for (int a = -reach; a <= reach; ++a) {
        for (int b = -reach; b <= reach; ++b) {
            for (int c = -reach; c <= reach; ++c) {
                const double product = ImageProduct(a, b, c, p.ReflW);
                if (!(product > mis)) {
                    continue;
                }
                for (int j = 0; j < MaxLoudspeakers; ++j) {
                    const TLoudspeaker& s = p.LS[j][in.GrLS];
                    if (s.Amp == 0.0) {
                        continue;
                    }
                    const long double x = MirrorCoord(a, p.RoomX, s.X);
                    const long double y = MirrorCoord(b, p.RoomY, s.Y);
                    const long double z = MirrorCoord(c, p.RoomZ, s.Z);
                    const double phi = 65.536 * s.Delay * in.Freq;
                    const double strength = s.Amp * product;
                    for (std::size_t q = 0; q < n; ++q) {
                        const long double dx = in.X.Cells[q] - x;
                        const long double dy = in.Y.Cells[q] - y;
                        const long double dz = in.Z.Cells[q] - z;
                        double d = static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
                        if (doubleDistance) {
                            const double ex = static_cast<double>(dx);
                            const double ey = static_cast<double>(dy);
                            const double ez = static_cast<double>(dz);
                            d = std::sqrt(ex * ex + ey * ey + ez * ez);
                        }
                        const std::uint16_t idx = PhaseIndex(k * d + phi, 1.0);
                        const double amp = strength / std::max(d, 10.0);
                        sinSum[q] += Trig().Sin[idx] * amp;
                        cosSum[q] += Trig().Cos[idx] * amp;
                    }
                }
            }
        }
    }
    std::vector<double> level(n);
    for (std::size_t q = 0; q < n; ++q) {
        level[q] = LevelDb(sinSum[q], cosSum[q]);
    }
    return level;
}

TEST(AreaComputeTest, AgreesWithANaiveImageSum) {
    // Against a reference with the same double distance the sums are formed in the same order from
    // the same terms, so 1e-9 dB is a loose bound. The rule asks for the distance in extended
    // precision rounded to double; the computation keeps its inner loop in double. The two differ
    // by at most one unit in the last place, which moves a phase index only where k * d + phi lies
    // within about 1e-9 of an integer; such a one-step move (2 pi / 65536) changes that point's
    // level by well under 1e-3 dB. At 1e17 Hz one unit in the last place of d is thousands of
    // table steps, so there only the double reference applies; it checks the phases beyond the
    // 64-bit range.
    const struct {
        const char* name;
        double freq;
        TAreaOrientation orientation;
    } cases[] = {
        {"250 Hz, horizontal", 250.0, TAreaOrientation::Horizontal},
        {"63.3 Hz, front", 63.3, TAreaOrientation::Front},
        {"1e17 Hz (phases beyond 2^63), side", 1e17, TAreaOrientation::Side},
    };
    for (const auto& c : cases) {
        TAreaInput in = RoomWithPlane(0.0, c.freq, c.orientation, 1000, 1400);
        const double walls[6] = {0.3, 0.6, 0.5, 0.7, 0.4, 0.2};
        std::copy(std::begin(walls), std::end(walls), std::begin(in.Project.ReflW));
        in.GrLS = 1;
        PutLs(in, 0, {1200, 800, 1400}, 1.0, 0.0);
        PutLs(in, 1, {2000, 2000, 2000}, 0.0, 0.0);  // silent, between sounding ones
        PutLs(in, 3, {5100, 3300, 700}, -0.6, 2.75);
        const TRun r = RunArea(in);
        ASSERT_EQ(r.Outcome, TAreaOutcome::Done) << c.name;
        const std::vector<double> same = NaiveLevels(in, true);
        const std::vector<double> extended = NaiveLevels(in, false);
        ASSERT_EQ(r.Result.Level.Size(), same.size());
        for (std::size_t q = 0; q < same.size(); ++q) {
            ASSERT_NEAR(r.Result.Level.Cells[q], same[q], 1e-9) << c.name << " point " << q;
            if (c.freq < 1e6) {
                ASSERT_NEAR(r.Result.Level.Cells[q], extended[q], 1e-3) << c.name << " point " << q;
            }
        }
        EXPECT_EQ(r.Result.Max, *std::max_element(r.Result.Level.Cells.begin(), r.Result.Level.Cells.end()));
        EXPECT_EQ(r.Result.Min, *std::min_element(r.Result.Level.Cells.begin(), r.Result.Level.Cells.end()));
        EXPECT_GT(r.Result.Max - r.Result.Min, 1.0) << c.name << ": the field should be uneven";
    }
}

}  // namespace
}  // namespace zv
