// The decay window of a slot: opened from the AFC view's menu, it shows the figures of the slot's
// own impulse response (the same as the core computes), overlays a measured WAV file's figures,
// refuses a bad file with its reason, saves WAV, CSV and PNG, and stops on request.
#include <QMenu>
#include <QTemporaryDir>

#include <atomic>
#include <fstream>
#include <sstream>

#include "engine/freq_grid.h"
#include "formats/decay_csv.h"
#include "formats/impulse.h"
#include "service/project_file.h"
#include "service/safe_write.h"
#include "strings/decay_texts.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "ui/decay_window.h"
#include "ui/export_menu.h"

namespace zv::testing {
namespace {

// A 5 x 4 x 3 m room, walls 0.6, one loudspeaker in group 1, one microphone; grid 10..300 Hz.
TProjectFile Room() {
    TProjectFile file;
    TRoomProject& p = file.Project;
    p.RoomX = 5000;
    p.RoomY = 4000;
    p.RoomZ = 3000;
    p.Reflect = 0.6;
    for (double& w : p.ReflW) {
        w = 0.6;
    }
    p.LS[0][0] = {1000, 1500, 1200, 1, 0};
    p.Mic[0] = {3000, 2500, 1200};
    file.SpeedSound = 343;
    TFreqRespSection& f = file.FreqResp.emplace();
    f.SeriesKind = 0;
    f.FreqTable.resize(101);
    BuildFreqGrid(10, 300, 100, false, f.FreqTable.data());
    return file;
}

class DecayWindowTest : public WindowTest {
  protected:
    // Loads the room and computes AFC slot 0 for group 1 at microphone 1.
    void Prepare() {
        const std::string path = dir.filePath("room.zvproj").toStdString();
        ASSERT_EQ(WriteProjectFile(path, EncodeProject(Room())), TWriteStatus::Written);
        form->LoadProject(path);
        form->TabControl1->setCurrentIndex(AfcTab);
        form->GrLSAFCComboBox[0]->UserSelect(1);
        form->MicAFCComboBox[0]->UserSelect(1);
        ASSERT_TRUE(form->AfcWorker(0));
        form->AfcWorker(0)->WaitFor();
        ASSERT_EQ(form->OutAFCStatusEdit[0]->text(), QString::fromUtf8(str::StatusDone));
    }

    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    QTemporaryDir dir;
};

TEST_F(DecayWindowTest, ShowsTheSlotsFiguresAndSavesThem) {
    Prepare();
    std::unique_ptr<QMenu> menu(form->ViewExport().BuildMenu(form.get()));
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->findChild<QAction*>(QStringLiteral("ActionDecay_0")));
    EXPECT_FALSE(menu->findChild<QAction*>(QStringLiteral("ActionDecay_1")));

    TDecayWindow* w = form->ViewExport().OpenDecay(0);
    ASSERT_TRUE(w);
    w->WaitForWorker();
    ASSERT_TRUE(w->HasResult()) << w->StatusText().toStdString();
    EXPECT_EQ(w->StatusText(), QString::fromUtf8(str::DecayDone));

    // The same response the core gives for the slot: cutoff at the grid's top, 48 kHz.
    TIrInput in;
    in.Project = form->State().Project;
    in.SpeedSound = form->State().SpeedSound;
    in.CutoffHz = 300;
    TIrResult r;
    const std::atomic<bool> stop{false};
    ASSERT_EQ(ComputeImpulseResponse(in, r, nullptr, stop), TIrOutcome::Done);
    const TDecayFigures want = ComputeDecay(r.Pressure, r.RateHz);
    EXPECT_EQ(DecayCsv(w->Figures()), DecayCsv(want));

    ASSERT_TRUE(w->SaveCsv(Path("d.csv")));
    std::ifstream csv(Path("d.csv"));
    std::stringstream text;
    text << csv.rdbuf();
    EXPECT_EQ(text.str(), DecayCsv(want));
    ASSERT_TRUE(w->SaveWav(Path("d.wav")));
    std::vector<double> samples;
    double rate = 0;
    std::string error;
    ASSERT_TRUE(ReadImpulseWavFile(Path("d.wav"), samples, rate, error)) << error;
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(samples.size(), r.Pressure.size());
    ASSERT_TRUE(w->SavePng(Path("d.png")));
    EXPECT_FALSE(QImage(QString::fromStdString(Path("d.png"))).isNull());

    // The saved response, loaded back as a measurement, gives its own figures beside the slot's.
    ASSERT_TRUE(w->LoadMeasured(Path("d.wav")));
    ASSERT_TRUE(w->MeasuredFigures().has_value());
    EXPECT_EQ(DecayCsv(*w->MeasuredFigures()), DecayCsv(ComputeDecay(samples, rate)));
    // A file that is no WAV is refused with its reason and the overlay stays.
    std::ofstream(Path("bad.wav")) << "not a sound";
    EXPECT_FALSE(w->LoadMeasured(Path("bad.wav")));
    EXPECT_TRUE(w->StatusText().contains(QString::fromUtf8(str::IrWavNotSound)));
    EXPECT_TRUE(w->MeasuredFigures().has_value());
    w->close();
}

TEST_F(DecayWindowTest, StopEndsTheComputation) {
    Prepare();
    TDecayWindow* w = form->ViewExport().OpenDecay(0);
    w->Stop();
    w->WaitForWorker();
    // Stopped before its end, or finished first on a fast machine; never half a result.
    if (!w->HasResult()) {
        EXPECT_EQ(w->StatusText(), QString::fromUtf8(str::DecayStopped));
        EXPECT_FALSE(w->SaveCsv(Path("none.csv")));
    }
    w->close();
}

}  // namespace
}  // namespace zv::testing
