#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "../wait_until.h"
#include "../wait_worker.h"
#include "platform/worker_thread.h"

namespace zv {
namespace {

// A worker that runs a supplied body; the body may call Report to run closures on the UI thread.
class TestWorker : public TWorkerThread {
  public:
    explicit TestWorker(std::function<void(TestWorker&)> body) : body_(std::move(body)) {}
    ~TestWorker() override {
        Terminate();
        WaitFor();
    }
    void Report(const std::function<void()>& f) { Synchronize(f); }
    using TWorkerThread::Terminated;

  protected:
    void Execute() override { body_(*this); }

  private:
    std::function<void(TestWorker&)> body_;
};

class WorkerThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { ReportQueue::AdoptCurrentThreadAsUi(); }
};

TEST_F(WorkerThreadTest, ReportsRunOnTheUiThreadInOrderWhileWaiting) {
    const auto ui = std::this_thread::get_id();
    std::vector<int> seen;
    bool allOnUi = true;
    TestWorker w([&](TestWorker& self) {
        for (int i = 0; i < 50; ++i) {
            self.Report([&, i] {
                allOnUi = allOnUi && std::this_thread::get_id() == ui;
                seen.push_back(i);
            });
        }
    });
    w.Start();
    {
        const test::TDeadline deadline("WaitFor of a worker that reports");
        w.WaitFor();  // would deadlock if waiting did not service the reports
    }
    ASSERT_EQ(seen.size(), 50u);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(seen[i], i);
    }
    EXPECT_TRUE(allOnUi);
    EXPECT_TRUE(w.Finished());
}

TEST_F(WorkerThreadTest, TheWorkerWaitsUntilItsReportHasRun) {
    std::atomic<int> stage{0};
    TestWorker w([&](TestWorker& self) {
        self.Report([&] { stage = 1; });
        // The report has run by the time Synchronize returns.
        if (stage.load() == 1) {
            stage = 2;
        }
    });
    w.Start();
    ASSERT_TRUE(test::WorkerEnds(&w, "the reporting worker"));
    EXPECT_EQ(stage.load(), 2);
}

TEST_F(WorkerThreadTest, TerminationIsSeenByTheWorkerAndStopsIt) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawStop{false};
    TestWorker w([&](TestWorker& self) {
        started = true;
        // Polls the flag as a kernel does, but gives up in the end, so that a lost stop fails.
        sawStop = test::WaitUntil([&] { return self.Terminated(); });
    });
    w.Start();
    ASSERT_TRUE(test::WaitUntil([&] { return started.load(); })) << "the worker never ran";
    w.Terminate();
    ASSERT_TRUE(test::WorkerEnds(&w, "the stopped worker"));
    EXPECT_TRUE(sawStop) << "the worker never saw the stop";
    EXPECT_TRUE(w.Finished());
}

TEST_F(WorkerThreadTest, TheWakeHookIsCalledForEveryReportAndDrainRunsThem) {
    std::atomic<int> wakes{0};
    ReportQueue::SetWakeHook([&] { ++wakes; });
    int ran = 0;
    TestWorker w([&](TestWorker& self) {
        self.Report([&] { ++ran; });
        self.Report([&] { ++ran; });
    });
    w.Start();
    // Drive the queue the way an event loop would, without WaitFor.
    EXPECT_TRUE(test::WaitUntil([&] { return w.Finished(); }, [] { ReportQueue::DrainReports(); }))
        << "the worker did not finish while its reports were drained";
    w.WaitFor();  // it has finished: this only joins its thread
    ReportQueue::SetWakeHook(nullptr);
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(wakes.load(), 2);
}

TEST_F(WorkerThreadTest, SeveralWorkersBlockedInReportsAllFinishWhileOneIsAwaited) {
    std::atomic<int> ran{0};
    std::vector<std::unique_ptr<TestWorker>> workers;
    for (int i = 0; i < 4; ++i) {
        workers.push_back(std::make_unique<TestWorker>([&](TestWorker& self) {
            for (int k = 0; k < 20; ++k) {
                self.Report([&] { ++ran; });
            }
        }));
        workers.back()->Start();
    }
    // Waiting for the first must run the reports of all, or the others could never finish.
    const test::TDeadline deadline("WaitFor of several workers blocked in reports");
    for (auto& w : workers) {
        w->WaitFor();
    }
    EXPECT_EQ(ran.load(), 80);
}

}  // namespace
}  // namespace zv
