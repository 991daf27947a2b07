// The inner loops of the tone-burst computation: one image path's burst added to the pressure at
// every sample time it sounds. Each path's burst is evaluated at the sample times themselves (no
// impulse response is sampled first), from per-sample arrays that are read in order, never from
// tables indexed by a computed phase. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/kernel_options.h"

namespace zv {

enum class TBurstWave {
    Sine,    // N periods of sin(2 pi f t), starting at phase 0
    Square,  // N periods of +1 for the first half period, -1 for the second
};

namespace burst_kernel {

// The sample times of one computation and what the loops need of them; built once, read-only
// while the computation runs. Sample k lies at Time[k] = (FirstIndex + k) * StepMs.
struct TBurstSamples {
    double StepMs = 0;         // 1000 / sample rate
    long long FirstIndex = 0;  // 0, or negative when some path arrives before time 0
    double CyclesPerMs = 0;    // f / 1000
    int Periods = 0;           // N
    TBurstWave Wave = TBurstWave::Sine;
    std::vector<double> Time;  // ms
    std::vector<double> Sin;   // sin and cos of 2 pi frac(Time[k] * CyclesPerMs) (sine bursts only)
    std::vector<double> Cos;

    std::size_t Size() const { return Time.size(); }
};

// Fills Time (and for sine bursts Sin and Cos) for `count` samples; the other fields must be set.
void FillBurstSamples(TBurstSamples& samples, std::size_t count);

// The phase of sample k for a path arriving at `arrival` (ms), in periods: (Time[k] - arrival) *
// CyclesPerMs. The path sounds exactly where 0 <= phase < Periods; a square burst is +1 where the
// phase's whole number of half periods is even and -1 where it is odd.
inline double BurstPhase(const TBurstSamples& s, std::size_t k, double arrival) {
    return (s.Time[k] - arrival) * s.CyclesPerMs;
}

// The first sample whose phase for a path arriving at `arrival` is >= `periods` (Size() if none),
// by the definition above.
std::size_t FirstSampleAtPhase(const TBurstSamples& s, double arrival, double periods);

// Adds amp times the burst of a path arriving at `arrival` (ms) to p[k] for every sample k at which
// it sounds. The sine is formed as sin(theta_k - phi) = sin theta_k cos phi - cos theta_k sin phi
// from the sample arrays, so a sample's value is within a few ulp of amp sin(2 pi phase). Every
// level gives the same bits: no multiply-add is fused, and a pair of paths with opposite amplitudes
// added one after the other to zero leaves exactly zero.
void AddBurstPath(TSimdLevel level, const TBurstSamples& s, double arrival, double amp, double* p);

}  // namespace burst_kernel
}  // namespace zv
