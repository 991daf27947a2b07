// The walk over every counted path from a loudspeaker group to a microphone, shared by the
// frequency response and the computations that work in time (tone bursts, impulse responses).
// Each path has the amplitude Amp * product / max(d, 10 mm) and arrives d / c + Delay after the
// start; the frequency response takes its time factor from the same unrounded time. The reference walk runs
// on the calling thread in enumeration order; the fast walk sums the outer image index in slices over several
// threads (image_slices.h), so its totals do not depend on the thread count.
#pragma once

#include <atomic>
#include <cmath>
#include <cstddef>
#include <functional>
#include <memory>

#include "engine/afc_compute.h"
#include "engine/image_kernel.h"
#include "engine/image_slices.h"
#include "engine/kernel_options.h"
#include "model/project.h"

namespace zv {

struct TPathSource {
    double X, Y, Z, Amp, Delay;
};

// The microphone, the room and the sounding loudspeakers of one group: the one loop over the paths
// to an image of the microphone that every computation walking the images shares.
struct TPathScene {
    TPathSource Sources[MaxLoudspeakers];
    int NumSources = 0;
    TMicrophone Mic{};
    double RoomX = 0, RoomY = 0, RoomZ = 0;
    long double Speed = 0;

    // The microphone's image (a, b, c).
    struct TImage {
        long double X, Y, Z;
    };
    TImage Image(int a, int b, int c) const {
        return TImage{MirrorCoord(a, RoomX, Mic.X), MirrorCoord(b, RoomY, Mic.Y),
                      MirrorCoord(c, RoomZ, Mic.Z)};
    }

    // Calls add(time, amplitude) for each loudspeaker's path to `image` (formed by Image), in
    // loudspeaker order: time = d / c + Delay in ms, unrounded (each computation forms its own
    // quantity from it: the arrival, or the frequency response's time factor), and the amplitude
    // Amp * p / max(d, 10 mm).
    template <class Add>
    void PathsTo(const TImage& image, double p, Add&& add) const {
        for (int j = 0; j < NumSources; ++j) {
            const TPathSource& s = Sources[j];
            const long double dx = s.X - image.X;
            const long double dy = s.Y - image.Y;
            const long double dz = s.Z - image.Z;
            const double d = static_cast<double>(std::sqrt(dx * dx + dy * dy + dz * dz));
            const long double time = d / Speed + s.Delay;
            const double dFloor = d < 10.0 ? 10.0 : d;
            add(time, static_cast<double>(static_cast<long double>(s.Amp) * p / dFloor));
        }
    }

    // Calls add(arrival in ms, amplitude) for each loudspeaker's path to the microphone's image
    // (a, b, c), in loudspeaker order.
    template <class Add>
    void Paths(int a, int b, int c, double p, Add&& add) const {
        PathsTo(Image(a, b, c), p,
                [&](long double time, double amp) { add(static_cast<double>(time), amp); });
    }
};

// The scene of loudspeakers 0..highest of `group` whose Amp is not 0, at microphone `mic` (no
// loudspeakers when highest is -1).
TPathScene MakePathScene(const TRoomProject& project, int group, int highest, int mic, double speedSound);

// Earliest and latest arrival of the counted paths.
struct TArrivals {
    double Count = 0;
    double First = 0;
    double Last = 0;

    void Add(double t);
    void Merge(const TArrivals& o);
};

// The fast walk's per-wall powers, built once per computation; Slice walks one outer index.
class TFastPathWalk {
  public:
    TFastPathWalk(const TImageBounds& bounds, const double reflW[6], double threshold);
    template <class Visit>
    bool Slice(int a, Visit&& visit, const std::atomic<bool>& stop) const {
        return kernel_detail::EnumerateSlice(bounds_, *powers_, decrease_, threshold_, a, visit, stop);
    }

  private:
    TImageBounds bounds_;
    std::unique_ptr<kernel_detail::TWallPowers> powers_;
    bool decrease_ = false;
    double threshold_ = 0;
};

// Walks every counted image on the calling thread in enumeration order (only a central slice when
// the options limit the outer index); progress only over the whole range.
template <class Visit>
bool WalkPathsReference(const TImageBounds& bounds, const double reflW[6], double threshold,
                        const TKernelOptions& options, Visit&& visit,
                        const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    if (options.OuterLimit >= 0) {
        return EnumerateCentralSlices(bounds, reflW, threshold, options, visit, stop);
    }
    auto report = [&](int percent) {
        if (progress) {
            progress(percent);
        }
    };
    return EnumerateImages(bounds, reflW, threshold, visit, report, stop);
}

// The earliest and latest arrival of every counted path; false when stopped.
bool FindPathArrivals(const TPathScene& scene, const TImageBounds& bounds, const double reflW[6],
                      double threshold, const TKernelOptions& options, TArrivals& arrivals,
                      const std::atomic<bool>& stop);

// What the computations that work in time find before they sum: the group's scene at the
// microphone, the image bounds and the arrivals of the counted paths.
struct TTimePaths {
    TPathScene Scene;
    TImageBounds Bounds{};
    TArrivals Arrivals;
};

// Refuses, in this order, a room with an extent 0 (NoRoom), a group with no sounding loudspeaker
// (NoLoudspeakers) and a signal outside its limits (BadSignal, when !signalValid); else forms the
// scene of `group` at `mic` and finds the arrivals (Stopped when stopped). Done when `paths` is
// ready. TOutcome is the computation's outcome type, with enumerators of these names. Checks
// `group` (CheckGroup).
template <class TOutcome>
TOutcome FindTimePaths(const TRoomProject& project, int group, int mic, double speedSound, double threshold,
                       bool signalValid, const TKernelOptions& options, TTimePaths& paths,
                       const std::atomic<bool>& stop) {
    const int highest = HighestSoundingLoudspeaker(project, group);
    if (project.RoomZ * project.RoomX * project.RoomY == 0.0) {
        return TOutcome::NoRoom;
    }
    if (highest == -1) {
        return TOutcome::NoLoudspeakers;
    }
    if (!signalValid) {
        return TOutcome::BadSignal;
    }
    paths.Scene = MakePathScene(project, group, highest, mic, speedSound);
    paths.Bounds = FindImageBounds(project.ReflW, threshold);
    if (!FindPathArrivals(paths.Scene, paths.Bounds, project.ReflW, threshold, options, paths.Arrivals,
                          stop)) {
        return TOutcome::Stopped;
    }
    return TOutcome::Done;
}

// Adds every counted path's signal to total[0..n): the reference kernel calls
// addReference(arrival, amp, total) path by path on the calling thread; the fast kernel calls
// addFast(arrival, amp, partial) into one zeroed buffer per outer index and adds the buffers in
// ascending order. Progress after each outer index; false when stopped.
template <class AddReference, class AddFast>
bool SumPaths(const TPathScene& scene, const TImageBounds& bounds, const double reflW[6], double threshold,
              const TKernelOptions& options, std::size_t n, double* total, AddReference&& addReference,
              AddFast&& addFast, const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    if (options.Kernel == TKernel::Reference) {
        auto visit = [&](int a, int b, int c, double p) {
            scene.Paths(a, b, c, p, [&](double t, double amp) { addReference(t, amp, total); });
        };
        return WalkPathsReference(bounds, reflW, threshold, options, visit, progress, stop);
    }
    const TFastPathWalk walk(bounds, reflW, threshold);
    TSliceRunner runner(bounds, options);
    auto work = [&](int a, int, double* partial) {
        auto visit = [&](int va, int vb, int vc, double p) {
            scene.Paths(va, vb, vc, p, [&](double t, double amp) { addFast(t, amp, partial); });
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

}  // namespace zv
