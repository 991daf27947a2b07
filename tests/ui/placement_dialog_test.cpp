// The placement dialog: its button, defaults and size; a search on a small room with the ranked
// layouts and the crawl picture shown; "Применить" moving the loudspeakers through their fields
// with the shown slot computed again; "Отменить применение" restoring the project bit for bit;
// kept loudspeakers and boxes; "Стоп" and closing during a run; and the refusals.
#include <QScreen>
#include <QTest>

#include <cmath>
#include <cstring>

#include "painting/area_image.h"
#include "platform/numbers.h"
#include "platform/worker_thread.h"
#include "strings/placement_texts.h"
#include "strings/string_consts.h"
#include "tests/ui/seat_dialog_fixture.h"
#include "ui/placement_dialog.h"

namespace zv::testing {
namespace {

class PlacementDialog : public SeatDialogTest {
  protected:
    // Group 1 has two subwoofers (the second louder and delayed) and a third loudspeaker; three
    // seats. Values with more digits than a field shows, so a restore must keep them exactly.
    void SetUp() override {
        WindowTest::SetUp();
        SetUpRoom({{{1500, 2500, 1100}, {2500, 2700, 1100}, {3300, 2500, 1100}}},
                  {{{1234.5678912, 345.678901234, 300, 1, 0},
                    {4000, 3500, 300, 1.5, 1.25},
                    {2500, 3700, 1200.333333333, 0.7, 0}}});
    }

    TPlacementDialog* Open() {
        return OpenDialog<TPlacementDialog>("ButtonPlace", str::ButtonPlace, "PlacementDialog");
    }

    // A quick search: a coarse ring, two refined layouts, a coarse crawl map.
    static void MakeSmall(TPlacementDialog* d) {
        d->EditStep->setText("1000");
        d->SpinRefine->setValue(2);
        d->EditCrawlStep->setText("500");
        d->EditHiHz->setText("80");
    }

    static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // Clicks the row's first cell in the layout table.
    static void ClickRow(TPlacementDialog* d, int row) {
        QTableWidget* t = d->LayoutTable;
        const QRect cell = t->visualItemRect(t->item(row, 0));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    }

    bool ProjectAsAtStart() { return std::memcmp(&form->State().Project, &start_, sizeof start_) == 0; }
};

TEST_F(PlacementDialog, OpensBesideTheOptimiserWithDefaultsAndFitsASmallScreen) {
    auto* optimise = Find<QPushButton>("ButtonOptimise");
    auto* place = Find<QPushButton>("ButtonPlace");
    ASSERT_NE(optimise, nullptr);
    ASSERT_NE(place, nullptr);
    EXPECT_EQ(place->parentWidget(), optimise->parentWidget());
    EXPECT_FALSE(place->geometry().intersects(optimise->geometry()));
    EXPECT_LE(place->geometry().bottom(), ToolPanelHeight);

    TPlacementDialog* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isModal());
    EXPECT_EQ(d->windowTitle(), Q(str::PlaceCaption) + "1");
    EXPECT_EQ(d->SeatList->count(), 3);
    EXPECT_EQ(d->KeepList->count(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d->SeatList->item(i)->checkState(), Qt::Checked);
        EXPECT_EQ(d->KeepList->item(i)->checkState(), Qt::Unchecked);
    }
    EXPECT_EQ(d->EditLoHz->text(), "20");
    EXPECT_EQ(d->EditHiHz->text(), "120");
    EXPECT_EQ(d->SpinPoints->value(), 24);
    EXPECT_EQ(d->EditWeight->text(), Dec("0.2"));
    EXPECT_TRUE(d->RadioRing->isChecked());
    EXPECT_EQ(d->EditDistance->text(), "300");
    EXPECT_EQ(d->EditStep->text(), "250");
    EXPECT_EQ(d->EditHeight->text(), "300");
    EXPECT_TRUE(d->CheckRefine->isChecked());
    EXPECT_EQ(d->SpinRefine->value(), 10);
    EXPECT_EQ(d->EditCrawlStep->text(), "200");
    EXPECT_FALSE(d->ButtonApply->isEnabled());
    EXPECT_FALSE(d->ButtonUndo->isEnabled());
    EXPECT_FALSE(d->ButtonStop->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{
             d->SeatList,      d->KeepList,        d->EditLoHz,       d->EditWeight, d->RadioRing,
             d->RadioBoxes,    d->EditDistance,    d->EditStep,       d->EditHeight, d->BoxTable,
             d->ButtonAddBox,  d->ButtonRemoveBox, d->CheckRefine,    d->SpinRefine, d->CheckCrawl,
             d->EditCrawlStep, d->EditCrawlHeight, d->ComboCrawlMode, d->ButtonRun,  d->ButtonStop,
             d->ButtonApply,   d->ButtonUndo,      d->LayoutTable,    d->CrawlView}) {
        EXPECT_FALSE(w->toolTip().isEmpty()) << w->objectName().toStdString();
    }
    // Room for a window frame on a 1024 x 600 screen.
    const QSize least = d->minimumSizeHint();
    EXPECT_LE(least.width(), 1024 - 16);
    EXPECT_LE(least.height(), 600 - 40);
    EXPECT_LE(d->width(), 1024 - 16);
    EXPECT_LE(d->height(), 600 - 40);
    d->close();
}

TEST_F(PlacementDialog, ComputeApplyAndRestore) {
    TPlacementDialog* d = Open();
    ASSERT_NE(d, nullptr);
    MakeSmall(d);
    // Loudspeaker 3 stays where it stands; subwoofers 1 and 2 are placed.
    d->KeepList->item(2)->setCheckState(Qt::Checked);
    Click(d->ButtonRun);
    EXPECT_TRUE(d->Running());
    EXPECT_FALSE(d->ButtonRun->isEnabled());
    EXPECT_TRUE(d->ButtonStop->isEnabled());
    d->WaitForWorker();
    EXPECT_FALSE(d->Running());
    ASSERT_EQ(d->Status->text(), Q(str::PlaceDone));
    ASSERT_NE(d->Run(), nullptr);
    const TPlacementRun run = *d->Run();
    ASSERT_GE(run.Result.Rows.size(), 2u);
    EXPECT_EQ(d->LayoutTable->rowCount(), static_cast<int>(run.Result.Rows.size()));
    for (std::size_t r = 0; r < run.Result.Rows.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const TPlacementRow& row = run.Result.Rows[r];
        const int i = static_cast<int>(r);
        EXPECT_EQ(d->LayoutTable->item(i, 0)->text(), QString::number(i + 1));
        EXPECT_EQ(d->LayoutTable->item(i, 2)->text(),
                  QString::number(row.Current.Objective, 'f', 2).replace('.', QChar(DecimalSeparator())));
        EXPECT_EQ(d->LayoutTable->item(i, 3)->text() == "—", !row.Refined);
        for (const TPlacedSpeaker& s : row.Speakers) {
            if (!s.Kept) {
                EXPECT_TRUE(
                    d->LayoutTable->item(i, 1)->text().contains("LS_" + QString::number(s.Index + 1) + ": " +
                                                                QString::number(std::nearbyint(s.X)) + "; "))
                    << d->LayoutTable->item(i, 1)->text().toStdString();
            }
        }
    }
    EXPECT_TRUE(run.Result.Rows[0].Refined);
    // The crawl map: a cell per grid point, the seats and the kept loudspeaker marked, the first
    // row's positions marked.
    const TCrawlPicture& picture = d->CrawlView->Picture();
    EXPECT_EQ(picture.Cells.size(), static_cast<std::size_t>(run.Crawl.Nx * run.Crawl.Ny));
    EXPECT_GT(picture.Cells.size(), 0u);
    EXPECT_EQ(picture.Seats.size(), 3u);
    ASSERT_EQ(picture.Kept.size(), 1u);
    EXPECT_EQ(picture.Kept[0].X, 2500.0);
    ASSERT_EQ(picture.Found.size(), 2u);
    EXPECT_TRUE(d->ButtonApply->isEnabled());
    // Nothing changes before "Применить".
    EXPECT_TRUE(ProjectAsAtStart());

    // The second row, chosen with the mouse.
    ClickRow(d, 1);
    ASSERT_EQ(d->LayoutTable->currentRow(), 1);
    const TPlacementRow& row = run.Result.Rows[1];
    for (std::size_t k = 0; k < picture.Found.size(); ++k) {
        EXPECT_EQ(d->CrawlView->Picture().Found[k].X, row.Speakers[k].X);
    }
    const auto level = form->State().AfcLevel[0];
    form->ListBox1->clearSelection();
    form->ListBox1->item(2)->setSelected(true);
    form->ListBox1Click();
    Click(d->ButtonApply);
    EXPECT_EQ(d->Status->text(), Q(str::PlaceApplied));
    const TRoomProject& p = form->State().Project;
    for (const TPlacedSpeaker& s : row.Speakers) {
        SCOPED_TRACE("LS " + std::to_string(s.Index + 1));
        const TLoudspeaker& ls = p.LS[s.Index][0];
        EXPECT_EQ(ls.X, s.X);
        EXPECT_EQ(ls.Y, s.Y);
        EXPECT_EQ(ls.Z, s.Z);
    }
    EXPECT_EQ(std::memcmp(&p.LS[2][0], &start_.LS[2][0], 3 * sizeof(double)), 0) << "a kept one moved";
    if (row.Refined) {
        for (const TSpeakerSetting& s : row.Settings) {
            EXPECT_EQ(p.LS[s.Index][0].Amp, s.AmpAfter) << s.Index;
            EXPECT_EQ(p.LS[s.Index][0].Delay, s.DelayAfter) << s.Index;
        }
    }
    // Typed through the fields: the user's selection is back, its fields show its values, and
    // the shown slot was computed again with the new positions.
    EXPECT_TRUE(form->ListBox1->item(2)->isSelected());
    EXPECT_FALSE(form->ListBox1->item(0)->isSelected());
    EXPECT_EQ(form->EditLSZ->text(), QString::fromStdString(FormatGeneral(p.LS[2][0].Z, DecimalSeparator())));
    ASSERT_TRUE(form->AfcWorkerExists(0));
    WaitForSlot();
    EXPECT_TRUE(form->State().OutputValid[0][OutAfc]);
    EXPECT_NE(form->State().AfcLevel[0], level);
    EXPECT_FALSE(d->ButtonApply->isEnabled());
    EXPECT_TRUE(d->ButtonUndo->isEnabled());

    Click(d->ButtonUndo);
    EXPECT_EQ(d->Status->text(), Q(str::PlaceRestored));
    ExpectRestored(*d, level);
    d->close();
}

// "Применить" and "Отменить применение" are one step of the history each, however many fields
// they type: Ctrl+Z and Ctrl+Y walk back and forth over whole layouts, byte for byte.
TEST_F(PlacementDialog, ApplyAndItsTakingBackAreStepsOfTheHistory) {
    TPlacementDialog* d = Open();
    ASSERT_NE(d, nullptr);
    MakeSmall(d);
    Click(d->ButtonRun);
    d->WaitForWorker();
    ASSERT_NE(d->Run(), nullptr);
    Click(d->ButtonApply);
    WaitForSlot();
    const TRoomProject applied = form->State().Project;
    ASSERT_FALSE(ProjectAsAtStart());
    Click(d->ButtonUndo);
    WaitForSlot();
    ASSERT_TRUE(ProjectAsAtStart());
    d->close();
    WalkHistory(applied);
}

TEST_F(PlacementDialog, BoxesAndNoRefinement) {
    TPlacementDialog* d = Open();
    ASSERT_NE(d, nullptr);
    MakeSmall(d);
    d->CheckRefine->setChecked(false);
    d->CheckCrawl->setChecked(false);
    Click(d->ButtonAddBox);
    EXPECT_TRUE(d->RadioBoxes->isChecked());
    ASSERT_EQ(d->BoxTable->rowCount(), 1);
    // The whole room at the ring's height; the box becomes the front wall's strip.
    EXPECT_EQ(d->BoxTable->item(0, 3)->text(), "5000");
    EXPECT_EQ(d->BoxTable->item(0, 2)->text(), "300");
    d->BoxTable->item(0, 1)->setText("200");
    d->BoxTable->item(0, 4)->setText("600");
    Click(d->ButtonRun);
    d->WaitForWorker();
    ASSERT_EQ(d->Status->text(), Q(str::PlaceDone));
    ASSERT_NE(d->Run(), nullptr);
    ASSERT_FALSE(d->Run()->Result.Rows.empty());
    for (const TPlacementRow& row : d->Run()->Result.Rows) {
        EXPECT_FALSE(row.Refined);
        for (const TPlacedSpeaker& s : row.Speakers) {
            EXPECT_GE(s.Y, 200.0);
            EXPECT_LE(s.Y, 600.0);
            EXPECT_EQ(s.Z, 300.0);
        }
    }
    EXPECT_EQ(d->LayoutTable->item(0, 3)->text(), "—");
    EXPECT_TRUE(d->CrawlView->Picture().Cells.empty());
    // Apply moves only positions: the settings stay.
    Click(d->ButtonApply);
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(form->State().Project.LS[j][0].Amp, start_.LS[j][0].Amp);
        EXPECT_EQ(form->State().Project.LS[j][0].Delay, start_.LS[j][0].Delay);
    }
    Click(d->ButtonUndo);
    EXPECT_TRUE(ProjectAsAtStart());
    d->close();
}

TEST_F(PlacementDialog, UnusableInputIsReportedAndNothingRuns) {
    TPlacementDialog* d = Open();
    ASSERT_NE(d, nullptr);
    ExpectRefused(*d, {
                          {d->EditLoHz, "abc", str::PlaceBadBand},
                          {d->EditHiHz, "10", str::PlaceBadBand},
                          {d->EditWeight, "", str::PlaceBadWeight},
                          {d->EditWeight, "-1", str::PlaceBadWeight},
                          {d->EditStep, "0", str::PlaceBadRing},
                          {d->EditDistance, "2500", str::PlaceBadRing},
                          {d->EditHeight, "1e400", str::PlaceBadRing},
                          {d->EditCrawlStep, "x", str::PlaceBadCrawl},
                          {d->EditCrawlStep, "-200", str::PlaceBadCrawl},
                          {d->EditCrawlHeight, "4000", str::PlaceBadCrawl},
                      });

    // Every sounding loudspeaker kept: nothing to place.
    for (int i = 0; i < d->KeepList->count(); ++i) {
        d->KeepList->item(i)->setCheckState(Qt::Checked);
    }
    Click(d->ButtonRun);
    EXPECT_EQ(d->Status->text(), Q(str::PlaceNothingToPlace));
    d->KeepList->item(0)->setCheckState(Qt::Unchecked);

    // Boxes: none given, one outside the room, one that is not a number.
    d->RadioBoxes->setChecked(true);
    Click(d->ButtonRun);
    EXPECT_EQ(d->Status->text(), Q(str::PlaceNoCandidates));
    Click(d->ButtonAddBox);
    d->BoxTable->item(0, 3)->setText("5001");
    Click(d->ButtonRun);
    EXPECT_EQ(d->Status->text(), Q(str::PlaceBadBox));
    d->BoxTable->item(0, 3)->setText("abc");
    Click(d->ButtonRun);
    EXPECT_EQ(d->Status->text(), Q(str::PlaceBadBox));
    d->BoxTable->selectRow(0);
    Click(d->ButtonRemoveBox);
    EXPECT_EQ(d->BoxTable->rowCount(), 0);
    d->RadioRing->setChecked(true);

    for (int i = 0; i < d->SeatList->count(); ++i) {
        d->SeatList->item(i)->setCheckState(Qt::Unchecked);
    }
    Click(d->ButtonRun);
    EXPECT_FALSE(d->Running());
    EXPECT_EQ(d->Status->text(), Q(str::PlaceBadSeats));
    EXPECT_EQ(d->Run(), nullptr);
    EXPECT_TRUE(ProjectAsAtStart());
    d->close();
}

// A search long enough to be caught running: reflective walls, a fine ring and map.
class PlacementDialogLong : public PlacementDialog {
  protected:
    void SetUp() override {
        PlacementDialog::SetUp();
        std::fill(std::begin(form->State().Project.ReflW), std::end(form->State().Project.ReflW), 0.95);
        start_ = form->State().Project;
    }
};

TEST_F(PlacementDialogLong, StopEndsTheRunAndKeepsTheBestSoFar) {
    TPlacementDialog* d = Open();
    ASSERT_NE(d, nullptr);
    d->EditStep->setText("100");
    d->EditCrawlStep->setText("50");
    Click(d->ButtonRun);
    ASSERT_TRUE(d->Running());
    WaitForStatus(d, Q(str::PlaceStageResponses));
    Click(d->ButtonStop);
    d->WaitForWorker();
    EXPECT_FALSE(d->Running());
    EXPECT_TRUE(d->Status->text() == Q(str::PlaceStopped) || d->Status->text() == Q(str::PlaceStoppedEarly))
        << d->Status->text().toStdString();
    EXPECT_TRUE(d->ButtonRun->isEnabled());
    EXPECT_FALSE(d->ButtonStop->isEnabled());
    if (d->Run()) {
        EXPECT_EQ(d->LayoutTable->rowCount(), static_cast<int>(d->Run()->Result.Rows.size()));
        EXPECT_TRUE(d->ButtonApply->isEnabled());
    } else {
        EXPECT_EQ(d->LayoutTable->rowCount(), 0);
        EXPECT_FALSE(d->ButtonApply->isEnabled());
    }
    EXPECT_TRUE(ProjectAsAtStart());
    d->close();
}

TEST_F(PlacementDialogLong, ClosingDuringARunEndsTheWorker) {
    TPlacementDialog* d = Open();
    ASSERT_NE(d, nullptr);
    d->EditStep->setText("100");
    CloseDuringRun(d);
}

}  // namespace
}  // namespace zv::testing
