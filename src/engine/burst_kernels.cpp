/*
 * Builds the sample tables of a burst and adds single paths to a pressure array. FillBurstSamples
 * must run first, with index, step, frequency and wave already set; AddBurstPath then finds the
 * path's window with FirstSampleAtPhase and runs one loop over it. For a sine the tables hold the
 * undelayed wave, and each path's delay becomes two constant factors, so no sine is evaluated per
 * sample. A square wave is worked out from the sample times instead.
 */
#include "engine/burst_kernels.h"

#include <algorithm>
#include <cmath>

namespace zv::burst_kernel {

namespace {

constexpr double TwoPi = 6.283185307179586;
constexpr long double TwoPiLong = 6.283185307179586476925286766559L;

// The loops are written once and built for each instruction set; the compiler vectorises them.
// This file is built without implicit multiply-add, so every level rounds the same way.
[[gnu::always_inline]] inline void SineRun(double* __restrict p, const double* __restrict sinK,
                                           const double* __restrict cosK, std::size_t n, double alpha,
                                           double beta) {
    for (std::size_t k = 0; k < n; ++k) {
        // This is amp * sin(K - phi) by the angle difference formula, with alpha = amp * cos(phi)
        // and beta = amp * sin(phi).
        p[k] += alpha * sinK[k] - beta * cosK[k];
    }
}

[[gnu::always_inline]] inline void SquareRun(double* __restrict p, const double* __restrict time,
                                             std::size_t n, double arrival, double cyclesPerMs, double amp) {
    for (std::size_t k = 0; k < n; ++k) {
        const double phase = (time[k] - arrival) * cyclesPerMs;  // 0 <= phase < N here
        // Counts the half periods begun: phase 1.75 gives 3, which is odd, so the sample is -amp.
        // Working with the low bit keeps the loop free of branches.
        const int halves = static_cast<int>(phase + phase);
        p[k] += amp * static_cast<double>(1 - 2 * (halves & 1));
    }
}

void SinePlain(double* p, const double* s, const double* c, std::size_t n, double alpha, double beta) {
    SineRun(p, s, c, n, alpha, beta);
}
void SquarePlain(double* p, const double* t, std::size_t n, double arrival, double cycles, double amp) {
    SquareRun(p, t, n, arrival, cycles, amp);
}

#if defined(__x86_64__)
// Defined only where the AVX wrappers exist, so that AddBurstPath names them on no other platform.
#define ZV_BURST_X86 1
// Only this function is built for AVX2, and it does not check the processor: the caller's level
// must match what the machine can run.
__attribute__((target("avx2"))) void SineAvx2(double* p, const double* s, const double* c, std::size_t n,
                                              double alpha, double beta) {
    SineRun(p, s, c, n, alpha, beta);
}
__attribute__((target("avx2"))) void SquareAvx2(double* p, const double* t, std::size_t n, double arrival,
                                                double cycles, double amp) {
    SquareRun(p, t, n, arrival, cycles, amp);
}
__attribute__((target("avx512f,avx512dq,avx512vl"))) void SineAvx512(double* p, const double* s,
                                                                     const double* c, std::size_t n,
                                                                     double alpha, double beta) {
    SineRun(p, s, c, n, alpha, beta);
}
__attribute__((target("avx512f,avx512dq,avx512vl"))) void SquareAvx512(double* p, const double* t,
                                                                       std::size_t n, double arrival,
                                                                       double cycles, double amp) {
    SquareRun(p, t, n, arrival, cycles, amp);
}
#endif

}  // namespace

void FillBurstSamples(TBurstSamples& s, std::size_t count) {
    s.Time.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        // Each time comes from its own index rather than from a running sum, so rounding errors do
        // not build up along the grid. FirstIndex may be negative.
        s.Time[k] = static_cast<double>(s.FirstIndex + static_cast<long long>(k)) * s.StepMs;
    }
    if (s.Wave != TBurstWave::Sine) {
        s.Sin.clear();
        s.Cos.clear();
        return;
    }
    s.Sin.resize(count);
    s.Cos.resize(count);
    for (std::size_t k = 0; k < count; ++k) {
        const long double cycles = static_cast<long double>(s.Time[k]) * s.CyclesPerMs;
        // Only the fraction of a turn is kept, which makes the angle small and non-negative: -0.25
        // cycles becomes 0.75 of a turn.
        const long double angle = TwoPiLong * (cycles - std::floor(cycles));
        s.Sin[k] = static_cast<double>(std::sin(angle));
        s.Cos[k] = static_cast<double>(std::cos(angle));
    }
}

std::size_t FirstSampleAtPhase(const TBurstSamples& s, double arrival, double periods) {
    const std::size_t n = s.Size();
    // A guess from the times, then the exact answer by the phase itself, which never decreases with k.
    const double guess =
        std::ceil((arrival + periods / s.CyclesPerMs) / s.StepMs) - static_cast<double>(s.FirstIndex);
    std::size_t k = 0;
    // The guess is compared as a double before the cast, because a negative or very large value
    // would not convert to an index.
    if (guess >= static_cast<double>(n)) {
        k = n;
    } else if (guess > 0) {
        k = static_cast<std::size_t>(guess);
    }
    // Rounding can put the guess a sample off in either direction. This loop steps back while the
    // previous sample already qualifies, the next one forward while the current one does not; k
    // ends at n if no sample reaches the phase.
    while (k > 0 && BurstPhase(s, k - 1, arrival) >= periods) {
        --k;
    }
    while (k < n && BurstPhase(s, k, arrival) < periods) {
        ++k;
    }
    return k;
}

void AddBurstPath([[maybe_unused]] TSimdLevel level, const TBurstSamples& s, double arrival, double amp,
                  double* p) {
    const std::size_t first = FirstSampleAtPhase(s, arrival, 0.0);
    const std::size_t end = FirstSampleAtPhase(s, arrival, s.Periods);
    // The path has no sample on the grid; returning here also keeps the unsigned difference below
    // from wrapping.
    if (first >= end) {
        return;
    }
    const std::size_t n = end - first;
    if (s.Wave == TBurstWave::Sine) {
        const double cycles = arrival * s.CyclesPerMs;
        // An arrival at 1.25 cycles leaves a quarter turn, so alpha is about 0 and beta is amp,
        // and the loop subtracts amp * cosK, which is the sine a quarter period late.
        const double phi = TwoPi * (cycles - std::floor(cycles));
        const double alpha = amp * std::cos(phi);
        const double beta = amp * std::sin(phi);
        // Tables and pressure are offset by the same first index, so entry k of each belongs to
        // the same sample time.
        const double* sinK = s.Sin.data() + first;
        const double* cosK = s.Cos.data() + first;
#if defined(ZV_BURST_X86)
        if (level == TSimdLevel::Avx512) {
            SineAvx512(p + first, sinK, cosK, n, alpha, beta);
            return;
        }
        if (level == TSimdLevel::Avx2) {
            SineAvx2(p + first, sinK, cosK, n, alpha, beta);
            return;
        }
#endif
        // Every other level, ScalarFma included, takes the plain loop.
        SinePlain(p + first, sinK, cosK, n, alpha, beta);
        return;
    }
    // Sin and Cos are empty for a square wave, so this branch reads only the times.
    const double* time = s.Time.data() + first;
#if defined(ZV_BURST_X86)
    if (level == TSimdLevel::Avx512) {
        SquareAvx512(p + first, time, n, arrival, s.CyclesPerMs, amp);
        return;
    }
    if (level == TSimdLevel::Avx2) {
        SquareAvx2(p + first, time, n, arrival, s.CyclesPerMs, amp);
        return;
    }
#endif
    SquarePlain(p + first, time, n, arrival, s.CyclesPerMs, amp);
}

}  // namespace zv::burst_kernel
