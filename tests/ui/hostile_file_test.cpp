// Hostile files and failing disks: every truncation of a real project file through the window's
// load, and saves whose writing stops part-way.
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "service/project_file.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"

namespace zv::testing {
namespace {

std::vector<std::uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

template <class T>
void AppendBytes(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

class HostileFiles : public WindowTest {
  protected:
    std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

    // The project record and the speed of sound, bit for bit.
    std::string ProjectBytes() const {
        std::string out;
        AppendBytes(out, form->State().Project);
        AppendBytes(out, form->State().SpeedSound);
        return out;
    }

    // Everything the AFC panel shows and keeps, part by part, except the microphone choices (a
    // load always rebuilds the microphone list and puts every selector back on "-").
    using TParts = std::map<std::string, std::string>;
    TParts AfcPanel() const {
        const TAppState& s = form->State();
        TParts parts;
        AppendBytes(parts["FreqPoints"], s.FreqPoints);
        AppendBytes(parts["FreqTable"], s.FreqTable);
        AppendBytes(parts["PlotRange"], s.AfcMax[0]);
        AppendBytes(parts["PlotRange"], s.AfcMin[0]);
        for (int i = 0; i < NumSlots; ++i) {
            const std::string n = std::to_string(i);
            AppendBytes(parts["Stale " + n], s.OutputValid[i][OutAfc]);
            AppendBytes(parts["Stale " + n], form->OutAFCStatusEdit[i]->FontColor());
            AppendBytes(parts["OutAFCCheckBox " + n], form->OutAFCCheckBox[i]->isChecked());
            AppendBytes(parts["GrLSAFCComboBox " + n], form->GrLSAFCComboBox[i]->ItemIndex());
            AppendBytes(parts["OutAFCColorBox " + n], form->OutAFCColorBox[i]->Selected());
            std::string& status = parts["OutAFCStatusEdit " + n];
            status = form->OutAFCStatusEdit[i]->text().toStdString();
            AppendBytes(status, form->OutAFCStatusEdit[i]->Bold());
            // The curve of a finished slot, as far as the grid reaches.
            std::string& result = parts["Result " + n];
            if (form->OutAFCStatusEdit[i]->text() == Q("Готово")) {
                result.append(reinterpret_cast<const char*>(s.AfcLevel[i].data()),
                              sizeof(double) * (s.FreqPoints + 1));
                result.append(reinterpret_cast<const char*>(s.AfcPhase[i].data()),
                              sizeof(double) * (s.FreqPoints + 1));
                AppendBytes(result, s.AfcMax[1 + i]);
                AppendBytes(result, s.AfcMin[1 + i]);
            }
        }
        AppendBytes(parts["CheckBox2"], form->CheckBox2->isChecked());
        AppendBytes(parts["ComboBox13"], form->ComboBox13->ItemIndex());
        for (const TComboBox* c : {form->ComboBox3, form->ComboBox4, form->ComboBox5}) {
            parts[c->objectName().toStdString()] = c->currentText().toStdString();
        }
        return parts;
    }

    // The names of the parts that differ; with `exceptStale`, leaving out the up-to-date flags
    // and status colours.
    static std::string Differences(const TParts& a, const TParts& b, bool exceptStale = false) {
        std::string out;
        for (const auto& [name, value] : a) {
            if (b.at(name) != value && !(exceptStale && name.starts_with("Stale "))) {
                out += name + "; ";
            }
        }
        return out;
    }

    // A room with one loudspeaker and two microphones, the grid of `points` steps and slot
    // `slot` computed, saved to `name`.
    std::string MakeProject(const char* name, double width, int pointsItem, int slot, TColor color) {
        TRoomProject& p = form->State().Project;
        p.RoomX = width;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        for (double& w : p.ReflW) {
            w = 0.1;
        }
        p.LS[0][0] = {1000, 2000, 1500, 1.0, 0};
        p.Mic[0] = {2000, 2000, 1500};
        form->ComboBox5->UserSelect(pointsItem);
        form->OutAFCColorBox[slot]->SetSelected(color);
        form->GrLSAFCComboBox[slot]->UserSelect(1);
        form->MicAFCComboBox[slot]->UserSelect(1);
        EXPECT_TRUE(test::WorkerEnds(form->AfcWorker(slot), "the AFC slot's worker"));
        EXPECT_EQ(form->OutAFCStatusEdit[slot]->text(), Q("Готово"));
        const std::string path = PathOf(name);
        form->SaveProject(path);
        return path;
    }

    QTemporaryDir dir_;
};

// Each length from 0 to the whole file: the load takes the whole file, or takes the project and
// leaves the AFC panel as it was, or refuses with a message and changes nothing.
TEST_F(HostileFiles, EveryTruncationLoadsWholeKeepsThePanelOrIsRefused) {
    const std::string other = MakeProject("other.zvproj", 6000, 2, 3, 0x123456);
    Open();
    const std::string real = MakeProject("real.zvproj", 5000, 0, 0, 0x00FF00);
    const std::vector<std::uint8_t> bytes = ReadAll(real);
    ASSERT_GT(bytes.size(), 6000u);

    form->LoadProject(real);
    const std::string realProject = ProjectBytes();
    const TParts realPanel = AfcPanel();
    form->LoadProject(other);
    const std::string otherProject = ProjectBytes();
    const TParts otherPanel = AfcPanel();
    ASSERT_NE(realProject, otherProject);
    ASSERT_FALSE(Differences(realPanel, otherPanel).empty());

    const std::string cut = PathOf("cut.zvproj");
    int refused = 0, withoutPanel = 0, whole = 0;
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        if (ProjectBytes() != otherProject || AfcPanel() != otherPanel) {
            form->LoadProject(other);
        }
        WriteAll(cut, bytes.data(), length);
        dialogs->Calls.clear();
        form->LoadProject(cut);
        const std::string project = ProjectBytes();
        const TParts panel = AfcPanel();
        if (!dialogs->Calls.empty()) {
            ++refused;
            ASSERT_EQ(dialogs->Calls.size(), 1u) << length;
            EXPECT_EQ(dialogs->Calls[0].Caption, "Ошибка:") << length;
            EXPECT_EQ(dialogs->Calls[0].Text, "Файл не является проектом Zelvaton, либо поврежден.")
                << length;
            ASSERT_TRUE(project == otherProject) << "a refused load changed the project at " << length;
            ASSERT_EQ(Differences(panel, otherPanel), "")
                << "a refused load changed the AFC panel at " << length;
        } else {
            ASSERT_TRUE(project == realProject)
                << "a load took a project other than the file's at " << length;
            if (panel == realPanel) {
                ++whole;
                ASSERT_EQ(length, bytes.size()) << "a cut file loaded whole";
            } else {
                ++withoutPanel;
                // The project changed, so every slot is stale; nothing else of the panel changes.
                ASSERT_EQ(Differences(panel, otherPanel, true), "")
                    << "a load left the AFC panel half changed at " << length << " bytes";
                for (int i = 0; i < NumSlots; ++i) {
                    ASSERT_FALSE(form->State().OutputValid[i][OutAfc]) << length;
                    ASSERT_EQ(form->OutAFCStatusEdit[i]->FontColor(), ColorRed) << length;
                }
                ASSERT_LT(length, bytes.size());
            }
        }
    }
    EXPECT_EQ(Differences(AfcPanel(), realPanel), "") << "the whole file must load whole";
    std::printf("[ cut      ] %zu lengths: %d refused, %d without the AFC panel, %d whole\n",
                bytes.size() + 1, refused, withoutPanel, whole);
}

// --- Saves that fail part-way ----------------------------------------------------------------

// How many more bytes the failing writer lets through before the disk is "full".
std::size_t FailAfter = 0;

long WriteUntilFull(int fd, const void* data, std::size_t size) {
    if (FailAfter == 0) {
        errno = ENOSPC;
        return -1;
    }
    const long n = ::write(fd, data, std::min(size, FailAfter));
    FailAfter -= n > 0 ? static_cast<std::size_t>(n) : 0;
    return n;
}

struct FailingDisk {
    explicit FailingDisk(std::size_t after) {
        FailAfter = after;
        SetSafeWriteFunction(WriteUntilFull);
    }
    ~FailingDisk() { SetSafeWriteFunction(nullptr); }
};

TEST_F(HostileFiles, AFailedSaveReportsAFullDiskAndKeepsThePreviousFile) {
    const std::string path = MakeProject("kept.zvproj", 5000, 0, 0, 0x00FF00);
    const std::vector<std::uint8_t> saved = ReadAll(path);
    const std::string fresh = PathOf("fresh.zvproj");
    form->State().Project.RoomX = 7000;
    for (const std::size_t after : {std::size_t{0}, std::size_t{1}, saved.size() / 2, saved.size() - 1}) {
        for (const std::string& target : {path, fresh}) {
            dialogs->Calls.clear();
            {
                FailingDisk disk(after);
                form->SaveProject(target);
            }
            ASSERT_EQ(dialogs->Calls.size(), 1u) << after;
            const auto& call = dialogs->Calls[0];
            EXPECT_EQ(call.Caption, "Ошибка:");
            EXPECT_EQ(call.Text,
                      "Недостаточно места на диске!\n\rОсвободите мето на диске или попробуйте сохранить на "
                      "другом диске");
            EXPECT_EQ(call.Icon, TMsgIcon::Error);
            EXPECT_EQ(call.Buttons, TMsgButtons::Ok);
        }
        // The earlier file is whole and still reads as the project it was; the new name was never
        // created, and no partial file is left behind.
        const std::vector<std::uint8_t> now = ReadAll(path);
        EXPECT_EQ(now, saved) << after;
        const TProjectLoadResult r = DecodeProject(now);
        ASSERT_EQ(r.Status, TLoadStatus::Loaded) << after;
        EXPECT_EQ(r.Data->Project.RoomX, 5000);
        EXPECT_FALSE(std::filesystem::exists(fresh)) << after;
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir_.path().toStdString())) {
            names.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(names, std::vector<std::string>{"kept.zvproj"}) << after;
    }
    // Once the disk has room again, the same save goes through.
    dialogs->Calls.clear();
    form->SaveProject(path);
    EXPECT_TRUE(dialogs->Calls.empty());
    EXPECT_EQ(DecodeProject(ReadAll(path)).Data->Project.RoomX, 7000);
}

}  // namespace
}  // namespace zv::testing
