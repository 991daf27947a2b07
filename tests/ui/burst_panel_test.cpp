// The burst tabs: slots start, restart, stop and turn stale as the AFC slots do; the signal fields
// judge their input; the plot replaces the room view once a slot has a result; the plot's files.
#include <sndfile.h>

#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <fstream>
#include <sstream>

#include "engine/burst_files.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"
#include "ui/burst_panel.h"

namespace zv::testing {
namespace {

class BurstWindow : public WindowTest {
  protected:
    TBurstPanel& Panel() { return *form->BurstPanel(); }
    TBurstSlot& Slot(int tab, int slot) { return Panel().Slot(tab, slot); }

    // A 5000 x 4000 x 3000 mm room with every wall at `walls`; loudspeaker 1 of group 1 1000 mm
    // from microphone 1.
    void SetUpRoom(double walls, double amp = 1.0) {
        // The values go straight into the project and not through the edit fields. A slot takes
        // them up when it is next started, so the tests fill the room before they configure the
        // slots under test.
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        for (double& w : p.ReflW) {
            w = walls;
        }
        // Loudspeaker and microphone differ only in x, 1000 against 2000, so the direct path is
        // 1000 mm. With walls at 0 it is the only path, and amplitude 1 arrives as 1 / 1000 =
        // 0.001.
        p.LS[0][0] = {1000, 2000, 1500, amp, 0};
        p.Mic[0] = {2000, 2000, 1500};
    }

    // For a fresh slot the group alone starts nothing; the worker starts with the microphone. On a
    // slot that is already configured, either choice restarts it.
    void Configure(int slot, int group, int mic) {
        Slot(0, slot).Group->UserSelect(group);
        Slot(0, slot).Mic->UserSelect(mic);
    }

    // A slot without a worker passes at once, so a test that needs a run must also check the
    // status or the result. A failed ASSERT here leaves only this helper, not the calling test.
    void Wait(int tab, int slot) {
        if (TBurstThread* w = Slot(tab, slot).Worker.get()) {
            ASSERT_TRUE(test::WorkerEnds(w, "the burst slot's worker"));
        }
    }

    // The connection lasts as long as the status field and so may outlive the test's local
    // variable; the lambda's shared pointer keeps the list alive for it. textChanged is silent
    // when the same text is set again, so repeats do not appear.
    std::shared_ptr<QStringList> RecordStatus(TEdit* status) {
        auto texts = std::make_shared<QStringList>();
        QObject::connect(status, &QLineEdit::textChanged, [texts](const QString& t) { texts->push_back(t); });
        return texts;
    }

    // Pixels of the drawing surface in `color`.
    int PixelsOf(TColor color) const {
        const QImage& img = form->Image1->Picture();
        int n = 0;
        for (int y = 0; y < img.height(); ++y) {
            for (int x = 0; x < img.width(); ++x) {
                // pixel() returns the alpha in the top byte; the mask leaves red, green and blue
                // for the comparison.
                n += (img.pixel(x, y) & 0xFFFFFF) == color;
            }
        }
        return n;
    }
};

TEST_F(BurstWindow, AConfiguredSlotComputesShowsItsProgressAndItsPlot) {
    SetUpRoom(0.0);
    form->TabControl1->setCurrentIndex(FirstBurstTab);
    // The colour is absent before the run, so pixels found later belong to the curve.
    EXPECT_EQ(PixelsOf(DefaultSlotColors[0]), 0);
    Configure(0, 1, 1);
    Wait(0, 0);
    auto texts = RecordStatus(Slot(0, 0).Status);
    // Choosing the same microphone again restarts the slot. The first run has ended by now, so the
    // recording starts with the clearing of its final text and holds one complete run.
    Slot(0, 0).Mic->UserSelect(1);
    Wait(0, 0);
    EXPECT_EQ(*texts, QStringList({"", Q("Расчет"), "0%", "50%", "100%", Q("Готово")}));
    EXPECT_TRUE(Slot(0, 0).Status->Bold());
    EXPECT_EQ(Slot(0, 0).Status->FontColor(), ColorBlack);
    EXPECT_TRUE(Slot(0, 0).Check->isChecked());
    EXPECT_TRUE(Slot(0, 0).Valid);
    // The panel's signal: 10 periods of 100 Hz at 4000 samples per second; one path of amplitude
    // 1 at 1000 mm, so the sine's samples reach 0.001 to within half a sample step of its crest.
    ASSERT_TRUE(Slot(0, 0).Result.has_value());
    EXPECT_EQ(Slot(0, 0).Result->RateHz, 4000.0);
    EXPECT_LE(Slot(0, 0).Result->Peak, 0.001);
    // With 40 samples per period the step is 2 pi / 40, so a sample lies within pi / 40 of the
    // crest. The cosine of that is about 0.9969, which puts the peak between 0.000997 and 0.001.
    EXPECT_GE(Slot(0, 0).Result->Peak, 0.001 * std::cos(3.14159265 / 40));
    // The plot has replaced the room view, the curve in the slot's colour.
    EXPECT_GT(PixelsOf(DefaultSlotColors[0]), 100);
    // Unticking takes the curve away; the plot stays.
    Slot(0, 0).Check->setChecked(false);
    EXPECT_EQ(PixelsOf(DefaultSlotColors[0]), 0);
}

TEST_F(BurstWindow, RefusalsShowInTheStatus) {
    Configure(0, 1, 1);  // the room is still 0 x 0 x 0
    Wait(0, 0);
    EXPECT_EQ(Slot(0, 0).Status->text(), Q("Комн???"));
    EXPECT_FALSE(Slot(0, 0).Check->isChecked());
    SetUpRoom(0.0);
    // Groups are the second index of LS, and SetUpRoom() fills only LS[0][0], which is group 1.
    Configure(1, 2, 1);  // group 2 has no sounding loudspeaker
    Wait(0, 1);
    EXPECT_EQ(Slot(0, 1).Status->text(), Q("Нет ГГ"));
    EXPECT_FALSE(Slot(0, 1).Valid);
    // A group without a microphone starts nothing and unticks.
    Slot(0, 2).Check->setChecked(true);
    Slot(0, 2).Group->UserSelect(1);
    EXPECT_EQ(Slot(0, 2).Worker, nullptr);
    EXPECT_FALSE(Slot(0, 2).Check->isChecked());
}

TEST_F(BurstWindow, ARestartMidRunDiscardsTheOldResult) {
    SetUpRoom(0.9);
    form->State().Project.LS[0][1] = {1000, 2000, 1500, 2.0, 0};  // group 2: twice the amplitude
    auto texts = RecordStatus(Slot(0, 0).Status);
    Configure(0, 1, 1);
    // There is no wait before this choice, and walls of 0.9 give the first run many reflections to
    // add up, so the restart is meant to meet it still at work.
    Slot(0, 0).Group->UserSelect(2);
    Wait(0, 0);
    // A discarded run must not report completion, even if its worker got to the end.
    EXPECT_EQ(texts->count(Q("Готово")), 1);
    EXPECT_EQ(texts->back(), Q("Готово"));
    // A copy and not a reference, because the next run replaces the slot's result.
    const TBurstResult group2 = *Slot(0, 0).Result;
    Slot(0, 0).Group->UserSelect(1);
    Wait(0, 0);
    const TBurstResult& group1 = *Slot(0, 0).Result;
    ASSERT_EQ(group1.Pressure.size(), group2.Pressure.size());
    // Pressure is proportional to the amplitude, so group 2 must be twice group 1 at every sample
    // compared. Had the discarded run's result been kept, the factor would be 1. The step of 97
    // only keeps the number of checks down.
    for (std::size_t k = 0; k < group1.Pressure.size(); k += 97) {
        EXPECT_NEAR(group2.Pressure[k], 2 * group1.Pressure[k], 1e-12) << k;
    }
}

TEST_F(BurstWindow, StaleMarkingHitsTheSlotsTheAfcRulesName) {
    // Slot 0 has group 1 and no microphone, slot 1 has group 2 and microphone 1. Tab 1 has one
    // group and one microphone for all its slots, so it is hit as a whole or not at all.
    Slot(0, 0).Group->SetItemIndex(1);
    Slot(0, 1).Group->SetItemIndex(2);
    Slot(0, 1).Mic->SetItemIndex(1);
    Panel().Controls(1).Group->SetItemIndex(1);
    Panel().Controls(1).Mic->SetItemIndex(1);
    auto reset = [&] {
        for (int tab = 0; tab < BurstTabs; ++tab) {
            for (int i = 0; i < NumSlots; ++i) {
                Slot(tab, i).Valid = true;
                Slot(tab, i).Status->SetFontColor(ColorBlack);
            }
        }
    };
    struct TCase {
        TStaleKind Kind;
        int Mic;
        std::vector<int> Tab0;  // slots of tab 0 hit
        bool Tab1;              // every slot of tab 1 hit
    };
    std::vector<int> all(NumSlots);
    for (int i = 0; i < NumSlots; ++i) {
        all[i] = i;
    }
    // The microphone number passed to the marking counts from 0, while the lists have a blank
    // entry at 0: microphone 0 matches list index 1, which slot 1 and tab 1 have chosen.
    // Microphone 1 would be index 2, which nobody has chosen, so nothing is hit. StaleAll reaches
    // unconfigured slots too.
    const TCase cases[] = {{StaleGroup, -1, {0}, true},
                           {StaleMic, 0, {1}, true},
                           {StaleMic, 1, {}, false},
                           {StaleAll, -1, all, true}};
    for (const TCase& c : cases) {
        reset();
        // Slot 3 carries a finished text to show that marking changes the colour and the Valid
        // flag but neither the text nor the tick.
        Slot(0, 3).Status->setText(Q("Готово"));
        form->MarkOutputsStale(c.Kind, c.Mic);
        for (int i = 0; i < NumSlots; ++i) {
            const bool hit = std::find(c.Tab0.begin(), c.Tab0.end(), i) != c.Tab0.end();
            EXPECT_EQ(Slot(0, i).Valid, !hit) << c.Kind << " slot " << i;
            EXPECT_EQ(Slot(0, i).Status->FontColor(), hit ? ColorRed : ColorBlack) << c.Kind << " slot " << i;
            EXPECT_EQ(Slot(1, i).Valid, !c.Tab1) << c.Kind << " slot " << i;
        }
        EXPECT_EQ(Slot(0, 3).Status->text(), Q("Готово"));
        EXPECT_TRUE(Slot(0, 3).Check->isChecked());
    }
    // Editing the room goes through the same marking.
    reset();
    // A typed key runs the field's own change handling, unlike a direct write to the project. The
    // two slots checked below have no choices of their own, so this must be the marking that hits
    // everything.
    QTest::keyClicks(form->EditSRX, "7");
    EXPECT_FALSE(Slot(1, 5).Valid);
    EXPECT_EQ(Slot(0, 9).Status->FontColor(), ColorRed);
}

TEST_F(BurstWindow, RecalculateRestartsExactlyTheStaleSlots) {
    SetUpRoom(0.0);
    Configure(0, 1, 1);
    Configure(1, 1, 1);
    Wait(0, 0);
    Wait(0, 1);
    // Only the flag is cleared; the slot's choices and its result stay, so the flag alone must
    // decide on the restart.
    Slot(0, 1).Valid = false;
    Slot(0, 5).Check->setChecked(true);  // unconfigured and not up to date: only unticked
    auto texts0 = RecordStatus(Slot(0, 0).Status);
    auto texts1 = RecordStatus(Slot(0, 1).Status);
    Panel().Controls(0).Recalc->click();
    Wait(0, 1);
    // A restart clears the status first, so an empty recording proves that slot 0 was left alone.
    EXPECT_TRUE(texts0->isEmpty());
    ASSERT_FALSE(texts1->isEmpty());
    EXPECT_EQ(texts1->back(), Q("Готово"));
    EXPECT_FALSE(Slot(0, 5).Check->isChecked());
}

TEST_F(BurstWindow, TheSignalFieldsJudgeTheirInputAndRestartTheTab) {
    SetUpRoom(0.0);
    Configure(0, 1, 1);
    Wait(0, 0);
    TEdit* freq = Panel().Controls(0).Freq;
    struct TCase {
        TEdit* Field;
        const char* Text;
        bool Valid;
    };
    TEdit* periods = Panel().Controls(0).Periods;
    // The order matters: the frequency has to end on a valid value, or the valid period count at
    // the end could not start the slot. A fraction is accepted for the frequency but not for the
    // number of periods.
    const TCase cases[] = {{freq, "5", false},      {freq, "501", false},  {freq, "abc", false},
                           {freq, "62.5", true},    {periods, "0", false}, {periods, "2.5", false},
                           {periods, "201", false}, {periods, "3", true}};
    for (const TCase& c : cases) {
        dialogs->Calls.clear();
        auto texts = RecordStatus(Slot(0, 0).Status);
        c.Field->setText(Dec(c.Text));
        Wait(0, 0);
        EXPECT_EQ(c.Field->FontColor(), c.Valid ? ColorBlack : ColorRed) << c.Text;
        EXPECT_EQ(!texts->isEmpty(), c.Valid) << c.Text << ": a valid value restarts the slot";
        // Typing only colours the field; the message comes when the field is left, so the exit
        // handler is called by hand.
        c.Field->OnExit(c.Field);
        ASSERT_EQ(dialogs->Calls.size(), c.Valid ? 0u : 1u) << c.Text;
        if (!c.Valid) {
            const std::string rule = c.Field == freq ? str::BurstFreqRule : str::BurstPeriodsRule;
            EXPECT_NE(dialogs->Calls[0].Text.find(rule), std::string::npos) << c.Text;
            EXPECT_EQ(dialogs->Calls[0].Caption, str::CaptionWarning);
        }
    }
    // The last valid values: 3 periods of 62.5 Hz.
    ASSERT_TRUE(Slot(0, 0).Result.has_value());
    EXPECT_EQ(Slot(0, 0).Result->RateHz, 2500.0);
    // The sound arrives after 1000 / 343 = 2.9 ms and lasts 3 / 62.5 s = 48 ms, so the last sample
    // lies near 50.9 ms. The tolerance is one sample step, 1 / 2500 s = 0.4 ms.
    EXPECT_NEAR(Slot(0, 0).Result->TimeMs(Slot(0, 0).Result->Pressure.size() - 1), 1000 / 343.0 + 48, 0.4);
}

TEST_F(BurstWindow, TheSecondTabTakesOneSignalPerSlotAndLeavesTheAfcGridAlone) {
    SetUpRoom(0.0);
    form->GrLSAFCComboBox[0]->UserSelect(1);
    form->MicAFCComboBox[0]->UserSelect(1);
    // The AFC slot must have finished before its status is recorded, or its own progress would
    // look like interference from the burst tab.
    ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(0), "the AFC slot's worker"));
    auto afcTexts = RecordStatus(form->OutAFCStatusEdit[0]);
    Panel().Controls(1).Group->UserSelect(1);
    Panel().Controls(1).Mic->UserSelect(1);
    EXPECT_TRUE(afcTexts->isEmpty());
    EXPECT_EQ(Slot(1, 0).Worker, nullptr);  // no frequency and periods yet

    Slot(1, 0).Freq->setText(Dec("50"));
    EXPECT_EQ(Slot(1, 0).Worker, nullptr);
    Slot(1, 0).Periods->setText(Dec("4"));
    Slot(1, 1).Freq->setText(Dec("200"));
    Slot(1, 1).Periods->setText(Dec("2"));
    Wait(1, 0);
    Wait(1, 1);
    EXPECT_EQ(Slot(1, 0).Status->text(), Q("Готово"));
    // 40 samples per period give 50 * 40 = 2000 here and 200 * 40 = 8000 for the next slot: the
    // rate follows each slot's own frequency.
    EXPECT_EQ(Slot(1, 0).Result->RateHz, 2000.0);
    EXPECT_EQ(Slot(1, 1).Result->RateHz, 8000.0);
    EXPECT_EQ(Slot(1, 0).ResultSignal, "sine 50 Hz, 4 periods");
    // A new waveform restarts the whole tab.
    Panel().Controls(1).Wave->UserSelect(1);
    Wait(1, 0);
    Wait(1, 1);
    // A square wave is at full amplitude at its samples, so the peak is 0.001 itself and needs no
    // margin as the sine does.
    EXPECT_DOUBLE_EQ(Slot(1, 1).Result->Peak, 0.001);
    EXPECT_EQ(Slot(1, 1).ResultSignal, "square 200 Hz, 2 periods");
    // Finer sampling when asked for: 160 samples per period.
    Panel().Controls(1).Samples->UserSelect(2);
    Wait(1, 0);
    Wait(1, 1);
    // 50 * 160 = 8000, and 200 * 160 = 32000 for the other slot.
    EXPECT_EQ(Slot(1, 0).Result->RateHz, 8000.0);
    EXPECT_EQ(Slot(1, 1).Result->RateHz, 32000.0);
    EXPECT_TRUE(afcTexts->isEmpty());
}

TEST_F(BurstWindow, MicrophoneChoicesFollowTheMicrophoneList) {
    form->TabControl1->setCurrentIndex(2);
    form->BitBtn1->click();  // Mic_2
    form->BitBtn1->click();  // Mic_3
    // The blank entry and three microphones make four, so an index in this list equals the
    // microphone's number.
    EXPECT_EQ(Slot(0, 4).Mic->count(), 4);
    EXPECT_EQ(Panel().Controls(1).Mic->itemText(3), "Mic_3");
    Slot(0, 4).Mic->SetItemIndex(3);
    Panel().Controls(1).Mic->SetItemIndex(2);
    // A marker text: the deletion has to clear it, because the tab loses its microphone.
    Slot(1, 0).Status->setText("x");
    form->ListBox2->clearSelection();
    // This list has no blank entry, so Mic_2 is item 1 here but index 2 in the choices.
    form->ListBox2->item(1)->setSelected(true);
    form->BitBtn2->click();  // deletes Mic_2
    // The slot keeps its microphone and not its index: Mic_3 moves from 3 to 2. The second tab had
    // chosen the deleted Mic_2 and falls back to the blank entry.
    EXPECT_EQ(Slot(0, 4).Mic->ItemIndex(), 2);
    EXPECT_EQ(Slot(0, 4).Mic->count(), 3);
    EXPECT_EQ(Panel().Controls(1).Mic->ItemIndex(), 0);
    EXPECT_EQ(Slot(1, 0).Status->text(), "");
}

TEST_F(BurstWindow, ThePlotSavesItsPictureResponsesAndSound) {
    SetUpRoom(0.3);
    form->TabControl1->setCurrentIndex(FirstBurstTab);
    Configure(0, 1, 1);
    // Slot 1 is left out on purpose: the CSV must skip it and still name the columns by slot
    // number, slot1 and slot3.
    Configure(2, 1, 1);
    Wait(0, 0);
    Wait(0, 2);
    QTemporaryDir dir;
    const std::string png = dir.filePath("plot.png").toStdString();
    const std::string csv = dir.filePath("plot.csv").toStdString();
    const std::string wav = dir.filePath("slot.wav").toStdString();
    // The names are handed out in this order, so the three saves below must keep it.
    dialogs->FileNames = {png, csv, wav};
    Panel().SavePicture();
    Panel().SaveCsv();
    Panel().SaveWav(2);
    EXPECT_EQ(QImage(QString::fromStdString(png)),
              form->Image1->Picture().convertToFormat(QImage::Format_RGB32));

    std::ifstream in(csv);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "time_ms,slot1,slot3");
    const TBurstResult& r = *Slot(0, 2).Result;
    std::size_t rows = 0;
    for (std::string line; std::getline(in, line); ++rows) {
        std::istringstream cells(line);
        std::string t, a, b;
        std::getline(cells, t, ',');
        std::getline(cells, a, ',');
        std::getline(cells, b, ',');
        // Exact equality is intended: the file must carry enough digits for each number to read
        // back as the same double.
        ASSERT_EQ(std::stod(t), r.TimeMs(rows)) << line;
        ASSERT_EQ(std::stod(b), r.Pressure[rows]) << line;
        ASSERT_EQ(a, b) << "both slots compute the same response";
    }
    EXPECT_EQ(rows, r.Pressure.size());

    // libsndfile expects the format field to be zero when a file is opened for reading.
    SF_INFO info{};
    SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(info.samplerate, 4000);
    EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    ASSERT_EQ(info.frames, static_cast<sf_count_t>(r.Pressure.size()));
    std::vector<float> samples(r.Pressure.size());
    ASSERT_EQ(sf_readf_float(file, samples.data(), info.frames), info.frames);
    // The text belongs to the open file, so it is compared before sf_close().
    const char* comment = sf_get_string(file, SF_STR_COMMENT);
    ASSERT_NE(comment, nullptr);
    EXPECT_EQ(std::string(comment), BurstWavComment(r, "sine 100 Hz, 10 periods"));
    sf_close(file);
    // The file stores pressure times this factor. It brings the largest sample to 1, as the last
    // check confirms; a peak near 0.001 would need a factor near 1000.
    const double scale = BurstWavScale(r);
    float peak = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        ASSERT_NEAR(samples[k], r.Pressure[k] * scale, 1e-6) << k;
        peak = std::max(peak, std::fabs(samples[k]));
    }
    EXPECT_FLOAT_EQ(peak, 1.0f);
}

TEST_F(BurstWindow, ClosingEndsEveryRunningWorker) {
    SetUpRoom(0.9);
    for (int slot = 0; slot < 3; ++slot) {
        Configure(slot, 1, 1);
    }
    // The workers are deliberately not awaited, so closing has to cope with runs still in
    // progress.
    form->FormClose();
    for (int slot = 0; slot < NumSlots; ++slot) {
        EXPECT_EQ(Slot(0, slot).Worker, nullptr);
    }
    // No worker's report may be left in the queue, where it would be delivered to a window that
    // has already closed.
    EXPECT_EQ(ReportQueue::DrainReports(), 0);
    // Nothing starts after closing.
    Slot(0, 5).Group->UserSelect(1);
    Slot(0, 5).Mic->UserSelect(1);
    EXPECT_EQ(Slot(0, 5).Worker, nullptr);
}

}  // namespace
}  // namespace zv::testing
