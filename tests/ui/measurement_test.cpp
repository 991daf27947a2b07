// Measurements on the AFC plot: import with its group and microphone, bad files, the limit of four,
// the dashed overlay with its level offset (never beyond the measured range), show, hide and
// remove, and the wall fit dialog with its worker, stop, "Применить" and "Отменить применение".
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QTest>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "engine/afc_compute.h"
#include "platform/numbers.h"
#include "strings/checks_texts.h"
#include "strings/fit_texts.h"
#include "strings/formats_texts.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "tests/wait_worker.h"
#include "ui/export_menu.h"
#include "ui/measurement_fit.h"
#include "ui/measurement_list.h"
#include "ui/project_history.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

class Measurements : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The process in the name: the test runs once per decimal separator, possibly at once.
        dir_ = fs::path(::testing::TempDir()) /
               ("zv_measurement_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::create_directories(dir_);
        // The target chooser answers with the defaults it was offered, and records them.
        form->Measurements().ChooseTarget = [this](int& group, int& mic) {
            offered_ = {group, mic};
            if (answer_) {
                group = answer_->first;
                mic = answer_->second;
            }
            return true;
        };
    }
    void TearDown() override {
        form.reset();
        fs::remove_all(dir_);
    }

    // A 5000 x 4000 x 3000 mm room with walls `walls`; loudspeaker 1 of group 1 at 1000 mm from
    // microphone 1 (with bare walls its level is 0 dB at every frequency).
    void SetUpRoom(double walls) {
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        for (double& w : p.ReflW) {
            w = walls;
        }
        p.LS[0][0] = {1000, 2000, 1500, 1.0, 0};
        p.Mic[0] = {2000, 2000, 1500};
    }

    void Compute(int slot, int group, int mic) {
        form->GrLSAFCComboBox[slot]->UserSelect(group);
        form->MicAFCComboBox[slot]->UserSelect(mic);
        ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(slot), "the AFC slot's worker"));
    }

    std::string File(const std::string& name, const std::string& text) {
        const fs::path path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    void Import(const std::string& path) {
        dialogs->FileNames.push_back(path);
        form->Measurements().LoadAction->trigger();
    }

    // Runs the UI's events until the fit has ended; fails after five minutes (the fit runs at the
    // lowest priority, so a busy machine stretches it).
    void WaitFit() {
        ASSERT_TRUE(test::WaitUntil([this] { return !form->Measurements().FitDialog()->Running(); },
                                    [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 20); },
                                    std::chrono::minutes(5)))
            << "the fit did not end";
        QCoreApplication::processEvents();
    }

    fs::path dir_;
    std::optional<std::pair<int, int>> offered_;
    std::optional<std::pair<int, int>> answer_;
};

TEST_F(Measurements, ImportOffersTheFirstShownSlotsGroupAndMicrophone) {
    // Slot 1 is configured but hidden; slot 4 is configured (group 2, Mic_1) and shown.
    form->GrLSAFCComboBox[0]->UserSelect(1);
    form->MicAFCComboBox[0]->UserSelect(1);
    form->GrLSAFCComboBox[3]->UserSelect(2);
    form->MicAFCComboBox[3]->UserSelect(1);
    form->OutAFCCheckBox[3]->setChecked(true);
    answer_ = std::pair{2, 0};
    Import(File("room one.txt", "* measured\n20 80\n200 70\n"));
    ASSERT_TRUE(offered_);
    EXPECT_EQ(*offered_, (std::pair{1, 0}));
    const auto& items = form->Measurements().Items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].Name, "room one.txt");
    EXPECT_EQ(items[0].Group, 2);
    EXPECT_EQ(items[0].Mic, 0);
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(dialogs->Calls[0].Kind, "open");
    EXPECT_EQ(dialogs->Calls[0].Caption, str::OpenMeasurementTitle);
    // The list window shows it, named by its file.
    QListWidget* list = form->Measurements().List();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith("room one.txt"));
    EXPECT_TRUE(list->item(0)->text().contains("GrLS3"));
}

TEST_F(Measurements, ABadFileNamesItsLineAndChangesNothing) {
    Import(File("bad.txt", "* measured\n20 80\n30 loud\n"));
    EXPECT_FALSE(offered_);
    EXPECT_TRUE(form->Measurements().Items().empty());
    ASSERT_EQ(dialogs->Calls.size(), 2u);
    EXPECT_EQ(dialogs->Calls[1].Caption, str::CaptionError);
    EXPECT_NE(dialogs->Calls[1].Text.find(std::string(str::MeasurementLine) + "3: "), std::string::npos)
        << dialogs->Calls[1].Text;
    EXPECT_NE(dialogs->Calls[1].Text.find("30 loud"), std::string::npos);

    // A file that is not there, or not a file, is refused with its cause and without reading.
    const struct {
        std::string Path;
        const char* Reason;
    } refused[] = {
        {(dir_ / "missing.txt").string(), str::MeasurementMissing},
        {dir_.string(), str::MeasurementNotAFile},
        {"/dev/zero", str::MeasurementNotAFile},
    };
    for (const auto& c : refused) {
        Import(c.Path);
        EXPECT_TRUE(form->Measurements().Items().empty());
        EXPECT_NE(dialogs->Calls.back().Text.find(c.Reason), std::string::npos) << dialogs->Calls.back().Text;
    }
    // Control characters of a bad line reach the message escaped.
    Import(File("control.txt", "20 80\n30 \x1b[2J\x07\n"));
    EXPECT_NE(dialogs->Calls.back().Text.find("30 \\x1B[2J\\x07"), std::string::npos)
        << dialogs->Calls.back().Text;
    EXPECT_EQ(dialogs->Calls.back().Text.find('\x1b'), std::string::npos);
}

TEST_F(Measurements, NoMoreThanFourAtOnce) {
    const std::string path = File("m.txt", "20 80\n200 70\n");
    for (int k = 0; k < MaxMeasurements; ++k) {
        Import(path);
    }
    ASSERT_EQ(form->Measurements().Items().size(), 4u);
    const std::size_t calls = dialogs->Calls.size();
    Import(path);
    EXPECT_EQ(form->Measurements().Items().size(), 4u);
    ASSERT_EQ(dialogs->Calls.size(), calls + 1);  // the warning only, no file dialog
    EXPECT_EQ(dialogs->Calls.back().Text, str::MeasurementLimit);
    // Each has its own colour.
    const auto& items = form->Measurements().Items();
    for (std::size_t a = 0; a < items.size(); ++a) {
        for (std::size_t b = a + 1; b < items.size(); ++b) {
            EXPECT_NE(items[a].Color, items[b].Color);
        }
    }
    form->Measurements().Remove(1);
    Import(path);
    EXPECT_EQ(form->Measurements().Items().size(), 4u);
}

// With bare walls the simulated level is 0 dB everywhere; a flat measurement at 7.3 dB is shifted
// by -7.3 dB onto it, only between its first and last frequency.
TEST_F(Measurements, OverlayIsShiftedOntoItsCurveAndNeverExtrapolated) {
    SetUpRoom(0.0);
    Compute(0, 1, 1);
    answer_ = std::pair{0, 0};
    Import(File("flat.txt", "20 7.3\n100 7.3\n400 7.3\n"));
    TMeasurements& m = form->Measurements();
    ASSERT_TRUE(m.Items()[0].Offset);
    EXPECT_NEAR(*m.Items()[0].Offset, -7.3, 1e-9);
    EXPECT_TRUE(m.List()->item(0)->text().contains(Q(str::MeasurementShift) + Dec("-7.3")))
        << m.List()->item(0)->text().toStdString();

    const TAppState& s = form->State();
    auto overlays = m.Overlays();
    ASSERT_EQ(overlays.size(), 1u);
    for (int j = 0; j <= s.FreqPoints; ++j) {
        const double f = s.FreqTable[j];
        const double level = overlays[0].Level[static_cast<std::size_t>(j)];
        if (f < 20.0 || f > 400.0) {
            EXPECT_TRUE(std::isnan(level)) << f;
        } else {
            EXPECT_NEAR(level, 0.0, 1e-9) << f;
        }
    }

    // Without the shift the measured levels stand as they are.
    m.SetAlign(false);
    overlays = m.Overlays();
    EXPECT_NEAR(overlays[0].Level[200], 7.3, 1e-9);
    EXPECT_TRUE(m.List()->item(0)->text().contains(Q(str::MeasurementNoShift)));
    m.SetAlign(true);

    // On the plot: dashed black pixels on the row of 0 dB between 20 and 400 Hz, none left of
    // 20 Hz. The flat red curve lies on the same row under it.
    form->TabControl1->setCurrentIndex(3);
    form->DrawAfcPlot();
    const QImage& image = form->Image1->Picture();
    const int width = image.width() - 90;
    const auto column = [&](double f) {
        return static_cast<int>(std::nearbyint(std::log(f / 10.0) / std::log(50.0) * width)) + 60;
    };
    const int row = [&] {
        for (int y = 30; y < image.height() - 30; ++y) {
            if (image.pixel(column(300.0), y) == qRgb(0xFF, 0x33, 0x33) ||
                image.pixel(column(300.0), y) == qRgb(0, 0, 0)) {
                return y;
            }
        }
        return -1;
    }();
    ASSERT_GT(row, 0);
    int black = 0;
    for (int x = column(25.0); x < column(380.0); ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            black += image.pixel(x, row + dy) == qRgb(0, 0, 0);
        }
    }
    EXPECT_GT(black, 20);
    for (int x = column(12.0); x < column(19.0); ++x) {
        for (int dy = -1; dy <= 1; ++dy) {
            EXPECT_NE(image.pixel(x, row + dy), qRgb(0, 0, 0)) << x;
        }
    }
    // A measurement without a curve of its group and microphone is shown unshifted.
    answer_ = std::pair{1, 0};
    Import(File("other.txt", "20 7.3\n400 7.3\n"));
    EXPECT_FALSE(m.Items()[1].Offset);
}

TEST_F(Measurements, ListShowsHidesAndRemoves) {
    Import(File("a.txt", "20 80\n200 70\n"));
    Import(File("b.txt", "20 80\n200 70\n"));
    TMeasurements& m = form->Measurements();
    QListWidget* list = m.List();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(m.Overlays().size(), 2u);
    list->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(m.Items()[0].Shown);
    ASSERT_EQ(m.Overlays().size(), 1u);
    EXPECT_EQ(m.Overlays()[0].Color, m.Items()[1].Color);
    list->item(0)->setCheckState(Qt::Checked);
    EXPECT_EQ(m.Overlays().size(), 2u);

    list->setCurrentRow(0);
    m.ListWindow()->findChild<QPushButton*>("ButtonRemoveMeasurement")->click();
    ASSERT_EQ(m.Items().size(), 1u);
    EXPECT_EQ(m.Items()[0].Name, "b.txt");
    EXPECT_EQ(list->count(), 1);
    EXPECT_TRUE(list->item(0)->text().startsWith("b.txt"));
}

// The list shows the offset rounded to 0.1 dB with its sign; one that rounds to zero shows as 0,
// never "-0". With bare walls the simulated level is 0 dB, so the offset is minus the measured one.
TEST_F(Measurements, TheListedOffsetNeverShowsMinusZero) {
    SetUpRoom(0.0);
    Compute(0, 1, 1);
    answer_ = std::pair{0, 0};
    const struct {
        const char* Measured;
        const char* Shown;
    } cases[] = {{"0.04", "0"}, {"-0.04", "0"}, {"0.06", "-0.1"}, {"-0.26", "+0.3"}, {"0", "0"}};
    TMeasurements& m = form->Measurements();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Measured);
        const std::string level = c.Measured;
        Import(File("flat.txt", "20 " + level + "\n400 " + level + "\n"));
        ASSERT_EQ(m.List()->count(), 1);
        EXPECT_TRUE(m.List()->item(0)->text().endsWith(Q(str::MeasurementShift) + Dec(c.Shown) +
                                                       Q(str::MeasurementDb)))
            << m.List()->item(0)->text().toStdString();
        m.Remove(0);
    }
}

// A shown measurement stays inside the plot's level range: unshifted at 30 dB over a 0 dB curve
// it lifts the top of the range to 30 dB; ticking "align" (a click in the list window) shifts it
// onto the curve and the range shrinks again; hiding it leaves the curve's range alone.
TEST_F(Measurements, ShownMeasurementsCountInTheLevelRange) {
    SetUpRoom(0.0);
    Compute(0, 1, 1);
    answer_ = std::pair{0, 0};
    form->TabControl1->setCurrentIndex(AfcTab);
    Import(File("loud.txt", "20 30\n400 30\n"));
    TMeasurements& m = form->Measurements();
    m.ShowList();
    auto* align = m.ListWindow()->findChild<QCheckBox*>("CheckBoxAlignMeasurement");
    ASSERT_NE(align, nullptr);
    const struct {
        const char* Name;
        bool Aligned;
        bool Shown;
        double MaxFrom, MaxTo;  // the top of the range lies in [MaxFrom, MaxTo]
    } cases[] = {{"unshifted", false, true, 30.0, 30.0},
                 {"aligned", true, true, 0.0, 0.5},
                 {"hidden", false, false, 0.0, 0.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (align->isChecked() != c.Aligned) {
            QTest::mouseClick(align, Qt::LeftButton, {}, QPoint(8, align->height() / 2));
        }
        ASSERT_EQ(m.Align(), c.Aligned);
        m.SetShown(0, c.Shown);
        form->DrawAfcPlot();
        EXPECT_GE(form->State().AfcMax[0], c.MaxFrom - 1e-9);
        EXPECT_LE(form->State().AfcMax[0], c.MaxTo + 1e-9);
    }
}

TEST_F(Measurements, ActionsOfTheAfcViewHaveTheirTextsAndTooltips) {
    TMeasurements& m = form->Measurements();
    for (QAction* a : {m.LoadAction, m.ListAction, m.FitAction}) {
        EXPECT_FALSE(a->toolTip().isEmpty());
    }
    EXPECT_EQ(m.LoadAction->text(), Q(str::MenuLoadMeasurement));
    EXPECT_EQ(m.FitAction->text(), Q(str::MenuFitWalls));
    // They stand in the frequency-response view's context menu, beside the exports.
    form->TabControl1->setCurrentIndex(AfcTab);
    std::unique_ptr<QMenu> menu(form->ViewExport().BuildMenu(form.get()));
    ASSERT_NE(menu, nullptr);
    for (QAction* a : {m.LoadAction, m.ListAction, m.FitAction}) {
        EXPECT_TRUE(menu->actions().contains(a)) << a->text().toStdString();
    }
}

class WallFitDialog : public Measurements {
  protected:
    // A measurement of the room with walls `truth` at microphone 1, raised by 7.3 dB, written as
    // a text export; the window's room is left with walls `start`.
    void MeasureRoom(double truth, double start) {
        form->ComboBox5->UserSelect(0);  // 100 steps keep the trials short
        ASSERT_EQ(form->State().FreqPoints, 100);
        SetUpRoom(truth);
        const TAppState& s = form->State();
        auto in = std::make_unique<TAfcInput>();
        in->Project = s.Project;
        in->SpeedSound = s.SpeedSound;
        in->HiFreq = s.FreqPoints;
        in->Freq = s.FreqTable;
        auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
        auto result = std::make_unique<TAfcResult>();
        const std::atomic<bool> stop{false};
        ASSERT_EQ(ComputeAfc(*in, s.Trig, *sums, *result, {}, stop), TAfcOutcome::Done);
        std::string text = "* Freq(Hz) SPL(dB)\n";
        for (int j = 0; j <= s.FreqPoints; ++j) {
            text +=
                FormatGeneral(s.FreqTable[j], '.') + " " + FormatGeneral(result->Level[j] + 7.3, '.') + "\n";
        }
        answer_ = std::pair{0, 0};
        Import(File("measured.txt", text));
        form->EditSRReflect->setText(Dec(start == 0.3 ? "0.3" : "0.2"));
    }

    TFitDialog& Dialog() {
        form->Measurements().FitAction->trigger();
        return *form->Measurements().FitDialog();
    }
};

TEST_F(WallFitDialog, FitsAppliesAndTakesBack) {
    MeasureRoom(0.5, 0.3);
    TFitDialog& d = Dialog();
    ASSERT_EQ(d.Use->count(), 1);
    d.Common->setChecked(true);
    d.BandLo->setText("20");
    d.BandHi->setText("200");
    d.ButtonRun->click();
    EXPECT_FALSE(d.ButtonRun->isEnabled());
    WaitFit();
    ASSERT_TRUE(d.Result());
    EXPECT_EQ(d.Status->text(), Q(str::FitDone));
    EXPECT_EQ(d.Progress->value(), 100);
    // The fitted coefficient reproduces the measured room; the figure drops to almost nothing.
    EXPECT_NEAR(d.Result()->After[WallFront], 0.5, 0.002);
    EXPECT_LT(d.Result()->RmsAfter, 0.05);
    EXPECT_EQ(d.Table->item(0, 0)->text(), Dec("0.3"));
    EXPECT_EQ(d.Table->item(6, 1)->text().toStdString(),
              FormatGeneral(std::nearbyint(d.Result()->RmsAfter * 100) / 100, DecimalSeparator()));
    ASSERT_TRUE(d.ButtonApply->isEnabled());
    EXPECT_FALSE(d.ButtonUndo->isEnabled());

    form->OutAFCStatusEdit[0]->SetFontColor(ColorBlack);
    d.ButtonApply->click();
    const TRoomProject& p = form->State().Project;
    for (double w : p.ReflW) {
        EXPECT_DOUBLE_EQ(
            w, *ParseNumber(FormatGeneral(d.Result()->After[0], DecimalSeparator()), DecimalSeparator()));
    }
    EXPECT_EQ(form->EditSRReflect->text().toStdString(),
              FormatGeneral(d.Result()->After[0], DecimalSeparator()));
    EXPECT_EQ(form->OutAFCStatusEdit[0]->FontColor(), ColorRed);  // as after typing: outputs are stale
    EXPECT_TRUE(d.ButtonUndo->isEnabled());
    EXPECT_FALSE(d.ButtonApply->isEnabled());

    d.ButtonUndo->click();
    for (double w : p.ReflW) {
        EXPECT_DOUBLE_EQ(w, 0.3);
    }
    EXPECT_EQ(form->EditSRReflect->text(), Dec("0.3"));
}

// A per-wall result goes into each wall's own field, and "Отменить применение" puts every field
// back: the walls differ, so a swapped pair of fields shows. Five walls are fixed at distinct
// values and the bottom is fitted, which keeps the run short.
TEST_F(WallFitDialog, APerWallResultLandsInEachWallsOwnField) {
    MeasureRoom(0.5, 0.3);
    const struct {
        const char* Field;
        TWall Wall;
        const char* Start;
    } walls[] = {
        {"EditSRFront", WallFront, "0.1"},  {"EditSRBack", WallBack, "0.2"},
        {"EditSRRight", WallRight, "0.35"}, {"EditSRLeft", WallLeft, "0.45"},
        {"EditSRTop", WallTop, "0.55"},     {"EditSRBottom", WallBottom, "0.3"},
    };
    for (const auto& w : walls) {
        Find<TEdit>(w.Field)->setText(Dec(w.Start));
    }
    TFitDialog& d = Dialog();
    d.SixWalls->setChecked(true);
    for (int w = 0; w < 6; ++w) {
        d.Fixed[static_cast<std::size_t>(w)]->setChecked(w != WallBottom);
    }
    d.ButtonRun->click();
    WaitFit();
    ASSERT_TRUE(d.Result());
    ASSERT_EQ(d.Result()->Outcome, TWallFitOutcome::Done);
    ASSERT_TRUE(d.ButtonApply->isEnabled());
    d.ButtonApply->click();
    const char sep = DecimalSeparator();
    const TRoomProject& p = form->State().Project;
    for (const auto& w : walls) {
        const std::string shown = FormatGeneral(d.Result()->After[w.Wall], sep);
        EXPECT_EQ(Find<TEdit>(w.Field)->text().toStdString(), shown) << w.Field;
        EXPECT_DOUBLE_EQ(p.ReflW[w.Wall], *ParseNumber(shown, sep)) << w.Field;
    }
    EXPECT_EQ(Find<TEdit>("EditSRLeft")->text(), Dec("0.45"));
    EXPECT_EQ(Find<TEdit>("EditSRRight")->text(), Dec("0.35"));

    d.ButtonUndo->click();
    for (const auto& w : walls) {
        EXPECT_EQ(Find<TEdit>(w.Field)->text(), Dec(w.Start)) << w.Field;
        EXPECT_DOUBLE_EQ(p.ReflW[w.Wall], *ParseNumber(Dec(w.Start).toStdString(), sep)) << w.Field;
    }
}

// A measurement keeps its microphone's number when that microphone is deleted: the fit refuses
// it instead of fitting a microphone the project no longer has.
TEST_F(WallFitDialog, AMeasurementWhoseMicrophoneWasDeletedIsRefused) {
    MeasureRoom(0.5, 0.3);
    form->TabControl1->setCurrentIndex(MicrophoneTab);
    form->BitBtnNewLS->click();
    ASSERT_EQ(form->ListBox2->count(), 2);
    answer_ = std::pair{0, 1};
    Import(File("second.txt", "* measured\n20 80\n200 70\n"));
    ASSERT_EQ(form->Measurements().Items().back().Mic, 1);
    form->ListBox2->clearSelection();
    form->ListBox2->item(1)->setSelected(true);
    form->BitBtnDelLS->click();
    ASSERT_EQ(form->ListBox2->count(), 1);

    TFitDialog& d = Dialog();
    ASSERT_EQ(d.Use->count(), 2);
    d.Use->item(0)->setCheckState(Qt::Unchecked);
    d.Use->item(1)->setCheckState(Qt::Checked);
    d.ButtonRun->click();
    EXPECT_FALSE(d.Running());
    EXPECT_EQ(dialogs->Calls.back().Text, std::string(str::FitRefused) + str::FitMicrophoneGone);
    EXPECT_FALSE(d.Result());
}

// As the optimiser's: "Применить" computes the shown slots again, so the curve under the overlay is
// that of the new walls; the step is undone with Ctrl+Z like any other.
TEST_F(WallFitDialog, ApplyComputesTheShownSlotsAgain) {
    MeasureRoom(0.5, 0.3);
    Compute(0, 1, 1);
    ASSERT_TRUE(form->State().OutputValid[0][OutAfc]);
    const double startLevel = form->State().AfcLevel[0][10];
    TFitDialog& d = Dialog();
    d.Common->setChecked(true);
    d.BandLo->setText("20");
    d.BandHi->setText("200");
    d.ButtonRun->click();
    WaitFit();
    ASSERT_TRUE(d.Result());
    d.ButtonApply->click();
    ASSERT_TRUE(form->AfcWorkerExists(0));
    ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(0), "the AFC slot"));
    ASSERT_TRUE(form->State().OutputValid[0][OutAfc]);
    EXPECT_TRUE(form->OutAFCCheckBox[0]->isChecked());
    EXPECT_NE(form->State().AfcLevel[0][10], startLevel);
    const double fitted = form->State().Project.ReflW[WallFront];
    d.close();
    form->History().Undo();
    EXPECT_EQ(form->State().Project.ReflW[WallFront], 0.3);
    form->History().Redo();
    EXPECT_EQ(form->State().Project.ReflW[WallFront], fitted);
    ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(0), "the AFC slot"));
}

TEST_F(WallFitDialog, StopKeepsTheBestSoFar) {
    MeasureRoom(0.5, 0.3);
    TFitDialog& d = Dialog();
    d.ButtonRun->click();
    d.ButtonStop->click();
    WaitFit();
    ASSERT_TRUE(d.Result());
    EXPECT_EQ(d.Result()->Outcome, TWallFitOutcome::Stopped);
    EXPECT_EQ(d.Status->text(), Q(str::FitStopped));
    EXPECT_TRUE(d.ButtonRun->isEnabled());
    EXPECT_LE(d.Result()->RmsAfter, d.Result()->RmsBefore);
}

TEST_F(WallFitDialog, RefusesWhatCannotBeFitted) {
    MeasureRoom(0.5, 0.3);
    TFitDialog& d = Dialog();
    struct TCase {
        const char* Lo;
        const char* Hi;
        bool Use;
        std::string Said;
    };
    for (const TCase& c :
         {TCase{"20", "200", false, str::FitNoMeasurement}, TCase{"200", "20", true, str::FitBadBand},
          TCase{"x", "200", true, str::FitBadBand}}) {
        d.Use->item(0)->setCheckState(c.Use ? Qt::Checked : Qt::Unchecked);
        d.BandLo->setText(c.Lo);
        d.BandHi->setText(c.Hi);
        d.ButtonRun->click();
        EXPECT_FALSE(d.Running());
        EXPECT_EQ(dialogs->Calls.back().Text, c.Said);
    }
    // Every wall fixed: the worker refuses at once.
    d.Use->item(0)->setCheckState(Qt::Checked);
    d.BandLo->setText("20");
    d.BandHi->setText("200");
    for (QCheckBox* c : d.Fixed) {
        c->setChecked(true);
    }
    d.ButtonRun->click();
    WaitFit();
    EXPECT_FALSE(d.Result());
    EXPECT_EQ(dialogs->Calls.back().Text, std::string(str::FitRefused) + str::FitNothingFree);
}

// Loudspeakers and seat mirror images across the width, measured from 20 to 400 Hz only: the band
// fields and the band plot take the measurement's range; after a fit of six walls the dialog names
// right + left as one pair with one value, says how to separate them, and gives each fitted wall
// an uncertainty. (Over 20-150 Hz on this coarse grid the curve does tell the pair's two values,
// though not which is which: the tie would cost the curves more than its allowance, and the pair
// is fitted apart.)
TEST_F(WallFitDialog, ShowsTheBandAndNamesTheWallsTheMeasurementCannotSeparate) {
    form->ComboBox5->UserSelect(0);  // 100 steps keep the trials short
    SetUpRoom(0.5);
    TRoomProject& p = form->State().Project;
    p.ReflW[WallRight] = 0.4;
    p.LS[0][0] = {1000, 1000, 1200, 1.0, 0};
    p.LS[1][0] = {4000, 1000, 1200, 1.0, 0};
    p.Mic[0] = {2500, 2800, 1400};
    const TAppState& s = form->State();
    auto in = std::make_unique<TAfcInput>();
    in->Project = s.Project;
    in->SpeedSound = s.SpeedSound;
    in->HiFreq = s.FreqPoints;
    in->Freq = s.FreqTable;
    auto sums = std::make_unique<std::array<TAfcPoint, FreqTableSize>>();
    auto result = std::make_unique<TAfcResult>();
    const std::atomic<bool> stop{false};
    ASSERT_EQ(ComputeAfc(*in, s.Trig, *sums, *result, {}, stop), TAfcOutcome::Done);
    std::string text = "* Freq(Hz) SPL(dB)\n";
    double first = 0.0, last = 0.0;
    for (int j = 0; j <= s.FreqPoints; ++j) {
        if (s.FreqTable[j] >= 20.0 && s.FreqTable[j] <= 400.0) {
            first = first == 0.0 ? s.FreqTable[j] : first;
            last = s.FreqTable[j];
            text += FormatGeneral(s.FreqTable[j], '.') + " " + FormatGeneral(result->Level[j], '.') + "\n";
        }
    }
    answer_ = std::pair{0, 0};
    Import(File("mirrored.txt", text));
    form->EditSRReflect->setText(Dec("0.3"));

    TFitDialog& d = Dialog();
    EXPECT_EQ(d.BandLo->text().toStdString(), FormatGeneral(first, DecimalSeparator()));
    EXPECT_EQ(d.BandHi->text().toStdString(), FormatGeneral(last, DecimalSeparator()));
    EXPECT_TRUE(d.BandPlot->BandShown());
    EXPECT_EQ(d.BandPlot->BandLo(), first);
    EXPECT_EQ(d.BandPlot->BandHi(), last);
    d.BandHi->setText(Dec("120"));
    EXPECT_EQ(d.BandPlot->BandHi(), 120.0);
    EXPECT_GT(d.BandPlot->X(120.0), d.BandPlot->X(first));
    d.BandHi->setText("x");
    EXPECT_FALSE(d.BandPlot->BandShown());
    d.BandHi->setText(QString::fromStdString(FormatGeneral(last, DecimalSeparator())));

    EXPECT_TRUE(d.Tie->isChecked());
    d.ButtonRun->click();
    WaitFit();
    ASSERT_TRUE(d.Result());
    ASSERT_EQ(d.Result()->Outcome, TWallFitOutcome::Done);
    EXPECT_LT(d.Result()->RmsAfter, 0.05);
    EXPECT_EQ(d.Result()->After[WallLeft], d.Result()->After[WallRight]);
    const QString said = d.Unresolved->text();
    EXPECT_TRUE(said.contains(Q(str::FitUnresolved) + "Право + Лево" + Q(str::FitTied)))
        << said.toStdString();
    EXPECT_TRUE(said.contains(Q(str::FitSeparateX))) << said.toStdString();
    ASSERT_NE(d.Table->item(WallLeft, 2), nullptr);
    EXPECT_EQ(d.Table->item(WallLeft, 2)->text(), d.Table->item(WallRight, 2)->text());
    EXPECT_EQ(d.Table->horizontalHeaderItem(2)->text(), Q(str::FitColumnUncertainty));
}

// Closing the window while a fit runs ends the fit first.
TEST_F(WallFitDialog, ClosingTheWindowEndsARunningFit) {
    MeasureRoom(0.5, 0.3);
    TFitDialog& d = Dialog();
    d.ButtonRun->click();
    ASSERT_TRUE(d.Running());
    {
        const test::TDeadline deadline("closing the window during a fit");
        form->close();
    }
    // The fit ended with the window, and its result, which no window would show, never arrived.
    EXPECT_FALSE(d.Running()) << "the fit still runs after the window closed";
    EXPECT_FALSE(d.Result().has_value());
    form.reset();
}

}  // namespace
}  // namespace zv::testing
