
/*
 * Works the AFC slots of the main window as a user would and checks both what shows (status text,
 * colour, tick) and what lands in State(). A test writes the room into the project, picks a group
 * and a microphone through the combo boxes, which starts a worker, waits for it, and reads the
 * results. The room has to be in place before the slot is configured, because a run on a room of
 * zero size is refused. The last tests are typed: the same start, stop and close checks run on the
 * AFC slots and on the map slots.
 */
#include <cmath>

#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"

namespace zv::testing {
namespace {

class AfcPanel : public WindowTest {
  protected:
    // A 5000 x 4000 x 3000 mm room with every wall at `walls`; loudspeaker 1 of group 1 1000 mm
    // from microphone 1.
    void SetUpRoom(double walls, double amp = 1.0) {
        // These are plain stores into the project, so a test calls this before it starts a slot.
        // Loudspeaker and microphone differ in x alone, 2000 - 1000 = 1000 mm, which the expected
        // levels below rest on.
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        for (double& w : p.ReflW) {
            w = walls;
        }
        p.LS[0][0] = {1000, 2000, 1500, amp, 0};
        p.Mic[0] = {2000, 2000, 1500};
    }

    // The group goes first: without a microphone it starts nothing, so on a fresh slot the run
    // starts at the second choice, with both settings known.
    void Configure(int slot, int group, int mic) {
        form->GrLSAFCComboBox[slot]->UserSelect(group);
        form->MicAFCComboBox[slot]->UserSelect(mic);
    }

    // A slot without a worker passes at once, so tests of refused slots can call this too. The
    // ASSERT leaves only this helper: after a failure the test body goes on, with the failure
    // recorded.
    void WaitSlot(int slot) {
        if (TSimpleAfcThread* w = form->AfcWorker(slot)) {
            ASSERT_TRUE(test::WorkerEnds(w, "the AFC slot's worker"));
        }
    }

    // Every text the slot's status field shows, in order.
    std::shared_ptr<QStringList> RecordStatus(int slot) {
        // The list is shared with the connected lambda, so it lives as long as either needs it.
        // textChanged fires only when the text really changes; setting the same text again adds no
        // entry.
        auto texts = std::make_shared<QStringList>();
        QObject::connect(form->OutAFCStatusEdit[slot], &QLineEdit::textChanged,
                         [texts](const QString& t) { texts->push_back(t); });
        return texts;
    }
};

// The box is ticked first so that the refusal has something to undo.
TEST_F(AfcPanel, AGroupWithoutAMicrophoneStartsNothing) {
    form->OutAFCCheckBox[0]->setChecked(true);
    form->GrLSAFCComboBox[0]->UserSelect(2);
    EXPECT_FALSE(form->AfcWorkerExists(0));
    EXPECT_FALSE(form->OutAFCCheckBox[0]->isChecked());
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), "");
}

TEST_F(AfcPanel, AConfiguredSlotComputesAndShowsItsProgressAndResult) {
    SetUpRoom(0.0);
    Configure(0, 1, 1);
    WaitSlot(0);
    // A restart of the finished slot shows the whole sequence; with bare walls the enumeration
    // has three outer indices, hence three progress reports.
    auto texts = RecordStatus(0);
    // Choosing the entry that is already current still restarts the slot. The leading "" in the
    // expected list is the first run's final text being cleared, and it is recorded only because
    // that run had left a text.
    form->MicAFCComboBox[0]->UserSelect(1);
    WaitSlot(0);
    EXPECT_EQ(*texts, QStringList({"", Q("Расчет"), "0%", "50%", "100%", Q("Готово")}));
    EXPECT_TRUE(form->OutAFCStatusEdit[0]->Bold());
    EXPECT_EQ(form->OutAFCStatusEdit[0]->FontColor(), ColorBlack);
    EXPECT_TRUE(form->OutAFCCheckBox[0]->isChecked());
    const TAppState& s = form->State();
    EXPECT_TRUE(s.OutputValid[0][OutAfc]);
    // One path of amplitude 1 at 1000 mm: 0 dB everywhere.
    for (int i = 0; i <= s.FreqPoints; ++i) {
        ASSERT_NEAR(s.AfcLevel[0][i], 0.0, 1e-9) << i;
    }
    // The extremes of this run are read at index 1, while its curve and its validity flag are at
    // index 0.
    EXPECT_NEAR(s.AfcMax[1], 0.0, 1e-9);
    EXPECT_NEAR(s.AfcMin[1], 0.0, 1e-9);
}

TEST_F(AfcPanel, RefusalsShowInTheStatus) {
    Configure(0, 1, 1);  // the room is still 0 x 0 x 0
    WaitSlot(0);
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Комн???"));
    EXPECT_FALSE(form->OutAFCCheckBox[0]->isChecked());
    EXPECT_FALSE(form->OutAFCStatusEdit[0]->Bold());

    // SetUpRoom fills only LS[0][0], which is combo entry 1. Entry 2 reads column 1 of the
    // loudspeaker table, so the room now passes and the missing loudspeaker is what stops the run.
    SetUpRoom(0.0);
    Configure(1, 2, 1);  // group 2 has no sounding loudspeaker
    WaitSlot(1);
    EXPECT_EQ(form->OutAFCStatusEdit[1]->text(), Q("Нет ГГ"));
    EXPECT_FALSE(form->State().OutputValid[1][OutAfc]);
}

TEST_F(AfcPanel, ChangingTheGroupMidRunDiscardsTheOldResult) {
    SetUpRoom(0.9);                                               // long enough to be still running
    form->State().Project.LS[0][1] = {1000, 2000, 1500, 2.0, 0};  // group 2: twice the amplitude
    auto texts = RecordStatus(0);
    Configure(0, 1, 1);
    // The run for group 1 is still going here, so this choice has to end it and start another in
    // the same slot.
    form->GrLSAFCComboBox[0]->UserSelect(2);
    WaitSlot(0);
    // Exactly one completion: the interrupted run must not report itself as finished, before or
    // after the second one does.
    EXPECT_EQ(texts->count(Q("Готово")), 1);
    EXPECT_EQ(texts->back(), Q("Готово"));
    // A copy, because the next run of the slot overwrites AfcLevel[0].
    const std::array<double, FreqTableSize> group2 = form->State().AfcLevel[0];

    // The same slot computed for group 1 alone is 20 log10 2 lower everywhere.
    form->GrLSAFCComboBox[0]->UserSelect(1);
    WaitSlot(0);
    const TAppState& s = form->State();
    // Both groups stand at the same place, so every path differs by the factor 2 alone and the
    // curve's shape drops out: 20 log10 2 is about 6.02 dB at each frequency.
    for (int i = 0; i <= s.FreqPoints; i += 50) {
        EXPECT_NEAR(group2[i] - s.AfcLevel[0][i], 20 * std::log10(2.0), 1e-9) << i;
    }
}

// No run is needed here: the validity flags and colours are set by hand, and the combo entries
// only tell which slots a change concerns.
TEST_F(AfcPanel, StaleMarkingHitsTheRightSlotsOfBothPanels) {
    form->GrLSAFCComboBox[0]->SetItemIndex(1);
    form->GrLSAFCComboBox[1]->SetItemIndex(2);
    form->MicAFCComboBox[1]->SetItemIndex(1);
    form->GrLSAreaComboBox[2]->SetItemIndex(1);
    // A reference, so the checks see what MarkOutputsStale writes.
    auto& valid = form->State().OutputValid;
    auto reset = [&] {
        for (int i = 0; i < NumSlots; ++i) {
            valid[i] = {true, true, true};
            form->OutAFCStatusEdit[i]->SetFontColor(ColorBlack);
            form->OutAreaStatusEdit[i]->SetFontColor(ColorBlack);
        }
    };

    reset();
    // Entry 1 is chosen in AFC slot 0 and map slot 2. AFC slot 1 has entry 2 and must stay valid,
    // as must the slots with no group set here.
    form->MarkOutputsStale(StaleGroup);  // current group 0 = entry 1
    for (int i = 0; i < NumSlots; ++i) {
        EXPECT_EQ(valid[i][OutAfc], i != 0) << i;
        EXPECT_EQ(valid[i][OutArea], i != 2) << i;
        EXPECT_EQ(form->OutAFCStatusEdit[i]->FontColor(), i == 0 ? ColorRed : ColorBlack);
        EXPECT_EQ(form->OutAreaStatusEdit[i]->FontColor(), i == 2 ? ColorRed : ColorBlack);
    }

    reset();
    // Microphone index 0 is combo entry 1, chosen in AFC slot 1 only. The maps have no microphone
    // setting, so none of them goes stale.
    form->MarkOutputsStale(StaleMic, 0);
    for (int i = 0; i < NumSlots; ++i) {
        EXPECT_EQ(valid[i][OutAfc], i != 1) << i;
        EXPECT_TRUE(valid[i][OutArea]);
    }

    reset();
    form->OutAFCStatusEdit[3]->setText(Q("Готово"));
    form->MarkOutputsStale(StaleAll);
    for (int i = 0; i < NumSlots; ++i) {
        EXPECT_FALSE(valid[i][0] || valid[i][1] || valid[i][2]);
        EXPECT_EQ(form->OutAFCStatusEdit[i]->FontColor(), ColorRed);
        EXPECT_EQ(form->OutAreaStatusEdit[i]->FontColor(), ColorRed);
    }
    // Marking changes neither the text nor the box.
    EXPECT_EQ(form->OutAFCStatusEdit[3]->text(), Q("Готово"));
    EXPECT_TRUE(form->OutAFCCheckBox[3]->isChecked());
}

TEST_F(AfcPanel, RecalculateRestartsExactlyTheStaleSlots) {
    SetUpRoom(0.0);
    Configure(0, 1, 1);
    Configure(1, 1, 1);
    WaitSlot(0);
    WaitSlot(1);
    // Clearing the flag by hand makes slot 1 stale while slot 0 stays current.
    form->State().OutputValid[1][OutAfc] = false;
    form->OutAFCCheckBox[5]->setChecked(true);  // unconfigured and not up to date: only unticked
    // Recording starts after both runs have ended, so whatever is recorded comes from the button.
    auto texts0 = RecordStatus(0);
    auto texts1 = RecordStatus(1);
    form->Button7->click();
    WaitSlot(1);
    // A restart would at least have cleared the finished text, so an empty list shows that slot 0
    // was left alone.
    EXPECT_TRUE(texts0->isEmpty());
    ASSERT_FALSE(texts1->isEmpty());
    EXPECT_EQ(texts1->back(), Q("Готово"));
    EXPECT_FALSE(form->OutAFCCheckBox[5]->isChecked());
}

TEST_F(AfcPanel, AGridChangeRebuildsTheGridAndRecomputesOnIt) {
    SetUpRoom(0.0);
    form->ComboBox13->SetItemIndex(1);  // exponential: takes effect at the next grid change only
    // Still the old table: its first step is 1.225 above 10, while the exponential one gives about
    // 10.04 at index 1.
    EXPECT_DOUBLE_EQ(form->State().FreqTable[1], 11.225);
    Configure(0, 1, 1);
    WaitSlot(0);
    form->ComboBox5->UserSelect(4);  // 1000 steps
    WaitSlot(0);
    const TAppState& s = form->State();
    EXPECT_EQ(s.FreqPoints, 1000);
    // Entry k of the exponential grid is 10 * 50^(k / 1000), so it runs from 10 at k = 0 to 500 at
    // k = 1000.
    EXPECT_NEAR(s.FreqTable[1], 10.0 * std::pow(50.0, 1.0 / 1000), 1e-9);
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Готово"));
    // The last point of the new grid; a result computed on it has to reach this far.
    EXPECT_NEAR(s.AfcLevel[0][1000], 0.0, 1e-9);
}

// The old status text has to survive: while a project loads, a choice must not even clear the
// field, unlike the refusal of a group without a microphone.
TEST_F(AfcPanel, NothingStartsWhileAProjectLoads) {
    SetUpRoom(0.0);
    form->State().ProjectLoading = true;
    form->OutAFCStatusEdit[0]->setText(Q("Готово"));
    Configure(0, 1, 1);
    EXPECT_FALSE(form->AfcWorkerExists(0));
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Готово"));
}

TEST_F(AfcPanel, PathsThatCancelExactlyStillComplete) {
    SetUpRoom(0.0);
    // A second loudspeaker of group 1 at the same place with the opposite amplitude: the sum is
    // exactly 0 at every frequency, and its logarithm would be minus infinity.
    form->State().Project.LS[1][0] = {1000, 2000, 1500, -1.0, 0};
    Configure(0, 1, 1);
    WaitSlot(0);
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Готово"));
    // The level has a floor of -140 dB and the phase is pi/2. Both are compared exactly, and index
    // 7 stands for any frequency, since the cancellation does not depend on it.
    EXPECT_EQ(form->State().AfcLevel[0][7], -140.0);
    EXPECT_EQ(form->State().AfcPhase[0][7], 1.5707963267948966);
}

TEST_F(AfcPanel, TheCustomColourEntryOpensTheColourDialog) {
    // The answer is queued before the dialog is asked for, as the entry opens it at once.
    dialogs->Colors.push_back(0x123456u);
    TColorBox* box = form->OutAFCColorBox[2];
    box->setCurrentIndex(1);
    // Emitted by hand, because Qt sends activated only for a choice made by the user, not for
    // setCurrentIndex.
    Q_EMIT box->activated(1);
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(dialogs->Calls[0].Kind, "color");
    EXPECT_EQ(box->Selected(), 0x123456u);
    // The chosen colour becomes entry 0 and is selected, which leaves entry 1 free to open the
    // dialog again.
    EXPECT_EQ(box->currentIndex(), 0);
}

TEST_F(AfcPanel, AFinishedCurveIsDrawnInItsSlotColourOnTheAfcTab) {
    SetUpRoom(0.5);
    form->TabControl1->setCurrentIndex(3);
    Configure(0, 1, 1);
    WaitSlot(0);
    const QImage& img = form->Image1->Picture();
    ASSERT_EQ(img.size(), form->Image1->size());
    int curvePixels = 0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            // pixel() returns alpha in the top byte, so the mask leaves the colour alone; each
            // exact match adds 1.
            curvePixels += (img.pixel(x, y) & 0xFFFFFF) == DefaultSlotColors[0];
        }
    }
    EXPECT_GT(curvePixels, 100);
}

// The job control both output panels share, run on each: the AFC slots and the map slots.
struct AfcJobs {
    static void Configure(TForm1& f, int slot) {
        f.GrLSAFCComboBox[slot]->UserSelect(1);
        f.MicAFCComboBox[slot]->UserSelect(1);
    }
    static void ChooseNoGroup(TForm1& f, int slot) { f.GrLSAFCComboBox[slot]->UserSelect(0); }
    static bool Exists(const TForm1& f, int slot) { return f.AfcWorkerExists(slot); }
    // The worker is dereferenced unchecked, so callers assert Exists first.
    static bool Finished(const TForm1& f, int slot) { return f.AfcWorker(slot)->Finished(); }
    static TEdit* Status(const TForm1& f, int slot) { return f.OutAFCStatusEdit[slot]; }
    static constexpr int Output = OutAfc;
};

// The frequency is filled in last, so the slot has its group and plane by the time a run can
// start.
struct MapJobs {
    static void Configure(TForm1& f, int slot) {
        f.ComboBox9->SetItemIndex(0);
        f.GrLSAreaComboBox[slot]->UserSelect(1);
        f.TransAreaEdit[slot]->setText("1500");
        f.FreqAreaEdit[slot]->setText("100");
    }
    static void ChooseNoGroup(TForm1& f, int slot) { f.GrLSAreaComboBox[slot]->UserSelect(0); }
    static bool Exists(const TForm1& f, int slot) { return f.AreaWorkerExists(slot); }
    static bool Finished(const TForm1& f, int slot) { return f.AreaWorker(slot)->Finished(); }
    static TEdit* Status(const TForm1& f, int slot) { return f.OutAreaStatusEdit[slot]; }
    static constexpr int Output = OutArea;
};

// Jobs is not used in the body; it gives each kind of slot a fixture of its own, and the tests
// reach its functions as TypeParam.
template <class Jobs>
class SlotJobs : public WindowTest {
  protected:
    // Walls of 0.9 keep the runs going long enough to be caught running.
    void SetUpLongRuns() {
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        for (double& w : p.ReflW) {
            w = 0.9;
        }
        p.LS[0][0] = {1000, 2000, 1500, 1.0, 0};
        p.Mic[0] = {2000, 2000, 1500};
    }
};

using JobKinds = ::testing::Types<AfcJobs, MapJobs>;
TYPED_TEST_SUITE(SlotJobs, JobKinds);

TYPED_TEST(SlotJobs, ClosingEndsEveryRunningWorkerBeforeTheRowsGo) {
    // A typed test derives from a base that depends on TypeParam, so inherited members need this->
    // to be found.
    this->SetUpLongRuns();
    TForm1& f = *this->form;
    for (int slot = 0; slot < 4; ++slot) {
        TypeParam::Configure(f, slot);
    }
    f.FormClose();
    for (int slot = 0; slot < NumSlots; ++slot) {
        EXPECT_FALSE(TypeParam::Exists(f, slot)) << slot;
        // The status fields go with the rows, and their pointers have to be reset so that nothing
        // uses them afterwards.
        EXPECT_EQ(TypeParam::Status(f, slot), nullptr) << slot;
    }
    // No report may be left in the queue, since it would be delivered to a row that is gone.
    EXPECT_EQ(ReportQueue::DrainReports(), 0);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_FALSE(f.State().OutputValid[slot][TypeParam::Output]) << slot;
    }
}

TYPED_TEST(SlotJobs, ChoosingNoGroupStopsTheRunningWorker) {
    this->SetUpLongRuns();
    TForm1& f = *this->form;
    TypeParam::Configure(f, 2);
    ASSERT_TRUE(TypeParam::Exists(f, 2));
    QStringList texts;
    QObject::connect(TypeParam::Status(f, 2), &QLineEdit::textChanged,
                     [&texts](const QString& t) { texts.push_back(t); });
    TypeParam::ChooseNoGroup(f, 2);
    ASSERT_TRUE(TypeParam::Exists(f, 2));  // ended, kept until the next start
    EXPECT_TRUE(TypeParam::Finished(f, 2));
    // Delivers whatever the ended run had still queued; only after this does the absence of a
    // completion text mean anything.
    ReportQueue::DrainReports();
    ASSERT_FALSE(texts.isEmpty());
    EXPECT_EQ(texts.front(), "");  // the stop clears the status first
    EXPECT_FALSE(texts.contains(Q("Готово")));
    EXPECT_FALSE(f.State().OutputValid[2][TypeParam::Output]);
}

}  // namespace
}  // namespace zv::testing
