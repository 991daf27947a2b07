// The tone-burst computation: the free field against the burst formula written out here, the
// steady state of a long burst against the frequency response, silence before the first arrival,
// exact cancellation, agreement of the kernels on every thread count and instruction set,
// refusals and stopping, and the CSV of responses at several rates.
#include "formats/burst.h"
#include "engine/burst_compute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine_test_support.h"

namespace zv {
namespace {

constexpr double Pi = 3.141592653589793;
constexpr TMicrophone MicPos{1500.0, 1200.0, 1300.0};

// A 5000 x 4000 x 3000 mm room with every wall at `wall` and microphone 0 at MicPos.
TBurstInput Room(double wall, double freq, int periods, TBurstWave wave) {
    TBurstInput in;
    in.Project.RoomX = 5000.0;
    in.Project.RoomY = 4000.0;
    in.Project.RoomZ = 3000.0;
    for (double& w : in.Project.ReflW) {
        w = wall;
    }
    in.Project.Mic[0] = MicPos;
    in.SpeedSound = 343.0;
    in.FreqHz = freq;
    in.Periods = periods;
    in.Wave = wave;
    return in;
}

void PutLs(TBurstInput& in, int j, double dx, double dy, double dz, double amp, double delay = 0.0) {
    in.Project.LS[j][0] = TLoudspeaker{MicPos.X + dx, MicPos.Y + dy, MicPos.Z + dz, amp, delay};
}

struct TRun {
    TBurstOutcome Outcome{};
    TBurstResult Result;
    std::vector<int> Progress;
};

TRun RunBurst(const TBurstInput& in, int stopAtProgressCall = -1, bool stopBefore = false) {
    TRun r;
    std::atomic<bool> stop{stopBefore};
    const std::function<void(int)> progress = [&](int percent) {
        EXPECT_FALSE(stop.load()) << "progress after stop";
        r.Progress.push_back(percent);
        if (static_cast<int>(r.Progress.size()) == stopAtProgressCall) {
            stop = true;
        }
    };
    r.Outcome = ComputeBurst(in, r.Result, progress, stop);
    return r;
}

// The burst of one loudspeaker alone, written from its definition: N periods of the waveform from
// time 0 on, zero elsewhere. `tau` in ms.
double Burst(TBurstWave wave, double freq, int periods, double tau) {
    const double cycles = tau * freq / 1000.0;
    if (cycles < 0 || cycles >= periods) {
        return 0.0;
    }
    if (wave == TBurstWave::Sine) {
        return std::sin(2 * Pi * cycles);
    }
    return cycles - std::floor(cycles) < 0.5 ? 1.0 : -1.0;
}

struct TFreeFieldCase {
    const char* Name;
    TBurstWave Wave;
    TKernel Kernel;
    double Freq;
    int Periods;
    double Distance;  // mm, along x
    double Amp;
    double Delay;  // ms
    double Rate;   // Hz; 0 = 40 samples per period
};

class FreeField : public ::testing::TestWithParam<TFreeFieldCase> {};

// With bare walls only the direct path counts: the response is the loudspeaker's burst times
// Amp / max(d, 10 mm), shifted by d / c + delay. The sine is formed through the angle difference,
// so it agrees to about 1e-15 of the amplitude; 1e-12 leaves room for the phase rounding of a few
// hundred periods. A square burst is compared exactly away from its edges (samples within 1e-9
// of a period's half are left out: there the two formulas may round to either side).
TEST_P(FreeField, IsTheLoudspeakersBurstScaledAndShifted) {
    const TFreeFieldCase& c = GetParam();
    TBurstInput in = Room(0.0, c.Freq, c.Periods, c.Wave);
    in.RateHz = c.Rate;
    in.Kernel.Kernel = c.Kernel;
    PutLs(in, 0, -c.Distance, 0, 0, c.Amp, c.Delay);
    const TRun r = RunBurst(in);
    ASSERT_EQ(r.Outcome, TBurstOutcome::Done);
    const double arrival = c.Distance / 343.0 + c.Delay;
    const double amp = c.Amp / std::max(c.Distance, 10.0);
    const double rate = c.Rate == 0 ? 40 * c.Freq : c.Rate;
    EXPECT_DOUBLE_EQ(r.Result.StepMs, 1000.0 / rate);
    EXPECT_NEAR(r.Result.FirstArrivalMs, arrival, 1e-12);
    ASSERT_FALSE(r.Result.Pressure.empty());
    // The response starts at 0 (or at the sample before an early arrival) and ends with the first
    // sample after the burst.
    EXPECT_LE(r.Result.TimeMs(0), std::min(0.0, arrival));
    EXPECT_GT(r.Result.TimeMs(0), std::min(0.0, arrival) - r.Result.StepMs);
    const double end = arrival + c.Periods * 1000.0 / c.Freq;
    EXPECT_GE(r.Result.TimeMs(r.Result.Pressure.size() - 1), end - 1e-9);
    EXPECT_LT(r.Result.TimeMs(r.Result.Pressure.size() - 2), end + 1e-9);
    int compared = 0;
    for (std::size_t k = 0; k < r.Result.Pressure.size(); ++k) {
        const double tau = r.Result.TimeMs(k) - arrival;
        const double halves = 2 * tau * c.Freq / 1000.0;
        if (c.Wave == TBurstWave::Square && std::fabs(halves - std::nearbyint(halves)) < 1e-9) {
            continue;
        }
        const double expected = amp * Burst(c.Wave, c.Freq, c.Periods, tau);
        ASSERT_NEAR(r.Result.Pressure[k], expected, 1e-12 * std::fabs(amp)) << "sample " << k;
        compared += expected != 0.0;
    }
    EXPECT_GT(compared, c.Periods * 20);
    if (c.Wave == TBurstWave::Square) {
        EXPECT_DOUBLE_EQ(r.Result.Peak, std::fabs(amp));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bursts, FreeField,
    ::testing::Values(
        TFreeFieldCase{"SineAt1m", TBurstWave::Sine, TKernel::Fast, 100.0, 10, 1000.0, 1.0, 0.0, 0.0},
        TFreeFieldCase{"SquareAt1m", TBurstWave::Square, TKernel::Fast, 100.0, 10, 1000.0, 1.0, 0.0, 0.0},
        TFreeFieldCase{"SineDelayedNegative", TBurstWave::Sine, TKernel::Fast, 63.5, 7, 2345.6, -2.5, 3.7,
                       0.0},
        TFreeFieldCase{"SquareDelayedNegative", TBurstWave::Square, TKernel::Fast, 63.5, 7, 2345.6, -2.5, 3.7,
                       0.0},
        TFreeFieldCase{"SquareFineSampling", TBurstWave::Square, TKernel::Fast, 250.0, 3, 1777.0, 0.8, 0.0,
                       96000.0},
        TFreeFieldCase{"SineLongAtTheTop", TBurstWave::Sine, TKernel::Fast, 500.0, 200, 900.0, 1.0, 1.0, 0.0},
        TFreeFieldCase{"SineOnTheMicrophone", TBurstWave::Sine, TKernel::Fast, 10.0, 1, 0.0, 1.0, 0.0, 0.0},
        TFreeFieldCase{"SquareArrivingBeforeZero", TBurstWave::Square, TKernel::Fast, 120.0, 4, 1000.0, 1.0,
                       -10.0, 0.0},
        TFreeFieldCase{"SineReference", TBurstWave::Sine, TKernel::Reference, 100.0, 10, 1000.0, 1.0, 0.0,
                       0.0},
        TFreeFieldCase{"SquareReference", TBurstWave::Square, TKernel::Reference, 63.5, 7, 2345.6, -2.5, 3.7,
                       0.0}),
    [](const auto& info) { return std::string(info.param.Name); });

// Before the first path arrives every sample is exactly zero, and the first sample at or after
// the arrival of a square burst is the full +1 of the direct path plus nothing else.
TEST(Burst, IsZeroBeforeTheFirstArrival) {
    for (TBurstWave wave : {TBurstWave::Sine, TBurstWave::Square}) {
        TBurstInput in = Room(0.7, 80.0, 5, wave);
        PutLs(in, 0, 2000, 1500, -300, 1.0, 4.0);
        const TRun r = RunBurst(in);
        ASSERT_EQ(r.Outcome, TBurstOutcome::Done);
        const double distance = std::sqrt(2000.0 * 2000 + 1500 * 1500 + 300 * 300);
        const double arrival = distance / 343.0 + 4.0;
        EXPECT_NEAR(r.Result.FirstArrivalMs, arrival, 1e-9);
        std::size_t k = 0;
        for (; r.Result.TimeMs(k) < arrival; ++k) {
            ASSERT_EQ(r.Result.Pressure[k], 0.0) << "sample " << k;
        }
        if (wave == TBurstWave::Square) {
            EXPECT_NEAR(r.Result.Pressure[k], 1.0 / distance, 1e-15);
        }
        EXPECT_GT(r.Result.LastArrivalMs, arrival + 50);  // reflections up to order 19 count
    }
}

struct TSteadyCase {
    int GridIndex;  // of the default grid, 10..500 Hz in 400 steps
    double Dx, Dy, Dz;
};

class SteadyState : public ::testing::TestWithParam<TSteadyCase> {};

// A long sine burst on a frequency of the AFC grid reaches the steady state once every path has
// arrived: over its last ten periods it is one sinusoid whose amplitude the frequency response
// gives (level = 20 log10 amplitude + 60). The AFC rounds each phase to 1/65536 of a turn, which
// moves a level by far less than the 0.1 dB allowed unless the point sits in a deep null (the
// cases do not).
TEST_P(SteadyState, MatchesTheFrequencyResponse) {
    const TSteadyCase& c = GetParam();
    TAfcInput afc;
    afc.LoFreq = afc.HiFreq = c.GridIndex;
    BuildFreqGrid(10, 500, 400, false, afc.Freq.data());
    const double f = afc.Freq[c.GridIndex];
    const int periods = static_cast<int>(std::ceil(0.2 * f)) + 12;  // 200 ms of build-up, then 12 periods

    TBurstInput in = Room(0.5, f, periods, TBurstWave::Sine);
    PutLs(in, 0, c.Dx, c.Dy, c.Dz, 1.0, 0.0);
    PutLs(in, 1, c.Dy, c.Dx, -c.Dz, 0.6, 1.3);
    const TRun r = RunBurst(in);
    ASSERT_EQ(r.Outcome, TBurstOutcome::Done);

    afc.Project = in.Project;
    afc.SpeedSound = in.SpeedSound;
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto level = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    ASSERT_EQ(ComputeAfc(afc, test::SharedTrigTables(), *sums, *level, nullptr, stop), TAfcOutcome::Done);

    // The last ten periods before the earliest path ends: 400 samples, every path sounding.
    const double from = r.Result.FirstArrivalMs + (periods - 10) * 1000.0 / f;
    ASSERT_GT(from, r.Result.LastArrivalMs);
    std::size_t k0 = 0;
    while (r.Result.TimeMs(k0) < from) {
        ++k0;
    }
    double a = 0, b = 0;
    for (std::size_t k = k0; k < k0 + 400; ++k) {
        const double theta = 2 * Pi * f * r.Result.TimeMs(k) / 1000.0;
        a += r.Result.Pressure[k] * std::sin(theta);
        b += r.Result.Pressure[k] * std::cos(theta);
    }
    const double amplitude = std::hypot(a, b) * 2 / 400;
    EXPECT_NEAR(20 * std::log10(amplitude) + 60, level->Level[c.GridIndex], 0.1) << f << " Hz";
}

INSTANTIATE_TEST_SUITE_P(Bursts, SteadyState,
                         ::testing::Values(TSteadyCase{80, 1800, 900, 400},
                                           TSteadyCase{17, -1200, 2100, 1100},
                                           TSteadyCase{355, 3000, -700, 900}));

// Two loudspeakers with opposite amplitudes at the same place and the same delay cancel exactly
// on every path, so the whole response is zero, whatever the kernel and the waveform.
TEST(Burst, OppositeLoudspeakersAtOnePlaceGiveSilence) {
    for (TKernel kernel : {TKernel::Fast, TKernel::Reference}) {
        for (TBurstWave wave : {TBurstWave::Sine, TBurstWave::Square}) {
            TBurstInput in = Room(0.6, 77.7, 6, wave);
            in.Kernel.Kernel = kernel;
            PutLs(in, 0, 1100, -800, 500, 1.3, 2.0);
            PutLs(in, 1, 1100, -800, 500, -1.3, 2.0);
            const TRun r = RunBurst(in);
            ASSERT_EQ(r.Outcome, TBurstOutcome::Done);
            ASSERT_GT(r.Result.Pressure.size(), 100u);
            for (std::size_t k = 0; k < r.Result.Pressure.size(); ++k) {
                ASSERT_EQ(r.Result.Pressure[k], 0.0) << "sample " << k;
            }
            EXPECT_EQ(r.Result.Peak, 0.0);
        }
    }
}

// The fast kernel gives the same bits on any number of threads and on every instruction set, and
// agrees with the reference kernel (which sums in one pass in enumeration order) to rounding.
TEST(Burst, FastKernelIsDeterministicAndAgreesWithTheReference) {
    for (TBurstWave wave : {TBurstWave::Sine, TBurstWave::Square}) {
        TBurstInput in = Room(0.8, 45.0, 3, wave);
        PutLs(in, 0, 1900, 300, -900, 1.0, 0.0);
        PutLs(in, 2, -700, 2100, 1200, -0.7, 3.3);
        in.Kernel.Kernel = TKernel::Reference;
        const TRun reference = RunBurst(in);
        ASSERT_EQ(reference.Outcome, TBurstOutcome::Done);
        in.Kernel.Kernel = TKernel::Fast;
        in.Kernel.Threads = 1;
        in.Kernel.Simd = TSimdLevel::Scalar;
        const TRun first = RunBurst(in);
        ASSERT_EQ(first.Outcome, TBurstOutcome::Done);
        ASSERT_EQ(first.Result.Pressure.size(), reference.Result.Pressure.size());
        for (std::size_t k = 0; k < first.Result.Pressure.size(); ++k) {
            ASSERT_NEAR(first.Result.Pressure[k], reference.Result.Pressure[k], 1e-12 * reference.Result.Peak)
                << "sample " << k;
        }
        for (int threads : {2, 3}) {
            for (TSimdLevel simd : {TSimdLevel::Scalar, TSimdLevel::Avx2, TSimdLevel::Avx512}) {
                in.Kernel.Threads = threads;
                in.Kernel.Simd = simd;
                const TRun other = RunBurst(in);
                ASSERT_EQ(other.Outcome, TBurstOutcome::Done);
                EXPECT_EQ(other.Result.Pressure, first.Result.Pressure)
                    << threads << " threads, level " << static_cast<int>(simd);
            }
        }
    }
}

// Refusals leave the result as it was.
TEST(Burst, RefusesWhatItCannotCompute) {
    struct TCase {
        const char* Name;
        double RoomX;
        double Amp;
        double Freq;
        int Periods;
        double Rate;
        double Dx;
        TBurstOutcome Expected;
    };
    const TCase cases[] = {
        {"no room", 0.0, 1.0, 100, 10, 0, 1000, TBurstOutcome::NoRoom},
        {"silent group", 5000, 0.0, 100, 10, 0, 1000, TBurstOutcome::NoLoudspeakers},
        {"frequency too low", 5000, 1.0, 9.99, 10, 0, 1000, TBurstOutcome::BadSignal},
        {"frequency too high", 5000, 1.0, 500.01, 10, 0, 1000, TBurstOutcome::BadSignal},
        {"no period", 5000, 1.0, 100, 0, 0, 1000, TBurstOutcome::BadSignal},
        {"too many periods", 5000, 1.0, 100, 201, 0, 1000, TBurstOutcome::BadSignal},
        {"too few samples per period", 5000, 1.0, 100, 10, 3999, 1000, TBurstOutcome::BadSignal},
        {"too long", 5000, 1.0, 100, 10, 0, 5e8, TBurstOutcome::TooLong},
    };
    for (const TCase& c : cases) {
        TBurstInput in = Room(0.0, c.Freq, c.Periods, TBurstWave::Sine);
        in.Project.RoomX = c.RoomX;
        in.RateHz = c.Rate;
        PutLs(in, 0, c.Dx, 0, 0, c.Amp);
        TBurstResult result;
        result.Pressure = {7.0};
        result.StepMs = 7.0;
        const std::atomic<bool> stop{false};
        EXPECT_EQ(ComputeBurst(in, result, nullptr, stop), c.Expected) << c.Name;
        EXPECT_EQ(result.Pressure, std::vector<double>{7.0}) << c.Name;
        EXPECT_EQ(result.StepMs, 7.0) << c.Name;
    }
}

// A stop before the start or in the middle ends the computation without a result and without
// progress after the stop; an unhindered run reports an S-curve up to 100.
TEST(Burst, StopsAndReportsProgress) {
    TBurstInput in = Room(0.5, 100.0, 10, TBurstWave::Sine);
    PutLs(in, 0, 1000, 0, 0, 1.0);
    for (TKernel kernel : {TKernel::Fast, TKernel::Reference}) {
        in.Kernel.Kernel = kernel;
        const TRun whole = RunBurst(in);
        ASSERT_EQ(whole.Outcome, TBurstOutcome::Done);
        ASSERT_FALSE(whole.Progress.empty());
        EXPECT_EQ(whole.Progress.front(), 0);
        EXPECT_EQ(whole.Progress.back(), 100);
        EXPECT_TRUE(std::is_sorted(whole.Progress.begin(), whole.Progress.end()));

        const TRun before = RunBurst(in, -1, true);
        EXPECT_EQ(before.Outcome, TBurstOutcome::Stopped);
        EXPECT_TRUE(before.Progress.empty());
        EXPECT_TRUE(before.Result.Pressure.empty());

        const TRun middle = RunBurst(in, 3);
        EXPECT_EQ(middle.Outcome, TBurstOutcome::Stopped);
        EXPECT_EQ(middle.Progress.size(), 3u);
        EXPECT_TRUE(middle.Result.Pressure.empty());
    }
}

}  // namespace
}  // namespace zv

namespace zv {
namespace {

// Responses at different rates share one time column: each gives its sample where it has one,
// 0 before its first and after its last sample, and an empty cell between its samples.
TEST(BurstFiles, CsvJoinsResponsesOnTheirSampleTimes) {
    TBurstResult a;
    a.StepMs = 0.5;
    a.FirstIndex = 0;
    a.Pressure = {0.0, 0.25, -0.125};  // 0, 0.5, 1 ms
    TBurstResult b;
    b.StepMs = 0.25;
    b.FirstIndex = -1;
    b.Pressure = {0.0, 1.0, 0.5, 1e-300};  // -0.25, 0, 0.25, 0.5 ms
    const std::string csv = BurstCsv({{"a", &a}, {"b", &b}});
    EXPECT_EQ(csv,
              "time_ms,a,b\n"
              "-0.25,0,0\n"
              "0,0,1\n"
              "0.25,,0.5\n"
              "0.5,0.25,1e-300\n"
              "1,-0.125,0\n");
}

}  // namespace
}  // namespace zv
