// The interference-map worker on real threads: what its completion stores, the copies it takes
// at its start, stopping, a completion after a termination request, and its refusals.
#include "engine/area_thread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../wait_worker.h"
#include "engine/area_grid.h"
#include "engine/trig_tables.h"
#include "engine_test_support.h"

namespace zv {
namespace {

// Records the status texts a worker's reports set, and can stop the worker from inside a report.
class RecordingSink : public TAreaStatusSink, public test::TTextRecorder {
  public:
    void SetAreaStatusText(int, const std::string& text) override { Record(text); }
};

constexpr double Sentinel = 77.0;  // untouched entries keep it

class AreaThreadTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        state_ = std::make_unique<TAppState>();
        FillTrigTables(state_->Trig);
    }
    void SetUp() override {
        ReportQueue::AdoptCurrentThreadAsUi();
        TAppState& s = *state_;
        s.Project = TRoomProject{};
        s.Project.RoomX = 6000;
        s.Project.RoomY = 4000;
        s.Project.RoomZ = 3000;
        s.Project.LS[0][2] = {3000, 2000, 1500, 1.0, 0.0};
        s.SpeedSound = 343;
        for (auto& v : s.OutputValid) {
            v = {false, false, false};
        }
        map_ = std::make_unique<TAreaMap>();
        for (int slot : {0, 4}) {
            BuildAreaGrid(6000, 4000, 3000, TAreaOrientation::Horizontal, 1000, *map_, slot);
            FillAreaShift(*map_, slot, TAreaOrientation::Horizontal, 1500);
            map_->Amp[static_cast<std::size_t>(slot)].Fill(Sentinel);
        }
        map_->MaxAmp.fill(Sentinel);
        map_->MinAmp.fill(Sentinel);
        map_->ResultFreq.fill(Sentinel);
    }

    std::unique_ptr<TSimpleAreaThread> Make(int slot) {
        auto w = std::make_unique<TSimpleAreaThread>(*state_, *map_, sink_);
        w->NumThread = slot;
        w->GrLS = 2;
        w->Freq = 250.0;
        return w;
    }

    // Level of the direct sound alone (all walls 0) of the loudspeaker at the centre.
    double DirectLevel(int slot, int i, int j) const {
        const auto s = static_cast<std::size_t>(slot);
        const double d =
            std::hypot(map_->X[s](i, j) - 3000, map_->Y[s](i, j) - 2000, map_->Z[s](i, j) - 1500);
        return 20 * std::log10(1000.0 / std::max(d, 10.0));
    }

    bool SlotUntouched(int slot) const {
        const auto s = static_cast<std::size_t>(slot);
        for (double v : map_->Amp[s].Cells) {
            if (v != Sentinel) {
                return false;
            }
        }
        return map_->MaxAmp[1 + s] == Sentinel && map_->MinAmp[1 + s] == Sentinel &&
               map_->ResultFreq[s] == Sentinel && !state_->OutputValid[s][OutArea];
    }

    static std::unique_ptr<TAppState> state_;
    std::unique_ptr<TAreaMap> map_;
    RecordingSink sink_;
};

std::unique_ptr<TAppState> AreaThreadTest::state_;

TEST_F(AreaThreadTest, CompletionStoresTheSlotsResultOnly) {
    auto w = Make(4);
    w->StartWorker();
    ASSERT_TRUE(test::WorkerEnds(w, "the map worker"));
    // Walls 0: progress 0, 50, 100, then the completion.
    EXPECT_EQ(sink_.Texts, (std::vector<std::string>{"0%", "50%", "100%", "Готово"}));
    EXPECT_EQ(w->NumLS, 0);
    const TAreaGrid& amp = map_->Amp[4];
    ASSERT_EQ(amp.Columns, map_->XHigh[4] + 1);
    ASSERT_EQ(amp.Rows, map_->YHigh[4] + 1);
    double max = -1e300;
    double min = 1e300;
    for (int i = 0; i < amp.Columns; ++i) {
        for (int j = 0; j < amp.Rows; ++j) {
            ASSERT_NEAR(amp(i, j), DirectLevel(4, i, j), 1e-9) << i << "," << j;
            max = std::max(max, amp(i, j));
            min = std::min(min, amp(i, j));
        }
    }
    EXPECT_EQ(map_->MaxAmp[5], max);
    EXPECT_EQ(map_->MinAmp[5], min);
    EXPECT_EQ(map_->ResultFreq[4], 250.0);
    EXPECT_TRUE(state_->OutputValid[4][OutArea]);
    EXPECT_FALSE(state_->OutputValid[4][OutAfc]);
    // The shared scale and the other slots stay as they were.
    EXPECT_EQ(map_->MaxAmp[0], Sentinel);
    EXPECT_EQ(map_->MinAmp[0], Sentinel);
    EXPECT_TRUE(SlotUntouched(0));
}

TEST_F(AreaThreadTest, ItsCopiesAreTakenAtStart) {
    auto w = Make(0);
    w->StartWorker();
    // Edits after the start do not reach the running computation.
    state_->Project.LS[0][2].Amp = 5.0;
    state_->Project.ReflW[0] = 0.9;
    state_->SpeedSound = 1.0;
    map_->X[0].Fill(0.0);
    ASSERT_TRUE(test::WorkerEnds(w, "the map worker"));
    ASSERT_EQ(sink_.Texts.back(), "Готово");
    // Compare against the grid as it was at the start.
    BuildAreaGrid(6000, 4000, 3000, TAreaOrientation::Horizontal, 1000, *map_, 0);
    EXPECT_NEAR(map_->Amp[0](7, 9), DirectLevel(0, 7, 9), 1e-9);
    EXPECT_NEAR(map_->Amp[0](30, 2), DirectLevel(0, 30, 2), 1e-9);
}

TEST_F(AreaThreadTest, AStopDuringTheEnumerationLeavesTheSlotUntouched) {
    for (double& r : state_->Project.ReflW) {
        r = 0.9;
    }
    auto w = Make(0);
    TSimpleAreaThread* raw = w.get();
    // Stop at the first progress report: the enumeration is under way.
    sink_.OnText = [raw](const std::string& t) {
        if (t.back() == '%') {
            raw->Terminate();
        }
    };
    w->StartWorker();
    ASSERT_TRUE(test::WorkerEnds(w, "the map worker"));
    EXPECT_EQ(sink_.Texts, std::vector<std::string>{"0%"});
    EXPECT_TRUE(SlotUntouched(0));
}

TEST_F(AreaThreadTest, ACompletionReportAfterATerminationRequestDoesNothing) {
    auto w = Make(0);
    TSimpleAreaThread* raw = w.get();
    // The last progress report (100%) comes after the enumeration; stopping then lets the level
    // pass finish, but its completion report must do nothing.
    sink_.OnText = [raw](const std::string& t) {
        if (t == "100%") {
            raw->Terminate();
        }
    };
    w->StartWorker();
    ASSERT_TRUE(test::WorkerEnds(w, "the map worker"));
    EXPECT_EQ(sink_.Texts.back(), "100%");
    EXPECT_TRUE(SlotUntouched(0));
}

TEST_F(AreaThreadTest, RefusalsReportTheirStatus) {
    const struct {
        double roomZ;
        double amp;
        const char* status;
    } cases[] = {{0.0, 1.0, "Размеры"}, {0.0, 0.0, "Размеры"}, {3000.0, 0.0, "Нет ГГ"}};
    for (const auto& c : cases) {
        sink_.Texts.clear();
        state_->Project.RoomZ = c.roomZ;
        state_->Project.LS[0][2].Amp = c.amp;
        auto w = Make(0);
        w->StartWorker();
        ASSERT_TRUE(test::WorkerEnds(w, "the map worker"));
        EXPECT_EQ(sink_.Texts, std::vector<std::string>{c.status}) << c.roomZ << " " << c.amp;
        EXPECT_TRUE(SlotUntouched(0));
    }
}

}  // namespace
}  // namespace zv
