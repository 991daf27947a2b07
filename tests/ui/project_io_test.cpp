/*
 * Saves projects from a window and loads them back, checking the stored data, the state of the
 * response panel and the messages shown when a file is refused or cannot be read or written. Files
 * come either from the window itself or from a TProjectFile that a test fills, encodes and writes,
 * sometimes after changing single bytes. Open() starts a new window, optionally with a file, while
 * LoadProject() works on the current one, which matters where earlier settings must survive.
 * Computed curves travel with the project, so a load must show them without starting a worker and
 * must not let a running worker overwrite them. File dialogs and message boxes are answered from
 * queues that have to be filled before the action that needs them.
 */
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/freq_grid.h"
#include "service/project_file.h"
#include "service/safe_write.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"

namespace zv::testing {
namespace {

class ProjectFiles : public WindowTest {
  protected:
    std::string PathOf(const char* name) const { return dir_.filePath(name).toStdString(); }

    // A 5000 x 4000 x 3000 mm room with distinct walls, loudspeakers in every group, two
    // microphones; slot 0 computed (group 1, microphone 1), slot 1 computed and then made stale.
    void BuildProject() {
        form->EditSRX->setText("5000");
        form->EditSRY->setText("4000");
        form->EditSRZ->setText("3000");
        const char* walls[] = {"EditSRFront", "EditSRBack", "EditSRRight",
                               "EditSRLeft",  "EditSRTop",  "EditSRBottom"};
        // Six different values, one of them 0, so that two walls swapped in the file would be
        // noticed.
        const double values[] = {0.1, 0.2, 0.3, 0.4, 0.5, 0};
        for (int k = 0; k < 6; ++k) {
            Find<TEdit>(walls[k])->setText(
                QString::number(values[k]).replace('.', QChar(DecimalSeparator())));
        }
        TRoomProject& p = form->State().Project;
        // Each group gets its own X and its own last two values, so a mix-up of groups shows in
        // the comparison.
        for (int g = 0; g < NumGroups; ++g) {
            p.LS[0][g] = {1000.0 + g, 2000, 1500, 1.0 + g, 0.5 * g};
        }
        p.LS[1][0] = {3000, 1000, 1000, -0.5, 1};
        form->TabControl1->setCurrentIndex(2);
        form->BitBtn1->click();
        p.Mic[0] = {2000, 2000, 1500};
        p.Mic[1] = {2500, 1000, 1200};
        // Choosing a group and a microphone starts the slot's computation, so the positions must
        // be in the project by now.
        form->GrLSAFCComboBox[0]->UserSelect(1);
        form->MicAFCComboBox[0]->UserSelect(1);
        form->GrLSAFCComboBox[1]->UserSelect(2);
        form->MicAFCComboBox[1]->UserSelect(2);
        for (int slot : {0, 1}) {
            // A failed ASSERT in a helper ends just the helper, not the test that called it.
            ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(slot), "the AFC slot's worker"));
        }
        ASSERT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Готово"));
        // Slot 1 is made stale by hand, through the colour and the flag together. Nothing is
        // moved, so the curve itself stays as computed.
        form->OutAFCStatusEdit[1]->SetFontColor(ColorRed);
        form->State().OutputValid[1][OutAfc] = false;
        // Slot 3 has a tick and a colour but no result, a combination the file has to keep as
        // well.
        form->OutAFCCheckBox[3]->setChecked(true);
        form->OutAFCColorBox[3]->SetSelected(0x123456);
    }

    // QTemporaryDir deletes the folder with its contents when the fixture is destroyed, so tests
    // can use the same file names.
    QTemporaryDir dir_;
};

TEST_F(ProjectFiles, ASavedProjectLoadsBackWithItsResultsAndNoRecomputation) {
    BuildProject();
    const std::string path = PathOf("room.zvproj");
    // The answer to the save dialog must be queued before the click that opens it.
    dialogs->FileNames.push_back(path);
    form->ButtonSave->click();
    ASSERT_EQ(dialogs->Calls.back().Kind, "save");
    EXPECT_EQ(dialogs->Calls.back().Caption, str::SaveProjectTitle);
    // Two slots with results: 9509 bytes plus two curves of 401 levels and phases and extremes.
    EXPECT_EQ(QFileInfo(QString::fromStdString(path)).size(), 9509 + 2 * (15941 - 9509));
    // A copy and not a reference, because Open() below replaces the window that holds this state.
    const TAppState saved = form->State();

    Open();
    // Queued after Open(), which also brings new dialogs with an empty record of calls.
    dialogs->FileNames.push_back(path);
    form->ButtonLoad->click();
    EXPECT_EQ(dialogs->Calls.size(), 1u);  // the open dialog, no message
    const TAppState& s = form->State();
    EXPECT_EQ(std::memcmp(&s.Project, &saved.Project, sizeof saved.Project), 0);
    EXPECT_EQ(s.SpeedSound, 343.0);
    EXPECT_EQ(form->ListBox2->count(), 2);
    EXPECT_EQ(form->EditSRX->text(), "5000");
    for (int slot = 0; slot < NumSlots; ++slot) {
        // With no worker present, the curves checked below can have come from nowhere but the
        // file.
        EXPECT_FALSE(form->AfcWorkerExists(slot)) << slot;
    }
    // Slot 0: current; slot 1: stale; slot 3: ticked with its colour but no result.
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Готово"));
    EXPECT_TRUE(form->OutAFCStatusEdit[0]->Bold());
    EXPECT_EQ(form->OutAFCStatusEdit[0]->FontColor(), ColorBlack);
    EXPECT_TRUE(form->OutAFCCheckBox[0]->isChecked());
    EXPECT_EQ(form->GrLSAFCComboBox[1]->ItemIndex(), 2);
    EXPECT_EQ(form->MicAFCComboBox[1]->ItemIndex(), 2);
    EXPECT_EQ(form->OutAFCStatusEdit[1]->text(), Q("Готово"));
    EXPECT_EQ(form->OutAFCStatusEdit[1]->FontColor(), ColorRed);
    EXPECT_TRUE(form->OutAFCCheckBox[3]->isChecked());
    EXPECT_EQ(form->OutAFCColorBox[3]->Selected(), 0x123456u);
    EXPECT_EQ(form->OutAFCStatusEdit[3]->text(), "");
    // 400 steps have 401 points, so the last index is included. The values must match exactly,
    // without any tolerance.
    for (int i = 0; i <= 400; ++i) {
        ASSERT_EQ(s.AfcLevel[0][i], saved.AfcLevel[0][i]) << i;
        ASSERT_EQ(s.AfcPhase[1][i], saved.AfcPhase[1][i]) << i;
    }
    // Slot 2 was never computed; its extreme must come back unchanged too.
    EXPECT_EQ(s.AfcMax[2], saved.AfcMax[2]);
}

TEST_F(ProjectFiles, ASampleProjectOpensWithItsCurves) {
    // Here the path is handed over when the window is opened, so no file dialog is involved.
    Open(std::string(ZV_EXAMPLES_DIR) + "/listening_room.zvproj");
    EXPECT_TRUE(dialogs->Calls.empty());
    EXPECT_EQ(form->State().Project.RoomX, 6500.0);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(form->OutAFCStatusEdit[slot]->text(), Q("Готово")) << slot;
        EXPECT_TRUE(form->OutAFCStatusEdit[slot]->Bold());
        EXPECT_TRUE(form->OutAFCCheckBox[slot]->isChecked());
        EXPECT_TRUE(form->State().OutputValid[slot][OutAfc]);
        EXPECT_FALSE(form->AfcWorkerExists(slot));
    }
    // The extremes must come with the curve: left at equal values, they would mean that the range
    // was lost.
    EXPECT_LT(form->State().AfcMin[1], form->State().AfcMax[1]);
}

TEST_F(ProjectFiles, HeaderFormsAskRefuseOrReport) {
    TProjectFile file;
    file.Project.RoomX = 1234;
    file.SpeedSound = 343;
    // A valid file serves as the base. The variants differ from it in the header alone, so the
    // header is what decides the outcome.
    std::vector<std::uint8_t> bytes = EncodeProject(file);
    // Returns the full path, so that the table below can write each file in the line that names
    // it.
    auto write = [&](const char* name, std::vector<std::uint8_t> content) {
        std::ofstream(PathOf(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), content.size());
        return PathOf(name);
    };
    std::vector<std::uint8_t> newer = bytes;
    // The version is text in bytes 15 to 19, two digits on each side of a dot. Byte 17 is that dot
    // and stays. The message shows "01.05" without its leading zeros, as 1.5.
    newer[15] = '0';
    newer[16] = '1';
    newer[18] = '0';
    newer[19] = '5';  // "01.05"
    std::vector<std::uint8_t> extend = bytes;
    const std::string kind = "ZVProjectExtend";
    // The 15 letters fill bytes 0 to 14 and end right before the version, which is left alone.
    std::copy(kind.begin(), kind.end(), extend.begin());

    const struct {
        std::string path;
        std::deque<TMsgAnswer> answers;
        std::string text;
        TMsgButtons buttons;
        bool loaded;
    } cases[] = {
        {write("newer.zvproj", newer),
         {TMsgAnswer::No},
         NewerVersionMessage("1.5"),
         TMsgButtons::YesNo,
         false},
        {write("newer.zvproj", newer),
         {TMsgAnswer::Yes},
         NewerVersionMessage("1.5"),
         TMsgButtons::YesNo,
         true},
        {write("extend.zvproj", extend), {}, str::ExtendNotSupported, TMsgButtons::Ok, false},
        {write("text.zvproj", {'h', 'e', 'l', 'l', 'o'}), {}, str::NotAProject, TMsgButtons::Ok, false},
    };
    for (const auto& c : cases) {
        // The answers are queued together with the file, as the question comes up during opening.
        // The newer file appears twice in the table, once answered No and once Yes.
        Open(c.path, c.answers);
        ASSERT_EQ(dialogs->Calls.size(), 1u) << c.text;
        EXPECT_EQ(dialogs->Calls[0].Text, c.text);
        EXPECT_EQ(dialogs->Calls[0].Buttons, c.buttons);
        // A refused file leaves the new window's empty project, whose length is 0.
        EXPECT_EQ(form->State().Project.RoomX, c.loaded ? 1234.0 : 0.0) << c.text;
        // If this flag stayed on after a refusal, the window would go on behaving as if a load
        // were under way.
        EXPECT_FALSE(form->State().ProjectLoading);
    }
    // After a refused file the slots compute as usual.
    Open(PathOf("extend.zvproj"));
    form->GrLSAFCComboBox[0]->UserSelect(1);
    form->MicAFCComboBox[0]->UserSelect(1);
    ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(0), "the AFC slot's worker"));
    // The refused file left the room without sizes, so the computation ends with the status for a
    // bad room. That it ran at all is the point.
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q("Комн???"));
}

TEST_F(ProjectFiles, TheGridSelectorsFollowTheLoadedGrid) {
    const struct {
        std::vector<double> grid;
        QString lo, hi, points;
        int loItems, pointsItems;
    } cases[] = {
        {{15, 200}, "15", "200", "1", 4, 6},  // a 15 Hz grid of one step gains items
        {std::vector<double>(1001, 30.0), "30", "30", "1000", 3, 5},
    };
    // The number of steps is one less than the number of points: 2 points give 1 step, 1001 give
    // 1000. A value the list does not offer is added to it, so 15 Hz makes the list 4 long and one
    // step makes the other 6, while 30 Hz and 1000 steps leave them at 3 and 5.
    for (const auto& c : cases) {
        TProjectFile file;
        file.Project.RoomX = 1;
        file.SpeedSound = 343;
        // emplace() creates the response section, which is otherwise absent from the file.
        file.FreqResp.emplace().FreqTable = c.grid;
        const std::string path = PathOf("grid.zvproj");
        ASSERT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);
        Open(path);
        EXPECT_EQ(form->ComboBox3->currentText(), c.lo);
        EXPECT_EQ(form->ComboBox4->currentText(), c.hi);
        EXPECT_EQ(form->ComboBox5->currentText(), c.points);
        EXPECT_EQ(form->ComboBox3->count(), c.loItems);
        EXPECT_EQ(form->ComboBox5->count(), c.pointsItems);
        EXPECT_EQ(form->State().FreqPoints, c.grid.size() - 1);
    }
}

TEST_F(ProjectFiles, AFileWithoutTheResponseSectionLeavesTheAfcPanelAlone) {
    // FreqResp is never filled, so the file holds the room and the speed of sound but no grid or
    // slots.
    TProjectFile file;
    file.Project.RoomX = 777;
    file.SpeedSound = 300;
    const std::string path = PathOf("short.zvproj");
    ASSERT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);
    // Step count and colour are set to recognisable values first, so a load that resets the panel
    // would be caught.
    form->ComboBox5->UserSelect(0);  // 100 steps
    form->OutAFCColorBox[2]->SetSelected(0xABCDEF);
    // Loaded into the same window: a new one would have lost the settings this test is about.
    form->LoadProject(path);
    EXPECT_EQ(form->State().Project.RoomX, 777.0);
    EXPECT_EQ(form->State().SpeedSound, 300.0);
    EXPECT_EQ(form->State().FreqPoints, 100);
    EXPECT_EQ(form->ComboBox5->currentText(), "100");
    EXPECT_EQ(form->OutAFCColorBox[2]->Selected(), 0xABCDEFu);
}

// A name that is not UTF-8, as a file manager passes it on the command line: saved under exactly
// those bytes and opened from them.
TEST_F(ProjectFiles, ANameThatIsNotUtf8IsKeptAsBytes) {
    // The bytes FF and FE never occur in valid UTF-8. A hex escape runs on for as long as hex
    // digits follow, so the space and the dot after these escapes also end them.
    const std::string path = dir_.path().toStdString() + "/\xff\xfe room \xe9.zvproj";
    form->EditSRX->setText("6100");
    form->SaveProject(path);
    EXPECT_TRUE(dialogs->Calls.empty());
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir_.path().toStdString())) {
        names.push_back(e.path().filename().string());
    }
    // Exactly one entry means that the name was not converted and that no temporary file stayed
    // behind.
    EXPECT_EQ(names, std::vector<std::string>{"\xff\xfe room \xe9.zvproj"});
    Open(path);
    EXPECT_TRUE(dialogs->Calls.empty());
    EXPECT_EQ(form->State().Project.RoomX, 6100.0);
}

// Stops after half of what it is asked to write, then fails with `FailWith`.
int FailWith = ENOSPC;
// Stands in for write() and makes short writes, which are not errors in themselves. A caller that
// goes on with the rest of 8 bytes gets 4, 2 and 1 through and fails on the last one. The failure
// thus comes after part of the data is already on the disk.
long WriteHalfThenFail(int fd, const void* data, std::size_t size) {
    if (size < 2) {
        errno = FailWith;
        return -1;
    }
    return ::write(fd, data, size / 2);
}

// Every way a save can fail, with the message that names its cause; the file keeps what it held.
TEST_F(ProjectFiles, AFailedSaveNamesItsCause) {
    const std::string locked = PathOf("locked.zvproj");
    // The stream is a temporary and closes at the end of the statement, so the text is in the file
    // before the permissions change.
    std::ofstream(locked) << "kept";
    std::filesystem::permissions(locked,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const std::string folder = PathOf("folder.zvproj");
    std::filesystem::create_directory(folder);
    const std::string fifo = PathOf("fifo.zvproj");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string plain = PathOf("plain.zvproj");
    std::ofstream(plain) << "kept";
    const std::string missing = PathOf("no/such/folder/room.zvproj");
    const std::string lb = str::LineBreak;
    // A full disk and a full quota share one message without a path. Other write errors show the
    // path and the system's own text. Targets that are missing, a folder or a FIFO are reported as
    // files that cannot be created, a write-protected one as a file that cannot be saved.
    const struct {
        const char* what;
        std::string path;
        int failWith;  // 0: the disk works
        std::string text;
    } cases[] = {
        {"missing folder", missing, 0, str::CannotCreateFile + missing + lb + str::ReasonMissing},
        {"a folder", folder, 0, str::CannotCreateFile + folder + lb + str::ReasonFolder},
        {"a FIFO", fifo, 0, str::CannotCreateFile + fifo + lb + str::ReasonNotRegular},
        {"write-protected", locked, 0, str::CannotSaveFile + locked + lb + str::ReasonWriteProtected},
        {"full disk", plain, ENOSPC, str::DiskFull},
        {"full quota", plain, EDQUOT, str::DiskFull},
        {"failing disk", plain, EIO, str::CannotSaveFile + plain + lb + std::strerror(EIO)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->Calls.clear();
        // Set before the save, because the replacement function has no parameter for it and reads
        // this variable.
        FailWith = c.failWith;
        SetSafeWriteFunction(c.failWith != 0 ? WriteHalfThenFail : nullptr);
        form->SaveProject(c.path);
        // The real write function is put back at once, before a failing check can leave the test
        // and pass the broken one on.
        SetSafeWriteFunction(nullptr);
        ASSERT_EQ(dialogs->Calls.size(), 1u);
        EXPECT_EQ(dialogs->Calls[0].Caption, str::CaptionError);
        EXPECT_EQ(dialogs->Calls[0].Text, c.text);
        EXPECT_EQ(dialogs->Calls[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(dialogs->Calls[0].Buttons, TMsgButtons::Ok);
    }
    // The plain file went through three writes that broke off halfway and must still hold its old
    // text.
    for (const std::string& path : {locked, plain}) {
        std::ifstream in(path);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "kept");
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // The missing folders of the path were not created on the way to the failure.
    EXPECT_FALSE(std::filesystem::exists(PathOf("no")));
}

// Every way a load can fail before the file is read, with the message that names its cause; the
// project is unchanged. A FIFO is refused at once instead of waiting for a writer.
TEST_F(ProjectFiles, AFailedLoadNamesItsCause) {
    const std::string folder = PathOf("folder.zvproj");
    std::filesystem::create_directory(folder);
    const std::string fifo = PathOf("fifo.zvproj");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string missing = PathOf("missing.zvproj");
    const std::string lb = str::LineBreak;
    // Reading /dev/zero would never come to an end, so it has to be refused by its type, as the
    // FIFO is.
    const struct {
        const char* what;
        std::string path;
        std::string text;
    } cases[] = {
        {"missing", missing, str::CannotOpenFile + missing + lb + str::ReasonMissing},
        {"missing folder", PathOf("no/room.zvproj"),
         str::CannotOpenFile + PathOf("no/room.zvproj") + lb + str::ReasonMissing},
        {"a folder", folder, str::CannotOpenFile + folder + lb + str::ReasonFolder},
        {"a FIFO", fifo, str::CannotOpenFile + fifo + lb + str::ReasonNotRegular},
        {"a device", "/dev/zero",
         str::CannotOpenFile + std::string("/dev/zero") + lb + str::ReasonNotRegular},
    };
    // A recognisable length that no case may change; all of them run on the same window.
    form->State().Project.RoomX = 4321;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs->Calls.clear();
        errno = 0;  // a stale errno must not become the reason
        form->LoadProject(c.path);
        ASSERT_EQ(dialogs->Calls.size(), 1u);
        EXPECT_EQ(dialogs->Calls[0].Caption, str::CaptionError);
        EXPECT_EQ(dialogs->Calls[0].Text, c.text);
        EXPECT_EQ(dialogs->Calls[0].Icon, TMsgIcon::Error);
        EXPECT_EQ(form->State().Project.RoomX, 4321.0);
    }
}

// A worker still computing when a project is loaded would later write its old result over the
// loaded curve; the load stops it first.
TEST_F(ProjectFiles, ALoadStopsTheRunningWorkersSoNoneWritesOverTheLoadedCurve) {
    TProjectFile file;
    file.Project.RoomX = 5000;
    file.Project.RoomY = 4000;
    file.Project.RoomZ = 3000;
    file.Project.LS[0][0] = {1000, 2000, 1500, 1.0, 0.0};
    file.Project.Mic[0] = {2000, 2000, 1500};
    file.SpeedSound = 343;
    TFreqRespSection& f = file.FreqResp.emplace();
    // The grid function writes through a plain pointer, so the table must already have room for
    // the 401 points of 400 steps.
    f.FreqTable.resize(401);
    BuildFreqGrid(10, 500, 400, false, f.FreqTable.data());
    for (int slot : {0, 1}) {
        TAfcSlotRecord& r = f.Slots[slot];
        r.Shown = true;
        r.GroupChoice = 1;
        r.MicChoice = 1;
        r.State = TSlotResult::Current;
        // A flat curve is unlike anything the window would compute, so a single overwritten point
        // stands out. Being flat, it has the same maximum and minimum.
        r.AfcLevel.assign(401, 12.5);
        r.AfcPhase.assign(401, 0.25);
        r.AfcMax = r.AfcMin = 12.5;
    }
    const std::string path = PathOf("loaded.zvproj");
    ASSERT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);

    // Two slots computing in the window. A worker cannot finish before the window takes its
    // reports, so both are still running when the load starts.
    form->EditSRX->setText("5000");
    form->EditSRY->setText("4000");
    form->EditSRZ->setText("3000");
    // The window's project differs from the file in the loudspeaker's fourth value and in the
    // microphone's place, so its workers are computing something else than the loaded curve.
    form->State().Project.LS[0][0] = {1000, 2000, 1500, 2.0, 0.0};
    form->State().Project.Mic[0] = {2500, 2000, 1500};
    for (int slot : {0, 1}) {
        form->GrLSAFCComboBox[slot]->UserSelect(1);
        form->MicAFCComboBox[slot]->UserSelect(1);
        ASSERT_TRUE(form->AfcWorkerExists(slot));
        // If a worker had already finished, the load would have nothing to stop and the test would
        // prove nothing.
        ASSERT_FALSE(form->AfcWorker(slot)->Finished());
    }
    form->LoadProject(path);
    for (int slot : {0, 1}) {
        // The worker object may outlast the load, but it has to be finished by then. Waiting for
        // its end gives a late report the chance to arrive before the curves are checked.
        if (form->AfcWorkerExists(slot)) {
            EXPECT_TRUE(form->AfcWorker(slot)->Finished()) << "still running after the load: " << slot;
            ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(slot), "the AFC slot's worker"));
        }
        EXPECT_EQ(form->OutAFCStatusEdit[slot]->text(), Q("Готово"));
        EXPECT_EQ(form->OutAFCStatusEdit[slot]->FontColor(), ColorBlack);
        for (int i = 0; i <= 400; ++i) {
            // 12.5 and 0.25 are exact in binary, so comparing for equality is right after the trip
            // through the file.
            ASSERT_EQ(form->State().AfcLevel[slot][i], 12.5) << slot << " " << i;
            ASSERT_EQ(form->State().AfcPhase[slot][i], 0.25) << slot << " " << i;
        }
    }
}

}  // namespace
}  // namespace zv::testing
