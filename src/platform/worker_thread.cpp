/*
 * Carries closures from workers to the UI thread and manages the threads around that. One mutex
 * and one condition variable, shared by the whole process, cover queued reports, finished reports
 * and ended threads, so a waiter checks its own condition again after waking. Synchronize queues a
 * record from its own stack and sleeps; DrainReports runs the closure and marks the record done.
 */
#include "platform/worker_thread.h"

#include <pthread.h>
#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace zv {
namespace {

// Lives on the stack of the Synchronize call that queued it, which stays blocked until done is
// set; the queue can therefore hold plain pointers.
struct PendingReport {
    const std::function<void()>* closure;
    bool done = false;
};

struct QueueState {
    std::mutex mutex;
    std::condition_variable changed;  // a report was queued, a report ran, or a thread ended
    std::deque<PendingReport*> pending;
    std::function<void()> wakeHook;
    std::thread::id uiThread = std::this_thread::get_id();
};

QueueState& Queue() {
    static QueueState state;
    return state;
}

}  // namespace

void ReportQueue::SetWakeHook(std::function<void()> hook) {
    QueueState& q = Queue();
    std::lock_guard lock(q.mutex);
    q.wakeHook = std::move(hook);
}

void ReportQueue::AdoptCurrentThreadAsUi() {
    QueueState& q = Queue();
    std::lock_guard lock(q.mutex);
    q.uiThread = std::this_thread::get_id();
}

bool ReportQueue::OnUiThread() {
    QueueState& q = Queue();
    std::lock_guard lock(q.mutex);
    return q.uiThread == std::this_thread::get_id();
}

int ReportQueue::DrainReports() {
    QueueState& q = Queue();
    int ran = 0;
    for (;;) {
        PendingReport* report = nullptr;
        {
            // The lock covers only the removal, since a closure that calls OnUiThread or
            // Synchronize takes the same non-recursive mutex.
            std::lock_guard lock(q.mutex);
            if (q.pending.empty()) {
                return ran;
            }
            report = q.pending.front();
            q.pending.pop_front();
        }
        (*report->closure)();
        ++ran;
        {
            // Once done is set and the lock released, the worker may return and its record vanish,
            // so report isn't touched afterwards.
            std::lock_guard lock(q.mutex);
            report->done = true;
        }
        q.changed.notify_all();
    }
}

TWorkerThread::~TWorkerThread() {
    if (thread_.joinable()) {
        Terminate();
        WaitFor();
    }
}

void TWorkerThread::Start() {
    thread_ = std::thread([this] { Run(); });
}

void TWorkerThread::Run() {
    if (lowestPriority_) {
        sched_param param{};
        // SCHED_IDLE requires priority 0. The result is ignored: on failure the worker keeps its
        // normal scheduling.
        param.sched_priority = 0;
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
    }
    Execute();
    QueueState& q = Queue();
    {
        // Set under the lock so that it can't fall between WaitFor's check and its sleep, which
        // would lose the notification.
        std::lock_guard lock(q.mutex);
        finished_.store(true, std::memory_order_release);
    }
    q.changed.notify_all();
}

void TWorkerThread::WaitFor() {
    if (!thread_.joinable()) {
        return;
    }
    QueueState& q = Queue();
    for (;;) {
        ReportQueue::DrainReports();
        std::unique_lock lock(q.mutex);
        if (finished_.load(std::memory_order_acquire)) {
            break;
        }
        if (q.pending.empty()) {
            // Woken by a new report or by the end of a thread; the timeout only guards
            // against a missed wake-up.
            q.changed.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    thread_.join();
}

void TWorkerThread::Synchronize(const std::function<void()>& report) {
    // Queueing from the UI thread would make it wait for a report it has to run itself.
    if (ReportQueue::OnUiThread()) {
        report();  // already where reports run
        return;
    }
    QueueState& q = Queue();
    PendingReport pending{&report};
    std::function<void()> hook;
    {
        std::lock_guard lock(q.mutex);
        q.pending.push_back(&pending);
        // Copied so that the hook runs without the lock and may use the queue itself.
        hook = q.wakeHook;
    }
    q.changed.notify_all();
    if (hook) {
        hook();
    }
    std::unique_lock lock(q.mutex);
    q.changed.wait(lock, [&] { return pending.done; });
}

}  // namespace zv
