// The seat-to-seat optimiser: its figures on worked tables, the band grid, the delay it finds in a
// free field, agreement of its figures with the ordinary frequency-response computation after its
// settings are applied, bounds, fixed loudspeakers, the level floor, stopping, repeatability and
// refusals.
#include "tune/optimiser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/trig_tables.h"

namespace zv {
namespace {

const TTrigTables& Trig() {
    static const std::unique_ptr<TTrigTables> tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

// ---- Figures ---------------------------------------------------------------------------------

struct TFigureCase {
    std::string Name;
    int Seats, Points;
    std::vector<double> Levels;  // seat by seat
    double Weight;
    double Spread, Unevenness, Mean;
    std::vector<TSeatFigures> PerSeat;
};

// Worked by hand: standard deviations divide by the number of values.
const std::vector<TFigureCase> FigureCases = {
    // f0: seats 0 and 2 -> mean 1, sd 1; f1: 2 and 2 -> mean 2, sd 0. Means 1, 2 -> sd 0.5.
    {"two seats",
     2,
     2,
     {0, 2, 2, 2},
     2.0,
     0.5,
     0.5,
     1.5,
     {{1.0, 1.0, std::sqrt(0.5)}, {2.0, 0.0, std::sqrt(0.5)}}},
    // One seat has no spread; its levels 1, 3, 5 have sd sqrt(8/3).
    {"one seat", 1, 3, {1, 3, 5}, 0.5, 0.0, std::sqrt(8.0 / 3.0), 3.0, {{3.0, std::sqrt(8.0 / 3.0), 0.0}}},
    // Three flat seats 0, 3, 6 dB apart: sd sqrt(6) at every frequency, a flat mean.
    {"flat seats apart",
     3,
     2,
     {0, 0, 3, 3, 6, 6},
     1.0,
     std::sqrt(6.0),
     0.0,
     3.0,
     {{0.0, 0.0, 3.0}, {3.0, 0.0, 0.0}, {6.0, 0.0, 3.0}}},
};

TEST(OptimiserFigures, WorkedTables) {
    for (const TFigureCase& c : FigureCases) {
        SCOPED_TRACE(c.Name);
        const TFigures fig = FiguresOfLevels(c.Levels, c.Seats, c.Points, c.Weight);
        EXPECT_NEAR(fig.SpreadDb, c.Spread, 1e-12);
        EXPECT_NEAR(fig.UnevennessDb, c.Unevenness, 1e-12);
        EXPECT_NEAR(fig.MeanLevelDb, c.Mean, 1e-12);
        EXPECT_NEAR(fig.Objective, c.Spread + c.Weight * c.Unevenness, 1e-12);
        ASSERT_EQ(fig.Seats.size(), c.PerSeat.size());
        for (std::size_t s = 0; s < c.PerSeat.size(); ++s) {
            EXPECT_NEAR(fig.Seats[s].MeanLevelDb, c.PerSeat[s].MeanLevelDb, 1e-12) << "seat " << s;
            EXPECT_NEAR(fig.Seats[s].UnevennessDb, c.PerSeat[s].UnevennessDb, 1e-12) << "seat " << s;
            EXPECT_NEAR(fig.Seats[s].DeviationDb, c.PerSeat[s].DeviationDb, 1e-12) << "seat " << s;
        }
    }
}

TEST(OptimiserBand, GeometricFromLoToHi) {
    struct TCase {
        TBand Band;
        std::size_t MinPoints;
    };
    const TCase cases[] = {{{20, 120, 24}, 64}, {{10, 500, 48}, 272}, {{30, 31, 1}, 2}, {{40, 80, 3}, 4}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Band.LoHz) + ".." + std::to_string(c.Band.HiHz));
        const std::vector<double> f = BandFrequencies(c.Band);
        ASSERT_GE(f.size(), c.MinPoints);
        EXPECT_EQ(f.front(), c.Band.LoHz);
        EXPECT_EQ(f.back(), c.Band.HiHz);
        const double step = f[1] / f[0];
        EXPECT_LE(step, std::pow(2.0, 1.0 / c.Band.PointsPerOctave) * (1 + 1e-12));
        for (std::size_t i = 1; i < f.size(); ++i) {
            EXPECT_NEAR(f[i] / f[i - 1], step, 1e-12) << i;
        }
    }
    const TBand bad[] = {{0, 100, 24}, {100, 100, 24}, {120, 20, 24},
                         {20, 120, 0}, {1, 30000, 96}, {20, NAN, 24}};
    for (const TBand& b : bad) {
        EXPECT_TRUE(BandFrequencies(b).empty()) << b.LoHz << ".." << b.HiHz << " / " << b.PointsPerOctave;
    }
}

// ---- Projects ----------------------------------------------------------------------------------

constexpr double Speed = 343.0;

TOptimiseInput Room(double x, double y, double z, double wall) {
    TOptimiseInput in;
    in.Project.RoomX = x;
    in.Project.RoomY = y;
    in.Project.RoomZ = z;
    std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), wall);
    in.SpeedSound = Speed;
    return in;
}

// Every seat's levels of `project` by the ordinary frequency-response computation over `freq`.
std::vector<double> AfcLevels(const TRoomProject& project, int group, const std::vector<int>& seats,
                              const std::vector<double>& freq) {
    auto in = std::make_unique<TAfcInput>();
    in->Project = project;
    in->SpeedSound = Speed;
    in->GrLS = group;
    in->LoFreq = 0;
    in->HiFreq = static_cast<int>(freq.size()) - 1;
    std::copy(freq.begin(), freq.end(), in->Freq.begin());
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> never{false};
    std::vector<double> levels;
    for (int m : seats) {
        in->SelMic = m;
        EXPECT_EQ(ComputeAfc(*in, Trig(), *sums, *result, {}, never), TAfcOutcome::Done);
        levels.insert(levels.end(), result->Level.begin(),
                      result->Level.begin() + static_cast<long>(freq.size()));
    }
    return levels;
}

struct TRun {
    TOptimiseOutcome Outcome{};
    TOptimiseResult Result;
    std::vector<TOptimiseProgress> Progress;
};

TRun RunOptimiser(const TOptimiseInput& in,
                  const std::function<bool(const TOptimiseProgress&)>& stopWhen = {}) {
    TRun r;
    std::atomic<bool> stop{false};
    r.Outcome = Optimise(
        in, Trig(), r.Result,
        [&](const TOptimiseProgress& p) {
            EXPECT_FALSE(stop.load()) << "progress after the stop";
            r.Progress.push_back(p);
            if (stopWhen && stopWhen(p)) {
                stop = true;
            }
        },
        stop);
    return r;
}

// ---- Free field: the delay that makes both arrivals coincide ----------------------------------

// One seat, loudspeaker 1 at 1000 mm and loudspeaker 2 at 2700 mm from it, walls 0. The sum is
// flat only when both arrivals coincide: loudspeaker 1 must be delayed by the difference of the
// travel times, (2700 - 1000) / 343 = 4.956 ms, relative to loudspeaker 2. 0.05 ms is 2 degrees at
// 120 Hz, far coarser than what the smooth figure lets the local refinement reach.
TEST(OptimiserFreeField, DelayMatchesTheTravelTimeDifference) {
    struct TCase {
        std::string Name;
        bool FixNear, FixFar;
        double NearDelay, FarDelay;  // start delays, ms
    };
    const TCase cases[] = {
        {"both free", false, false, 0.0, 0.0},
        {"far one fixed", false, true, 3.0, 0.0},
        {"near one fixed late", true, false, 9.0, 1.0},
    };
    const double expected = (2700.0 - 1000.0) / Speed;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOptimiseInput in = Room(6000, 5000, 3000, 0.0);
        in.Project.Mic[0] = TMicrophone{3000, 2500, 1200};
        in.Project.LS[0][1] = TLoudspeaker{3000, 1500, 1200, 1.0, c.NearDelay};
        in.Project.LS[1][1] = TLoudspeaker{3000 - 2700 * 0.6, 2500 + 2700 * 0.8, 1200, 0.7, c.FarDelay};
        in.Group = 1;
        in.Seats = {0};
        in.Fixed[0] = c.FixNear;
        in.Fixed[1] = c.FixFar;
        const TRun r = RunOptimiser(in);
        ASSERT_EQ(r.Outcome, TOptimiseOutcome::Done);
        ASSERT_EQ(r.Result.Speakers.size(), 2u);
        const TSpeakerSetting& near = r.Result.Speakers[0];
        const TSpeakerSetting& far = r.Result.Speakers[1];
        EXPECT_NEAR(near.DelayAfter - far.DelayAfter, expected, 0.05);
        EXPECT_GT(r.Result.Before.UnevennessDb, 0.3);
        EXPECT_LT(r.Result.After.UnevennessDb, 0.02);
        EXPECT_EQ(r.Result.After.SpreadDb, 0.0);  // one seat
        if (!c.FixFar && !c.FixNear) {
            EXPECT_EQ(far.DelayAfter, 0.0) << "the smallest delay is moved to 0";
        }
    }
}

// The same pair aligned by the current delays, which lie beyond the delay bound: no setting within
// the bounds aligns them again, so the current settings, the search's first candidate, must come
// back unchanged, never a setting of the box with a worse figure.
TEST(OptimiserFreeField, CurrentSettingsOutsideTheBoundsStayWhenNothingWithinIsBetter) {
    struct TCase {
        std::string Name;
        bool FixFar;
        double GainLoDb, GainHiDb;
    };
    const TCase cases[] = {
        {"both free", false, -12.0, 6.0},
        {"far one fixed", true, -12.0, 6.0},
        {"gains outside too", false, 1.0, 2.0},
    };
    const double aligned = (2700.0 - 1000.0) / Speed;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOptimiseInput in = Room(6000, 5000, 3000, 0.0);
        in.Project.Mic[0] = TMicrophone{3000, 2500, 1200};
        in.Project.LS[0][1] = TLoudspeaker{3000, 1500, 1200, 1.0, 11.0};
        in.Project.LS[1][1] = TLoudspeaker{3000 - 2700 * 0.6, 2500 + 2700 * 0.8, 1200, 0.7, 11.0 - aligned};
        in.Group = 1;
        in.Seats = {0};
        in.Fixed[1] = c.FixFar;
        in.Bounds.MaxDelayMs = 2.0;
        in.Bounds.GainLoDb = c.GainLoDb;
        in.Bounds.GainHiDb = c.GainHiDb;
        const TRun r = RunOptimiser(in);
        ASSERT_EQ(r.Outcome, TOptimiseOutcome::Done);
        ASSERT_EQ(r.Result.Speakers.size(), 2u);
        EXPECT_LT(r.Result.Before.UnevennessDb, 0.02);  // the start is aligned
        for (const TSpeakerSetting& s : r.Result.Speakers) {
            EXPECT_EQ(s.AmpAfter, s.AmpBefore) << "loudspeaker " << s.Index + 1;
            EXPECT_EQ(s.DelayAfter, s.DelayBefore) << "loudspeaker " << s.Index + 1;
        }
        EXPECT_EQ(r.Result.After.Objective, r.Result.Before.Objective);
    }
}

// ---- Random rooms ------------------------------------------------------------------------------

// A uniform number in [lo, hi) from the generator's bits, the same on every platform.
double Uniform(std::mt19937_64& rng, double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(rng() >> 11) * 0x1p-53;
}

// A room with walls 0.3..0.8, `minSpeakers` + 0..2 loudspeakers (some fixed, some inverted or
// delayed at the start), 1..5 seats and random bounds.
TOptimiseInput RandomRoom(std::uint64_t seed, int minSpeakers = 2) {
    std::mt19937_64 rng(seed);
    TOptimiseInput in =
        Room(Uniform(rng, 3000, 7000), Uniform(rng, 3000, 6000), Uniform(rng, 2400, 3500), 0.0);
    for (double& w : in.Project.ReflW) {
        w = Uniform(rng, 0.3, 0.8);
    }
    in.Group = static_cast<int>(rng() % NumGroups);
    const int speakers = minSpeakers + static_cast<int>(rng() % 3);
    for (int j = 0; j < speakers; ++j) {
        // Loudspeaker slots with gaps between them; some start inverted or delayed.
        const int slot = 2 * j + static_cast<int>(rng() % 2);
        const double sign = rng() % 4 == 0 ? -1.0 : 1.0;
        in.Project.LS[slot][in.Group] = TLoudspeaker{
            Uniform(rng, 200, in.Project.RoomX - 200), Uniform(rng, 200, in.Project.RoomY - 200),
            Uniform(rng, 100, 600), sign * Uniform(rng, 0.5, 2.0), rng() % 2 ? Uniform(rng, 0, 5) : 0.0};
        in.Fixed[static_cast<std::size_t>(slot)] = j > 0 && rng() % 4 == 0;
    }
    const int seats = 1 + static_cast<int>(rng() % 5);
    for (int m = 0; m < seats; ++m) {
        const int mic = 3 * m + 1;
        in.Project.Mic[mic] = TMicrophone{Uniform(rng, 500, in.Project.RoomX - 500),
                                          Uniform(rng, 500, in.Project.RoomY - 500), Uniform(rng, 900, 1300)};
        in.Seats.push_back(mic);
    }
    in.Band = TBand{Uniform(rng, 25, 40), Uniform(rng, 90, 150), 12};
    in.Bounds.GainLoDb = -Uniform(rng, 0, 12);
    in.Bounds.GainHiDb = Uniform(rng, 0, 6);
    in.Bounds.MaxDelayMs = Uniform(rng, 0, 15);
    in.Bounds.AllowPolarity = rng() % 2 == 0;
    in.Weight = Uniform(rng, 0, 1);
    in.MaxLevelDropDb = rng() % 3 == 0 ? 0.0 : 3.0;
    in.Seed = static_cast<std::uint32_t>(seed);
    in.MaxEvaluations = 3000;
    return in;
}

// Figures of the seats' levels by the ordinary computation for `project` over the band of `r`.
TFigures AfcFigures(const TOptimiseInput& in, const TRoomProject& project, const TOptimiseResult& r) {
    return FiguresOfLevels(AfcLevels(project, in.Group, in.Seats, r.Freq), static_cast<int>(in.Seats.size()),
                           static_cast<int>(r.Freq.size()), in.Weight);
}

void ExpectFiguresNear(const TFigures& a, const TFigures& b, double tol) {
    EXPECT_NEAR(a.SpreadDb, b.SpreadDb, tol);
    EXPECT_NEAR(a.UnevennessDb, b.UnevennessDb, tol);
    EXPECT_NEAR(a.MeanLevelDb, b.MeanLevelDb, tol);
    ASSERT_EQ(a.Seats.size(), b.Seats.size());
    for (std::size_t s = 0; s < a.Seats.size(); ++s) {
        EXPECT_NEAR(a.Seats[s].MeanLevelDb, b.Seats[s].MeanLevelDb, tol) << "seat " << s;
        EXPECT_NEAR(a.Seats[s].UnevennessDb, b.Seats[s].UnevennessDb, tol) << "seat " << s;
        EXPECT_NEAR(a.Seats[s].DeviationDb, b.Seats[s].DeviationDb, tol) << "seat " << s;
    }
}

// The settings of `r` keep every rule of `in`: fixed ones untouched, gains and delays within the
// bounds, signs kept unless flipping is allowed, the mean level above its floor.
void ExpectWithinRules(const TOptimiseInput& in, const TOptimiseResult& r) {
    for (const TSpeakerSetting& s : r.Speakers) {
        SCOPED_TRACE("loudspeaker " + std::to_string(s.Index + 1));
        const TLoudspeaker& start = in.Project.LS[s.Index][in.Group];
        EXPECT_EQ(s.AmpBefore, start.Amp);
        EXPECT_EQ(s.DelayBefore, start.Delay);
        if (in.Fixed[static_cast<std::size_t>(s.Index)]) {
            EXPECT_EQ(s.AmpAfter, start.Amp);
            EXPECT_EQ(s.DelayAfter, start.Delay);
            continue;
        }
        if (s.AmpAfter == s.AmpBefore && s.DelayAfter == s.DelayBefore) {
            continue;  // unchanged (the start may lie outside the bounds)
        }
        const double gain = 20.0 * std::log10(std::fabs(s.AmpAfter / s.AmpBefore));
        EXPECT_GE(gain, in.Bounds.GainLoDb - 1e-9);
        EXPECT_LE(gain, in.Bounds.GainHiDb + 1e-9);
        EXPECT_GE(s.DelayAfter, 0.0);
        EXPECT_LE(s.DelayAfter, in.Bounds.MaxDelayMs + 1e-12);
        if (!in.Bounds.AllowPolarity) {
            EXPECT_EQ(std::signbit(s.AmpAfter), std::signbit(s.AmpBefore));
        }
    }
    EXPECT_GE(r.After.MeanLevelDb, r.Before.MeanLevelDb - in.MaxLevelDropDb - 1e-9);
}

// The optimiser's model (responses times amplitude and delay phase) must match the kernel: its
// figures before and after agree with figures of the levels that the ordinary computation gives
// for the project before and after the settings are applied. 0.05 dB leaves room for the phase
// steps of the kernel (1/65536 of a turn per path) and nothing for a wrong sign or unit of delay.
// With up to four free signs every pattern is searched; with more they are flipped one at a time.
TEST(OptimiserRandomRooms, NeverWorseAndFiguresMatchTheAfcComputation) {
    struct TCase {
        std::uint64_t FirstSeed, LastSeed;
        int MinSpeakers;
    };
    const TCase cases[] = {{1, 12, 2}, {101, 103, 6}};
    for (const TCase& c : cases) {
        for (std::uint64_t seed = c.FirstSeed; seed <= c.LastSeed; ++seed) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            TOptimiseInput in = RandomRoom(seed, c.MinSpeakers);
            if (c.MinSpeakers > 4) {
                in.Bounds.AllowPolarity = true;
            }
            const TRun r = RunOptimiser(in);
            ASSERT_EQ(r.Outcome, TOptimiseOutcome::Done);
            ASSERT_TRUE(r.Result.Searched);
            EXPECT_LE(r.Result.After.Objective, r.Result.Before.Objective + 1e-9);
            ExpectWithinRules(in, r.Result);

            TRoomProject applied = in.Project;
            ApplySettings(r.Result, in.Group, applied);
            ExpectFiguresNear(r.Result.Before, AfcFigures(in, in.Project, r.Result), 0.05);
            ExpectFiguresNear(r.Result.After, AfcFigures(in, applied, r.Result), 0.05);

            ApplySettings(r.Result, in.Group, applied, true);
            EXPECT_EQ(std::memcmp(&applied, &in.Project, sizeof applied), 0)
                << "restoring gives the start back";
        }
    }
}

TEST(OptimiserBounds, NarrowBoundsAreKept) {
    struct TCase {
        double Lo, Hi, Delay;
        bool Polarity;
    };
    const TCase cases[] = {{-1.0, 1.0, 0.5, false}, {-3.0, -3.0, 2.0, true}, {2.0, 4.0, 0.0, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Lo) + ".." + std::to_string(c.Hi) + " dB, " + std::to_string(c.Delay) +
                     " ms");
        TOptimiseInput in = RandomRoom(77);
        in.Bounds = TOptimiseBounds{c.Lo, c.Hi, c.Delay, c.Polarity};
        in.MaxLevelDropDb = 20.0;
        const TRun r = RunOptimiser(in);
        ASSERT_EQ(r.Outcome, TOptimiseOutcome::Done);
        ExpectWithinRules(in, r.Result);
        EXPECT_LE(r.Result.After.Objective, r.Result.Before.Objective + 1e-9);
    }
}

// ---- Stop, repeatability, refusals -----------------------------------------------------------

TEST(OptimiserStop, ReturnsTheBestSoFar) {
    const TOptimiseInput in = RandomRoom(5);
    struct TCase {
        std::string Name;
        std::function<bool(const TOptimiseProgress&)> When;
        bool Searched;
    };
    const TCase cases[] = {
        {"during the search",
         [](const TOptimiseProgress& p) { return p.Stage == TOptimiseStage::Search && p.Percent >= 20; },
         true},
        {"during the responses",
         [](const TOptimiseProgress& p) { return p.Stage == TOptimiseStage::Responses; }, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun r = RunOptimiser(in, c.When);
        ASSERT_EQ(r.Outcome, TOptimiseOutcome::Stopped);
        EXPECT_EQ(r.Result.Searched, c.Searched);
        ExpectWithinRules(in, r.Result);
        if (!c.Searched) {
            for (const TSpeakerSetting& s : r.Result.Speakers) {
                EXPECT_EQ(s.AmpAfter, s.AmpBefore);
                EXPECT_EQ(s.DelayAfter, s.DelayBefore);
            }
            continue;
        }
        ASSERT_FALSE(r.Progress.empty());
        EXPECT_LT(r.Result.Evaluations, in.MaxEvaluations / 2);
        // The result is the best candidate seen before the stop.
        EXPECT_NEAR(r.Result.After.Objective, r.Progress.back().BestObjective, 1e-9);
        EXPECT_LE(r.Result.After.Objective, r.Result.Before.Objective + 1e-9);
        const TRun whole = RunOptimiser(in);
        EXPECT_LE(whole.Result.After.Objective, r.Result.After.Objective + 1e-9);
    }
}

TEST(OptimiserRepeat, SameSeedSameResultWhateverTheThreads) {
    TOptimiseInput in = RandomRoom(9);
    in.Kernel.Threads = 1;
    const TRun a = RunOptimiser(in);
    in.Kernel.Threads = 2;
    const TRun b = RunOptimiser(in);
    ASSERT_EQ(a.Outcome, TOptimiseOutcome::Done);
    ASSERT_EQ(b.Outcome, TOptimiseOutcome::Done);
    ASSERT_EQ(a.Result.Speakers.size(), b.Result.Speakers.size());
    for (std::size_t j = 0; j < a.Result.Speakers.size(); ++j) {
        EXPECT_EQ(a.Result.Speakers[j].AmpAfter, b.Result.Speakers[j].AmpAfter);
        EXPECT_EQ(a.Result.Speakers[j].DelayAfter, b.Result.Speakers[j].DelayAfter);
    }
    EXPECT_EQ(a.Result.After.Objective, b.Result.After.Objective);
}

TEST(OptimiserRefusals, OutcomesAndInputErrors) {
    const TOptimiseInput good = RandomRoom(3);
    struct TCase {
        std::string Name;
        std::function<void(TOptimiseInput&)> Change;
        TOptimiseInputError Error;
        TOptimiseOutcome Outcome;
    };
    const auto none = TOptimiseInputError::None;
    const auto bad = TOptimiseOutcome::BadInput;
    const TCase cases[] = {
        {"zero room", [](TOptimiseInput& in) { in.Project.RoomY = 0; }, none, TOptimiseOutcome::NoRoom},
        {"silent group",
         [](TOptimiseInput& in) {
             for (auto& ls : in.Project.LS) {
                 ls[in.Group].Amp = 0;
             }
         },
         none, TOptimiseOutcome::NoLoudspeakers},
        {"all fixed", [](TOptimiseInput& in) { in.Fixed.fill(true); }, none,
         TOptimiseOutcome::NothingToChange},
        {"group", [](TOptimiseInput& in) { in.Group = 4; }, TOptimiseInputError::Group, bad},
        {"no seat", [](TOptimiseInput& in) { in.Seats.clear(); }, TOptimiseInputError::Seats, bad},
        {"seat twice", [](TOptimiseInput& in) { in.Seats.push_back(in.Seats.front()); },
         TOptimiseInputError::Seats, bad},
        {"seat 33", [](TOptimiseInput& in) { in.Seats.push_back(32); }, TOptimiseInputError::Seats, bad},
        // A seat beyond the project's microphone list would be a phantom microphone at the corner.
        {"seat beyond the list",
         [](TOptimiseInput& in) { in.Microphones = *std::max_element(in.Seats.begin(), in.Seats.end()); },
         TOptimiseInputError::Seats, bad},
        {"last seat is the list's last entry",
         [](TOptimiseInput& in) {
             in.Microphones = *std::max_element(in.Seats.begin(), in.Seats.end()) + 1;
             in.Fixed.fill(true);
         },
         none, TOptimiseOutcome::NothingToChange},
        {"band", [](TOptimiseInput& in) { in.Band.HiHz = in.Band.LoHz; }, TOptimiseInputError::Band, bad},
        {"gain order", [](TOptimiseInput& in) { in.Bounds.GainLoDb = 1, in.Bounds.GainHiDb = 0; },
         TOptimiseInputError::GainBounds, bad},
        {"gain nan", [](TOptimiseInput& in) { in.Bounds.GainHiDb = NAN; }, TOptimiseInputError::GainBounds,
         bad},
        {"delay", [](TOptimiseInput& in) { in.Bounds.MaxDelayMs = -1; }, TOptimiseInputError::DelayBound,
         bad},
        {"weight", [](TOptimiseInput& in) { in.Weight = INFINITY; }, TOptimiseInputError::Weight, bad},
        {"level drop", [](TOptimiseInput& in) { in.MaxLevelDropDb = -0.5; }, TOptimiseInputError::LevelDrop,
         bad},
        {"budget", [](TOptimiseInput& in) { in.MaxEvaluations = 0; }, TOptimiseInputError::Budget, bad},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TOptimiseInput in = good;
        c.Change(in);
        EXPECT_EQ(CheckOptimiseInput(in), c.Error);
        TOptimiseResult result;
        const std::atomic<bool> never{false};
        EXPECT_EQ(Optimise(in, Trig(), result, {}, never), c.Outcome);
    }
}

}  // namespace
}  // namespace zv
