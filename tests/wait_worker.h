// Waiting in tests for worker threads, always with a deadline.
//
// WorkerEnds is how a test waits for a worker it started: it runs the queued reports while it
// polls, as TWorkerThread::WaitFor does, but gives up after the limit and fails with a message
// instead of hanging the test program. TDeadline guards a call that cannot be bounded from
// outside (a test of WaitFor itself): when the guarded scope has not ended in time, the program
// stops with a message naming what it waited for.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/worker_thread.h"
#include "wait_until.h"

namespace zv::test {

// Waits until `worker` has ended, running queued reports meanwhile, then joins it. Fails when
// there is no worker, or when it has not ended within `limit`. Call on the UI thread.
[[nodiscard]] inline ::testing::AssertionResult WorkerEnds(
    TWorkerThread* worker, const char* what = "the worker",
    std::chrono::steady_clock::duration limit = WaitLimit) {
    if (!worker) {
        return ::testing::AssertionFailure() << "no worker to wait for: " << what << " was never started";
    }
    if (!WaitUntil([worker] { return worker->Finished(); }, [] { ReportQueue::DrainReports(); }, limit)) {
        return ::testing::AssertionFailure()
               << what << " did not end within "
               << std::chrono::duration_cast<std::chrono::seconds>(limit).count() << " s";
    }
    worker->WaitFor();  // it has ended: this only joins its thread
    return ::testing::AssertionSuccess();
}

template <class Worker>
[[nodiscard]] ::testing::AssertionResult WorkerEnds(const std::unique_ptr<Worker>& worker,
                                                    const char* what = "the worker",
                                                    std::chrono::steady_clock::duration limit = WaitLimit) {
    return WorkerEnds(worker.get(), what, limit);
}

// Ends the test program with a message when the scope it guards lasts longer than `limit`.
class TDeadline {
  public:
    explicit TDeadline(std::string what, std::chrono::steady_clock::duration limit = WaitLimit)
        : what_(std::move(what)), watch_([this, limit] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, limit, [this] { return over_; })) {
                  std::fprintf(stderr, "deadline passed: %s did not end within %lld s\n", what_.c_str(),
                               static_cast<long long>(
                                   std::chrono::duration_cast<std::chrono::seconds>(limit).count()));
                  std::fflush(stderr);
                  std::abort();
              }
          }) {}
    TDeadline(const TDeadline&) = delete;
    TDeadline& operator=(const TDeadline&) = delete;
    ~TDeadline() {
        {
            std::lock_guard lock(mutex_);
            over_ = true;
        }
        ended_.notify_all();
        watch_.join();
    }

  private:
    std::string what_;
    std::mutex mutex_;
    std::condition_variable ended_;
    bool over_ = false;
    std::thread watch_;  // last: starts once the members it reads exist
};

}  // namespace zv::test
