// Spreads one computation's outer image index over several threads, deterministically.
//
// Each value a of the outer index is a slice: its images are summed into a partial buffer of its
// own, starting from zero, and the calling thread adds the partial buffers to the total in
// ascending a and reports progress after each. The total is therefore the same whatever the
// number of threads.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

#include "engine/image_kernel.h"
#include "engine/kernel_options.h"

namespace zv {

// work(a, thread, partial): sums slice a into `partial` (partialSize doubles, zeroed before the
// call); `thread` is 0 for the calling thread and 1.. for helpers, so that each thread can keep
// its own scratch. Returns false when it saw `stop`. Called on any of the threads, at most
// `ThreadCount` at a time.
using TSliceWork = std::function<bool(int a, int thread, double* partial)>;
// merge(partial): adds a finished slice to the total; calling thread only, in ascending a.
using TSliceMerge = std::function<void(const double* partial)>;

class TSliceRunner {
  public:
    // Walks the outer index range of `bounds` (see OuterRange). Decides how many threads the computation gets
    // (the calling thread included): exactly options.Threads when it is positive, else the cores that other
    // running computations leave free (at least the calling thread). The threads stay counted until the
    // runner is destroyed.
    TSliceRunner(const TImageBounds& bounds, const TKernelOptions& options);
    ~TSliceRunner();
    TSliceRunner(const TSliceRunner&) = delete;
    TSliceRunner& operator=(const TSliceRunner&) = delete;

    int ThreadCount() const { return helpers_ + 1; }

    // Runs every slice; progress(percent) after each merged slice when MaxOrder > 0 (and the
    // range is not limited), on the
    // calling thread, in order. Returns false when stopped: then every helper has ended and no
    // progress follows the stop. Helpers run at SCHED_IDLE when options.IdleHelpers.
    bool Run(std::size_t partialSize, const TSliceWork& work, const TSliceMerge& merge,
             const std::function<void(int)>& progress, const std::atomic<bool>& stop);

  private:
    TImageBounds bounds_;  // the outer index range
    TKernelOptions options_;
    int helpers_ = 0;
    bool counted_ = false;
};

// The reference kernels' walk over the central slice of options.OuterLimit, in enumeration
// order and without progress; false when stopped.
template <class Visit>
bool EnumerateCentralSlices(const TImageBounds& bounds, const double reflW[6], double mis,
                            const TKernelOptions& options, Visit&& visit, const std::atomic<bool>& stop) {
    kernel_detail::TWallPowers pw;
    kernel_detail::FillWallPowers(bounds, reflW, pw);
    const bool decrease = kernel_detail::WallPowersDecrease(bounds, pw);
    const TImageBounds range = OuterRange(bounds, options);
    for (int a = -range.XNeg; a <= range.XPos; ++a) {
        if (!kernel_detail::EnumerateSlice(bounds, pw, decrease, mis, a, visit, stop)) {
            return false;
        }
    }
    return true;
}

}  // namespace zv
