// The impulse response of one loudspeaker group at one microphone: every path the frequency
// response counts (same amplitudes, same arrival times, same threshold) adds a band-limited
// impulse, a Blackman-windowed sinc low-pass, evaluated exactly at the sample times, so that no
// arrival is rounded to a sample. Pure computation over copies of its inputs; any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "engine/kernel_options.h"
#include "engine/time_response.h"
#include "model/project.h"

namespace zv {

inline constexpr double IrDefaultRateHz = 48000.0;  // what measurement programs expect
inline constexpr double IrMinRateHz = 1000.0;
inline constexpr double IrMaxRateHz = 384000.0;
inline constexpr double IrMinCutoffHz = 10.0;
// The cutoff may reach this share of the sample rate: the kernel's transition band then still ends
// below half the rate.
inline constexpr double IrMaxCutoffShare = 0.4;
// Zero crossings of the sinc on each side of its peak: the kernel lasts IrKernelZeros / cutoff
// seconds; its response is flat (within the tests' 0.1 dB) below 0.8 of the cutoff and half at it.
inline constexpr int IrKernelZeros = 16;
// Longest response the computation takes on (64 MB of samples).
inline constexpr long long MaxIrSamples = 1LL << 23;

struct TIrInput {
    TRoomProject Project{};
    double SpeedSound = 343.0;  // m/s
    int GrLS = 0;               // loudspeaker group 0..3
    int SelMic = 0;             // microphone 0..31
    double RateHz = IrDefaultRateHz;
    double CutoffHz = 500.0;  // the program passes the top of the frequency grid
    TKernelOptions Kernel{};
};

// Sample k lies at time (FirstIndex + k) * StepMs ms: from the first sample at or before both 0 and
// the first arrival's kernel start, to the last sample before the last arrival's kernel ends.
// Units: a sample is pressure times 1 / rate, so that the sum of p[k] exp(-2 pi i f t_k) is the
// frequency response's phasor sum (amplitude 1 at 1000 mm gives 0.001 at every frequency below the
// cutoff); a path of amplitude A arriving on a sample gives A * 2 * cutoff / rate there.
struct TIrResult : TTimeResponse {
    double CutoffHz = 0.0;
    double HalfLengthMs = 0.0;  // the kernel reaches this far either side of an arrival
};

enum class TIrOutcome {
    Done,
    NoRoom,          // a room extent is 0
    NoLoudspeakers,  // the group has no loudspeaker with non-zero amplitude
    BadSignal,       // rate or cutoff outside their limits
    TooLong,         // more than MaxIrSamples samples, or an arrival is not finite
    Stopped,
};

// Whether rate and cutoff lie within their limits.
bool IrSignalValid(double rateHz, double cutoffHz);

// The kernel's half length, ms, for a cutoff.
double IrHalfLengthMs(double cutoffHz);

// The band-limited impulse of amplitude 1 at `tauMs` after its arrival, in the units of TIrResult:
// 1000 sin(wc tau) / (pi tau rate) times the Blackman window over +-IrHalfLengthMs (0 outside).
double IrKernelValue(double tauMs, double cutoffHz, double rateHz);

// Runs the whole computation with the kernel input.Kernel chooses: the reference kernel evaluates
// each sample of each path with std::sin and std::cos on the calling thread; the fast kernel forms
// the same values from per-sample sine and cosine arrays read in order (vector code, no fused
// multiply-add) and sums the outer image index over several threads, so its result agrees with
// the reference to rounding and is the same bit for bit whatever the thread count and instruction
// set. `progress` (may be empty) receives 0..100 after each outer image index; `stop` is polled
// after every image. `result` is written only on Done. Requires 0 <= GrLS < NumGroups and
// 0 <= SelMic < MaxMicrophones.
TIrOutcome ComputeImpulseResponse(const TIrInput& input, TIrResult& result,
                                  const std::function<void(int)>& progress, const std::atomic<bool>& stop);

}  // namespace zv
