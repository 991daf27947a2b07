// The dialogs' worker: reports run on the UI thread in order, "Стоп" still delivers the completion
// report, ending silences every later report, and a new start ends the previous job.
#include "ui/dialog_worker.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/worker_thread.h"
#include "tests/wait_until.h"

namespace zv::testing {
namespace {

// A job that reports 1, 2, 3, then waits for the halt flag when `untilHalt`, and completes with
// the sum of what it reported (and -1 added when halted).
TDialogWorker::TJob CountingJob(std::vector<int>& seen, std::vector<std::thread::id>& threads, int& completed,
                                bool untilHalt) {
    return [&seen, &threads, &completed, untilHalt](TDialogReports& reports) -> std::function<void()> {
        int sum = 0;
        for (int k = 1; k <= 3; ++k) {
            sum += k;
            reports.Post([&seen, &threads, k] {
                seen.push_back(k);
                threads.push_back(std::this_thread::get_id());
            });
        }
        if (untilHalt) {
            while (!reports.Halt().load()) {
                std::this_thread::yield();
            }
            sum -= 1;
        }
        return [&completed, sum] { completed = sum; };
    };
}

// The test's own thread is where reports run, as the window makes its thread at start: without
// it, whichever thread first touched the report queue would count as the UI thread.
class DialogWorker : public ::testing::Test {
  protected:
    void SetUp() override { ReportQueue::AdoptCurrentThreadAsUi(); }
};

TEST_F(DialogWorker, ReportsRunOnTheUiThreadInOrderThenTheCompletion) {
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    int completed = 0;
    TDialogWorker worker;
    EXPECT_FALSE(worker.Running());
    worker.Start(CountingJob(seen, threads, completed, false));
    EXPECT_TRUE(worker.Running());
    ASSERT_TRUE(test::WaitUntil([&] { return !worker.Running(); }, [] { ReportQueue::DrainReports(); }));
    worker.WaitFor();  // the job has ended: this only joins its thread
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
    for (const std::thread::id& id : threads) {
        EXPECT_EQ(id, std::this_thread::get_id());
    }
    EXPECT_EQ(completed, 6);
}

TEST_F(DialogWorker, StopEndsTheJobEarlyAndStillDeliversItsResult) {
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    int completed = 0;
    TDialogWorker worker;
    worker.Start(CountingJob(seen, threads, completed, true));
    ASSERT_TRUE(test::WaitUntil([&] { return seen.size() == 3; }, [] { ReportQueue::DrainReports(); }));
    EXPECT_TRUE(worker.Running());
    worker.Stop();
    ASSERT_TRUE(test::WaitUntil([&] { return !worker.Running(); }, [] { ReportQueue::DrainReports(); }));
    worker.WaitFor();  // the job has ended: this only joins its thread
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(completed, 5);
}

TEST_F(DialogWorker, EndSilencesTheJobAndANewStartEndsThePrevious) {
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    int completed = 0;
    TDialogWorker worker;
    worker.Start(CountingJob(seen, threads, completed, true));
    ASSERT_TRUE(test::WaitUntil([&] { return !seen.empty(); }, [] { ReportQueue::DrainReports(); }));
    worker.End();
    EXPECT_FALSE(worker.Running());
    EXPECT_EQ(completed, 0);
    const std::size_t before = seen.size();
    ReportQueue::DrainReports();
    EXPECT_EQ(seen.size(), before);
    worker.End();  // idempotent

    // A running job is ended, silently, by the next start; only the second completes.
    int second = 0;
    std::vector<int> seen2;
    worker.Start(CountingJob(seen, threads, completed, true));
    worker.Start(CountingJob(seen2, threads, second, false));
    ASSERT_TRUE(test::WaitUntil([&] { return !worker.Running(); }, [] { ReportQueue::DrainReports(); }));
    worker.WaitFor();  // the job has ended: this only joins its thread
    EXPECT_EQ(completed, 0);
    EXPECT_EQ(second, 6);
    EXPECT_EQ(seen2, (std::vector<int>{1, 2, 3}));
}

TEST_F(DialogWorker, DestroyingARunningWorkerEndsItsThread) {
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    int completed = 0;
    {
        TDialogWorker worker;
        worker.Start(CountingJob(seen, threads, completed, true));
    }
    EXPECT_EQ(completed, 0);
    ReportQueue::DrainReports();
    EXPECT_EQ(completed, 0);
}

}  // namespace
}  // namespace zv::testing
