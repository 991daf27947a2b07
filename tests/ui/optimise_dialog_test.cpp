// The optimiser's dialog: its button and defaults, a run with progress, "Применить" typing the
// values into the group with the shown slots computed again, "Отменить применение" restoring them,
// "Стоп" keeping the best result so far, unusable fields, and closing during a run.
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "platform/numbers.h"
#include "platform/worker_thread.h"
#include "strings/string_consts.h"
#include "strings/window_texts.h"
#include "tests/ui/seat_dialog_fixture.h"
#include "ui/optimise_dialog.h"

namespace zv::testing {
namespace {

class OptimiseDialog : public SeatDialogTest {
  protected:
    // Three loudspeakers (one inverted and delayed) and three microphones in a row.
    void SetUp() override {
        WindowTest::SetUp();
        SetUpRoom({{{1500, 2500, 1100}, {2500, 2500, 1100}, {3500, 2500, 1100}}},
                  {{{300, 300, 300, 1, 0}, {4700, 300, 300, -0.5, 2}, {2500, 3700, 300, 2, 0}}});
        ASSERT_TRUE(form->OutAFCCheckBox[0]->isChecked());
    }

    TOptimiseDialog* Open() {
        return OpenDialog<TOptimiseDialog>("ButtonOptimise", str::ButtonOptimise, "OptimiseDialog");
    }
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
    ExpectRestored(*d, level);
    d->close();
}

// "Применить" and "Отменить применение" are steps of the window's history: after the dialog is
// closed, Ctrl+Z and Ctrl+Y take them back and forth, byte for byte, and the shown slot follows.
TEST_F(OptimiseDialog, ApplyAndItsTakingBackAreStepsOfTheHistory) {
    const auto startLevel = form->State().AfcLevel[0];
    TOptimiseDialog* d = Open();
    ASSERT_NE(d, nullptr);
    d->ButtonRun->click();
    d->WaitForWorker();
    ASSERT_NE(d->Result(), nullptr);
    d->ButtonApply->click();
    WaitForSlot();
    const TRoomProject applied = form->State().Project;
    const auto appliedLevel = form->State().AfcLevel[0];
    ASSERT_NE(std::memcmp(&applied, &start_, sizeof start_), 0);
    d->ButtonUndo->click();
    WaitForSlot();
    d->close();
    const std::array<const TLevel*, 2> levels = {&appliedLevel, &startLevel};
    WalkHistory(applied, &levels);
}

TEST_F(OptimiseDialog, StopKeepsTheBestSoFar) {
    TOptimiseDialog* d = Open();
    ASSERT_NE(d, nullptr);
    d->ButtonRun->click();
    WaitForStatus(d, Q(str::OptStageSearch));
    QTest::mouseClick(d->ButtonStop, Qt::LeftButton);
    d->WaitForWorker();
    EXPECT_EQ(d->Status->text(), Q(str::OptStopped));
    // The bar says the search was stopped, not that it got through.
    EXPECT_EQ(d->Progress->text(), Q(str::OptStoppedProgress));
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
    ExpectRefused(*d, {
                          {d->EditLoHz, "abc", str::OptBadBand},
                          {d->EditHiHz, "10", str::OptBadBand},
                          {d->EditGainLo, "7", str::OptBadGain},
                          {d->EditGainHi, "1e400", str::OptBadGain},
                          {d->EditMaxDelay, "-1", str::OptBadDelay},
                          {d->EditWeight, "", str::OptBadWeight},
                          {d->EditDrop, Dec("-0.5"), str::OptBadDrop},
                      });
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
    TOptimiseDialog* d = Open();
    ASSERT_NE(d, nullptr);
    CloseDuringRun(d);
}

// Eight loudspeakers (seven kept, so the search is short): the dialog fits the screen (the test
// platform's is 800 x 600), its tables show every row without a scroll bar, the gains stand in dB
// beside the amplitudes, and both seat plots name their seats in the curves' colours.
TEST_F(OptimiseDialog, FitsASmallScreenAndShowsEveryRow) {
    TRoomProject& p = form->State().Project;
    const double amps[8] = {1, -0.5, 2, 0.25, 1, 1, 1, 1};
    for (int j = 0; j < 8; ++j) {
        p.LS[j][0] = {300.0 + 500 * j, 300, 300, amps[j], 0};
    }
    form->RadioButtonGroupLSClick(0);
    ASSERT_EQ(form->ListBox1->count(), 8);
    TOptimiseDialog* d = Open();
    ASSERT_NE(d, nullptr);
    const QRect screen = d->screen()->availableGeometry();
    EXPECT_LE(d->minimumSizeHint().height(), 600 - 48);
    EXPECT_LE(d->height(), screen.height());
    EXPECT_LE(d->width(), screen.width());

    ASSERT_EQ(d->SpeakerList->count(), 8);
    for (int row = 1; row < 8; ++row) {
        d->SpeakerList->item(row)->setCheckState(Qt::Unchecked);
    }
    d->SpinPoints->setValue(2);
    QTest::mouseClick(d->ButtonRun, Qt::LeftButton);
    d->WaitForWorker();
    ReportQueue::DrainReports();
    ASSERT_NE(d->Result(), nullptr);
    ASSERT_EQ(d->SpeakerTable->rowCount(), 8);

    // Gain in dB (two decimals) right of each amplitude, before the search.
    const char* gains[8] = {"0.00", "-6.02", "6.02", "-12.04", "0.00", "0.00", "0.00", "0.00"};
    for (int row = 0; row < 8; ++row) {
        EXPECT_EQ(d->SpeakerTable->item(row, 1)->text(),
                  Q(FormatGeneral(amps[row], DecimalSeparator()).c_str()));
        EXPECT_EQ(d->SpeakerTable->item(row, 2)->text(), Dec(gains[row])) << row;
    }
    for (QTableWidget* table : {d->SpeakerTable, d->FigureTable, d->SeatTable}) {
        SCOPED_TRACE(table->objectName().toStdString());
        const int last = table->rowCount() - 1;
        ASSERT_TRUE(test::WaitUntil(
            [&] {
                return table->rowViewportPosition(last) + table->rowHeight(last) <=
                       table->viewport()->height();
            },
            [] { QCoreApplication::processEvents(); }))
            << "row " << last << " is cut off";
        EXPECT_FALSE(table->verticalScrollBar()->isVisible());
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
    }

    for (TSeatPlot* plot : {d->PlotBefore, d->PlotAfter}) {
        EXPECT_EQ(plot->Seats(), QStringList({"Mic_1", "Mic_2", "Mic_3"}));
        const QImage image = plot->grab().toImage();
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(image.pixel(plot->LegendSwatch(s).center()) & 0xFFFFFF, DefaultSlotColors[s]) << s;
        }
    }
    d->close();
}

}  // namespace
}  // namespace zv::testing
