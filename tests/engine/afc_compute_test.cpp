// The frequency-response computation: refusals, worked single-path levels and phases, the
// loudspeaker range, the frequency range, exact cancellation, stopping, and agreement with a
// naive image sum written independently from the formulas.
#include "engine/afc_compute.h"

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

#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "engine_test_support.h"

namespace zv {
namespace {

constexpr double Pi = 3.141592653589793;

const TTrigTables& Trig() {
    return test::SharedTrigTables();
}

// A 5000 x 4000 x 3000 mm room with walls `wall`, the microphone 0 at (1500, 1200, 1300), no
// loudspeaker, the default grid (10..500 Hz, 400 steps, linear) over indices 0..400.
constexpr TMicrophone MicPos{1500.0, 1200.0, 1300.0};

TAfcInput Room(double wall) {
    TAfcInput in;
    in.Project.RoomX = 5000.0;
    in.Project.RoomY = 4000.0;
    in.Project.RoomZ = 3000.0;
    std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), wall);
    in.Project.Mic[0] = MicPos;
    in.SpeedSound = 343.0;
    in.LoFreq = 0;
    in.HiFreq = 400;
    BuildFreqGrid(10, 500, 400, false, in.Freq.data());
    return in;
}

// Loudspeaker j of group 0 at the microphone plus (dx, dy, dz).
void PutLs(TAfcInput& in, int j, double dx, double dy, double dz, double amp, double delay = 0.0) {
    in.Project.LS[j][0] = TLoudspeaker{MicPos.X + dx, MicPos.Y + dy, MicPos.Z + dz, amp, delay};
}

struct TRunResult {
    TAfcOutcome Outcome{};
    std::unique_ptr<TAfcResult> Result;
    std::vector<int> Progress;
};

// Runs the computation on a result pre-filled with `fill`.
TRunResult RunAfc(const TAfcInput& in, double fill = 777.0, int stopAtProgressCall = -1,
                  bool stopBefore = false, double sumsFill = 0.0) {
    TRunResult r;
    r.Result = std::make_unique<TAfcResult>();
    r.Result->Level.fill(fill);
    r.Result->Phase.fill(fill);
    r.Result->Max = fill;
    r.Result->Min = fill;
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    sums->fill(TAfcPoint{sumsFill, sumsFill});
    std::atomic<bool> stop{stopBefore};
    const std::function<void(int)> progress = [&](int percent) {
        EXPECT_FALSE(stop.load()) << "progress after stop";
        r.Progress.push_back(percent);
        if (static_cast<int>(r.Progress.size()) == stopAtProgressCall) {
            stop = true;
        }
    };
    r.Outcome = ComputeAfc(in, Trig(), *sums, *r.Result, progress, stop);
    return r;
}

bool Untouched(const TAfcResult& r, double fill) {
    return std::all_of(r.Level.begin(), r.Level.end(), [&](double v) { return v == fill; }) &&
           std::all_of(r.Phase.begin(), r.Phase.end(), [&](double v) { return v == fill; }) &&
           r.Max == fill && r.Min == fill;
}

// --- Refusals ------------------------------------------------------------------------------------

TEST(ComputeAfcTest, RefusesZeroRoomBeforeMissingLoudspeakers) {
    struct Case {
        const char* name;
        double x, y, z;
        bool withLs;
        TAfcOutcome expected;
    };
    const Case cases[] = {
        {"zero room, no loudspeaker", 0, 0, 0, false, TAfcOutcome::NoRoom},
        {"zero room, loudspeaker", 0, 0, 0, true, TAfcOutcome::NoRoom},
        {"zero width", 0, 4000, 3000, true, TAfcOutcome::NoRoom},
        {"zero depth", 5000, 0, 3000, false, TAfcOutcome::NoRoom},
        {"zero height", 5000, 4000, 0, true, TAfcOutcome::NoRoom},
        {"room, no loudspeaker", 5000, 4000, 3000, false, TAfcOutcome::NoLoudspeakers},
    };
    for (const Case& c : cases) {
        TAfcInput in = Room(0.5);
        in.Project.RoomX = c.x;
        in.Project.RoomY = c.y;
        in.Project.RoomZ = c.z;
        if (c.withLs) {
            PutLs(in, 3, 1000, 0, 0, 1.0);
        }
        // A loudspeaker of another group does not count for group 0.
        in.Project.LS[0][1].Amp = 1.0;
        const TRunResult r = RunAfc(in);
        EXPECT_EQ(r.Outcome, c.expected) << c.name;
        EXPECT_TRUE(Untouched(*r.Result, 777.0)) << c.name;
        EXPECT_TRUE(r.Progress.empty()) << c.name;
    }
}

TEST(HighestSoundingLoudspeakerTest, HighestNonZeroAmpOfTheGroup) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> amps;  // loudspeaker, Amp in group 2
        int expected;
    };
    const Case cases[] = {
        {"none", {}, -1},
        {"first only", {{0, 1.0}}, 0},
        {"1 and 3 of the user, 2 silent", {{0, 1.0}, {1, 0.0}, {2, 0.5}}, 2},
        {"negative amplitude counts", {{4, -0.25}}, 4},
        {"last entry", {{5, 1.0}, {31, 2.0}}, 31},
    };
    for (const Case& c : cases) {
        TRoomProject p{};
        p.LS[20][0].Amp = 1.0;  // other groups never count
        p.LS[30][3].Amp = 1.0;
        for (const auto& [j, amp] : c.amps) {
            p.LS[j][2].Amp = amp;
        }
        EXPECT_EQ(HighestSoundingLoudspeaker(p, 2), c.expected) << c.name;
    }
}

// --- Worked single-path levels and phases --------------------------------------------------------

struct TLs {
    double dx, dy, dz, amp, delay;
};

struct TDirectCase {
    const char* Name;
    std::vector<TLs> Ls;  // loudspeakers 0, 1, ... relative to the microphone
    double Level;         // expected at every frequency, dB
};

void PrintTo(const TDirectCase& c, std::ostream* os) {
    *os << c.Name;
}

class ComputeAfcDirectTest : public ::testing::TestWithParam<TDirectCase> {};

TEST_P(ComputeAfcDirectTest, LevelAtEveryFrequencyAndPhaseOfTheTravelTime) {
    // All walls 0: only the direct paths count. Every path below has the same travel time, so
    // the amplitudes add as plain numbers: level = 20 log10 |sum Amp / max(d, 10) * 1000|. The
    // sums are formed from rounded table entries (|sin|, |cos| within 1e-16 of the exact ones),
    // so 1e-9 dB is a loose bound.
    const TDirectCase& c = GetParam();
    TAfcInput in = Room(0.0);
    for (size_t j = 0; j < c.Ls.size(); ++j) {
        PutLs(in, static_cast<int>(j), c.Ls[j].dx, c.Ls[j].dy, c.Ls[j].dz, c.Ls[j].amp, c.Ls[j].delay);
    }
    const TRunResult r = RunAfc(in);
    ASSERT_EQ(r.Outcome, TAfcOutcome::Done);
    const TLs& first = c.Ls.front();
    const double d = std::sqrt(first.dx * first.dx + first.dy * first.dy + first.dz * first.dz);
    const double travelMs = d / 343.0 + first.delay;
    for (int i = 0; i <= 400; ++i) {
        ASSERT_NEAR(r.Result->Level[i], c.Level, 1e-9) << c.Name << " i=" << i;
        // The phase is that of the travel time, cut to (-pi/2, pi/2]; the table index truncates
        // it by less than one step of 2 pi / 65536.
        const double theta = 2 * Pi * in.Freq[i] * travelMs / 1000.0;
        double diff = std::remainder(r.Result->Phase[i] - theta, Pi);
        ASSERT_LE(std::fabs(diff), 2 * Pi / 65536 * (1 + 1e-6)) << c.Name << " i=" << i;
        ASSERT_GT(r.Result->Phase[i], -Pi / 2) << c.Name << " i=" << i;
        ASSERT_LE(r.Result->Phase[i], Pi / 2) << c.Name << " i=" << i;
    }
    EXPECT_NEAR(r.Result->Max, c.Level, 1e-9);
    EXPECT_NEAR(r.Result->Min, c.Level, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedCases, ComputeAfcDirectTest,
    ::testing::Values(
        TDirectCase{"Amp1At1000mm", {{1000, 0, 0, 1.0, 0}}, 0.0},
        TDirectCase{"Amp2At1000mm", {{0, 1000, 0, 2.0, 0}}, 20 * std::log10(2.0)},
        TDirectCase{"NegativeAmpAt1000mm", {{0, 0, -1000, -1.0, 0}}, 0.0},
        TDirectCase{"Amp1At2000mm", {{0, 2000, 0, 1.0, 0}}, -20 * std::log10(2.0)},
        TDirectCase{"Amp1At600mmWithDelay", {{0, 600, 0, 1.0, 3.25}}, 20 * std::log10(1000.0 / 600)},
        TDirectCase{"OnTheMicrophone", {{0, 0, 0, 1.0, 0}}, 40.0},
        TDirectCase{"FloorAppliesBelow10mm", {{3, 0, 4, 1.0, 0}}, 40.0},
        // Equal distances, so equal phases: a negative amplitude subtracts.
        TDirectCase{
            "OppositeAmpsPartlyCancel", {{1000, 0, 0, 1.0, 0}, {0, -1000, 0, -0.5, 0}}, 20 * std::log10(0.5)},
        TDirectCase{"EqualSignsAdd", {{1000, 0, 0, 1.0, 0}, {0, 0, 1000, 0.5, 0}}, 20 * std::log10(1.5)}),
    [](const ::testing::TestParamInfo<TDirectCase>& info) { return std::string(info.param.Name); });

TEST(ComputeAfcTest, LoudspeakerOnTheMicrophoneHasPhaseZero) {
    // d = 0 and delay 0: phase index 0 at every frequency, so sums (0, 0.1) and phase 0.
    TAfcInput in = Room(0.0);
    PutLs(in, 0, 0, 0, 0, 1.0);
    const TRunResult r = RunAfc(in);
    ASSERT_EQ(r.Outcome, TAfcOutcome::Done);
    for (int i = 0; i <= 400; ++i) {
        ASSERT_EQ(r.Result->Phase[i], 0.0) << "i=" << i;
    }
}

TEST(ComputeAfcTest, SilentLoudspeakerBetweenSoundingOnesAddsNothing) {
    // Loudspeakers 1 and 3 of the user sound; 2 (Amp 0) sits on the microphone, where it would
    // dominate at 40 dB if it counted. The last sounding loudspeaker must count too.
    TAfcInput in = Room(0.0);
    PutLs(in, 0, 1000, 0, 0, 1.0);
    PutLs(in, 1, 0, 0, 0, 0.0);
    PutLs(in, 2, 0, 1000, 0, 1.0);
    const TRunResult r = RunAfc(in);
    ASSERT_EQ(r.Outcome, TAfcOutcome::Done);
    for (int i = 0; i <= 400; ++i) {
        ASSERT_NEAR(r.Result->Level[i], 20 * std::log10(2.0), 1e-9) << "i=" << i;
    }
}

TEST(ComputeAfcTest, PhaseIndexFollowsTheExtendedProduct) {
    // On the microphone with a delay of 4.5 ms, T = 294.912 (as a double, just below) and at
    // 500 Hz the double product T * f would round to 147456 = 2 * 65536 + 16384, a quarter
    // cycle. In extended precision the product stays below it and truncates to one step less:
    // the phase is 2 pi / 65536 short of pi / 2.
    TAfcInput in = Room(0.0);
    PutLs(in, 0, 0, 0, 0, 1.0, 4.5);
    const TRunResult r = RunAfc(in);
    ASSERT_EQ(r.Outcome, TAfcOutcome::Done);
    ASSERT_EQ(in.Freq[400], 500.0);
    EXPECT_NEAR(r.Result->Phase[400], Pi / 2 - 2 * Pi / 65536, 1e-12);
}

TEST(ComputeAfcTest, StartsFromFreshSumsWhateverTheScratchHolds) {
    TAfcInput in = Room(0.4);
    PutLs(in, 0, 1300, -700, 500, 1.0, 0.5);
    const TRunResult clean = RunAfc(in);
    const TRunResult dirty = RunAfc(in, 777.0, -1, false, 0.25);
    ASSERT_EQ(dirty.Outcome, TAfcOutcome::Done);
    for (int i = 0; i <= 400; ++i) {
        ASSERT_EQ(dirty.Result->Level[i], clean.Result->Level[i]) << "i=" << i;
        ASSERT_EQ(dirty.Result->Phase[i], clean.Result->Phase[i]) << "i=" << i;
    }
}

// --- Frequency range, cancellation, stopping ---------------------------------------------------

TEST(ComputeAfcTest, WritesOnlyTheFrequencyRangeAndItsExtremes) {
    TAfcInput in = Room(0.6);
    PutLs(in, 0, 1700, 900, -400, 1.0, 1.5);
    in.LoFreq = 5;
    in.HiFreq = 17;
    // Out-of-range frequencies hold a value that would dominate the extremes if it were read.
    for (int i = 0; i < FreqTableSize; ++i) {
        if (i < in.LoFreq || i > in.HiFreq) {
            in.Freq[i] = std::nan("");
        }
    }
    const TRunResult r = RunAfc(in, 1e6);
    ASSERT_EQ(r.Outcome, TAfcOutcome::Done);
    double max = -1e300;
    double min = 1e300;
    for (int i = 0; i < FreqTableSize; ++i) {
        if (i < in.LoFreq || i > in.HiFreq) {
            ASSERT_EQ(r.Result->Level[i], 1e6) << "i=" << i;
            ASSERT_EQ(r.Result->Phase[i], 1e6) << "i=" << i;
        } else {
            ASSERT_TRUE(std::isfinite(r.Result->Level[i])) << "i=" << i;
            ASSERT_LT(r.Result->Level[i], 1e3) << "i=" << i;
            max = std::max(max, r.Result->Level[i]);
            min = std::min(min, r.Result->Level[i]);
        }
    }
    EXPECT_EQ(r.Result->Max, max);
    EXPECT_EQ(r.Result->Min, min);
    EXPECT_LT(min, max);  // reflections make the response uneven
}

TEST(ComputeAfcTest, ExactCancellationGivesTheSilentLevel) {
    // Opposite amplitudes at one place with one delay cancel path by path: both sums stay exactly
    // 0 at every frequency. The computation still completes, with the finite silent level.
    for (double wall : {0.0, 0.5}) {
        TAfcInput in = Room(wall);
        PutLs(in, 0, 800, -300, 200, 1.0, 2.0);
        PutLs(in, 1, 800, -300, 200, -1.0, 2.0);
        const TRunResult r = RunAfc(in);
        ASSERT_EQ(r.Outcome, TAfcOutcome::Done) << "walls " << wall;
        for (int i = 0; i <= 400; ++i) {
            ASSERT_EQ(r.Result->Level[i], SilentLevelDb) << "walls " << wall << " i=" << i;
            ASSERT_EQ(r.Result->Phase[i], 1.5707963267948966) << "walls " << wall << " i=" << i;
        }
        EXPECT_EQ(r.Result->Max, SilentLevelDb);
        EXPECT_EQ(r.Result->Min, SilentLevelDb);
        EXPECT_EQ(r.Result->Level[401], 777.0);
    }
}

TEST(ComputeAfcTest, StopLeavesTheResultUntouched) {
    struct Case {
        const char* name;
        bool stopBefore;
        int stopAtProgressCall;  // -1: never
        size_t progressCalls;
    };
    const Case cases[] = {
        {"raised before the start", true, -1, 0},
        {"raised at the first progress report", false, 1, 1},
        {"raised at the eleventh progress report", false, 11, 11},
    };
    for (const Case& c : cases) {
        TAfcInput in = Room(0.5);
        PutLs(in, 0, 1000, 500, 0, 1.0);
        const TRunResult r = RunAfc(in, 777.0, c.stopAtProgressCall, c.stopBefore);
        EXPECT_EQ(r.Outcome, TAfcOutcome::Stopped) << c.name;
        EXPECT_TRUE(Untouched(*r.Result, 777.0)) << c.name;
        EXPECT_EQ(r.Progress.size(), c.progressCalls) << c.name;
    }
}

TEST(ComputeAfcTest, ReportsProgressFromZeroToHundred) {
    TAfcInput in = Room(0.5);  // bounds 10 on every axis: 21 values of the outer index
    PutLs(in, 0, 1000, 500, 0, 1.0);
    const TRunResult r = RunAfc(in);
    ASSERT_EQ(r.Outcome, TAfcOutcome::Done);
    ASSERT_EQ(r.Progress.size(), 21u);
    EXPECT_EQ(r.Progress.front(), 0);
    EXPECT_EQ(r.Progress[10], 50);
    EXPECT_EQ(r.Progress.back(), 100);
    EXPECT_TRUE(std::is_sorted(r.Progress.begin(), r.Progress.end()));
}

TEST(ComputeAfcTest, ProgressFollowsTheImageBoundsAtTheThreshold) {
    // Walls at the threshold itself put the first images exactly on it: they are not below it, so
    // the search reaches the second images, and the outer index runs over five values, not three.
    struct TCase {
        double wall;
        std::vector<int> progress;
    };
    const TCase cases[] = {
        {0.0009, {0, 50, 100}},
        {AfcThreshold, {0, 16, 50, 84, 100}},
        {0.0011, {0, 16, 50, 84, 100}},
    };
    for (const TCase& c : cases) {
        TAfcInput in = Room(c.wall);
        PutLs(in, 0, 1000, 500, 0, 1.0);
        const TRunResult r = RunAfc(in);
        ASSERT_EQ(r.Outcome, TAfcOutcome::Done) << "wall " << c.wall;
        EXPECT_EQ(r.Progress, c.progress) << "wall " << c.wall;
    }
}

// --- Agreement with a naive image sum ------------------------------------------------------------

// The frequency response summed the slow way, straight from the formulas: every image of a box
// large enough to hold all images above the threshold, its product from powers of the wall
// coefficients, one path per sounding loudspeaker, the phase index from T * f in extended
// precision.
struct TNaive {
    std::vector<double> Level;
    std::vector<double> Phase;
};

TNaive NaiveAfc(const TAfcInput& in) {
    const TRoomProject& p = in.Project;
    const TTrigTables& trig = Trig();
    const double mis = 0.001;
    const double rMax = *std::max_element(std::begin(p.ReflW), std::end(p.ReflW));
    // A product above mis has fewer than ln(mis) / ln(rMax) reflections in all.
    const int reach = rMax > 0 ? static_cast<int>(std::ceil(std::log(mis) / std::log(rMax))) + 1 : 1;
    const int n = in.HiFreq - in.LoFreq + 1;
    std::vector<double> sinSum(n, 0.0), cosSum(n, 0.0);

    // Reflections of index k in the wall at 0 and in the wall at the extent.
    auto atZero = [](int k) { return k >= 0 ? k / 2 : (1 - k) / 2; };
    auto atExtent = [](int k) { return k >= 0 ? (k + 1) / 2 : -k / 2; };
    auto power = [](double r, int count) {
        return count == 0 ? 1.0L : std::pow(static_cast<long double>(r), count);
    };
    auto mirror = [](int k, double extent, double x) {
        return k % 2 != 0 ? (k + 1) * extent - x : k * extent + x;
    };

    const TMicrophone& mic = p.Mic[in.SelMic];
    for (int a = -reach; a <= reach; ++a) {
        for (int b = -reach; b <= reach; ++b) {
            for (int c = -reach; c <= reach; ++c) {
                const double product = static_cast<double>(
                    power(p.ReflW[WallLeft], atZero(a)) * power(p.ReflW[WallRight], atExtent(a)) *
                    power(p.ReflW[WallFront], atZero(b)) * power(p.ReflW[WallBack], atExtent(b)) *
                    power(p.ReflW[WallTop], atExtent(c)) * power(p.ReflW[WallBottom], atZero(c)));
                if (!(product > mis)) {
                    continue;
                }
                const double x = mirror(a, p.RoomX, mic.X);
                const double y = mirror(b, p.RoomY, mic.Y);
                const double z = mirror(c, p.RoomZ, mic.Z);
                for (int j = 0; j < MaxLoudspeakers; ++j) {
                    const TLoudspeaker& s = p.LS[j][in.GrLS];
                    if (s.Amp == 0.0) {
                        continue;
                    }
                    const long double dx = static_cast<long double>(s.X) - x;
                    const long double dy = static_cast<long double>(s.Y) - y;
                    const long double dz = static_cast<long double>(s.Z) - z;
                    const double d = static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
                    const double T = static_cast<double>(
                        (d / static_cast<long double>(in.SpeedSound) + s.Delay) * 65.536L);
                    const double amp =
                        static_cast<double>(static_cast<long double>(s.Amp) * product / std::max(d, 10.0));
                    for (int i = 0; i < n; ++i) {
                        const double f = in.Freq[in.LoFreq + i];
                        const auto steps = static_cast<std::int64_t>(static_cast<long double>(T) * f);
                        const int k = static_cast<int>(steps & 0xFFFF);
                        sinSum[i] += trig.Sin[k] * amp;
                        cosSum[i] += trig.Cos[k] * amp;
                    }
                }
            }
        }
    }
    TNaive out;
    for (int i = 0; i < n; ++i) {
        const long double mag =
            std::hypot(static_cast<long double>(sinSum[i]), static_cast<long double>(cosSum[i]));
        out.Level.push_back(static_cast<double>(20 * std::log10(mag) + 60));
        out.Phase.push_back(cosSum[i] == 0.0 ? Pi / 2 : std::atan(sinSum[i] / cosSum[i]));
    }
    return out;
}

// A small room with random size, walls 0..0.6, one to three loudspeakers with delays and
// amplitudes of either sign, a random microphone and grid.
TAfcInput RandomRoom(unsigned seed) {
    std::mt19937 rng(seed);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    TAfcInput in;
    TRoomProject& p = in.Project;
    p.RoomX = uni(2000, 6000);
    p.RoomY = uni(2000, 6000);
    p.RoomZ = uni(2000, 4000);
    for (double& w : p.ReflW) {
        w = uni(0.0, 0.6);
    }
    in.GrLS = static_cast<int>(seed % NumGroups);
    in.SelMic = static_cast<int>(seed % 5);
    p.Mic[in.SelMic] = TMicrophone{uni(0, p.RoomX), uni(0, p.RoomY), uni(0, p.RoomZ)};
    const int count = 1 + static_cast<int>(seed % 3);
    for (int k = 0; k < count; ++k) {
        const int j = 2 * k + static_cast<int>(seed % 2);  // leaves silent entries between them
        const double amp = (uni(0, 1) < 0.4 ? -1 : 1) * uni(0.2, 2.0);
        p.LS[j][in.GrLS] = TLoudspeaker{uni(0, p.RoomX), uni(0, p.RoomY), uni(0, p.RoomZ), amp, uni(0, 20)};
    }
    in.SpeedSound = uni(330, 350);
    const bool exponential = seed % 2 == 0;
    BuildFreqGrid(10, 500, 100, exponential, in.Freq.data());
    in.LoFreq = static_cast<int>(seed % 4);
    in.HiFreq = 100;
    return in;
}

// Levels of the naive sum and of ComputeAfc. Both add the same contributions in the same order;
// they differ only where the wall powers differ (pow against exp/log, one ulp), which moves a
// sum by ~1e-16 of its largest path: ~1e-14 dB, far below the 1e-9 dB asked for, unless a
// frequency sits in a null 1e5 times deeper than its paths.
void ExpectAgreement(const TAfcInput& in, const std::string& what) {
    const TRunResult r = RunAfc(in);
    ASSERT_EQ(r.Outcome, TAfcOutcome::Done) << what;
    const TNaive naive = NaiveAfc(in);
    for (int i = in.LoFreq; i <= in.HiFreq; ++i) {
        ASSERT_NEAR(r.Result->Level[i], naive.Level[i - in.LoFreq], 1e-9) << what << " i=" << i;
        ASSERT_NEAR(r.Result->Phase[i], naive.Phase[i - in.LoFreq], 1e-9) << what << " i=" << i;
    }
}

TEST(ComputeAfcAgreementTest, RandomRoomsMatchTheNaiveSum) {
    for (unsigned seed : {11u, 12u, 13u, 14u, 15u, 16u}) {
        ExpectAgreement(RandomRoom(seed), "seed " + std::to_string(seed));
    }
}

TEST(ComputeAfcAgreementTest, WholeMillisecondTravelTimesMatchTheNaiveSum) {
    // Round delays on or near the microphone put T * f within an ulp of a whole number, where
    // the product's precision decides the phase index.
    const struct {
        const char* name;
        double dx, delay, walls;
    } cases[] = {{"4.5 ms on the microphone", 0, 4.5, 0.0},
                 {"2 ms on the microphone, walls 0.5", 0, 2.0, 0.5},
                 {"343 mm away, delay 1 ms", 343, 1.0, 0.0},
                 {"686 mm away, walls 0.3", 686, 0.25, 0.3}};
    for (const auto& c : cases) {
        TAfcInput in = Room(c.walls);
        PutLs(in, 0, c.dx, 0, 0, 1.0, c.delay);
        PutLs(in, 1, 1000, 500, 0, -0.5, 0.0);
        ExpectAgreement(in, c.name);
    }
}

}  // namespace
}  // namespace zv
