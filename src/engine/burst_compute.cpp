#include "engine/burst_compute.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/afc_compute.h"
#include "engine/image_kernel.h"
#include "engine/image_slices.h"

namespace zv {

namespace {

using burst_kernel::TBurstSamples;

struct TSource {
    double X, Y, Z, Amp, Delay;
};

// The microphone, the room and the sounding loudspeakers; a path's arrival and amplitude are
// formed as the frequency response forms its time factor and amplitude.
struct TBurstScene {
    TSource Sources[MaxLoudspeakers];
    int NumSources = 0;
    TMicrophone Mic{};
    double RoomX = 0, RoomY = 0, RoomZ = 0;
    long double Speed = 0;

    // Calls add(arrival in ms, amplitude) for each loudspeaker's path to the microphone's image
    // (a, b, c), in loudspeaker order.
    template <class Add>
    void Paths(int a, int b, int c, double p, Add&& add) const {
        const long double xm = MirrorCoord(a, RoomX, Mic.X);
        const long double ym = MirrorCoord(b, RoomY, Mic.Y);
        const long double zm = MirrorCoord(c, RoomZ, Mic.Z);
        for (int j = 0; j < NumSources; ++j) {
            const TSource& s = Sources[j];
            const long double dx = s.X - xm;
            const long double dy = s.Y - ym;
            const long double dz = s.Z - zm;
            const double d = static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
            const double arrival = static_cast<double>(d / Speed + s.Delay);
            const double dFloor = d < 10.0 ? 10.0 : d;
            add(arrival, static_cast<double>(static_cast<long double>(s.Amp) * p / dFloor));
        }
    }
};

// Earliest and latest arrival of the counted paths.
struct TArrivals {
    double Count = 0;
    double First = 0;
    double Last = 0;

    void Add(double t) {
        if (Count == 0 || !(t >= First)) {
            First = t;
        }
        if (Count == 0 || !(t <= Last)) {
            Last = t;
        }
        Count += 1;
    }
    void Merge(const TArrivals& o) {
        if (o.Count == 0) {
            return;
        }
        if (Count == 0) {
            *this = o;
            return;
        }
        const double count = Count + o.Count;
        Add(o.First);
        Add(o.Last);
        Count = count;
    }
};

// Reference: each sample of the path's window on its own, with std::sin.
void AddPathReference(const TBurstSamples& s, double arrival, double amp, double* p) {
    const std::size_t first = burst_kernel::FirstSampleAtPhase(s, arrival, 0.0);
    const std::size_t end = burst_kernel::FirstSampleAtPhase(s, arrival, s.Periods);
    for (std::size_t k = first; k < end; ++k) {
        const double phase = burst_kernel::BurstPhase(s, k, arrival);
        double value;
        if (s.Wave == TBurstWave::Sine) {
            value = std::sin(6.283185307179586 * phase);
        } else {
            value = static_cast<int>(phase + phase) % 2 == 0 ? 1.0 : -1.0;
        }
        p[k] += amp * value;
    }
}

// Walks every counted image in enumeration order on the calling thread (a central slice only when
// the options limit the outer index); progress only over the whole range.
template <class Visit>
bool WalkReference(const TImageBounds& bounds, const double reflW[6], const TKernelOptions& options,
                   Visit&& visit, const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    if (options.OuterLimit >= 0) {
        return EnumerateCentralSlices(bounds, reflW, BurstThreshold, options, visit, stop);
    }
    auto report = [&](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    return EnumerateImages(bounds, reflW, BurstThreshold, visit, report, stop);
}

// The fast walk: slices of the outer index over the cores, work(a, visit) per slice.
class TFastWalk {
  public:
    TFastWalk(const TImageBounds& bounds, const double reflW[6]) : bounds_(bounds) {
        powers_ = std::make_unique<kernel_detail::TWallPowers>();
        kernel_detail::FillWallPowers(bounds, reflW, *powers_);
        decrease_ = kernel_detail::WallPowersDecrease(bounds, *powers_);
    }
    template <class Visit>
    bool Slice(int a, Visit&& visit, const std::atomic<bool>& stop) const {
        return kernel_detail::EnumerateSlice(bounds_, *powers_, decrease_, BurstThreshold, a, visit, stop);
    }

  private:
    TImageBounds bounds_;
    std::unique_ptr<kernel_detail::TWallPowers> powers_;
    bool decrease_ = false;
};

bool FindArrivals(const TBurstInput& input, const TBurstScene& scene, const TImageBounds& bounds,
                  TArrivals& arrivals, const std::atomic<bool>& stop) {
    const double* reflW = input.Project.ReflW;
    if (input.Kernel.Kernel == TKernel::Reference) {
        auto visit = [&](int a, int b, int c, double p) {
            scene.Paths(a, b, c, p, [&](double t, double) { arrivals.Add(t); });
        };
        return WalkReference(bounds, reflW, input.Kernel, visit, nullptr, stop);
    }
    const TFastWalk walk(bounds, reflW);
    TSliceRunner runner(bounds, input.Kernel);
    auto work = [&](int a, int, double* partial) {
        TArrivals local;
        auto visit = [&](int va, int vb, int vc, double p) {
            scene.Paths(va, vb, vc, p, [&](double t, double) { local.Add(t); });
        };
        if (!walk.Slice(a, visit, stop)) {
            return false;
        }
        partial[0] = local.Count;
        partial[1] = local.First;
        partial[2] = local.Last;
        return true;
    };
    auto merge = [&](const double* partial) {
        arrivals.Merge(TArrivals{partial[0], partial[1], partial[2]});
    };
    return runner.Run(3, work, merge, nullptr, stop);
}

bool SumBursts(const TBurstInput& input, const TBurstScene& scene, const TImageBounds& bounds,
               const TBurstSamples& samples, double* total, const std::function<void(int)>& progress,
               const std::atomic<bool>& stop) {
    const double* reflW = input.Project.ReflW;
    const std::size_t n = samples.Size();
    if (input.Kernel.Kernel == TKernel::Reference) {
        auto visit = [&](int a, int b, int c, double p) {
            scene.Paths(a, b, c, p, [&](double t, double amp) { AddPathReference(samples, t, amp, total); });
        };
        return WalkReference(bounds, reflW, input.Kernel, visit, progress, stop);
    }
    const TSimdLevel level = ResolveSimd(input.Kernel.Simd);
    const TFastWalk walk(bounds, reflW);
    TSliceRunner runner(bounds, input.Kernel);
    auto work = [&](int a, int, double* partial) {
        auto visit = [&](int va, int vb, int vc, double p) {
            scene.Paths(va, vb, vc, p, [&](double t, double amp) {
                burst_kernel::AddBurstPath(level, samples, t, amp, partial);
            });
        };
        return walk.Slice(a, visit, stop);
    };
    auto merge = [&](const double* partial) {
        for (std::size_t k = 0; k < n; ++k) {
            total[k] += partial[k];
        }
    };
    return runner.Run(n, work, merge, progress, stop);
}

}  // namespace

double BurstRateHz(const TBurstInput& input) {
    return input.RateHz == 0.0 ? std::ceil(BurstSamplesPerPeriod * input.FreqHz) : input.RateHz;
}

bool BurstSignalValid(const TBurstInput& input) {
    const double f = input.FreqHz;
    return f >= BurstMinFreqHz && f <= BurstMaxFreqHz && input.Periods >= BurstMinPeriods &&
           input.Periods <= BurstMaxPeriods && BurstRateHz(input) >= BurstSamplesPerPeriod * f &&
           std::isfinite(BurstRateHz(input));
}

TBurstOutcome ComputeBurst(const TBurstInput& input, TBurstResult& result,
                           const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    const TRoomProject& project = input.Project;
    const int numLS = HighestSoundingLoudspeaker(project, input.GrLS);
    if (project.RoomZ * project.RoomX * project.RoomY == 0.0) {
        return TBurstOutcome::NoRoom;
    }
    if (numLS == -1) {
        return TBurstOutcome::NoLoudspeakers;
    }
    if (!BurstSignalValid(input)) {
        return TBurstOutcome::BadSignal;
    }

    TBurstScene scene;
    for (int j = 0; j <= numLS; ++j) {
        const TLoudspeaker& s = project.LS[j][input.GrLS];
        if (s.Amp != 0.0) {
            scene.Sources[scene.NumSources++] = TSource{s.X, s.Y, s.Z, s.Amp, s.Delay};
        }
    }
    scene.Mic = project.Mic[input.SelMic];
    scene.RoomX = project.RoomX;
    scene.RoomY = project.RoomY;
    scene.RoomZ = project.RoomZ;
    scene.Speed = input.SpeedSound;

    const TImageBounds bounds = FindImageBounds(project.ReflW, BurstThreshold);
    TArrivals arrivals;
    if (!FindArrivals(input, scene, bounds, arrivals, stop)) {
        return TBurstOutcome::Stopped;
    }

    // The sample grid: from the first sample at or before 0 and the first arrival to the first
    // sample after the last path has ended.
    TBurstSamples samples;
    samples.StepMs = 1000.0 / BurstRateHz(input);
    samples.CyclesPerMs = input.FreqHz / 1000.0;
    samples.Periods = input.Periods;
    samples.Wave = input.Wave;
    const double lengthMs = input.Periods / samples.CyclesPerMs;
    const double firstIndex = std::min(0.0, std::floor(arrivals.First / samples.StepMs));
    const double estimate = std::ceil((arrivals.Last + lengthMs) / samples.StepMs) - firstIndex + 4;
    if (!std::isfinite(arrivals.First) || !std::isfinite(estimate) ||
        estimate > static_cast<double>(MaxBurstSamples)) {
        return TBurstOutcome::TooLong;
    }
    samples.FirstIndex = static_cast<long long>(firstIndex);
    burst_kernel::FillBurstSamples(samples, static_cast<std::size_t>(estimate));
    const std::size_t count =
        std::min(burst_kernel::FirstSampleAtPhase(samples, arrivals.Last, input.Periods) + 1, samples.Size());
    samples.Time.resize(count);
    if (input.Wave == TBurstWave::Sine) {
        samples.Sin.resize(count);
        samples.Cos.resize(count);
    }

    std::vector<double> pressure(count, 0.0);
    if (!SumBursts(input, scene, bounds, samples, pressure.data(), progress, stop)) {
        return TBurstOutcome::Stopped;
    }
    double peak = 0.0;
    for (double v : pressure) {
        peak = std::max(peak, std::fabs(v));
    }
    result.RateHz = BurstRateHz(input);
    result.StepMs = samples.StepMs;
    result.FirstIndex = samples.FirstIndex;
    result.Pressure = std::move(pressure);
    result.FirstArrivalMs = arrivals.First;
    result.LastArrivalMs = arrivals.Last;
    result.Peak = peak;
    return TBurstOutcome::Done;
}

}  // namespace zv
