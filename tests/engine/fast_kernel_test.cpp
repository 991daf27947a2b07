// The fast kernels against the reference kernel: table-free sine and cosine, levels of random
// rooms on every instruction set, independence of the thread count, progress and stopping with
// helper threads, and the bisected image rows when the wall powers do not decrease.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../wait_until.h"
#include "engine/afc_compute.h"
#include "engine/area_compute.h"
#include "engine/area_grid.h"
#include "engine/fast_kernels.h"
#include "engine/fast_trig.h"
#include "engine/freq_grid.h"
#include "engine/image_kernel.h"
#include "engine/trig_tables.h"
#include "engine_test_support.h"

namespace zv {
namespace {

const TTrigTables& Trig() {
    return test::SharedTrigTables();
}

constexpr TSimdLevel AllLevels[] = {TSimdLevel::Scalar, TSimdLevel::ScalarFma, TSimdLevel::Avx2,
                                    TSimdLevel::Avx512};

bool Plain(TSimdLevel level) {
    return level == TSimdLevel::Scalar || level == TSimdLevel::ScalarFma;
}

std::string LevelName(TSimdLevel level) {
    switch (level) {
        case TSimdLevel::Scalar:
            return "plain";
        case TSimdLevel::ScalarFma:
            return "plain FMA";
        case TSimdLevel::Avx2:
            return "AVX2";
        case TSimdLevel::Avx512:
            return "AVX-512";
        case TSimdLevel::Auto:
            break;
    }
    return "auto";
}

// --- Sine and cosine ------------------------------------------------------------------------------

// sin and cos of 2 pi k / 65536 in extended precision, with the angle reduced exactly to
// |angle| <= pi/4 first (so that the zero crossings are exact and the small values accurate).
void ExactSinCos(int k, long double& s, long double& c) {
    constexpr long double Pi = 3.141592653589793238462643383279502884L;
    const int u = (k + 8192) & 0xFFFF;
    const long double x = 2.0L * Pi * ((u & 0x3FFF) - 8192) / 65536.0L;
    long double sx = std::sin(x);
    long double cx = std::cos(x);
    for (int q = 0; q < u >> 14; ++q) {  // a quarter turn: (s, c) -> (c, -s)
        const long double t = sx;
        sx = cx;
        cx = -t;
    }
    s = sx;
    c = cx;
}

// Distance in ulps of the exact value.
double Ulps(double v, long double exact) {
    if (exact == 0.0L) {
        return v == 0.0 ? 0.0 : HUGE_VAL;
    }
    const double ulp = std::ldexp(1.0, std::ilogb(static_cast<double>(exact)) - 52);
    return static_cast<double>(std::fabs(v - exact) / ulp);
}

TEST(FastTrigTest, EveryIndexWithinAnUlpOfTheExactValue) {
    // Exact reduction of the integer and a polynomial whose truncation error is below 1e-17:
    // what remains is the rounding of the last two operations (half an ulp each at most) and a
    // small share of the polynomial's own rounding, so about an ulp; 1.5 leaves no room for a
    // wrong coefficient or octant. Every index, so no octant or sign rule can hide; with fused
    // multiply-add and with separate operations (processors without it).
    for (const bool fused : {true, false}) {
        double worst = 0;
        for (int k = 0; k < 65536; ++k) {
            double s, c;
            if (fused) {
                fast_trig::SinCos<true>(static_cast<std::uint32_t>(k), s, c);
            } else {
                fast_trig::SinCos<false>(static_cast<std::uint32_t>(k), s, c);
            }
            long double es, ec;
            ExactSinCos(k, es, ec);
            worst = std::max({worst, Ulps(s, es), Ulps(c, ec)});
            ASSERT_LT(Ulps(s, es), 1.5) << "k=" << k << " fused " << fused;
            ASSERT_LT(Ulps(c, ec), 1.5) << "k=" << k << " fused " << fused;
        }
        RecordProperty(fused ? "worst_ulps_fused" : "worst_ulps_separate", std::to_string(worst));
    }
}

TEST(FastTrigTest, QuarterPointsAreExactAndOnlyLowSixteenBitsCount) {
    struct Case {
        std::uint32_t k;
        double sin, cos;
    };
    const Case cases[] = {{0, 0, 1},
                          {16384, 1, 0},
                          {32768, 0, -1},
                          {49152, -1, 0},
                          {65536, 0, 1},
                          {0xFFFFFFFFu - 16383, -1, 0},
                          {65536 * 7 + 32768, 0, -1}};
    for (const Case& c : cases) {
        double s, co;
        fast_trig::SinCos(c.k, s, co);
        EXPECT_EQ(s, c.sin) << "k=" << c.k;
        EXPECT_EQ(std::fabs(co), std::fabs(c.cos)) << "k=" << c.k;
        EXPECT_EQ(std::signbit(co) && co != 0.0, c.cos < 0) << "k=" << c.k;
    }
}

TEST(FastTrigTest, TablesHoldTheRoundedValuesAndThePolynomialIsWithinAnUlpOfThem) {
    // The table entries are the exact values rounded to double: within half an ulp (plus the
    // extended precision's own ~1e-19). The polynomial is within 1.5 ulps of the exact value,
    // so within two of the entry.
    for (int k = 0; k < 65536; ++k) {
        long double es, ec;
        ExactSinCos(k, es, ec);
        const double ts = Trig().Sin[static_cast<std::size_t>(k)];
        const double tc = Trig().Cos[static_cast<std::size_t>(k)];
        ASSERT_LE(Ulps(ts, es), 0.5001) << "k=" << k;
        ASSERT_LE(Ulps(tc, ec), 0.5001) << "k=" << k;
        double s, c;
        fast_trig::SinCos(static_cast<std::uint32_t>(k), s, c);
        ASSERT_LE(std::fabs(s - ts), 2 * std::ldexp(1.0, std::ilogb(ts == 0 ? 1.0 : ts) - 52)) << "k=" << k;
        ASSERT_LE(std::fabs(c - tc), 2 * std::ldexp(1.0, std::ilogb(tc == 0 ? 1.0 : tc) - 52)) << "k=" << k;
    }
}

// --- Frequency response ---------------------------------------------------------------------------

// Random draws for the rooms of these tests, repeatable from a seed.
class TRoomDice {
  public:
    explicit TRoomDice(unsigned seed) : seed_(seed), rng_(seed) {}
    double operator()(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng_); }

    // A random size and walls 0..maxWall.
    void Room(TRoomProject& p, double maxWall) {
        p.RoomX = (*this)(2000, 7000);
        p.RoomY = (*this)(2000, 6000);
        p.RoomZ = (*this)(2000, 4000);
        for (double& w : p.ReflW) {
            w = (*this)(0.0, maxWall);
        }
    }

    // 1-4 loudspeakers of `group` with delays and amplitudes of either sign, silent entries
    // between them.
    void Loudspeakers(TRoomProject& p, int group) {
        const int count = 1 + static_cast<int>(seed_ % 4);
        for (int k = 0; k < count; ++k) {
            const int j = 2 * k + static_cast<int>(seed_ % 2);
            const double amp = ((*this)(0, 1) < 0.4 ? -1 : 1) * (*this)(0.2, 2.0);
            p.LS[j][group] = TLoudspeaker{(*this)(0, p.RoomX), (*this)(0, p.RoomY), (*this)(0, p.RoomZ), amp,
                                          (*this)(0, 30)};
        }
    }

  private:
    unsigned seed_;
    std::mt19937 rng_;
};

// Scales the room and the loudspeakers of `group`, then moves the loudspeakers by `offset` along x
// and adds `delay` to theirs.
void Rescale(TRoomProject& p, int group, double scale, double delay, double offset) {
    p.RoomX *= scale;
    p.RoomY *= scale;
    p.RoomZ *= scale;
    for (auto& ls : p.LS) {
        TLoudspeaker& l = ls[group];
        l = TLoudspeaker{l.X * scale + offset, l.Y * scale, l.Z * scale, l.Amp, l.Delay + delay};
    }
}

// A room with random size, walls 0..maxWall, 1-4 loudspeakers with delays and amplitudes of
// either sign (silent entries between them), a random microphone, linear or exponential grid.
TAfcInput RandomAfcRoom(unsigned seed, double maxWall, int points) {
    TRoomDice uni(seed);
    TAfcInput in;
    TRoomProject& p = in.Project;
    uni.Room(p, maxWall);
    in.GrLS = static_cast<int>(seed % NumGroups);
    in.SelMic = static_cast<int>(seed % 7);
    p.Mic[in.SelMic] = TMicrophone{uni(0, p.RoomX), uni(0, p.RoomY), uni(0, p.RoomZ)};
    uni.Loudspeakers(p, in.GrLS);
    in.SpeedSound = uni(330, 350);
    BuildFreqGrid(10, static_cast<std::uint16_t>(200 + seed * 97 % 2000), points, seed % 2 == 0,
                  in.Freq.data());
    in.LoFreq = static_cast<int>(seed % 5);
    in.HiFreq = points;
    return in;
}

struct TAfcRun {
    TAfcOutcome Outcome{};
    std::unique_ptr<TAfcResult> Result = std::make_unique<TAfcResult>();
    std::unique_ptr<std::array<TAfcPoint, FreqTableSize>> Sums =
        std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    std::vector<int> Progress;
};

TAfcRun RunAfc(TAfcInput in, TKernelOptions options, const std::atomic<bool>* stopFlag = nullptr,
               int stopAtProgress = -1) {
    in.Kernel = options;
    TAfcRun r;
    std::atomic<bool> ownStop{false};
    std::atomic<bool>& stop = stopFlag ? const_cast<std::atomic<bool>&>(*stopFlag) : ownStop;
    const std::function<void(int)> progress = [&](int w) {
        EXPECT_FALSE(stop.load()) << "progress after stop";
        r.Progress.push_back(w);
        if (static_cast<int>(r.Progress.size()) == stopAtProgress) {
            stop = true;
        }
    };
    r.Outcome = ComputeAfc(in, Trig(), *r.Sums, *r.Result, progress, stop);
    return r;
}

TKernelOptions Fast(TSimdLevel level, int threads) {
    TKernelOptions o;
    o.Kernel = TKernel::Fast;
    o.Simd = level;
    o.Threads = threads;
    return o;
}

TKernelOptions Reference() {
    TKernelOptions o;
    o.Kernel = TKernel::Reference;
    return o;
}

// Levels within 1e-6 dB: both kernels form the same phase index for every path; sine and cosine
// differ by about an ulp and the partial sums are added in another order, so the sums differ by
// ~1e-15 of the paths' total amplitude, ~1e-13 dB away from deep nulls. Phases likewise.
void ExpectSameAfc(const TAfcInput& in, const TAfcRun& ref, const TAfcRun& fast, const std::string& what) {
    ASSERT_EQ(fast.Outcome, ref.Outcome) << what;
    for (int i = in.LoFreq; i <= in.HiFreq; ++i) {
        ASSERT_NEAR(fast.Result->Level[i], ref.Result->Level[i], 1e-6) << what << " i=" << i;
        ASSERT_NEAR(fast.Result->Phase[i], ref.Result->Phase[i], 1e-6) << what << " i=" << i;
    }
    EXPECT_NEAR(fast.Result->Max, ref.Result->Max, 1e-6) << what;
    EXPECT_NEAR(fast.Result->Min, ref.Result->Min, 1e-6) << what;
    EXPECT_EQ(fast.Progress, ref.Progress) << what;
}

TEST(FastAfcTest, RandomRoomsMatchTheReferenceOnEveryInstructionSet) {
    for (unsigned seed = 1; seed <= 6; ++seed) {
        // The plain loops are the slowest; they get the lower walls.
        for (TSimdLevel level : AllLevels) {
            const double maxWall = Plain(level) ? 0.5 : 0.8;
            const TAfcInput in = RandomAfcRoom(seed, maxWall, 60 + static_cast<int>(seed) * 7);
            const TAfcRun ref = RunAfc(in, Reference());
            ASSERT_EQ(ref.Outcome, TAfcOutcome::Done);
            ExpectSameAfc(in, ref, RunAfc(in, Fast(level, 2)),
                          "seed " + std::to_string(seed) + " " + LevelName(level));
        }
    }
}

TEST(FastAfcTest, PlainAndAvx2PolynomialLoopsGiveTheSameBits) {
    // On a wide exponential grid no path's index steps fit the prepared rotations, so the AVX2
    // loop evaluates sine and cosine at every frequency, with the plain loop's operations in the
    // same order.
    TAfcInput in = RandomAfcRoom(21, 0.5, 101);
    BuildFreqGrid(20, 20000, 101, true, in.Freq.data());
    const TAfcRun plain = RunAfc(in, Fast(TSimdLevel::ScalarFma, 1));
    const TAfcRun r = RunAfc(in, Fast(TSimdLevel::Avx2, 1));
    for (int i = in.LoFreq; i <= in.HiFreq; ++i) {
        ASSERT_EQ((*r.Sums)[i].SinSum, (*plain.Sums)[i].SinSum) << "i=" << i;
        ASSERT_EQ((*r.Sums)[i].CosSum, (*plain.Sums)[i].CosSum) << "i=" << i;
    }
}

TEST(FastAfcTest, PhasorSteppingOverTheLongestGridsMatchesTheReference) {
    // 1001 frequencies: each lane turns its phasors through 125 steps, the longest drift there
    // is (~1e-14 of a path's amplitude); linear grids step, exponential ones start afresh where
    // their steps leave the prepared rotations.
    for (bool exponential : {false, true}) {
        TAfcInput in = RandomAfcRoom(17, 0.0, 1000);
        std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), 0.6);
        BuildFreqGrid(20, 20000, 1000, exponential, in.Freq.data());
        in.LoFreq = 0;
        in.HiFreq = 1000;
        const TAfcRun ref = RunAfc(in, Reference());
        for (TSimdLevel level : {TSimdLevel::Avx2, TSimdLevel::Avx512}) {
            ExpectSameAfc(in, ref, RunAfc(in, Fast(level, 2)),
                          std::string(exponential ? "exponential " : "linear ") + LevelName(level));
        }
    }
}

TEST(FastAfcTest, ShortGridsMatchTheReference) {
    // Grids of up to 64 frequencies keep their sums in registers on the widest instruction set:
    // a single frequency, partly filled lanes, the placement band (20..80 Hz, 24 points per
    // octave), whole-millisecond delays (whole-number products), and loudspeakers whose products
    // leave the vector range between ones that stay in it.
    struct TCase {
        const char* Name;
        int Points;  // frequency steps: Points + 1 frequencies
        bool Exponential;
        std::uint16_t Lo, Hi;
        double Delay;       // of every other sounding loudspeaker, ms
        bool OnMicrophone;  // loudspeaker 0 on the microphone with a 4.5 ms delay
        int LoFreq = 0;     // the computed part of the grid: LoFreq..HiFreq
        int HiFreq = -1;    // -1: the whole grid
        double Walls = 0.6;
    };
    const TCase cases[] = {{"one frequency", 0, false, 40, 40, 0, false},
                           {"7 linear", 6, false, 20, 120, 0, false},
                           {"placement band", 48, true, 20, 80, 0, false},
                           {"64 exponential", 63, true, 10, 500, 0, false},
                           {"40 linear, whole milliseconds", 39, false, 10, 400, 0, true},
                           {"57 linear, delays beyond the vector range", 56, false, 10, 200, 1e12, false},
                           // A band inside a longer grid, as the wall fit computes it.
                           {"51 of 101 exponential", 100, true, 10, 500, 0, false, 21, 71},
                           {"51 of 101 exponential, walls 0.9", 100, true, 10, 500, 0, false, 21, 71, 0.9}};
    unsigned seed = 200;
    for (const TCase& c : cases) {
        TAfcInput in = RandomAfcRoom(++seed, 0.0, c.Points);
        std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), c.Walls);
        BuildFreqGrid(c.Lo, c.Hi, c.Points, c.Exponential, in.Freq.data());
        in.LoFreq = c.LoFreq;
        in.HiFreq = c.HiFreq < 0 ? c.Points : c.HiFreq;
        in.SpeedSound = 343.0;
        const TMicrophone m = in.Project.Mic[in.SelMic];
        for (auto& ls : in.Project.LS) {
            ls[in.GrLS] = TLoudspeaker{};
        }
        in.Project.LS[0][in.GrLS] = TLoudspeaker{m.X + 700, m.Y, m.Z, 1.0, 0.0};
        in.Project.LS[2][in.GrLS] = TLoudspeaker{m.X - 300, m.Y + 900, m.Z, -0.5, c.Delay};
        in.Project.LS[3][in.GrLS] = TLoudspeaker{m.X, m.Y - 400, m.Z + 200, 0.8, 1.0};
        if (c.OnMicrophone) {
            in.Project.LS[0][in.GrLS] = TLoudspeaker{m.X, m.Y, m.Z, 1.0, 4.5};
        }
        const TAfcRun ref = RunAfc(in, Reference());
        ASSERT_EQ(ref.Outcome, TAfcOutcome::Done) << c.Name;
        for (TSimdLevel level : AllLevels) {
            for (int threads : {1, 2}) {
                ExpectSameAfc(
                    in, ref, RunAfc(in, Fast(level, threads)),
                    std::string(c.Name) + " " + LevelName(level) + " threads " + std::to_string(threads));
            }
        }
    }
}

TEST(ComputeAfcSourcesTest, EachSourceGetsTheSumsOfItsOwnComputation) {
    // Source positions at one seat, each compared bit for bit with ComputeAfc of that source as
    // the group's only loudspeaker: short and long grids, both kernels, several thread counts, a
    // silent source between sounding ones, one on the microphone, one with a delay beyond the
    // vector range and one outside the room.
    struct TCase {
        const char* Name;
        int Points;
        bool Exponential;
        int LoFreq;
        TKernelOptions Kernel;
    };
    const TCase cases[] = {{"placement band, one thread", 48, true, 0, Fast(TSimdLevel::Auto, 1)},
                           {"placement band, three threads", 48, true, 3, Fast(TSimdLevel::Auto, 3)},
                           {"linear 200, AVX2", 200, false, 1, Fast(TSimdLevel::Avx2, 2)},
                           {"exponential 90, plain", 90, true, 0, Fast(TSimdLevel::Scalar, 2)},
                           {"placement band, reference", 48, true, 2, Reference()}};
    unsigned seed = 300;
    for (const TCase& c : cases) {
        TAfcInput in = RandomAfcRoom(++seed, 0.0, c.Points);
        std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), 0.5);
        BuildFreqGrid(20, 80, c.Points, c.Exponential, in.Freq.data());
        in.LoFreq = c.LoFreq;
        in.HiFreq = c.Points;
        in.Kernel = c.Kernel;
        const TRoomProject& p = in.Project;
        const TMicrophone m = p.Mic[in.SelMic];
        const std::vector<TLoudspeaker> sources = {{p.RoomX * 0.1, p.RoomY * 0.2, p.RoomZ * 0.3, 1.0, 0.0},
                                                   {p.RoomX * 0.7, p.RoomY * 0.9, 0.0, -0.7, 1.5},
                                                   {p.RoomX * 0.5, p.RoomY * 0.5, p.RoomZ * 0.5, 0.0, 0.0},
                                                   {m.X, m.Y, m.Z, 1.0, 4.5},
                                                   {p.RoomX * 0.3, p.RoomY * 0.6, p.RoomZ * 0.2, 0.4, 1e12},
                                                   {p.RoomX + 2000, -500, p.RoomZ * 0.5, 2.0, 0.0}};
        std::vector<TAfcPoint> sums(1);
        const std::atomic<bool> stop{false};
        ASSERT_EQ(ComputeAfcSources(in, sources, Trig(), sums, stop), TAfcOutcome::Done) << c.Name;
        const auto n = static_cast<std::size_t>(in.HiFreq - in.LoFreq + 1);
        ASSERT_EQ(sums.size(), sources.size() * n) << c.Name;
        for (std::size_t s = 0; s < sources.size(); ++s) {
            TAfcInput alone = in;
            for (auto& ls : alone.Project.LS) {
                ls[in.GrLS] = TLoudspeaker{};
            }
            alone.Project.LS[0][in.GrLS] = sources[s];
            const TAfcRun r = RunAfc(alone, c.Kernel);
            const std::string what = std::string(c.Name) + " source " + std::to_string(s);
            for (std::size_t i = 0; i < n; ++i) {
                const TAfcPoint want = sources[s].Amp == 0.0 ? TAfcPoint{} : (*r.Sums)[in.LoFreq + i];
                ASSERT_EQ(sums[s * n + i].SinSum, want.SinSum) << what << " i=" << i;
                ASSERT_EQ(sums[s * n + i].CosSum, want.CosSum) << what << " i=" << i;
            }
        }
    }
}

TEST(ComputeAfcSourcesTest, StopAndMissingRoomLeaveTheSumsUntouched) {
    TAfcInput in = RandomAfcRoom(7, 0.5, 48);
    const std::vector<TLoudspeaker> sources = {{100, 200, 300, 1.0, 0.0}, {400, 500, 600, 1.0, 0.0}};
    for (TKernelOptions kernel : {Fast(TSimdLevel::Auto, 2), Reference()}) {
        in.Kernel = kernel;
        std::vector<TAfcPoint> sums(3, TAfcPoint{7.0, 7.0});
        const std::atomic<bool> stopped{true};
        EXPECT_EQ(ComputeAfcSources(in, sources, Trig(), sums, stopped), TAfcOutcome::Stopped);
        ASSERT_EQ(sums.size(), 3u);
        EXPECT_EQ(sums[0].SinSum, 7.0);
        TAfcInput flat = in;
        flat.Project.RoomZ = 0.0;
        const std::atomic<bool> running{false};
        EXPECT_EQ(ComputeAfcSources(flat, sources, Trig(), sums, running), TAfcOutcome::NoRoom);
        ASSERT_EQ(sums.size(), 3u);
        EXPECT_EQ(sums[2].CosSum, 7.0);
    }
}

TEST(FastAfcTest, ExtremeRoomsAndDelaysMatchTheReference) {
    // Tiny and huge rooms (index steps from a fraction of one to thousands per frequency step),
    // a delay that takes every product beyond the vector loops' range, loudspeakers far outside.
    struct TCase {
        const char* Name;
        double Scale, Delay, Offset;
    };
    const TCase cases[] = {{"10 mm room", 0.003, 0, 0},
                           {"1 km room", 200, 0, 0},
                           {"delay 1e12 ms", 1, 1e12, 0},
                           {"loudspeakers 20 m outside", 1, 0, 20000}};
    unsigned seed = 80;
    for (const TCase& c : cases) {
        TAfcInput in = RandomAfcRoom(++seed, 0.5, 120);
        TRoomProject& p = in.Project;
        Rescale(p, in.GrLS, c.Scale, c.Delay, c.Offset);
        TMicrophone& mic = p.Mic[in.SelMic];
        mic = TMicrophone{mic.X * c.Scale, mic.Y * c.Scale, mic.Z * c.Scale};
        const TAfcRun ref = RunAfc(in, Reference());
        ASSERT_EQ(ref.Outcome, TAfcOutcome::Done) << c.Name;
        for (TSimdLevel level : AllLevels) {
            ExpectSameAfc(in, ref, RunAfc(in, Fast(level, 2)), std::string(c.Name) + " " + LevelName(level));
        }
    }
}

TEST(FastAfcTest, ResultDoesNotDependOnTheThreadCount) {
    TAfcInput in = RandomAfcRoom(5, 0.0, 120);
    std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), 0.7);
    const TAfcRun one = RunAfc(in, Fast(TSimdLevel::Auto, 1));
    for (int threads : {2, 3}) {
        const TAfcRun many = RunAfc(in, Fast(TSimdLevel::Auto, threads));
        for (int i = in.LoFreq; i <= in.HiFreq; ++i) {
            ASSERT_EQ((*many.Sums)[i].SinSum, (*one.Sums)[i].SinSum) << threads << " threads, i=" << i;
            ASSERT_EQ((*many.Sums)[i].CosSum, (*one.Sums)[i].CosSum) << threads << " threads, i=" << i;
            ASSERT_EQ(many.Result->Level[i], one.Result->Level[i]) << threads << " threads, i=" << i;
        }
        EXPECT_EQ(many.Progress, one.Progress);
    }
}

TEST(FastAfcTest, WorkedPathsWithWholeNumberProductsMatchTheReference) {
    // Delays of whole milliseconds on the microphone put T * f on whole numbers, where only the
    // extended product gives the right index; a wrong index would move a level by far more than
    // 1e-6 dB at some frequency.
    struct Case {
        const char* name;
        double dx, delay, walls;
    };
    const Case cases[] = {{"on the microphone, 4.5 ms", 0, 4.5, 0.0},
                          {"on the microphone, 2 ms, walls 0.5", 0, 2.0, 0.5},
                          {"343 mm, 1 ms", 343, 1.0, 0.0},
                          {"686 mm, walls 0.3", 686, 0.25, 0.3}};
    for (const Case& c : cases) {
        TAfcInput in = RandomAfcRoom(3, 0.0, 400);
        std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), c.walls);
        BuildFreqGrid(10, 500, 400, false, in.Freq.data());
        in.LoFreq = 0;
        const TMicrophone m = in.Project.Mic[in.SelMic];
        for (auto& ls : in.Project.LS) {
            ls[in.GrLS] = TLoudspeaker{};
        }
        in.Project.LS[0][in.GrLS] = TLoudspeaker{m.X + c.dx, m.Y, m.Z, 1.0, c.delay};
        in.Project.LS[1][in.GrLS] = TLoudspeaker{m.X + 1000, m.Y + 500, m.Z, -0.5, 0.0};
        in.SpeedSound = 343.0;
        const TAfcRun ref = RunAfc(in, Reference());
        for (TSimdLevel level : AllLevels) {
            ExpectSameAfc(in, ref, RunAfc(in, Fast(level, 2)), std::string(c.name) + " " + LevelName(level));
        }
    }
}

TEST(FastAfcTest, StopInAProgressReportEndsEveryThread) {
    // Raised inside the third report: no report follows, the result stays untouched, and the call
    // returns only after its helpers have ended.
    const TAfcInput in = RandomAfcRoom(8, 0.8, 100);
    std::atomic<bool> stop{false};
    const TAfcRun r = RunAfc(in, Fast(TSimdLevel::Auto, 2), &stop, 3);
    EXPECT_EQ(r.Outcome, TAfcOutcome::Stopped);
    EXPECT_EQ(r.Progress.size(), 3u);
}

TEST(FastAfcTest, StopFromAnotherThreadEndsTheComputation) {
    // Walls 0.95 would take seconds; the stop comes after the first progress report.
    TAfcInput in = RandomAfcRoom(9, 0.0, 400);
    std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), 0.95);
    in.Kernel = Fast(TSimdLevel::Auto, 2);
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    bool progressSeen = false;
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    result->Max = 777;
    std::thread stopper([&] {
        progressSeen = test::WaitUntil([&] { return started.load(); });
        stop = true;
    });
    const TAfcOutcome outcome = ComputeAfc(
        in, Trig(), *sums, *result, [&](int) { started = true; }, stop);
    stopper.join();
    EXPECT_TRUE(progressSeen) << "no progress report came";
    EXPECT_EQ(outcome, TAfcOutcome::Stopped);
    EXPECT_EQ(result->Max, 777);
}

// --- Map ----------------------------------------------------------------------------------------

TAreaInput RandomAreaRoom(unsigned seed, double maxWall, TAreaOrientation orientation, int budget) {
    TRoomDice uni(seed);
    TAreaInput in;
    TRoomProject& p = in.Project;
    uni.Room(p, maxWall);
    in.GrLS = static_cast<int>(seed % NumGroups);
    uni.Loudspeakers(p, in.GrLS);
    in.SpeedSound = uni(330, 350);
    in.Freq = uni(20, 2000);
    auto map = std::make_unique<TAreaMap>();
    BuildAreaGrid(p.RoomX, p.RoomY, p.RoomZ, orientation, budget, *map, 0);
    const double extent = orientation == TAreaOrientation::Horizontal ? p.RoomZ
                          : orientation == TAreaOrientation::Front    ? p.RoomY
                                                                      : p.RoomX;
    FillAreaShift(*map, 0, orientation, uni(0, extent));
    in.X = map->X[0];
    in.Y = map->Y[0];
    in.Z = map->Z[0];
    return in;
}

struct TAreaRun {
    TAreaOutcome Outcome{};
    TAreaResult Result;
    std::vector<int> Progress;
};

TAreaRun RunArea(TAreaInput in, TKernelOptions options) {
    in.Kernel = options;
    TAreaRun r;
    const std::atomic<bool> stop{false};
    r.Outcome = ComputeArea(
        in, Trig(), r.Result, [&](int w) { r.Progress.push_back(w); }, stop);
    return r;
}

void ExpectSameArea(const TAreaRun& ref, const TAreaRun& fast, const std::string& what) {
    ASSERT_EQ(fast.Outcome, ref.Outcome) << what;
    ASSERT_EQ(fast.Result.Level.Size(), ref.Result.Level.Size()) << what;
    for (std::size_t p = 0; p < ref.Result.Level.Size(); ++p) {
        ASSERT_NEAR(fast.Result.Level.Cells[p], ref.Result.Level.Cells[p], 1e-6) << what << " point " << p;
    }
    EXPECT_NEAR(fast.Result.Max, ref.Result.Max, 1e-6) << what;
    EXPECT_NEAR(fast.Result.Min, ref.Result.Min, 1e-6) << what;
    EXPECT_EQ(fast.Progress, ref.Progress) << what;
}

TEST(FastAreaTest, RandomRoomsMatchTheReferenceInEveryOrientationAndInstructionSet) {
    // The fast loop forms the reference's distance bit for bit (hence the same phase index);
    // the amplitude may differ by an ulp, sine and cosine by about an ulp.
    const TAreaOrientation orientations[] = {TAreaOrientation::Horizontal, TAreaOrientation::Front,
                                             TAreaOrientation::Side};
    unsigned seed = 30;
    for (TAreaOrientation orientation : orientations) {
        for (TSimdLevel level : AllLevels) {
            ++seed;
            const double maxWall = Plain(level) ? 0.4 : 0.8;
            const TAreaInput in = RandomAreaRoom(seed, maxWall, orientation, 1000);
            const TAreaRun ref = RunArea(in, Reference());
            ASSERT_EQ(ref.Outcome, TAreaOutcome::Done);
            ExpectSameArea(ref, RunArea(in, Fast(level, 2)),
                           "seed " + std::to_string(seed) + " " + LevelName(level));
        }
    }
}

TEST(FastAreaTest, GridPointsOnImagesAndAtTheFloorMatchTheReference) {
    // Points exactly at a loudspeaker (d = 0) and within the 10 mm floor, among ordinary ones.
    TAreaInput in = RandomAreaRoom(41, 0.5, TAreaOrientation::Horizontal, 1000);
    const TLoudspeaker& ls = in.Project.LS[1][in.GrLS];
    const double offsets[] = {0.0, 3.0, 9.999, 10.0, 10.001, 250.0};
    for (std::size_t p = 0; p < std::size(offsets) * 3; ++p) {
        in.X.Cells[p] = ls.X + offsets[p % std::size(offsets)] * (p < 6 ? 1 : 0);
        in.Y.Cells[p] = ls.Y + offsets[p % std::size(offsets)] * (p >= 6 && p < 12 ? 1 : 0);
        in.Z.Cells[p] = ls.Z + offsets[p % std::size(offsets)] * (p >= 12 ? 1 : 0);
    }
    const TAreaRun ref = RunArea(in, Reference());
    for (TSimdLevel level : AllLevels) {
        ExpectSameArea(ref, RunArea(in, Fast(level, 1)), LevelName(level));
    }
}

TEST(FastAreaTest, PhasesBeyondThirtyTwoBitsMatchTheReference) {
    // Very high frequencies: phases of about 2^33 (64-bit conversion in the vector loops, the
    // general loop for the plain ones), 2^53 (the general loop on every level) and 2^66 (beyond
    // int64).
    for (const double freq : {1e7, 3e13, 5e17}) {
        TAreaInput in = RandomAreaRoom(61, 0.3, TAreaOrientation::Front, 300);
        in.Freq = freq;
        const TAreaRun ref = RunArea(in, Reference());
        ASSERT_EQ(ref.Outcome, TAreaOutcome::Done);
        for (TSimdLevel level : AllLevels) {
            ExpectSameArea(ref, RunArea(in, Fast(level, 2)), std::to_string(freq) + " " + LevelName(level));
        }
    }
}

TEST(FastAreaTest, ExtremeRoomsAndSettingsMatchTheReference) {
    // Far from a listening room: the check of the approximate distance works relative to each
    // row's phase range, so tiny and huge rooms, very low frequencies, long delays and
    // loudspeakers far outside the room must all give the reference's levels.
    struct TCase {
        const char* Name;
        double Scale;   // of the room and every position
        double Freq;    // Hz
        double Delay;   // ms, added to every loudspeaker
        double Offset;  // mm, added to every loudspeaker's x
        TAreaOrientation Orientation;
    };
    const TCase cases[] = {
        {"10 mm room", 0.003, 1000, 0, 0, TAreaOrientation::Horizontal},
        {"1 km room", 200, 50, 0, 0, TAreaOrientation::Horizontal},
        {"0.001 Hz", 1, 1e-3, 0, 0, TAreaOrientation::Front},
        {"delay 1e6 ms", 1, 300, 1e6, 0, TAreaOrientation::Horizontal},
        {"loudspeakers 20 m outside", 1, 200, 0, 20000, TAreaOrientation::Side},
    };
    unsigned seed = 70;
    for (const TCase& c : cases) {
        TAreaInput in = RandomAreaRoom(++seed, 0.5, c.Orientation, 400);
        TRoomProject& p = in.Project;
        Rescale(p, in.GrLS, c.Scale, c.Delay, c.Offset);
        in.Freq = c.Freq;
        auto map = std::make_unique<TAreaMap>();
        BuildAreaGrid(p.RoomX, p.RoomY, p.RoomZ, c.Orientation, 400, *map, 0);
        const double extent = c.Orientation == TAreaOrientation::Horizontal ? p.RoomZ
                              : c.Orientation == TAreaOrientation::Front    ? p.RoomY
                                                                            : p.RoomX;
        FillAreaShift(*map, 0, c.Orientation, 0.4 * extent);
        in.X = map->X[0];
        in.Y = map->Y[0];
        in.Z = map->Z[0];
        const TAreaRun ref = RunArea(in, Reference());
        ASSERT_EQ(ref.Outcome, TAreaOutcome::Done) << c.Name;
        for (TSimdLevel level : AllLevels) {
            ExpectSameArea(ref, RunArea(in, Fast(level, 2)), std::string(c.Name) + " " + LevelName(level));
        }
    }
}

TEST(FastAreaTest, ResultDoesNotDependOnTheThreadCount) {
    TAreaInput in = RandomAreaRoom(50, 0.0, TAreaOrientation::Front, 2200);
    std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), 0.6);
    const TAreaRun one = RunArea(in, Fast(TSimdLevel::Auto, 1));
    const TAreaRun two = RunArea(in, Fast(TSimdLevel::Auto, 2));
    ASSERT_EQ(two.Outcome, TAreaOutcome::Done);
    EXPECT_EQ(two.Result.Level.Cells, one.Result.Level.Cells);
    EXPECT_EQ(two.Progress, one.Progress);
}

TEST(FastAreaTest, ExactCancellationStaysSilentOnEveryLevelAndThreadCount) {
    // Opposite loudspeakers at one place cancel path by path in every partial sum, in horizontal
    // (one height) and vertical planes.
    TAreaInput in = RandomAreaRoom(51, 0.0, TAreaOrientation::Horizontal, 1000);
    std::fill(std::begin(in.Project.ReflW), std::end(in.Project.ReflW), 0.5);
    for (auto& ls : in.Project.LS) {
        ls[in.GrLS] = TLoudspeaker{};
    }
    in.Project.LS[0][in.GrLS] = TLoudspeaker{1000, 900, 1100, 1.0, 2.0};
    in.Project.LS[1][in.GrLS] = TLoudspeaker{1000, 900, 1100, -1.0, 2.0};
    TAreaInput vertical = RandomAreaRoom(51, 0.0, TAreaOrientation::Side, 1000);
    vertical.Project = in.Project;
    for (const TAreaInput* input : {&in, &vertical}) {
        for (TSimdLevel level : AllLevels) {
            for (int threads : {1, 2}) {
                const TAreaRun r = RunArea(*input, Fast(level, threads));
                const std::string what = LevelName(level) + " threads " + std::to_string(threads);
                EXPECT_EQ(r.Result.Max, SilentLevelDb) << what;
                EXPECT_EQ(r.Result.Min, SilentLevelDb) << what;
            }
        }
    }
}

// --- Map rows -----------------------------------------------------------------------------------

// One row of one loudspeaker at (0, 0) with the given images (z, strength) over the points.
struct TRowCase {
    std::vector<double> X, Y, Z;
    std::vector<fast_kernel::TAreaEntry> Entries;
    double Phi = 0;
    double K = 0;
};

struct TRowSums {
    std::vector<double> Sin, Cos;
};

TRowSums AddRow(TSimdLevel level, const TRowCase& c) {
    const std::size_t n = c.X.size();
    double farthest = 0;
    for (std::size_t p = 0; p < n; ++p) {
        for (const fast_kernel::TAreaEntry& e : c.Entries) {
            farthest = std::max(farthest, std::hypot(c.X[p], c.Y[p], c.Z[p] - e.Z));
        }
    }
    const fast_kernel::TAreaSource source{0.0, 0.0, c.Phi,
                                          std::fabs(c.K) * farthest * 1.01 + std::fabs(c.Phi)};
    const fast_kernel::TAreaRow row{0, 1, 0, static_cast<std::uint32_t>(c.Entries.size()), true};
    TRowSums sums{std::vector<double>(n, 0.0), std::vector<double>(n, 0.0)};
    const fast_kernel::TAreaBlock block{c.X.data(), c.Y.data(),      c.Z.data(),
                                        n,          sums.Sin.data(), sums.Cos.data()};
    fast_kernel::AddAreaRows(level, block, &row, 1, &source, c.Entries.data(), c.K);
    return sums;
}

TEST(FastAreaRowsTest, SineAndCosineWithinAFewUlpsAtEveryIndex) {
    // A point on the image (d = 0, so the amplitude is exactly S / 10) and k = 0: the phase is
    // Phi alone, so every index can be set directly.
    for (TSimdLevel level : AllLevels) {
        double worst = 0;
        for (int index = 0; index < 65536; ++index) {
            TRowCase c{{0.0}, {0.0}, {0.0}, {{0.0, 10.0}}, index + 0.5, 0.0};
            const TRowSums sums = AddRow(level, c);
            long double s, co;
            ExactSinCos(index, s, co);
            worst = std::max({worst, Ulps(sums.Sin[0], s), Ulps(sums.Cos[0], co)});
        }
        EXPECT_LE(worst, 3.0) << LevelName(level);
    }
}

TEST(FastAreaRowsTest, PhasesAtWholeNumbersTakeTheIndexOfTheRoundedDistance) {
    // Points at exact distances 500 s (3-4-5 triangles) from the image at height 0, in a
    // horizontal plane (one height, the loop's scaled form) and in a vertical one: with k = 1 or
    // 2.5 the phase k d + Phi is a whole number or lies within 1e-9 of one, where an
    // approximate distance would truncate to the neighbouring index.
    for (const bool vertical : {false, true}) {
        for (const double k : {1.0, 2.5}) {
            for (const double phi : {0.0, -1e-9, 1e-9, 0.25}) {
                TRowCase c;
                for (int s = 1; s <= 13; ++s) {
                    c.X.push_back(300.0 * s);
                    c.Y.push_back(vertical ? 0.0 : 400.0 * s);
                    c.Z.push_back(vertical ? 400.0 * s : 0.0);
                }
                // The image at height 0 comes third, so that its exact distances are taken
                // while the paths before and after it are in flight.
                c.Entries = {{1200.0, -0.7}, {-850.0, 0.4}, {0.0, 1.5}, {2300.0, 0.9}, {-3100.0, -0.2}};
                c.Phi = phi;
                c.K = k;
                for (TSimdLevel level : AllLevels) {
                    const TRowSums sums = AddRow(level, c);
                    for (std::size_t p = 0; p < c.X.size(); ++p) {
                        double sinSum = 0;
                        double cosSum = 0;
                        for (const fast_kernel::TAreaEntry& e : c.Entries) {
                            const double dz = c.Z[p] - e.Z;
                            const double d = std::sqrt(c.X[p] * c.X[p] + c.Y[p] * c.Y[p] + dz * dz);
                            const std::uint16_t index = PhaseIndex(k * d + phi, 1.0);
                            sinSum += e.S / std::max(d, 10.0) * Trig().Sin[index];
                            cosSum += e.S / std::max(d, 10.0) * Trig().Cos[index];
                        }
                        const std::string what = LevelName(level) + (vertical ? " vertical" : " horizontal") +
                                                 " k " + std::to_string(k) + " phi " + std::to_string(phi);
                        EXPECT_NEAR(sums.Sin[p], sinSum, 1e-14) << what << " point " << p;
                        EXPECT_NEAR(sums.Cos[p], cosSum, 1e-14) << what << " point " << p;
                    }
                }
            }
        }
    }
}

// --- Enumeration ------------------------------------------------------------------------------------

TEST(EnumerateSliceTest, RisingWallPowersStillVisitExactlyTheFilteredImages) {
    // A coefficient above 1 makes its powers rise, so a row's counted images need not be one run
    // of c; the enumeration then tests every c and still keeps exactly the filtered triples.
    const double walls[][6] = {{0.5, 0.6, 0.7, 0.4, 1.2, 0.3}, {0.9, 0.0, 0.8, 0.0, 0.7, 0.95}};
    for (const auto& w : walls) {
        const double mis = 0.01;
        TImageBounds b = FindImageBounds(w, mis);
        b.ZNeg = std::min(b.ZNeg, 12);
        b.ZPos = std::min(b.ZPos, 12);
        std::vector<std::array<int, 3>> expected;
        for (int a = -b.XNeg; a <= b.XPos; ++a) {
            for (int y = -b.YNeg; y <= b.YPos; ++y) {
                for (int c = -b.ZNeg; c <= b.ZPos; ++c) {
                    if (std::abs(a) + std::abs(y) + std::abs(c) <= b.MaxOrder &&
                        ImageProduct(a, y, c, w) > mis) {
                        expected.push_back({a, y, c});
                    }
                }
            }
        }
        std::vector<std::array<int, 3>> visited;
        const std::atomic<bool> never{false};
        EXPECT_TRUE(EnumerateImages(
            b, w, mis,
            [&](int a, int y, int c, double) {
                visited.push_back({a, y, c});
            },
            [](int) {}, never));
        EXPECT_EQ(visited, expected);
    }
}

}  // namespace
}  // namespace zv
