/*
 * Runs the frequency-response worker on a real thread over a small hand-built room and checks what
 * reaches the shared state. The fixture keeps one TAppState for the suite and resets what the
 * tests use before each of them, so a result still at 77 was not written. A test makes a worker,
 * may hook the sink, starts the worker and waits for its end before it reads results. Status texts
 * pass through the sink, whose hook can terminate the worker from inside a report.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../wait_worker.h"
#include "engine/afc_thread.h"
#include "engine/freq_grid.h"
#include "engine/trig_tables.h"
#include "engine_test_support.h"

namespace zv {
namespace {

// Records the status texts a worker's reports set, and can stop the worker from inside a report.
class RecordingSink : public TAfcStatusSink, public test::TTextRecorder {
  public:
    void SetAfcStatusText(int, const std::string& text) override { Record(text); }
};

class AfcThreadTest : public ::testing::Test {
  protected:
    // The trig tables are filled once here and SetUp does not restore them, so no test may change
    // them.
    static void SetUpTestSuite() {
        state_ = std::make_unique<TAppState>();
        FillTrigTables(state_->Trig);
    }
    void SetUp() override {
        ReportQueue::AdoptCurrentThreadAsUi();
        TAppState& s = *state_;
        // A fresh project drops the edits of earlier tests, such as the 0.9 walls or the Amp of 2.
        s.Project = TRoomProject{};
        s.Project.RoomX = 5000;
        s.Project.RoomY = 4000;
        s.Project.RoomZ = 3000;
        // Loudspeaker and microphone are 1000 mm apart, so the direct path with Amp 1 gives 20
        // log10(1 / 1000 * 1000) = 0 dB at every frequency.
        s.Project.LS[0][0] = {1000, 2000, 1500, 1.0, 0.0};
        s.Project.Mic[0] = {2000, 2000, 1500};
        s.SpeedSound = 343;
        s.FreqPoints = 400;
        BuildFreqGrid(10, 500, 400, false, s.FreqTable.data());
        for (auto& row : s.AfcLevel) {
            row.fill(77.0);  // sentinel: untouched entries keep it
        }
        s.AfcMax.fill(77.0);
        s.AfcMin.fill(77.0);
        for (auto& v : s.OutputValid) {
            v = {false, false, false};
        }
    }

    // Only sets the worker up, so the caller can still hook the sink before StartWorker. `hi` is
    // the last index computed, itself included.
    std::unique_ptr<TSimpleAfcThread> Make(int slot, int hi) {
        auto w = std::make_unique<TSimpleAfcThread>(*state_, sink_);
        w->NumThread = slot;
        w->GrLS = 0;
        w->SelMic = 0;
        w->LoFreq = 0;
        w->HiFreq = hi;
        return w;
    }

    static std::unique_ptr<TAppState> state_;
    RecordingSink sink_;
};

std::unique_ptr<TAppState> AfcThreadTest::state_;

TEST_F(AfcThreadTest, CompletionStoresTheSlotsResultsOnly) {
    auto w = Make(3, 200);
    w->StartWorker();
    ASSERT_TRUE(test::WorkerEnds(w, "the AFC worker"));
    const TAppState& s = *state_;
    ASSERT_FALSE(sink_.Texts.empty());
    EXPECT_EQ(sink_.Texts.back(), "Готово");
    EXPECT_EQ(w->NumLS, 0);
    EXPECT_TRUE(s.OutputValid[3][OutAfc]);
    EXPECT_FALSE(s.OutputValid[3][OutArea]);
    for (int i = 0; i <= 200; ++i) {
        ASSERT_NEAR(s.AfcLevel[3][i], 0.0, 1e-9) << i;
    }
    EXPECT_EQ(s.AfcLevel[3][201], 77.0);  // above HiFreq
    EXPECT_EQ(s.AfcLevel[2][0], 77.0);    // other slots
    // The extremes sit one place above the slot: slot 3 writes entry 4 and leaves entry 3 alone.
    EXPECT_NEAR(s.AfcMax[4], 0.0, 1e-9);
    EXPECT_EQ(s.AfcMax[3], 77.0);
}

// The edits follow StartWorker without a lock, so the copies must be complete when it returns. An
// Amp of 2 read late would give 6.02 dB instead of 0.
TEST_F(AfcThreadTest, ItsCopiesAreTakenAtStart) {
    auto w = Make(0, 400);
    w->StartWorker();
    // Edits after the start do not reach the running computation.
    state_->Project.LS[0][0].Amp = 2.0;
    state_->SpeedSound = 1.0;
    state_->FreqTable[400] = 1e6;
    ASSERT_TRUE(test::WorkerEnds(w, "the AFC worker"));
    EXPECT_NEAR(state_->AfcLevel[0][400], 0.0, 1e-9);
}

TEST_F(AfcThreadTest, AStopDuringTheEnumerationLeavesTheSlotUntouched) {
    for (double& r : state_->Project.ReflW) {
        r = 0.9;
    }
    auto w = Make(0, 400);
    TSimpleAfcThread* raw = w.get();
    // Stop at the first progress report: the enumeration is under way.
    sink_.OnText = [raw](const std::string& t) {
        if (t.back() == '%') {
            raw->Terminate();
        }
    };
    w->StartWorker();
    ASSERT_TRUE(test::WorkerEnds(w, "the AFC worker"));
    // A single text shows that neither further progress nor a completion text followed the stop.
    EXPECT_EQ(sink_.Texts, std::vector<std::string>{"0%"});
    EXPECT_EQ(state_->AfcLevel[0][0], 77.0);
    EXPECT_EQ(state_->AfcMax[1], 77.0);
    EXPECT_FALSE(state_->OutputValid[0][OutAfc]);
}

TEST_F(AfcThreadTest, ACompletionReportAfterATerminationRequestDoesNothing) {
    auto w = Make(0, 400);
    TSimpleAfcThread* raw = w.get();
    // The last progress report (100%) comes after the enumeration; stopping then lets the
    // computation finish, but its completion report must do nothing.
    sink_.OnText = [raw](const std::string& t) {
        if (t == "100%") {
            raw->Terminate();
        }
    };
    w->StartWorker();
    ASSERT_TRUE(test::WorkerEnds(w, "the AFC worker"));
    EXPECT_EQ(sink_.Texts.back(), "100%");
    EXPECT_EQ(state_->AfcLevel[0][0], 77.0);
    EXPECT_FALSE(state_->OutputValid[0][OutAfc]);
}

// The middle case has both faults and expects the room's text, which fixes the order of the
// checks. Amp 0 counts as no loudspeaker.
TEST_F(AfcThreadTest, RefusalsReportTheirStatus) {
    const struct {
        double roomZ;
        double amp;
        const char* status;
    } cases[] = {{0.0, 1.0, "Комн???"}, {0.0, 0.0, "Комн???"}, {3000.0, 0.0, "Нет ГГ"}};
    for (const auto& c : cases) {
        sink_.Texts.clear();
        state_->Project.RoomZ = c.roomZ;
        state_->Project.LS[0][0].Amp = c.amp;
        auto w = Make(0, 400);
        w->StartWorker();
        ASSERT_TRUE(test::WorkerEnds(w, "the AFC worker"));
        EXPECT_EQ(sink_.Texts, std::vector<std::string>{c.status});
        EXPECT_EQ(state_->AfcLevel[0][0], 77.0);
    }
}

}  // namespace
}  // namespace zv
