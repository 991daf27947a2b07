// The optimiser's dialog: its button and defaults, a run with progress, "Применить" typing the
// values into the group with the shown slots computed again, "Отменить применение" restoring them,
// "Стоп" keeping the best result so far, unusable fields, and closing during a run.
#include <QPointer>
#include <QTest>

#include "platform/numbers.h"
#include "platform/worker_thread.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "tests/wait_worker.h"
#include "ui/optimise_dialog.h"

namespace zv::testing {
namespace {

class OptimiseDialog : public WindowTest {
  protected:
    // A 5 x 4 x 3 m room with walls 0.5, three loudspeakers in group 1 (one inverted and delayed),
    // three microphones; AFC slot 1 shows group 1 at microphone 2.
    void SetUp() override {
        WindowTest::SetUp();
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        std::fill(std::begin(p.ReflW), std::end(p.ReflW), 0.5);
        form->TabControl1->setCurrentIndex(2);
        form->BitBtn1->click();
        form->BitBtn1->click();
        p.Mic[0] = {1500, 2500, 1100};
        p.Mic[1] = {2500, 2500, 1100};
        p.Mic[2] = {3500, 2500, 1100};
        p.LS[0][0] = {300, 300, 300, 1, 0};
        p.LS[1][0] = {4700, 300, 300, -0.5, 2};
        p.LS[2][0] = {2500, 3700, 300, 2, 0};
        start_ = p;
        form->TabControl1->setCurrentIndex(1);
        form->RadioButtonGroupLSClick(0);
        form->GrLSAFCComboBox[0]->UserSelect(1);
        form->MicAFCComboBox[0]->UserSelect(2);
        WaitForSlot();
        ASSERT_TRUE(form->State().OutputValid[0][OutAfc]);
        ASSERT_TRUE(form->OutAFCCheckBox[0]->isChecked());
    }

    void WaitForSlot() {
        if (form->AfcWorkerExists(0)) {
            ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(0), "the AFC slot's worker"));
        }
    }

    TOptimiseDialog* Open() {
        auto* button = Find<QPushButton>("ButtonOptimise");
        EXPECT_NE(button, nullptr);
        EXPECT_EQ(button->text(), Q(str::ButtonOptimise));
        EXPECT_FALSE(button->toolTip().isEmpty());
        button->click();
        auto* dialog = form->findChild<TOptimiseDialog*>("OptimiseDialog");
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // Runs the reports of the worker until the status text starts with `prefix`.
    static void WaitForStatus(TOptimiseDialog* d, const QString& prefix) {
        ASSERT_TRUE(test::WaitUntil([&] { return d->Status->text().startsWith(prefix); },
                                    [] { ReportQueue::DrainReports(); }))
            << "no status " << prefix.toStdString();
    }

    TRoomProject start_{};
};

TEST_F(OptimiseDialog, RunApplyAndRestore) {
    TOptimiseDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isModal());
    EXPECT_EQ(d->windowTitle(), Q(str::OptCaption) + "1");
    ASSERT_EQ(d->SeatList->count(), 3);
    ASSERT_EQ(d->SpeakerList->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->SeatList->item(i)->checkState(), Qt::Checked);
        EXPECT_EQ(d->SpeakerList->item(i)->checkState(), Qt::Checked);
    }
    EXPECT_EQ(d->EditWeight->text(), Dec("0.2"));
    EXPECT_EQ(d->EditGainLo->text(), "-12");
    for (QWidget* w : std::initializer_list<QWidget*>{
             d->SeatList, d->SpeakerList, d->EditLoHz, d->EditMaxDelay, d->CheckPolarity, d->ButtonRun,
             d->ButtonStop, d->ButtonApply, d->ButtonUndo, d->PlotAfter}) {
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
    EXPECT_FALSE(d->ButtonApply->isEnabled());

    // Loudspeaker 3 keeps its values; seat 1 is left out.
    d->SpeakerList->item(2)->setCheckState(Qt::Unchecked);
    d->SeatList->item(0)->setCheckState(Qt::Unchecked);
    d->EditMaxDelay->setText(Dec("8.5"));
    d->ButtonRun->click();
    EXPECT_TRUE(d->Running());
    EXPECT_FALSE(d->ButtonRun->isEnabled());
    EXPECT_TRUE(d->ButtonStop->isEnabled());
    d->WaitForWorker();
    EXPECT_FALSE(d->Running());
    EXPECT_EQ(d->Status->text(), Q(str::OptDone));
    ASSERT_NE(d->Result(), nullptr);
    const TOptimiseResult r = *d->Result();
    EXPECT_LE(r.After.Objective, r.Before.Objective);
    EXPECT_EQ(r.Before.Seats.size(), 2u);
    EXPECT_EQ(d->SpeakerTable->rowCount(), 3);
    EXPECT_EQ(d->SeatTable->rowCount(), 2);
    EXPECT_EQ(d->SeatTable->item(0, 0)->text(), "Mic_2");
    EXPECT_EQ(d->FigureTable->item(0, 2)->text(),
              QString::number(r.After.SpreadDb, 'f', 2).replace('.', QChar(DecimalSeparator())));
    EXPECT_EQ(d->PlotBefore->Curves(), 2);
    EXPECT_EQ(d->PlotAfter->Curves(), 2);
    EXPECT_TRUE(d->ButtonApply->isEnabled());
    EXPECT_FALSE(d->ButtonUndo->isEnabled());
    for (const TSpeakerSetting& s : r.Speakers) {
        EXPECT_LE(s.DelayAfter, 8.5);
    }

    // Nothing changes before "Применить".
    const auto level = form->State().AfcLevel[0];
    EXPECT_EQ(std::memcmp(&form->State().Project, &start_, sizeof start_), 0);
    form->ListBox1->clearSelection();
    form->ListBox1->item(1)->setSelected(true);
    form->ListBox1Click();

    d->ButtonApply->click();
    const TRoomProject& p = form->State().Project;
    for (const TSpeakerSetting& s : r.Speakers) {
        SCOPED_TRACE("LS " + std::to_string(s.Index + 1));
        // Written as typed: 8 significant digits.
        EXPECT_NEAR(p.LS[s.Index][0].Amp, s.AmpAfter, 1e-7 * std::fabs(s.AmpAfter));
        EXPECT_NEAR(p.LS[s.Index][0].Delay, s.DelayAfter, 1e-7 * std::max(1.0, s.DelayAfter));
    }
    EXPECT_EQ(p.LS[2][0].Amp, 2.0);
    EXPECT_EQ(p.LS[2][0].Delay, 0.0);
    EXPECT_NE(p.LS[0][0].Amp, 1.0);
    // The selection is the user's again and its fields show its new values.
    EXPECT_TRUE(form->ListBox1->item(1)->isSelected());
    EXPECT_FALSE(form->ListBox1->item(0)->isSelected());
    EXPECT_EQ(form->EditLSAmp->text(),
              QString::fromStdString(FormatGeneral(p.LS[1][0].Amp, DecimalSeparator())));
    // The shown slot was computed again with the new values.
    ASSERT_TRUE(form->AfcWorkerExists(0));
    WaitForSlot();
    EXPECT_TRUE(form->State().OutputValid[0][OutAfc]);
    EXPECT_NE(form->State().AfcLevel[0], level);
    EXPECT_FALSE(d->ButtonApply->isEnabled());
    EXPECT_TRUE(d->ButtonUndo->isEnabled());
    EXPECT_EQ(d->Status->text(), Q(str::OptApplied));

    d->ButtonUndo->click();
    EXPECT_EQ(std::memcmp(&form->State().Project, &start_, sizeof start_), 0);
    WaitForSlot();
    EXPECT_TRUE(form->State().OutputValid[0][OutAfc]);
    EXPECT_EQ(form->State().AfcLevel[0], level);
    EXPECT_TRUE(d->ButtonApply->isEnabled());
    EXPECT_FALSE(d->ButtonUndo->isEnabled());
    d->close();
}

TEST_F(OptimiseDialog, StopKeepsTheBestSoFar) {
    TOptimiseDialog* d = Open();
    ASSERT_NE(d, nullptr);
    d->ButtonRun->click();
    WaitForStatus(d, Q(str::OptStageSearch));
    d->ButtonStop->click();
    d->WaitForWorker();
    EXPECT_EQ(d->Status->text(), Q(str::OptStopped));
    ASSERT_NE(d->Result(), nullptr);
    EXPECT_TRUE(d->Result()->Searched);
    EXPECT_LT(d->Result()->Evaluations, 40000);
    EXPECT_LE(d->Result()->After.Objective, d->Result()->Before.Objective);
    EXPECT_TRUE(d->ButtonApply->isEnabled());
    EXPECT_TRUE(d->ButtonRun->isEnabled());
    d->close();
}

TEST_F(OptimiseDialog, UnusableFieldsAreReportedAndNothingRuns) {
    TOptimiseDialog* d = Open();
    ASSERT_NE(d, nullptr);
    struct TCase {
        QLineEdit* Edit;
        QString Text;
        const char* Status;
    };
    const TCase cases[] = {
        {d->EditLoHz, "abc", str::OptBadBand},       {d->EditHiHz, "10", str::OptBadBand},
        {d->EditGainLo, "7", str::OptBadGain},       {d->EditGainHi, "1e400", str::OptBadGain},
        {d->EditMaxDelay, "-1", str::OptBadDelay},   {d->EditWeight, "", str::OptBadWeight},
        {d->EditDrop, Dec("-0.5"), str::OptBadDrop},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Edit->objectName().toStdString() + " " + c.Text.toStdString());
        const QString good = c.Edit->text();
        c.Edit->setText(c.Text);
        d->ButtonRun->click();
        EXPECT_FALSE(d->Running());
        EXPECT_EQ(d->Status->text(), Q(c.Status));
        c.Edit->setText(good);
    }
    for (int i = 0; i < d->SeatList->count(); ++i) {
        d->SeatList->item(i)->setCheckState(Qt::Unchecked);
    }
    d->ButtonRun->click();
    EXPECT_FALSE(d->Running());
    EXPECT_EQ(d->Status->text(), Q(str::OptBadSeats));
    EXPECT_EQ(d->Result(), nullptr);
    d->close();
}

TEST_F(OptimiseDialog, ClosingDuringARunEndsTheWorker) {
    QPointer<TOptimiseDialog> d = Open();
    ASSERT_NE(d, nullptr);
    d->ButtonRun->click();
    EXPECT_TRUE(d->Running());
    d->close();
    EXPECT_FALSE(d->Running());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(d.isNull());
    EXPECT_EQ(std::memcmp(&form->State().Project, &start_, sizeof start_), 0);
}

}  // namespace
}  // namespace zv::testing
