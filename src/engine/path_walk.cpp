/*
 * Collects a group's sounding loudspeakers into a compact scene and finds when the first and last
 * counted paths arrive. FindPathArrivals walks the images either directly on the calling thread or
 * in slices, where each slice keeps its own arrivals and passes them as three doubles to an
 * ordered merge. Take stores a finished pressure signal together with its arrivals and peak.
 */
#include "engine/path_walk.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/time_response.h"

namespace zv {

TPathScene MakePathScene(const TRoomProject& project, int group, int highest, int mic, double speedSound) {
    TPathScene scene;
    for (int j = 0; j <= highest; ++j) {
        const TLoudspeaker& s = project.LS[j][group];
        if (s.Amp != 0.0) {
            // Silent loudspeakers leave no gap, so an index into Sources is not the loudspeaker's
            // number in the project.
            scene.Sources[scene.NumSources++] = TPathSource{s.X, s.Y, s.Z, s.Amp, s.Delay};
        }
    }
    scene.Mic = project.Mic[mic];
    scene.RoomX = project.RoomX;
    scene.RoomY = project.RoomY;
    scene.RoomZ = project.RoomZ;
    scene.Speed = speedSound;
    return scene;
}

void TArrivals::Add(double t) {
    // First and Last start at 0, so without the Count test First would stay 0 when the arrivals
    // are positive.
    if (Count == 0 || !(t >= First)) {
        First = t;
    }
    if (Count == 0 || !(t <= Last)) {
        Last = t;
    }
    Count += 1;
}

void TArrivals::Merge(const TArrivals& o) {
    if (o.Count == 0) {
        return;
    }
    if (Count == 0) {
        *this = o;
        return;
    }
    const double count = Count + o.Count;
    // Each Add raises Count by one, so the total is set afterwards: merging 3 paths into 5 gives
    // 8, not 7.
    Add(o.First);
    Add(o.Last);
    Count = count;
}

TFastPathWalk::TFastPathWalk(const TImageBounds& bounds, const double reflW[6], double threshold)
    : bounds_(bounds), threshold_(threshold) {
    powers_ = std::make_unique<kernel_detail::TWallPowers>();
    kernel_detail::FillWallPowers(bounds, reflW, *powers_);
    decrease_ = kernel_detail::WallPowersDecrease(bounds, *powers_);
}

void TTimeResponse::Take(double rateHz, double stepMs, long long firstIndex, std::vector<double>&& pressure,
                         const TArrivals& arrivals) {
    // The largest magnitude, 0 for an empty signal; it has to be found before the samples are
    // moved away.
    double peak = 0.0;
    for (double v : pressure) {
        peak = std::max(peak, std::fabs(v));
    }
    RateHz = rateHz;
    StepMs = stepMs;
    FirstIndex = firstIndex;
    Pressure = std::move(pressure);
    FirstArrivalMs = arrivals.First;
    LastArrivalMs = arrivals.Last;
    Peak = peak;
}

bool FindPathArrivals(const TPathScene& scene, const TImageBounds& bounds, const double reflW[6],
                      double threshold, const TKernelOptions& options, TArrivals& arrivals,
                      const std::atomic<bool>& stop) {
    if (options.Kernel == TKernel::Reference) {
        auto visit = [&](int a, int b, int c, double p) {
            scene.Paths(a, b, c, p, [&](double t, double) { arrivals.Add(t); });
        };
        return WalkPathsReference(bounds, reflW, threshold, options, visit, nullptr, stop);
    }
    const TFastPathWalk walk(bounds, reflW, threshold);
    TSliceRunner runner(bounds, options);
    auto work = [&](int a, int, double* partial) {
        // One set per slice, so that threads never write to the caller's arrivals; only the merge
        // does.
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

}  // namespace zv
