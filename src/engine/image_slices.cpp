/*
 * Hands out outer indices to the calling thread and its helpers, and merges their buffers in index
 * order. The constructor settles the helper count, from the options or from a process-wide tally
 * of busy threads that the destructor gives back. In Run, threads claim slices under one mutex,
 * compute them unlocked and mark them ready; the calling thread merges the oldest unmerged slice
 * once it is ready and otherwise computes one itself. A failed slice or a raised stop flag ends
 * the claiming, and Run joins its helpers before it returns.
 */
#include "engine/image_slices.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

namespace {

// Threads of all running computations that chose their count automatically.
std::atomic<int> BusyThreads{0};

int Cores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

}  // namespace

// MaxOrder keeps its value, so the slices that remain hold the same images as in the full walk.
TImageBounds OuterRange(const TImageBounds& bounds, const TKernelOptions& options) {
    TImageBounds range = bounds;
    if (options.OuterLimit >= 0) {
        range.XNeg = std::min(bounds.XNeg, options.OuterLimit);
        range.XPos = std::min(bounds.XPos, options.OuterLimit);
    }
    return range;
}

TSliceRunner::TSliceRunner(const TImageBounds& bounds, const TKernelOptions& options)
    : bounds_(OuterRange(bounds, options)), options_(options) {
    const int slices = bounds_.XPos + bounds_.XNeg + 1;
    if (options.Threads > 0) {
        helpers_ = std::min(options.Threads, slices) - 1;
        return;
    }
    // Take the free cores, if any, without letting two computations both take the last one.
    counted_ = true;
    // With 8 cores, 3 busy threads and enough slices, this takes 4 helpers and raises the tally to
    // 8. The calling thread is counted even when no core is free. A failed exchange reloads busy,
    // so the next try starts from the current tally.
    int busy = BusyThreads.load();
    for (;;) {
        const int free = Cores() - busy - 1;
        const int want = std::max(0, std::min(free, slices - 1));
        if (BusyThreads.compare_exchange_weak(busy, busy + 1 + want)) {
            helpers_ = want;
            break;
        }
    }
}

TSliceRunner::~TSliceRunner() {
    if (counted_) {
        BusyThreads.fetch_sub(helpers_ + 1);
    }
}

bool TSliceRunner::Run(std::size_t partialSize, const TSliceWork& work, const TSliceMerge& merge,
                       const std::function<void(int)>& progress, const std::atomic<bool>& stop) {
    const int first = -bounds_.XNeg;
    const int slices = bounds_.XPos + bounds_.XNeg + 1;
    // A ring of partial buffers: slice u uses buffer u % window, so at most `window` slices are
    // computed ahead of the merge.
    const int window = std::min(slices, 2 * (helpers_ + 1) + 1);
    std::vector<std::vector<double>> buffers(static_cast<std::size_t>(window),
                                             std::vector<double>(partialSize));

    std::mutex mutex;
    std::condition_variable changed;
    // The mutex guards next, merged, ready and abort. A buffer is used unlocked, first by the
    // thread that claimed its slice, then by the merge.
    int next = 0;    // the next slice to claim
    int merged = 0;  // slices merged so far
    std::vector<char> ready(static_cast<std::size_t>(window), 0);
    bool abort = false;

    // Computes slice u on `thread`; with the lock held on entry and on return.
    auto compute = [&](std::unique_lock<std::mutex>& lock, int u, int thread) {
        double* partial = buffers[static_cast<std::size_t>(u % window)].data();
        lock.unlock();
        std::fill(partial, partial + partialSize, 0.0);
        const bool ok = work(first + u, thread, partial);
        lock.lock();
        if (ok) {
            ready[static_cast<std::size_t>(u % window)] = 1;
        } else {
            abort = true;
        }
        changed.notify_all();
    };
    // Slice merged + window would reuse the buffer of slice merged, so it has to wait for that
    // merge.
    auto claimable = [&] { return next < slices && next < merged + window; };

    std::vector<std::thread> helpers;
    for (int h = 1; h <= helpers_; ++h) {
        helpers.emplace_back([&, h] {
            if (options_.IdleHelpers) {
                sched_param param{};
                param.sched_priority = 0;
                pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
            }
            std::unique_lock lock(mutex);
            for (;;) {
                changed.wait(lock, [&] { return abort || next >= slices || claimable(); });
                if (abort || next >= slices) {
                    return;
                }
                // The increment happens while the lock is still held, so no two threads get the
                // same slice.
                compute(lock, next++, h);
            }
        });
    }

    bool stopped = false;
    {
        std::unique_lock lock(mutex);
        while (merged < slices) {
            if (stop.load(std::memory_order_relaxed) || abort) {
                stopped = true;
                abort = true;
                changed.notify_all();
                break;
            }
            const auto slot = static_cast<std::size_t>(merged % window);
            if (ready[slot]) {
                ready[slot] = 0;
                lock.unlock();
                merge(buffers[slot].data());
                if (bounds_.MaxOrder > 0 && options_.OuterLimit < 0 && progress) {
                    progress(kernel_detail::ProgressPercent(bounds_, first + merged));
                }
                lock.lock();
                // Raised only after merge has returned; any sooner, a helper could claim the slot
                // and zero the buffer while it is being read.
                ++merged;
                changed.notify_all();
            } else if (claimable()) {
                compute(lock, next++, 0);
            } else {
                // The stop flag is raised without a notification; look again soon.
                changed.wait_for(lock, std::chrono::milliseconds(1));
            }
        }
    }
    // The lock must be released by now, because helpers need it to wake, see the end and return.
    // They use this function's locals, so none may outlive the call.
    for (std::thread& t : helpers) {
        t.join();
    }
    return !stopped;
}

}  // namespace zv
