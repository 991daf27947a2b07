/*
 * Computes a tone burst's pressure over time by adding one delayed, scaled copy of the burst per
 * sound path. ComputeBurst first gets the paths with their first and last arrival, lays a sample
 * grid over that span, then lets SumBursts add the paths with the reference or the fast kernel.
 * Both kernels take their sample windows from FirstSampleAtPhase, so they touch the same samples.
 */
#include "engine/burst_compute.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/afc_compute.h"
#include "engine/path_walk.h"

namespace zv {

namespace {

using burst_kernel::TBurstSamples;

// Reference: each sample of the path's window on its own, with std::sin.
void AddPathReference(const TBurstSamples& s, double arrival, double amp, double* p) {
    // The half-open window holds the samples with 0 <= phase < Periods, so the truncation below
    // never meets a negative phase.
    const std::size_t first = burst_kernel::FirstSampleAtPhase(s, arrival, 0.0);
    const std::size_t end = burst_kernel::FirstSampleAtPhase(s, arrival, s.Periods);
    for (std::size_t k = first; k < end; ++k) {
        const double phase = burst_kernel::BurstPhase(s, k, arrival);
        double value;
        if (s.Wave == TBurstWave::Sine) {
            value = std::sin(6.283185307179586 * phase);
        } else {
            // Doubling the phase counts half periods: 0.25 gives 0 and +1, 0.75 gives 1 and -1.
            value = static_cast<int>(phase + phase) % 2 == 0 ? 1.0 : -1.0;
        }
        p[k] += amp * value;
    }
}

bool SumBursts(const TBurstInput& input, const TPathScene& scene, const TImageBounds& bounds,
               const TBurstSamples& samples, double* total, const std::function<void(int)>& progress,
               const std::atomic<bool>& stop) {
    const TSimdLevel level = ResolveSimd(input.Kernel.Simd);
    auto addReference = [&](double t, double amp, double* p) { AddPathReference(samples, t, amp, p); };
    auto addFast = [&](double t, double amp, double* p) {
        burst_kernel::AddBurstPath(level, samples, t, amp, p);
    };
    return SumPaths(scene, bounds, input.Project.ReflW, BurstThreshold, input.Kernel, samples.Size(), total,
                    addReference, addFast, progress, stop);
}

}  // namespace

double BurstRateHz(const TBurstInput& input) {
    // At 12.51 Hz the product is 500.4, so the rate becomes 501 Hz.
    return input.RateHz == 0.0 ? std::ceil(BurstSamplesPerPeriod * input.FreqHz) : input.RateHz;
}

bool BurstSignalValid(const TBurstInput& input) {
    // A NaN fails these comparisons; an infinite rate passes them and needs the isfinite test, or
    // StepMs would become 0.
    const double f = input.FreqHz;
    return f >= BurstMinFreqHz && f <= BurstMaxFreqHz && input.Periods >= BurstMinPeriods &&
           input.Periods <= BurstMaxPeriods && BurstRateHz(input) >= BurstSamplesPerPeriod * f &&
           std::isfinite(BurstRateHz(input));
}

TBurstOutcome ComputeBurst(const TBurstInput& input, TBurstResult& result,
                           const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    TTimePaths paths;
    const auto ready =
        FindTimePaths<TBurstOutcome>(input.Project, input.GrLS, input.SelMic, input.SpeedSound,
                                     BurstThreshold, BurstSignalValid(input), input.Kernel, paths, stop);
    if (ready != TBurstOutcome::Done) {
        return ready;
    }
    const TArrivals& arrivals = paths.Arrivals;

    // The sample grid: from the first sample at or before 0 and the first arrival to the first
    // sample after the last path has ended.
    TBurstSamples samples;
    samples.StepMs = 1000.0 / BurstRateHz(input);
    samples.CyclesPerMs = input.FreqHz / 1000.0;
    samples.Periods = input.Periods;
    samples.Wave = input.Wave;
    const double lengthMs = input.Periods / samples.CyclesPerMs;
    const double firstIndex = std::min(0.0, std::floor(arrivals.First / samples.StepMs));
    // At 100 Hz, 10 periods and a 0.25 ms step, a last arrival at 20 ms ends at 120 ms: 480 steps
    // plus 4 spare.
    const double estimate = std::ceil((arrivals.Last + lengthMs) / samples.StepMs) - firstIndex + 4;
    // Tested as doubles, before the casts below. std::min above turns a NaN first arrival into 0,
    // so arrivals.First needs its own test.
    if (!std::isfinite(arrivals.First) || !std::isfinite(estimate) ||
        estimate > static_cast<double>(MaxBurstSamples)) {
        return TBurstOutcome::TooLong;
    }
    samples.FirstIndex = static_cast<long long>(firstIndex);
    burst_kernel::FillBurstSamples(samples, static_cast<std::size_t>(estimate));
    // Cuts the spare samples but keeps the first one after the last path has ended: index 480, so
    // count 481, in the example above.
    const std::size_t count =
        std::min(burst_kernel::FirstSampleAtPhase(samples, arrivals.Last, input.Periods) + 1, samples.Size());
    samples.Time.resize(count);
    if (input.Wave == TBurstWave::Sine) {
        samples.Sin.resize(count);
        samples.Cos.resize(count);
    }

    std::vector<double> pressure(count, 0.0);
    if (!SumBursts(input, paths.Scene, paths.Bounds, samples, pressure.data(), progress, stop)) {
        return TBurstOutcome::Stopped;
    }
    result.Take(BurstRateHz(input), samples.StepMs, samples.FirstIndex, std::move(pressure), arrivals);
    return TBurstOutcome::Done;
}

}  // namespace zv
