// What the window writes: the full phase in its curve exports (responses add up through the
// files; the batch tool writes the same measurement text byte for byte), results read from a
// project file without a phase, and every writer's handling of the file it is given.
#include <sndfile.h>
#include <unistd.h>

#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
#include <filesystem>
#include <fstream>
#include <functional>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "engine/freq_grid.h"
#include "platform/worker_thread.h"
#include "service/project_file.h"
#include "service/safe_write.h"
#include "strings/string_consts.h"
#include "tests/two_loudspeakers.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "tests/write_scenes.h"
#include "ui/burst_panel.h"
#include "ui/export_menu.h"

namespace zv::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::vector<std::string>> CsvRows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> cells;
        std::string cell;
        for (const char c : line) {
            if (c == ',') {
                cells.push_back(cell);
                cell.clear();
            } else {
                cell += c;
            }
        }
        cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The shared room of two loudspeakers (tests/two_loudspeakers.h) with a stored exponential grid
// of 121 points from 10 to 300 Hz.
TProjectFile TwoLoudspeakers() {
    TProjectFile f;
    f.Project = TwoLoudspeakersRoom();
    f.SpeedSound = 343;
    TFreqRespSection& s = f.FreqResp.emplace();
    s.SeriesKind = 1;
    s.FreqTable.resize(121);
    BuildFreqGrid(10, 300, 120, true, s.FreqTable.data());
    return f;
}

class WindowFormats : public WindowTest {
  protected:
    std::string Path(const std::string& name) const {
        return dir.filePath(QString::fromStdString(name)).toStdString();
    }

    std::string Load(const TProjectFile& file, const std::string& name = "two.zvproj") {
        const std::string path = Path(name);
        EXPECT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);
        form->LoadProject(path);
        dialogs->Calls.clear();
        return path;
    }

    // Computes slot `slot` for group and microphone (1-based) and waits, with a deadline, for its result.
    void Compute(int slot, int group, int mic) {
        form->GrLSAFCComboBox[slot]->UserSelect(group);
        form->MicAFCComboBox[slot]->UserSelect(mic);
        ASSERT_TRUE(
            zv::test::WaitUntil([&] { return form->OutAFCStatusEdit[slot]->text() == Q(str::StatusDone); },
                                [] { ReportQueue::DrainReports(); }))
            << "slot " << slot << " did not finish";
    }

    void Trigger(const QString& action, const std::optional<std::string>& path) {
        form->TabControl1->setCurrentIndex(AfcTab);
        std::unique_ptr<QMenu> menu(form->ViewExport().BuildMenu(form.get()));
        ASSERT_TRUE(menu);
        auto* a = menu->findChild<QAction*>(action);
        ASSERT_TRUE(a) << action.toStdString();
        ASSERT_TRUE(a->isEnabled()) << action.toStdString();
        dialogs->FileNames.push_back(path);
        a->trigger();
    }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& c : dialogs->Calls) {
            if (c.Kind == "message") {
                texts.push_back(c.Text);
            }
        }
        return texts;
    }

    QTemporaryDir dir;
};

std::complex<double> Response(const std::string& level, const std::string& phase) {
    return std::polar(std::pow(10.0, (std::stod(level) - 60.0) / 20.0), std::stod(phase));
}

// Two loudspeakers exported one by one add up, level and phase, to the export of both together.
TEST_F(WindowFormats, CurvesExportedOneByOneAddUpToTheJointCurve) {
    Load(TwoLoudspeakers());
    for (int slot = 0; slot < NumSlots; ++slot) {
        form->OutAFCCheckBox[slot]->setChecked(false);
    }
    Compute(0, 1, 2);
    Compute(1, 2, 2);
    Compute(2, 3, 2);
    for (const int slot : {0, 1, 2}) {
        form->OutAFCCheckBox[slot]->setChecked(true);
    }
    Trigger("ActionExportCurves", Path("curves.csv"));
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    const auto rows = CsvRows(ReadAll(Path("curves.csv")));
    ASSERT_EQ(rows.size(), 122u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"freq_hz", "slot1 GrLS1 Mic_2 level_db",
                                                 "slot1 GrLS1 Mic_2 phase_rad", "slot2 GrLS2 Mic_2 level_db",
                                                 "slot2 GrLS2 Mic_2 phase_rad", "slot3 GrLS3 Mic_2 level_db",
                                                 "slot3 GrLS3 Mic_2 phase_rad"}));
    for (std::size_t j = 1; j < rows.size(); ++j) {
        SCOPED_TRACE(rows[j][0]);
        ASSERT_EQ(rows[j].size(), 7u);
        const std::complex<double> a = Response(rows[j][1], rows[j][2]);
        const std::complex<double> b = Response(rows[j][3], rows[j][4]);
        const std::complex<double> both = Response(rows[j][5], rows[j][6]);
        EXPECT_NEAR(20 * std::log10(std::abs(a + b)) + 60, std::stod(rows[j][5]), 0.01);
        EXPECT_LT(std::abs(a + b - both), 1e-9 * (std::abs(a) + std::abs(b)));
    }
}

// The batch tool's --txt and the window's "Экспорт кривой для REW…" give the same bytes for the
// same response.
TEST_F(WindowFormats, TheBatchToolWritesTheWindowsMeasurementTextByteForByte) {
    const std::string project = Load(TwoLoudspeakers());
    Compute(3, 3, 2);
    Trigger("ActionExportRew_3", Path("window.txt"));
    ASSERT_EQ(Messages(), std::vector<std::string>{});
    std::ostringstream out, err;
    ASSERT_EQ(RunCli({"afc", project, "--group", "3", "--mic", "2", "--txt", Path("batch.txt")}, out, err),
              CliDone)
        << err.str();
    const std::string window = ReadAll(Path("window.txt"));
    EXPECT_EQ(std::count(window.begin(), window.end(), '\n'), 4 + 121);
    EXPECT_EQ(ReadAll(Path("batch.txt")), window);
}

// A result read from a project file keeps only the stored phase, whose quadrant is lost: its
// exports carry the level and say that the phase is not known, instead of a wrong phase.
TEST_F(WindowFormats, AResultReadFromAProjectFileIsExportedWithoutAPhase) {
    TProjectFile file = TwoLoudspeakers();
    TAfcSlotRecord& r = file.FreqResp->Slots[0];
    r.Shown = true;
    r.GroupChoice = 1;
    r.MicChoice = 1;
    r.State = TSlotResult::Current;
    for (int j = 0; j <= 120; ++j) {
        r.AfcLevel.push_back(60.0 + j / 8.0);
        r.AfcPhase.push_back(0.01 * j);
    }
    r.AfcMax = 75;
    r.AfcMin = 60;
    Load(file);
    Trigger("ActionExportCurves", Path("loaded.csv"));
    const auto rows = CsvRows(ReadAll(Path("loaded.csv")));
    ASSERT_EQ(rows.size(), 122u);
    EXPECT_EQ(rows[0][2], "slot1 GrLS1 Mic_1 phase_rad");
    EXPECT_EQ(rows[9], (std::vector<std::string>{rows[9][0], "61", ""}));
    Trigger("ActionExportRew_0", Path("loaded.txt"));
    const std::string text = ReadAll(Path("loaded.txt"));
    EXPECT_NE(text.find("* Freq(Hz) SPL(dB)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\n10.0000 60.0000\n"), std::string::npos) << text;

    // Computed again, the slot has its phase.
    Compute(0, 1, 1);
    Trigger("ActionExportRew_0", Path("again.txt"));
    EXPECT_NE(ReadAll(Path("again.txt")).find("* Freq(Hz) SPL(dB) Phase(degrees)\n"), std::string::npos);
}

// ---------------------------------------------------------------------------------------------
// Every writer of the window, for every kind of file it may be given.

TEST_F(WindowFormats, EveryWriterKeepsTheFileItIsGivenWhatItWas) {
    Load(TwoLoudspeakers());
    Compute(0, 1, 1);
    // A map result (1000 points keep it short) and a burst result.
    form->ComboBox9->SetItemIndex(0);
    form->TabControl1->setCurrentIndex(AreaTab);
    form->GrLSAreaComboBox[3]->UserSelect(1);
    form->TransAreaEdit[3]->setText(Dec("1200"));
    form->FreqAreaEdit[3]->setText(Dec("125"));
    ASSERT_TRUE(zv::test::WaitUntil([&] { return form->OutAreaStatusEdit[3]->text() == Q(str::StatusDone); },
                                    [] { ReportQueue::DrainReports(); }));
    TBurstPanel& burst = *form->BurstPanel();
    burst.Slot(0, 0).Group->UserSelect(1);
    burst.Slot(0, 0).Mic->UserSelect(1);
    ASSERT_TRUE(zv::test::WaitUntil([&] { return burst.Slot(0, 0).Result.has_value(); },
                                    [] { ReportQueue::DrainReports(); }));

    struct TWriter {
        const char* What;
        std::function<void(const std::string&)> Write;
    };
    const TWriter writers[] = {
        {"project save", [&](const std::string& p) { form->SaveProject(p); }},
        {"picture", [&](const std::string& p) { Trigger("ActionSaveImage", p); }},
        {"curves CSV", [&](const std::string& p) { Trigger("ActionExportCurves", p); }},
        {"measurement text", [&](const std::string& p) { Trigger("ActionExportRew_0", p); }},
        {"map levels CSV",
         [&](const std::string& p) {
             form->TabControl1->setCurrentIndex(AreaTab);
             std::unique_ptr<QMenu> menu(form->ViewExport().BuildMenu(form.get()));
             dialogs->FileNames.push_back(p);
             menu->findChild<QAction*>("ActionExportLevels_3")->trigger();
         }},
        {"burst picture",
         [&](const std::string& p) {
             form->TabControl1->setCurrentIndex(FirstBurstTab);
             dialogs->FileNames.push_back(p);
             burst.SavePicture();
         }},
        {"burst CSV",
         [&](const std::string& p) {
             form->TabControl1->setCurrentIndex(FirstBurstTab);
             dialogs->FileNames.push_back(p);
             burst.SaveCsv();
         }},
        {"burst WAV",
         [&](const std::string& p) {
             form->TabControl1->setCurrentIndex(FirstBurstTab);
             dialogs->FileNames.push_back(p);
             burst.SaveWav(0);
         }},
    };
    const std::vector<TWriteScene> scenes = WriteScenes(false);
    for (const TWriter& w : writers) {
        SCOPED_TRACE(w.What);
        RunWriteScenes(dir.path().toStdString(), scenes, [&](const std::string& path, const TWriteScene& s) {
            dialogs->Calls.clear();
            w.Write(path);
            const std::vector<std::string> messages = Messages();
            if (s.Written) {
                EXPECT_EQ(messages, std::vector<std::string>{});
            } else {
                ASSERT_EQ(messages.size(), 1u);
                // The project save says a full disk in words of its own; every other refusal names the file.
                if (messages[0] != str::DiskFull) {
                    EXPECT_NE(messages[0].find(path), std::string::npos) << messages[0];
                }
            }
        });
    }
}

}  // namespace
}  // namespace zv::testing
