// The tone burst of one loudspeaker group at one microphone over time, as a pure computation over
// copies of its inputs. The same images, amplitudes and arrival times as the frequency response:
// each path of amplitude Amp * product / max(d, 10 mm) arrives d / c + Delay after the start and
// carries the burst from then on. Runs on a worker thread or in the batch tool; touches nothing
// shared.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "engine/burst_kernels.h"
#include "engine/kernel_options.h"
#include "engine/time_response.h"
#include "model/project.h"

namespace zv {

inline constexpr double BurstThreshold = 0.001;  // images weaker than this are dropped (as the AFC)
inline constexpr int BurstMinPeriods = 1;
inline constexpr int BurstMaxPeriods = 200;
inline constexpr double BurstMinFreqHz = 10.0;  // the limits of the frequency grid's lists
inline constexpr double BurstMaxFreqHz = 500.0;
inline constexpr int BurstSamplesPerPeriod = 40;  // the least sample rate, in samples per period
// Longest response the computation takes on (a result of this many samples is 32 MB).
inline constexpr long long MaxBurstSamples = 1LL << 22;

// Everything one computation reads, copied when it starts.
struct TBurstInput {
    TRoomProject Project{};
    double SpeedSound = 343.0;  // m/s
    int GrLS = 0;               // loudspeaker group 0..3
    int SelMic = 0;             // microphone 0..31
    double FreqHz = 100.0;      // f
    int Periods = 10;           // N
    TBurstWave Wave = TBurstWave::Sine;
    // Samples per second, at least BurstSamplesPerPeriod * f; 0 takes the least whole number of Hz
    // that is (so that a sound file can carry it exactly).
    double RateHz = 0.0;
    TKernelOptions Kernel{};
};

// The pressure at the microphone: sample k at time (FirstIndex + k) * StepMs ms, from the first
// sample at or before both 0 and the first arrival up to the first sample after the last path has
// ended (which is 0). Pressure in the units of the AFC's sums: amplitude 1 at 1000 mm gives 0.001.
struct TBurstResult : TTimeResponse {};

enum class TBurstOutcome {
    Done,
    NoRoom,          // a room extent is 0
    NoLoudspeakers,  // the group has no loudspeaker with non-zero amplitude
    BadSignal,       // frequency, periods or sample rate outside their limits
    TooLong,         // the response would exceed MaxBurstSamples (or an arrival is not finite)
    Stopped,
};

// The sample rate a computation uses: input.RateHz, or the least whole rate when it is 0.
double BurstRateHz(const TBurstInput& input);
// Whether frequency, periods and rate lie within their limits.
bool BurstSignalValid(const TBurstInput& input);

// Runs the whole computation with the kernel input.Kernel chooses: the reference kernel adds each
// path's burst sample by sample with std::sin on the calling thread; the fast kernel forms the same
// sample windows and sums the outer image index in slices over several threads (image_slices.h),
// so its result agrees with the reference to rounding and does not depend on the thread count.
// `progress` (may be empty) receives 0..100 after each outer image index; `stop` is polled after
// every image. `result` is written only on Done. Requires 0 <= GrLS < NumGroups and
// 0 <= SelMic < MaxMicrophones.
TBurstOutcome ComputeBurst(const TBurstInput& input, TBurstResult& result,
                           const std::function<void(int)>& progress, const std::atomic<bool>& stop);

}  // namespace zv
