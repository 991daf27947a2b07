#include "ui/dialog_worker.h"

#include <utility>

#include "platform/worker_thread.h"

namespace zv {

// The thread of one job. `running` belongs to the owning TDialogWorker and is touched only on the
// UI thread (in reports and by the owner).
class TDialogJobThread : public TWorkerThread {
  public:
    TDialogJobThread(TDialogWorker::TJob job, bool& running) : job_(std::move(job)), running_(running) {}
    // UI thread: ends the thread before the members it reads go.
    ~TDialogJobThread() override {
        End();
        WaitFor();
    }

    void Halt() { halt_.store(true, std::memory_order_relaxed); }
    void End() {
        Terminate();
        Halt();
    }
    const std::atomic<bool>& HaltFlag() const { return halt_; }

    void Post(const std::function<void()>& report) {
        Synchronize([&] {
            if (!Terminated()) {
                report();
            }
        });
    }

  protected:
    void Execute() override {
        TDialogReports reports(*this);
        const std::function<void()> done = job_(reports);
        Synchronize([&] {
            if (Terminated()) {
                return;
            }
            running_ = false;
            if (done) {
                done();
            }
        });
    }

  private:
    TDialogWorker::TJob job_;
    bool& running_;
    std::atomic<bool> halt_{false};
};

void TDialogReports::Post(const std::function<void()>& report) {
    thread_.Post(report);
}

const std::atomic<bool>& TDialogReports::Halt() const {
    return thread_.HaltFlag();
}

TDialogWorker::TDialogWorker() = default;

TDialogWorker::~TDialogWorker() {
    End();
}

void TDialogWorker::Start(TJob job) {
    End();
    thread_ = std::make_unique<TDialogJobThread>(std::move(job), running_);
    running_ = true;
    thread_->Start();
}

void TDialogWorker::Stop() {
    if (thread_) {
        thread_->Halt();
    }
}

void TDialogWorker::End() {
    if (!thread_) {
        return;
    }
    thread_->End();
    thread_->WaitFor();
    thread_.reset();
    running_ = false;
}

void TDialogWorker::WaitFor() {
    if (thread_) {
        thread_->WaitFor();
    }
}

}  // namespace zv
