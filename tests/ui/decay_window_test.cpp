// The decay window of a slot: opened from the AFC view's menu, it shows the figures of the slot's
// own impulse response (the same as the core computes), overlays a measured WAV file's figures,
// refuses a bad file with its reason, saves WAV, CSV and PNG, and stops on request.
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>

#include <atomic>
#include <cmath>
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
    w->WaitForWorker();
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

// The rate typed is the rate computed and saved; a value the window cannot take is refused with
// its rule, the field marked, and what is shown stays.
TEST_F(DecayWindowTest, TheRateTypedIsTheRateSavedAndBadValuesAreRefused) {
    Prepare();
    TDecayWindow* w = form->ViewExport().OpenDecay(0);
    w->WaitForWorker();
    ASSERT_TRUE(w->HasResult()) << w->StatusText().toStdString();
    w->EditRate->setText(QStringLiteral("22050"));
    w->EditCutoff->setText(QStringLiteral("200"));
    w->ButtonRecompute->click();
    w->WaitForWorker();
    ASSERT_TRUE(w->HasResult());
    EXPECT_EQ(w->StatusText(), QString::fromUtf8(str::DecayDone));
    EXPECT_EQ(w->Result()->RateHz, 22050);

    TIrInput in;
    in.Project = form->State().Project;
    in.SpeedSound = form->State().SpeedSound;
    in.RateHz = 22050;
    in.CutoffHz = 200;
    TIrResult r;
    const std::atomic<bool> stop{false};
    ASSERT_EQ(ComputeImpulseResponse(in, r, nullptr, stop), TIrOutcome::Done);
    ASSERT_TRUE(w->SaveWav(Path("r.wav")));
    std::vector<double> samples;
    double rate = 0;
    std::string error;
    ASSERT_TRUE(ReadImpulseWavFile(Path("r.wav"), samples, rate, error)) << error;
    EXPECT_EQ(rate, 22050);
    EXPECT_EQ(samples.size(), r.Pressure.size());
    std::ifstream wav(Path("r.wav"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(wav)), std::istreambuf_iterator<char>());
    EXPECT_NE(bytes.find("sample = pressure * "), std::string::npos);  // the scale factor
    EXPECT_NE(bytes.find("cutoff 200 Hz"), std::string::npos);

    const struct {
        QLineEdit* Field;
        const char* Text;
        const char* Rule;
        const char* Limit;  // the limit the rule names at this rate
    } refused[] = {
        {w->EditRate, "22050.5", str::DecayRateRule, "384000"},  // not a whole number of Hz
        {w->EditRate, "abc", str::DecayRateRule, "384000"},
        {w->EditCutoff, "9000", str::DecayCutoffRulePrefix, "8820"},  // above 0.4 of 22050 Hz
        {w->EditFallHi, "11025", str::DecayFallRulePrefix, "11025"},  // half the rate
        {w->EditFallLo, "300", str::DecayFallRulePrefix, "11025"},    // not below the top
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Text);
        const QString before = c.Field->text();
        c.Field->setText(Dec(c.Text));
        EXPECT_FALSE(w->Recompute());
        EXPECT_FALSE(w->Running());
        EXPECT_TRUE(w->StatusText().startsWith(QString::fromUtf8(str::BadNumber)));
        EXPECT_TRUE(w->StatusText().contains(QString::fromUtf8(c.Rule)));
        EXPECT_TRUE(w->StatusText().contains(QString::fromUtf8(c.Limit)));
        EXPECT_TRUE(c.Field->styleSheet().contains(QStringLiteral("red")));
        c.Field->setText(before);
    }
    EXPECT_EQ(w->Result()->RateHz, 22050);
    EXPECT_TRUE(w->Recompute());
    EXPECT_TRUE(w->EditCutoff->styleSheet().isEmpty());
    w->close();
}

// Counts the pixels of one colour.
int Pixels(const QImage& image, QRgb color) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            n += image.pixel(x, y) == color;
        }
    }
    return n;
}

// A measured response at another rate is drawn over the computed one and has its own waterfall;
// the window fits a 1024 x 600 screen.
TEST_F(DecayWindowTest, AMeasuredResponseIsOverlaidAndHasItsOwnWaterfall) {
    Prepare();
    TDecayWindow* w = form->ViewExport().OpenDecay(0);
    w->WaitForWorker();
    ASSERT_TRUE(w->HasResult());
    const QSize size(600, 240);
    EXPECT_EQ(Pixels(w->Picture(TDecayPicture::Impulse, size), DecayMeasuredRgb), 0);
    const QImage modelFall = w->Picture(TDecayPicture::Waterfall, size);
    EXPECT_FALSE(w->ComboFallSource->isEnabled());

    // A 60 Hz tone dying away with T60 = 0.3 s, sampled at 8 kHz, its onset 20 ms in.
    std::vector<double> p(4000);
    for (std::size_t k = 160; k < p.size(); ++k) {
        const double t = static_cast<double>(k - 160) / 8000.0;
        p[k] = std::pow(10.0, -3.0 * t / 0.3) * std::sin(2 * 3.141592653589793 * 60 * t + 1.0);
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(ImpulseWavBytes(p, 8000, 0, 1000, bytes, error)) << error;
    ASSERT_EQ(WriteFileSafely(Path("m.wav"), bytes).Status, TWriteStatus::Written);
    ASSERT_TRUE(w->LoadMeasured(Path("m.wav")));
    w->WaitForWorker();
    ASSERT_TRUE(w->MeasuredFigures().has_value());
    EXPECT_NEAR(w->MeasuredFigures()->Bands[0].T20.Seconds, 0.3, 0.03);
    EXPECT_GT(Pixels(w->Picture(TDecayPicture::Impulse, size), DecayMeasuredRgb), 100);
    EXPECT_GT(Pixels(w->Picture(TDecayPicture::Impulse, size), DecayModelRgb), 100);

    ASSERT_TRUE(w->ComboFallSource->isEnabled());
    w->ComboFallSource->setCurrentIndex(1);
    const QImage measuredFall = w->Picture(TDecayPicture::Waterfall, size);
    EXPECT_NE(measuredFall, modelFall);
    w->ComboFallView->setCurrentIndex(1);
    EXPECT_NE(w->Picture(TDecayPicture::Waterfall, size), measuredFall);

    w->show();
    EXPECT_LE(w->width(), 1024);
    EXPECT_LE(w->minimumSizeHint().width(), 1000);
    EXPECT_LE(w->minimumSizeHint().height(), 540);
    w->close();
}

}  // namespace
}  // namespace zv::testing
