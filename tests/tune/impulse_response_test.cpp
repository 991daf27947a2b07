// The impulse response: the kernel is the windowed sinc of its cutoff; free field gives one kernel
// at the travel time scaled by amplitude over distance; the spectrum of a room's response is the
// frequency response (level and true phase) below the cutoff; opposite loudspeakers cancel to
// silence; kernels, thread counts and instruction sets agree; refusals and stopping.
#include "tune/impulse_response.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <complex>
#include <memory>
#include <vector>

#include "engine/afc_compute.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"

namespace zv {
namespace {

constexpr double Pi = 3.141592653589793;
constexpr TMicrophone MicPos{1500.0, 1200.0, 1300.0};

TIrInput Room(double wall) {
    TIrInput in;
    in.Project.RoomX = 5000.0;
    in.Project.RoomY = 4000.0;
    in.Project.RoomZ = 3000.0;
    for (double& w : in.Project.ReflW) {
        w = wall;
    }
    in.Project.Mic[0] = MicPos;
    return in;
}

void PutLs(TIrInput& in, int j, double dx, double dy, double dz, double amp, double delay = 0.0) {
    in.Project.LS[j][0] = TLoudspeaker{MicPos.X + dx, MicPos.Y + dy, MicPos.Z + dz, amp, delay};
}

struct TRun {
    TIrOutcome Outcome{};
    TIrResult Result;
    std::vector<int> Progress;
};

TRun RunIr(const TIrInput& in, bool stopBefore = false, int stopAtProgressCall = -1) {
    TRun r;
    std::atomic<bool> stop{stopBefore};
    const std::function<void(int)> progress = [&](int percent) {
        EXPECT_FALSE(stop.load()) << "progress after stop";
        r.Progress.push_back(percent);
        if (static_cast<int>(r.Progress.size()) == stopAtProgressCall) {
            stop = true;
        }
    };
    r.Outcome = ComputeImpulseResponse(in, r.Result, progress, stop);
    return r;
}

// The kernel, by its definition: 2 fc / rate at its centre, zero at every multiple of 1 / (2 fc),
// the Blackman window's value elsewhere, nothing at or beyond its half length.
TEST(IrKernel, IsTheWindowedSincOfItsCutoff) {
    for (double fc : {100.0, 500.0, 1200.0}) {
        const double rate = 48000.0;
        const double half = IrHalfLengthMs(fc);
        EXPECT_NEAR(half, 1000.0 * IrKernelZeros / (2 * fc), 1e-12);
        EXPECT_DOUBLE_EQ(IrKernelValue(0.0, fc, rate), 2 * fc / rate);
        for (int n = 1; n < IrKernelZeros; ++n) {
            EXPECT_NEAR(IrKernelValue(1000.0 * n / (2 * fc), fc, rate), 0.0, 1e-15) << fc << " zero " << n;
        }
        // A quarter of the way to the first zero: sinc(0.25) = sin(pi / 4) / (pi / 4) times the window.
        const double tau = 1000.0 / (8 * fc);
        const double x = Pi * tau / half;
        const double window = 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
        EXPECT_NEAR(IrKernelValue(tau, fc, rate), 2 * fc / rate * std::sin(Pi / 4) / (Pi / 4) * window,
                    1e-15);
        EXPECT_DOUBLE_EQ(IrKernelValue(tau, fc, rate), IrKernelValue(-tau, fc, rate));
        EXPECT_EQ(IrKernelValue(half, fc, rate), 0.0);
        EXPECT_EQ(IrKernelValue(-half * 1.5, fc, rate), 0.0);
    }
}

struct TFreeCase {
    const char* Name;
    TKernel Kernel;
    double Distance;  // mm, along x
    double Amp;
    double Delay;  // ms
    double Rate;
    double Cutoff;
};

class IrFreeField : public ::testing::TestWithParam<TFreeCase> {};

// Bare walls leave the direct path alone: every sample is Amp / d times the kernel at the sample's
// time after d / c + delay, with the arrival between samples (not rounded to one).
TEST_P(IrFreeField, IsOneKernelAtTheTravelTime) {
    const TFreeCase& c = GetParam();
    TIrInput in = Room(0.0);
    PutLs(in, 0, c.Distance, 0, 0, c.Amp, c.Delay);
    in.RateHz = c.Rate;
    in.CutoffHz = c.Cutoff;
    in.Kernel.Kernel = c.Kernel;
    const TRun r = RunIr(in);
    ASSERT_EQ(r.Outcome, TIrOutcome::Done);
    const double arrival = c.Distance / 343.0 + c.Delay;
    const double scale = c.Amp / std::max(c.Distance, 10.0);
    EXPECT_DOUBLE_EQ(r.Result.FirstArrivalMs, arrival);
    ASSERT_FALSE(r.Result.Pressure.empty());
    // The response covers the whole kernel and starts no later than time 0.
    EXPECT_LE(r.Result.TimeMs(0), std::min(0.0, arrival - r.Result.HalfLengthMs));
    EXPECT_GE(r.Result.TimeMs(r.Result.Pressure.size() - 1) + r.Result.StepMs,
              arrival + r.Result.HalfLengthMs);
    double worst = 0;
    for (std::size_t k = 0; k < r.Result.Pressure.size(); ++k) {
        const double want = scale * IrKernelValue(r.Result.TimeMs(k) - arrival, c.Cutoff, c.Rate);
        worst = std::max(worst, std::fabs(r.Result.Pressure[k] - want));
    }
    EXPECT_LT(worst, 1e-10 * std::fabs(scale) * 2 * c.Cutoff / c.Rate);
    EXPECT_NEAR(r.Result.Peak, std::fabs(scale) * 2 * c.Cutoff / c.Rate,
                0.02 * std::fabs(scale) * 2 * c.Cutoff / c.Rate);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IrFreeField,
    ::testing::Values(TFreeCase{"fast_off_sample", TKernel::Fast, 2345.6, 1.0, 0.0, 48000, 500},
                      TFreeCase{"fast_delay_negative_amp", TKernel::Fast, 1000.0, -0.7, 3.21, 44100, 200},
                      TFreeCase{"fast_near_starts_before_zero", TKernel::Fast, 300.0, 2.0, 0.0, 48000, 150},
                      TFreeCase{"fast_closer_than_10mm", TKernel::Fast, 4.0, 1.0, 0.0, 8000, 1000},
                      TFreeCase{"reference", TKernel::Reference, 2345.6, 1.0, 0.5, 48000, 500}),
    [](const auto& info) { return std::string(info.param.Name); });

const TTrigTables& Trig() {
    static const std::unique_ptr<TTrigTables> tables = [] {
        auto t = std::make_unique<TTrigTables>();
        FillTrigTables(*t);
        return t;
    }();
    return *tables;
}

struct TSpectrumCase {
    const char* Name;
    double Wall;
    double Cutoff;
    double Rate;
};

class IrSpectrum : public ::testing::TestWithParam<TSpectrumCase> {};

// The response's spectrum, sum p[k] exp(-2 pi i f t_k), is the frequency response at every grid
// frequency below 0.8 of the cutoff: level within 0.1 dB and true phase within 1 degree (points in
// deep nulls, 30 dB under the largest level, are left out: there the frequency response's phase
// table rounding moves the phase by more).
TEST_P(IrSpectrum, MatchesTheFrequencyResponse) {
    const TSpectrumCase& c = GetParam();
    TIrInput in = Room(c.Wall);
    PutLs(in, 0, 1700, 900, -400, 1.0, 0.0);
    PutLs(in, 1, -800, 1500, 1100, 0.6, 1.3);
    in.CutoffHz = c.Cutoff;
    in.RateHz = c.Rate;
    const TRun r = RunIr(in);
    ASSERT_EQ(r.Outcome, TIrOutcome::Done);

    TAfcInput afc;
    afc.Project = in.Project;
    afc.LoFreq = 0;
    afc.HiFreq = 200;
    BuildFreqGrid(10, 500, 200, false, afc.Freq.data());
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto level = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    ASSERT_EQ(ComputeAfc(afc, Trig(), *sums, *level, nullptr, stop), TAfcOutcome::Done);

    int compared = 0;
    for (int i = 0; i <= 200; ++i) {
        const double f = afc.Freq[i];
        if (f > 0.8 * c.Cutoff || level->Level[i] < level->Max - 30) {
            continue;
        }
        std::complex<double> sum = 0;
        for (std::size_t k = 0; k < r.Result.Pressure.size(); ++k) {
            const double cycles = f * r.Result.TimeMs(k) / 1000.0;
            sum += r.Result.Pressure[k] * std::polar(1.0, -2 * Pi * (cycles - std::floor(cycles)));
        }
        EXPECT_NEAR(20 * std::log10(std::abs(sum)) + 60, level->Level[i], 0.1) << f << " Hz";
        const double dphi = std::remainder(std::arg(sum) - level->FullPhase[i], 2 * Pi);
        EXPECT_LT(std::fabs(dphi) * 180 / Pi, 1.0) << f << " Hz";
        ++compared;
    }
    EXPECT_GT(compared, 0);
}

INSTANTIATE_TEST_SUITE_P(Rooms, IrSpectrum,
                         ::testing::Values(TSpectrumCase{"walls_05_cutoff_500", 0.5, 500, 48000},
                                           TSpectrumCase{"walls_07_cutoff_250", 0.7, 250, 8000},
                                           TSpectrumCase{"bare_walls_cutoff_300", 0.0, 300, 44100}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Two loudspeakers at one place with opposite amplitudes: every path of one is cancelled by the
// other's, added right after it, so each sample is exactly zero on every kernel.
TEST(IrSilence, OppositeLoudspeakersCancelExactly) {
    for (TKernel kernel : {TKernel::Fast, TKernel::Reference}) {
        TIrInput in = Room(0.6);
        PutLs(in, 0, 1234.5, -700, 300, 0.8, 0.4);
        PutLs(in, 1, 1234.5, -700, 300, -0.8, 0.4);
        in.Kernel.Kernel = kernel;
        const TRun r = RunIr(in);
        ASSERT_EQ(r.Outcome, TIrOutcome::Done);
        ASSERT_FALSE(r.Result.Pressure.empty());
        EXPECT_EQ(r.Result.Peak, 0.0);
        for (double v : r.Result.Pressure) {
            ASSERT_EQ(v, 0.0);
        }
    }
}

// The fast kernel gives the same bits on every thread count and instruction set, and agrees with
// the reference to rounding.
TEST(IrKernels, AgreeOnEveryThreadCountAndInstructionSet) {
    TIrInput in = Room(0.6);
    PutLs(in, 0, 1700, 900, -400, 1.0, 0.0);
    PutLs(in, 2, -800, 1500, 1100, -0.6, 2.7);
    in.Kernel.Threads = 1;
    in.Kernel.Simd = TSimdLevel::Scalar;
    const TRun base = RunIr(in);
    ASSERT_EQ(base.Outcome, TIrOutcome::Done);
    for (int threads : {1, 2, 3}) {
        for (TSimdLevel simd : {TSimdLevel::Scalar, TSimdLevel::Avx2, TSimdLevel::Avx512}) {
            in.Kernel.Threads = threads;
            in.Kernel.Simd = simd;
            const TRun r = RunIr(in);
            ASSERT_EQ(r.Outcome, TIrOutcome::Done);
            EXPECT_EQ(r.Result.Pressure, base.Result.Pressure) << threads << " threads";
        }
    }
    in.Kernel = TKernelOptions{};
    in.Kernel.Kernel = TKernel::Reference;
    const TRun ref = RunIr(in);
    ASSERT_EQ(ref.Outcome, TIrOutcome::Done);
    ASSERT_EQ(ref.Result.Pressure.size(), base.Result.Pressure.size());
    EXPECT_EQ(ref.Result.FirstIndex, base.Result.FirstIndex);
    for (std::size_t k = 0; k < ref.Result.Pressure.size(); ++k) {
        ASSERT_NEAR(ref.Result.Pressure[k], base.Result.Pressure[k], 1e-10 * base.Result.Peak) << k;
    }
}

struct TRefusalCase {
    const char* Name;
    TIrOutcome Want;
    double RoomX, Amp, Rate, Cutoff;
};

class IrRefusal : public ::testing::TestWithParam<TRefusalCase> {};

TEST_P(IrRefusal, LeavesTheResultUntouched) {
    const TRefusalCase& c = GetParam();
    TIrInput in = Room(0.5);
    in.Project.RoomX = c.RoomX;
    PutLs(in, 0, 1000, 0, 0, c.Amp);
    in.RateHz = c.Rate;
    in.CutoffHz = c.Cutoff;
    TRun r = RunIr(in);
    EXPECT_EQ(r.Outcome, c.Want);
    EXPECT_TRUE(r.Result.Pressure.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, IrRefusal,
    ::testing::Values(TRefusalCase{"no_room", TIrOutcome::NoRoom, 0.0, 1.0, 48000, 500},
                      TRefusalCase{"silent_group", TIrOutcome::NoLoudspeakers, 5000.0, 0.0, 48000, 500},
                      TRefusalCase{"cutoff_too_high_for_rate", TIrOutcome::BadSignal, 5000.0, 1.0, 1000, 500},
                      TRefusalCase{"cutoff_too_low", TIrOutcome::BadSignal, 5000.0, 1.0, 48000, 5},
                      TRefusalCase{"rate_not_finite", TIrOutcome::BadSignal, 5000.0, 1.0, NAN, 500},
                      TRefusalCase{"rate_too_high", TIrOutcome::BadSignal, 5000.0, 1.0, 1e6, 500}),
    [](const auto& info) { return std::string(info.param.Name); });

// A stop before the start or during the sum ends the computation with Stopped and no progress after
// it; an unstopped run reports 100 last.
TEST(IrStop, EndsTheComputation) {
    TIrInput in = Room(0.8);
    PutLs(in, 0, 1000, 0, 0, 1.0);
    EXPECT_EQ(RunIr(in, true).Outcome, TIrOutcome::Stopped);
    const TRun stopped = RunIr(in, false, 2);
    EXPECT_EQ(stopped.Outcome, TIrOutcome::Stopped);
    EXPECT_TRUE(stopped.Result.Pressure.empty());
    const TRun whole = RunIr(in);
    ASSERT_EQ(whole.Outcome, TIrOutcome::Done);
    ASSERT_FALSE(whole.Progress.empty());
    EXPECT_EQ(whole.Progress.back(), 100);
}

}  // namespace
}  // namespace zv
