// Worker threads that talk to the UI thread only through synchronous reports.
//
// A worker runs Execute() on its own std::thread at the lowest scheduling priority. To change
// shared state it calls Synchronize(closure): the closure is queued for the UI thread, the UI
// thread is woken through the hook its owner installed, and the worker blocks until the closure
// has run there. The UI thread runs queued reports from its event loop (DrainReports) and from
// WaitFor, which keeps servicing reports while it waits for a worker to end, so a worker blocked
// in a report can always finish.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace zv {

// The report queue of the process. The UI thread is the thread that first touches the queue
// (normally when the window installs its wake hook).
class ReportQueue {
  public:
    // Called from any thread after a report was queued; it must arrange for DrainReports() to run
    // on the UI thread soon (e.g. a queued call in the event loop). May be empty.
    static void SetWakeHook(std::function<void()> hook);
    // Runs every queued report, in order, on the calling (UI) thread. Returns how many ran.
    static int DrainReports();
    // Marks the calling thread as the UI thread.
    static void AdoptCurrentThreadAsUi();
    static bool OnUiThread();
};

class TWorkerThread {
  public:
    TWorkerThread() = default;
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;
    // The thread must have ended (WaitFor) before the object is destroyed; as a last resort the
    // destructor terminates and waits itself.
    virtual ~TWorkerThread();

    // Starts the thread. A worker object runs once.
    void Start();
    // Requests termination: sets a flag that Execute polls. Any thread.
    void Terminate() { terminated_.store(true, std::memory_order_relaxed); }
    bool Terminated() const { return terminated_.load(std::memory_order_relaxed); }
    // Whether Execute has returned.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    // UI thread: waits until the thread has ended, running queued reports meanwhile. Never runs
    // other events of the UI.
    void WaitFor();

    // Owner's choice before Start(): run at the lowest priority (default) or normal.
    void SetLowestPriority(bool lowest) { lowestPriority_ = lowest; }

  protected:
    virtual void Execute() = 0;
    // Worker thread: runs `report` on the UI thread and returns after it has run there.
    void Synchronize(const std::function<void()>& report);
    // The stop flag itself, for kernels that poll it in hot loops.
    const std::atomic<bool>& TerminatedFlag() const { return terminated_; }

  private:
    void Run();

    std::thread thread_;
    std::atomic<bool> terminated_{false};
    std::atomic<bool> finished_{false};
    bool lowestPriority_ = true;
};

}  // namespace zv
