// The worker of a computing dialog: one job at a time on a worker thread at the lowest priority,
// its reports run on the UI thread, "Стоп" ends the computation early but still delivers its
// (partial) result, and ending the worker (closing the dialog) silences every later report.
//
// The owner (a dialog) holds one TDialogWorker and calls everything from the UI thread. A job runs
// on the worker thread with a copy of its input; it talks to the dialog only through
// TDialogReports::Post and its returned completion report, which run on the UI thread and never
// run after End(). A report must not Start or End the worker that runs it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

namespace zv {

class TDialogJobThread;

// What a running job may do besides computing. Worker thread only.
class TDialogReports {
  public:
    // Runs `report` on the UI thread and returns after it ran there; does nothing once the
    // worker was ended.
    void Post(const std::function<void()>& report);
    // Set by "Стоп" and by End(): the computation should stop and return what it has.
    const std::atomic<bool>& Halt() const;

  private:
    friend class TDialogJobThread;
    explicit TDialogReports(TDialogJobThread& thread) : thread_(thread) {}
    TDialogJobThread& thread_;
};

class TDialogWorker {
  public:
    // Runs on the worker thread; returns the completion report, which runs on the UI thread
    // (unless the worker was ended first). An empty report is allowed.
    using TJob = std::function<std::function<void()>(TDialogReports& reports)>;

    TDialogWorker();
    TDialogWorker(const TDialogWorker&) = delete;
    TDialogWorker& operator=(const TDialogWorker&) = delete;
    // Ends a running job (End).
    ~TDialogWorker();

    // Ends any previous job, then starts `job`. Running() holds from here until just before the
    // completion report runs.
    void Start(TJob job);
    // "Стоп": asks the job to stop early; its completion report still runs.
    void Stop();
    // Ends the job without acting on anything it still reports, waits for its thread and frees
    // it. Idempotent.
    void End();
    // Waits until the job's thread has ended, running its reports meanwhile (never other events).
    void WaitFor();
    bool Running() const { return running_; }

  private:
    std::unique_ptr<TDialogJobThread> thread_;
    bool running_ = false;
};

}  // namespace zv
