/*
 * Turns the sound paths from a loudspeaker group to a microphone into a sampled, band-limited
 * pressure signal. The sample times and their sines and cosines are tabulated first, and the path
 * loop then reads them without writing. A path is added either directly through IrKernelValue or
 * by a fast loop that joins the tables to the path's own angles, in a build picked for the
 * processor. Both routes take their sample range from the same search, so they touch the same
 * samples. The result is handed over at the very end, so an early return leaves it as it was.
 */
#include "tune/impulse_response.h"

#include <algorithm>
#include <cmath>

#include "engine/afc_compute.h"
#include "engine/path_walk.h"

namespace zv {

namespace {

constexpr double Pi = 3.141592653589793;
constexpr long double TwoPiLong = 6.283185307179586476925286766559L;

// 2 pi frac(cycles), in extended precision.
double TurnAngle(long double cycles) {
    // Whole turns are dropped before the multiplication, so a late time keeps its precision: 2.25
    // cycles gives 0.25 turn, pi / 2. floor rounds down, so -0.25 cycles becomes 0.75 turn, the
    // same angle.
    return static_cast<double>(TwoPiLong * (cycles - std::floor(cycles)));
}

// The sample times and what the loops need of them, built once and read-only while the paths are
// summed. Sinc holds the sine and cosine of wc t_k, Win those of pi t_k / half length; the kernel of a
// path arriving at `arr` is formed from them by the angle-difference formulas.
struct TIrSamples {
    double StepMs = 0;
    long long FirstIndex = 0;
    double CyclesPerMs = 0;   // cutoff / 1000
    double WindowCycles = 0;  // turns of the window's cosine per ms: 1 / (2 half length)
    double HalfMs = 0;
    double Gain = 0;   // 1000 / (pi rate)
    double Omega = 0;  // wc in rad / ms
    double Tiny = 0;   // |tau| below which the sinc is taken as its limit
    std::vector<double> Time, SincSin, SincCos, WinSin, WinCos;

    std::size_t Size() const { return Time.size(); }

    // Needs StepMs, FirstIndex, CyclesPerMs and WindowCycles set first. Each time is computed from
    // its own index, not by adding steps, so rounding errors do not build up along the array.
    void Fill(std::size_t count) {
        Time.resize(count);
        SincSin.resize(count);
        SincCos.resize(count);
        WinSin.resize(count);
        WinCos.resize(count);
        for (std::size_t k = 0; k < count; ++k) {
            const double t = static_cast<double>(FirstIndex + static_cast<long long>(k)) * StepMs;
            Time[k] = t;
            const double a = TurnAngle(static_cast<long double>(t) * CyclesPerMs);
            const double b = TurnAngle(static_cast<long double>(t) * WindowCycles);
            SincSin[k] = std::sin(a);
            SincCos[k] = std::cos(a);
            WinSin[k] = std::sin(b);
            WinCos[k] = std::cos(b);
        }
    }

    // The samples strictly inside (arr - HalfMs, arr + HalfMs): [first, end).
    void Span(double arr, std::size_t& first, std::size_t& end) const {
        // Both ends are open because the window is 0 at the half length: a sample exactly at arr -
        // HalfMs is passed over, and one exactly at arr + HalfMs becomes the excluded end.
        first = Find(arr - HalfMs, false);
        end = Find(arr + HalfMs, true);
    }

    // The first sample with Time > t (or >= t when `orEqual`); Size() if none.
    std::size_t Find(double t, bool orEqual) const {
        const std::size_t n = Size();
        // Rounding may put this guess off, so the two walks below settle it against the stored
        // times. With StepMs 1 and FirstIndex -2, t = 3 gives 5, whose time is 3: that is the
        // answer with `orEqual`, and 6 without it.
        const double guess = std::floor(t / StepMs) - static_cast<double>(FirstIndex);
        std::size_t k = 0;
        if (guess >= static_cast<double>(n)) {
            k = n;
        } else if (guess > 0) {
            k = static_cast<std::size_t>(guess);
        }
        auto past = [&](std::size_t i) { return orEqual ? Time[i] >= t : Time[i] > t; };
        while (k > 0 && past(k - 1)) {
            --k;
        }
        while (k < n && !past(k)) {
            ++k;
        }
        return k;
    }
};

// The loop is written once and built for each instruction set; the compiler vectorises it. This
// file is built without implicit multiply-add, so every level gives the same bits.
[[gnu::always_inline]] inline void KernelRun(double* __restrict p, const double* __restrict time,
                                             const double* __restrict ss, const double* __restrict sc,
                                             const double* __restrict ws, const double* __restrict wc,
                                             std::size_t n, double arr, double cphi, double sphi, double cpsi,
                                             double spsi, double omega, double tiny, double gain) {
    for (std::size_t k = 0; k < n; ++k) {
        const double tau = time[k] - arr;
        const double s = ss[k] * cphi - sc[k] * sphi;  // sin(wc tau)
        const double c = wc[k] * cpsi + ws[k] * spsi;  // cos(pi tau / half length)
        // c = 1 gives 0.34 + 0.66 = 1 at the arrival, and c = -1 gives 0.34 - 0.34 = 0 at the
        // window's edge.
        const double w = 0.34 + c * (0.5 + 0.16 * c);  // Blackman: 0.42 + 0.5 c + 0.08 (2 c^2 - 1)
        // At the arrival itself sin(wc tau) / tau would be 0 / 0, so its limit wc is put in. Both
        // choices below select values rather than branch, which lets the loop run on vectors.
        const bool centre = std::fabs(tau) < tiny;
        const double num = centre ? omega : s;
        const double den = centre ? 1.0 : tau;
        p[k] += gain * w * (num / den);
    }
}

using TRunFn = void (*)(double*, const double*, const double*, const double*, const double*, const double*,
                        std::size_t, double, double, double, double, double, double, double, double);

void RunPlain(double* p, const double* t, const double* ss, const double* sc, const double* ws,
              const double* wc, std::size_t n, double arr, double cphi, double sphi, double cpsi, double spsi,
              double omega, double tiny, double gain) {
    KernelRun(p, t, ss, sc, ws, wc, n, arr, cphi, sphi, cpsi, spsi, omega, tiny, gain);
}

#if defined(__x86_64__)
// Forced inlining puts the loop's body inside this wrapper, where the target attribute decides
// which instructions it may use.
__attribute__((target("avx2"))) void RunAvx2(double* p, const double* t, const double* ss, const double* sc,
                                             const double* ws, const double* wc, std::size_t n, double arr,
                                             double cphi, double sphi, double cpsi, double spsi, double omega,
                                             double tiny, double gain) {
    KernelRun(p, t, ss, sc, ws, wc, n, arr, cphi, sphi, cpsi, spsi, omega, tiny, gain);
}
__attribute__((target("avx512f,avx512dq,avx512vl"))) void RunAvx512(double* p, const double* t,
                                                                    const double* ss, const double* sc,
                                                                    const double* ws, const double* wc,
                                                                    std::size_t n, double arr, double cphi,
                                                                    double sphi, double cpsi, double spsi,
                                                                    double omega, double tiny, double gain) {
    KernelRun(p, t, ss, sc, ws, wc, n, arr, cphi, sphi, cpsi, spsi, omega, tiny, gain);
}
#endif

// `level` must be one the processor supports, as calling the AVX2 or AVX-512 build elsewhere would
// hit an illegal instruction. Off x86-64 every level falls through to the plain loop.
TRunFn RunFor(TSimdLevel level) {
#if defined(__x86_64__)
    if (level == TSimdLevel::Avx512) {
        return RunAvx512;
    }
    if (level == TSimdLevel::Avx2) {
        return RunAvx2;
    }
#endif
    (void)level;
    return RunPlain;
}

void AddPathFast(TRunFn run, const TIrSamples& s, double arr, double amp, double* p) {
    std::size_t first = 0, end = 0;
    s.Span(arr, first, end);
    if (first >= end) {
        return;
    }
    const double phi = TurnAngle(static_cast<long double>(arr) * s.CyclesPerMs);
    const double psi = TurnAngle(static_cast<long double>(arr) * s.WindowCycles);
    run(p + first, s.Time.data() + first, s.SincSin.data() + first, s.SincCos.data() + first,
        s.WinSin.data() + first, s.WinCos.data() + first, end - first, arr, std::cos(phi), std::sin(phi),
        std::cos(psi), std::sin(psi), s.Omega, s.Tiny, s.Gain * amp);
}

void AddPathReference(const TIrSamples& s, double cutoffHz, double rateHz, double arr, double amp,
                      double* p) {
    std::size_t first = 0, end = 0;
    s.Span(arr, first, end);
    for (std::size_t k = first; k < end; ++k) {
        p[k] += amp * IrKernelValue(s.Time[k] - arr, cutoffHz, rateHz);
    }
}

}  // namespace

bool IrSignalValid(double rateHz, double cutoffHz) {
    return std::isfinite(rateHz) && std::isfinite(cutoffHz) && rateHz >= IrMinRateHz &&
           rateHz <= IrMaxRateHz && cutoffHz >= IrMinCutoffHz && cutoffHz <= IrMaxCutoffShare * rateHz;
}

double IrHalfLengthMs(double cutoffHz) {
    // Zeros of the sinc lie 1 / (2 cutoff) s apart, so 500 Hz gives 16 zeros spaced 1 ms, a half
    // length of 16 ms.
    return 1000.0 * IrKernelZeros / (2.0 * cutoffHz);
}

double IrKernelValue(double tauMs, double cutoffHz, double rateHz) {
    const double half = IrHalfLengthMs(cutoffHz);
    // Written as a negated test so that a NaN time also gives 0.
    if (!(std::fabs(tauMs) < half)) {
        return 0.0;
    }
    const double omega = 2.0 * Pi * cutoffHz / 1000.0;
    // At 500 Hz and a rate of 48000 Hz the peak is 2 * 500 / 48000, about 0.0208, as the pi and
    // the 1000 cancel.
    const double sinc = tauMs == 0.0 ? omega : std::sin(omega * tauMs) / tauMs;
    const double x = Pi * tauMs / half;
    const double window = 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2.0 * x);
    return 1000.0 / (Pi * rateHz) * sinc * window;
}

TIrOutcome ComputeImpulseResponse(const TIrInput& input, TIrResult& result,
                                  const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    TTimePaths paths;
    const auto ready =
        FindTimePaths<TIrOutcome>(input.Project, input.GrLS, input.SelMic, input.SpeedSound, AfcThreshold,
                                  IrSignalValid(input.RateHz, input.CutoffHz), input.Kernel, paths, stop);
    if (ready != TIrOutcome::Done) {
        return ready;
    }
    const TArrivals& arrivals = paths.Arrivals;

    TIrSamples samples;
    samples.StepMs = 1000.0 / input.RateHz;
    samples.HalfMs = IrHalfLengthMs(input.CutoffHz);
    samples.CyclesPerMs = input.CutoffHz / 1000.0;
    samples.WindowCycles = 1.0 / (2.0 * samples.HalfMs);
    samples.Gain = 1000.0 / (Pi * input.RateHz);
    samples.Omega = 2.0 * Pi * samples.CyclesPerMs;
    samples.Tiny = 1e-7 / samples.Omega;
    // With a rate of 1000 Hz, a cutoff of 250 Hz and arrivals from 10 to 100 ms, the half length
    // is 32 ms: first index -22, last index 132, estimate 155.
    const double firstIndex = std::min(0.0, std::floor((arrivals.First - samples.HalfMs) / samples.StepMs));
    const double lastIndex = std::ceil((arrivals.Last + samples.HalfMs) / samples.StepMs);
    const double estimate = lastIndex - firstIndex + 1;
    // std::min above turns a NaN or positive infinite first arrival into 0, so the arrivals are
    // tested by themselves as well as the estimate. The casts below need finite values in range.
    if (!std::isfinite(arrivals.First) || !std::isfinite(arrivals.Last) || !std::isfinite(estimate) ||
        estimate > static_cast<double>(MaxIrSamples)) {
        return TIrOutcome::TooLong;
    }
    samples.FirstIndex = static_cast<long long>(firstIndex);
    samples.Fill(static_cast<std::size_t>(estimate));
    // Up to the last sample that the last arrival's kernel reaches.
    const std::size_t count = std::max<std::size_t>(samples.Find(arrivals.Last + samples.HalfMs, true), 1);
    // Find has excluded a last sample lying on the kernel's end, which leaves 154 of the 155 in
    // the example above. All five arrays are cut together, since Size() is taken from Time alone.
    samples.Time.resize(count);
    samples.SincSin.resize(count);
    samples.SincCos.resize(count);
    samples.WinSin.resize(count);
    samples.WinCos.resize(count);

    std::vector<double> pressure(count, 0.0);
    // Chosen once, before summing. The lambdas below read `samples` by reference and write through
    // the `p` they are given, so threads can share them as long as their `p` differ.
    const TRunFn run = RunFor(ResolveSimd(input.Kernel.Simd));
    const double cutoff = input.CutoffHz;
    const double rate = input.RateHz;
    auto addReference = [&](double t, double amp, double* p) {
        AddPathReference(samples, cutoff, rate, t, amp, p);
    };
    auto addFast = [&](double t, double amp, double* p) { AddPathFast(run, samples, t, amp, p); };
    if (!SumPaths(paths.Scene, paths.Bounds, input.Project.ReflW, AfcThreshold, input.Kernel, count,
                  pressure.data(), addReference, addFast, progress, stop)) {
        return TIrOutcome::Stopped;
    }
    result.Take(input.RateHz, samples.StepMs, samples.FirstIndex, std::move(pressure), arrivals);
    result.CutoffHz = input.CutoffHz;
    result.HalfLengthMs = samples.HalfMs;
    return TIrOutcome::Done;
}

}  // namespace zv
