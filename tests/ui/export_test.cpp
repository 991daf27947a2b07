// Results out of the window (pictures, curves, map levels), the room-mode marks on the plot, and
// the unsaved-work question with the caption and the file keys.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "engine/freq_grid.h"
#include "platform/dialogs_qt.h"
#include "service/project_file.h"
#include "service/safe_write.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"
#include "tune/room_modes.h"
#include "ui/export_menu.h"
#include "ui/unsaved_work.h"

namespace zv::testing {
namespace {

constexpr int Points = 100;  // N of the stored grid: 101 frequencies from 10 to 500 Hz

// The slot is part of the formula, so a column written from the wrong slot fails the comparison.
double StoredLevel(int slot, int j) {
    return 60.0 + 10.0 * std::sin(0.1 * j + slot) + 1.0 / 3.0;  // digits that need full precision
}
double StoredPhase(int slot, int j) {
    // Wraps the angle into -pi to pi: for slot 0 and j = 9, 3.33 becomes 3.33 - 6.28 = -2.95.
    return std::remainder(0.37 * j + 0.5 * slot, 2 * std::numbers::pi);
}

// A 5 x 4 x 3 m room at 343 m/s, walls 0.5, one loudspeaker in group 1 and two microphones.
TProjectFile SampleProject() {
    TProjectFile file;
    TRoomProject& p = file.Project;
    p.RoomX = 5000;
    p.RoomY = 4000;
    p.RoomZ = 3000;
    p.Reflect = 0.5;
    for (double& w : p.ReflW) {
        w = 0.5;
    }
    p.LS[0][0] = {1000, 1500, 1200, 1, 0};
    p.Mic[0] = {3000, 2500, 1200};
    p.Mic[1] = {4000, 1000, 1200};
    file.SpeedSound = 343;
    // The section is optional in the file, so it has to be created before its grid and slots can
    // be filled.
    TFreqRespSection& f = file.FreqResp.emplace();
    f.SeriesKind = 1;
    // Sized first, because BuildFreqGrid gets a bare pointer: Points intervals need Points + 1
    // values.
    f.FreqTable.resize(Points + 1);
    BuildFreqGrid(10, 500, Points, true, f.FreqTable.data());
    f.Logarithm = true;
    return file;
}

// Slot 0: current result; slot 2: stale result; slot 4: shown, no result.
TProjectFile SampleWithResults() {
    TProjectFile file = SampleProject();
    // SampleProject has already created this section, so it can be dereferenced without a test.
    TFreqRespSection& f = *file.FreqResp;
    for (const int slot : {0, 2, 4}) {
        TAfcSlotRecord& r = f.Slots[slot];
        r.Shown = true;
        r.GroupChoice = 1;
        // Slot 2 listens at microphone 2 and the others at microphone 1, which lets the exported
        // headings tell the columns apart.
        r.MicChoice = slot == 2 ? 2 : 1;
        r.Color = DefaultSlotColors[slot];
        // Slot 4 keeps its choices but gets no levels, so it counts as shown without a result.
        if (slot == 4) {
            continue;
        }
        r.State = slot == 0 ? TSlotResult::Current : TSlotResult::Stale;
        for (int j = 0; j <= Points; ++j) {
            r.AfcLevel.push_back(StoredLevel(slot, j));
            r.AfcPhase.push_back(StoredPhase(slot, j));
        }
        // The extremes are taken from the stored levels, so the record agrees with its own curve.
        r.AfcMax = *std::max_element(r.AfcLevel.begin(), r.AfcLevel.end());
        r.AfcMin = *std::min_element(r.AfcLevel.begin(), r.AfcLevel.end());
    }
    return file;
}

// Empty pieces are dropped, so the newline that ends a file adds no entry, and callers may read
// the first character of any line. A failed open is reported with EXPECT, since ASSERT cannot be
// used in a function that returns a value; the result is then empty.
std::vector<std::string> Lines(const std::string& path) {
    QFile f(QString::fromStdString(path));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path;
    std::vector<std::string> lines;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (!line.isEmpty()) {
            lines.push_back(line.toStdString());
        }
    }
    return lines;
}

// Empty cells are kept: "a,,b" gives three cells and an empty line gives one, so a missing value
// shows up in the cell count or in Number.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> cells;
    std::string cell;
    for (const char c : line) {
        if (c == separator) {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

// stod stops quietly at the first character it cannot use: "1.5x" would give 1.5 with 3 of 4
// characters read. Comparing the lengths makes such a cell fail.
double Number(const std::string& text) {
    std::size_t used = 0;
    const double v = std::stod(text, &used);
    EXPECT_EQ(used, text.size()) << text;
    return v;
}

// Works in a temporary folder that is removed together with the fixture, so exported files do not
// pass from one test to the next.
class Export : public WindowTest {
  protected:
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }

    // Goes through a real file, so the window ends up with a loaded project and a file name. The
    // recorded dialogs are cleared last, to leave tests with just the calls they cause themselves.
    void LoadSample(const TProjectFile& file, const char* name = "hall.zvproj") {
        const std::string path = Path(name);
        ASSERT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);
        form->LoadProject(path);
        dialogs->Calls.clear();
    }

    // Builds the current tab's menu and triggers the named action, answering the file dialog
    // with `path`. Fails the test when the menu has no such enabled action.
    void Trigger(const QString& action, const std::optional<std::string>& path) {
        std::unique_ptr<QMenu> menu(form->ViewExport().BuildMenu(form.get()));
        ASSERT_TRUE(menu) << "no menu on tab " << form->TabControl1->currentIndex();
        auto* a = menu->findChild<QAction*>(action);
        ASSERT_TRUE(a) << action.toStdString();
        ASSERT_TRUE(a->isEnabled()) << action.toStdString();
        // The answer has to be queued before the trigger, because the file dialog asks for it
        // while the action runs. An empty optional stands for a cancelled dialog.
        dialogs->FileNames.push_back(path);
        a->trigger();
    }

    // The pointers lead into dialogs->Calls and are valid only until that list is cleared, so
    // fetch them again after such a step.
    std::vector<const TRecordingDialogs::Call*> Messages() const {
        std::vector<const TRecordingDialogs::Call*> calls;
        for (const auto& c : dialogs->Calls) {
            if (c.Kind == "message") {
                calls.push_back(&c);
            }
        }
        return calls;
    }

    QTemporaryDir dir;
};

TEST_F(Export, EachTabOffersItsOwnExports) {
    LoadSample(SampleWithResults());
    // Names end in the slot index from 0, so ActionExportRew_2 belongs to the third slot. Slots
    // without a result must have no export action at all.
    const struct {
        int Tab;
        std::vector<QString> Present;
        std::vector<QString> Absent;
    } cases[] = {
        {0, {"ActionSaveImage"}, {"ActionExportCurves", "ActionShowModes", "ActionExportRew_0"}},
        {2, {"ActionSaveImage"}, {"ActionExportCurves", "ActionShowModes"}},
        // Results in slots 0 and 2; slot 4 is shown but has none.
        {AfcTab,
         {"ActionSaveImage", "ActionExportCurves", "ActionExportRew_0", "ActionExportRew_2",
          "ActionShowModes"},
         {"ActionExportRew_4", "ActionExportLevels_0"}},
        {AreaTab, {"ActionSaveImage"}, {"ActionExportCurves", "ActionShowModes", "ActionExportLevels_0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tab);
        form->TabControl1->setCurrentIndex(c.Tab);
        std::unique_ptr<QMenu> menu(form->ViewExport().BuildMenu(form.get()));
        ASSERT_TRUE(menu);
        for (const QString& name : c.Present) {
            auto* a = menu->findChild<QAction*>(name);
            ASSERT_TRUE(a) << name.toStdString();
            // The action has to explain itself, so an empty tooltip fails the test.
            EXPECT_FALSE(a->toolTip().isEmpty()) << name.toStdString();
        }
        for (const QString& name : c.Absent) {
            EXPECT_FALSE(menu->findChild<QAction*>(name)) << name.toStdString();
        }
    }
    // These tabs have nothing to export, and BuildMenu answers with null instead of an empty menu.
    for (const int tab : {5, 6, 7}) {
        form->TabControl1->setCurrentIndex(tab);
        EXPECT_EQ(form->ViewExport().BuildMenu(form.get()), nullptr) << tab;
    }
}

TEST_F(Export, CurvesCsvHoldsEveryShownResultAndReadsBackExactly) {
    LoadSample(SampleWithResults());
    // Slot 2 has a stale result, and unticking it is what keeps it out of the first file.
    form->OutAFCCheckBox[2]->setChecked(false);  // the load ticks every slot with a result
    form->TabControl1->setCurrentIndex(AfcTab);
    const std::string path = Path("curves.csv");
    Trigger("ActionExportCurves", path);
    EXPECT_TRUE(Messages().empty());

    const std::vector<std::string> lines = Lines(path);
    // A heading and 101 frequencies make 102 lines.
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(Points) + 2);
    // Slot 0 only: slot 2 is not shown and slot 4 has no result.
    EXPECT_EQ(lines[0], "freq_hz,slot1 GrLS1 Mic_1 level_db,slot1 GrLS1 Mic_1 phase_deg");
    const TAppState& s = form->State();
    for (int j = 0; j <= Points; ++j) {
        SCOPED_TRACE(j);
        const std::vector<std::string> cells = Split(lines[static_cast<std::size_t>(j) + 1], ',');
        // Frequency, level and phase of the one shown slot.
        ASSERT_EQ(cells.size(), 3u);
        // Shortest forms that read back exactly; degrees are one multiplication from radians.
        EXPECT_EQ(Number(cells[0]), s.FreqTable[j]);
        EXPECT_EQ(Number(cells[1]), StoredLevel(0, j));
        EXPECT_DOUBLE_EQ(Number(cells[2]), StoredPhase(0, j) * 180 / std::numbers::pi);
    }

    // Ticking slot 2 adds its two columns after slot 0's.
    form->OutAFCCheckBox[2]->setChecked(true);
    Trigger("ActionExportCurves", path);
    const std::vector<std::string> again = Lines(path);
    // One frequency column plus level and phase for two slots.
    EXPECT_EQ(Split(again[0], ',').size(), 5u);
    EXPECT_EQ(Split(again[0], ',')[3], "slot3 GrLS1 Mic_2 level_db");
    EXPECT_EQ(Number(Split(again[7], ',')[3]), StoredLevel(2, 6));
}

TEST_F(Export, RewTextReadsBackToTheComputedCurve) {
    // This sample has a frequency grid but no stored curves, so the exported numbers must come
    // from the calculation started below.
    LoadSample(SampleProject());
    form->TabControl1->setCurrentIndex(AfcTab);
    // The group is chosen first and the microphone second; with both set, the slot has what it
    // needs and its worker can be waited for.
    form->GrLSAFCComboBox[1]->UserSelect(1);
    form->MicAFCComboBox[1]->UserSelect(2);
    ASSERT_TRUE(test::WorkerEnds(form->AfcWorker(1), "the AFC slot's worker"));
    ASSERT_EQ(form->OutAFCStatusEdit[1]->text(), Q(str::StatusDone));

    const std::string path = Path("slot2.txt");
    Trigger("ActionExportRew_1", path);
    const std::vector<std::string> lines = Lines(path);
    std::size_t first = 0;
    // Counts the leading lines that begin with an asterisk. What follows must be exactly the 101
    // data lines, with no further heading.
    while (first < lines.size() && lines[first][0] == '*') {
        ++first;
    }
    ASSERT_GE(first, 1u);  // comment lines come first
    EXPECT_NE(lines[0].find("GrLS1 Mic_2"), std::string::npos) << lines[0];
    ASSERT_EQ(lines.size() - first, static_cast<std::size_t>(Points) + 1);
    const TAppState& s = form->State();
    for (int j = 0; j <= Points; ++j) {
        SCOPED_TRACE(j);
        const std::vector<std::string> cells = Split(lines[first + static_cast<std::size_t>(j)], ' ');
        ASSERT_EQ(cells.size(), 3u);
        // Half a unit of the last printed digit.
        EXPECT_NEAR(Number(cells[0]), s.FreqTable[j], 0.5e-4);
        EXPECT_NEAR(Number(cells[1]), s.AfcLevel[1][j], 0.5e-4);
        // Phase is printed in degrees with one decimal fewer than the other two, hence a tolerance
        // ten times as wide.
        EXPECT_NEAR(Number(cells[2]), s.AfcPhase[1][j] * 180 / std::numbers::pi, 0.5e-3);
    }
}

TEST_F(Export, MapLevelsCsvHasTheBatchToolsColumnsAndTheComputedLevels) {
    LoadSample(SampleProject());
    form->ComboBox9->SetItemIndex(0);  // 1000 points keep the run short
    form->TabControl1->setCurrentIndex(AreaTab);
    // Group, plane height and frequency are the inputs of map slot 3; its worker is waited for
    // after the last of them.
    form->GrLSAreaComboBox[3]->UserSelect(1);
    form->TransAreaEdit[3]->setText(Dec("1200"));
    form->FreqAreaEdit[3]->setText(Dec("125"));
    ASSERT_TRUE(test::WorkerEnds(form->AreaWorker(3), "the map slot's worker"));
    ASSERT_EQ(form->OutAreaStatusEdit[3]->text(), Q(str::StatusDone));

    const std::string path = Path("map.csv");
    Trigger("ActionExportLevels_3", path);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "column,row,x_mm,y_mm,z_mm,level_db");
    const TAreaMap& map = form->AreaMap();
    // XHigh and YHigh are the highest valid indexes, so the counts are one more.
    const int columns = map.XHigh[3] + 1;
    const int rows = map.YHigh[3] + 1;
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(columns * rows) + 1);
    std::size_t line = 1;
    for (int i = 0; i < columns; ++i) {
        for (int j = 0; j < rows; ++j, ++line) {
            const std::vector<std::string> cells = Split(lines[line], ',');
            ASSERT_EQ(cells.size(), 6u);
            // ASSERT rather than EXPECT: once the order is off, every later line would fail as
            // well.
            ASSERT_EQ(cells[0], std::to_string(i));
            ASSERT_EQ(cells[1], std::to_string(j));
            EXPECT_EQ(Number(cells[2]), map.X[3](i, j));
            EXPECT_EQ(Number(cells[3]), map.Y[3](i, j));
            // The map lies in one horizontal plane, so z is the typed height on every line.
            EXPECT_EQ(Number(cells[4]), 1200.0);
            EXPECT_EQ(Number(cells[5]), map.Amp[3](i, j));
        }
    }
}

TEST_F(Export, PicturesHaveTheViewsSizeAndPixels) {
    LoadSample(SampleWithResults());
    for (const int tab : {0, 1, AfcTab, AreaTab}) {
        SCOPED_TRACE(tab);
        form->TabControl1->setCurrentIndex(tab);
        const std::string path = Path(("view" + std::to_string(tab) + ".png").c_str());
        Trigger("ActionSaveImage", path);
        QImage png(QString::fromStdString(path), "PNG");
        ASSERT_FALSE(png.isNull());
        // The file and the view may use different pixel formats; bringing both to the same one
        // makes the comparison about colours alone.
        const QImage shown = form->Image1->Picture().convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(png.size(), form->Image1->size());
        EXPECT_EQ(png.convertToFormat(QImage::Format_RGB32), shown);
    }
}

TEST_F(Export, AFailedWriteSaysWhyAndLeavesNoFile) {
    LoadSample(SampleWithResults());
    form->TabControl1->setCurrentIndex(AfcTab);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    // Three targets that cannot be written: a folder that does not exist, a path that is itself a
    // folder, and a name of 304 characters, past the 255 that Linux file systems commonly allow.
    const struct {
        const char* Name;
        std::string Path;
        const char* Reason;
    } cases[] = {
        {"missing folder", Path("no/such/folder/afc.csv"), str::ReasonMissing},
        {"a folder", Path("folder"), str::ReasonFolder},
        {"name too long", Path((std::string(300, 'a') + ".csv").c_str()), str::ReasonNameTooLong},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs->Calls.clear();
        // Taken before the export, so that a partial or temporary file left behind shows up as a
        // difference.
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        Trigger("ActionExportCurves", c.Path);
        const auto messages = Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0]->Caption, str::CaptionError);
        EXPECT_EQ(messages[0]->Icon, TMsgIcon::Error);
        // The message names the full path and, on a new line, the reason for this case.
        EXPECT_EQ(messages[0]->Text,
                  std::string(str::ExportWriteFailed) + c.Path + str::LineBreak + c.Reason);
        // Nothing new in the folder, and the folder target is still a folder.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
    EXPECT_TRUE(QFileInfo(QString::fromStdString(Path("folder"))).isDir());
}

TEST_F(Export, AWriteThatFailsPartWayKeepsTheOldFile) {
    LoadSample(SampleWithResults());
    form->TabControl1->setCurrentIndex(AfcTab);
    const std::string path = Path("curves.csv");
    {
        // The inner block closes the file, so the old contents are on disk before the export
        // begins.
        QFile old(QString::fromStdString(path));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents\n");
    }
    const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // A disk that fills up after the first few bytes.
    struct Restore {
        // Puts the normal write function back even when an ASSERT leaves the test early; otherwise
        // later tests would write through the failing one.
        ~Restore() { SetSafeWriteFunction(nullptr); }
    } restore;
    SetSafeWriteFunction([](int fd, const void* data, std::size_t size) -> long {
        // A request of more than 8 bytes writes 8 and returns that short count; one of 8 or fewer
        // fails. A writer that goes on with the rest of 20 bytes gets 8 and 8 through and fails on
        // the last 4, so both short writes and the error are exercised.
        if (size > 8) {
            return ::write(fd, data, 8);
        }
        errno = ENOSPC;
        return -1;
    });
    Trigger("ActionExportCurves", path);
    // Restored before the checks, as nothing after this point should meet the full disk.
    SetSafeWriteFunction(nullptr);
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]->Text,
              std::string(str::ExportWriteFailed) + path + str::LineBreak + FileErrorReason(ENOSPC));
    // The old contents survive a failure in the middle of the data, so the target cannot have been
    // written in place.
    EXPECT_EQ(Lines(path), std::vector<std::string>{"old contents"});
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

TEST_F(Export, ADialogOpensInTheFolderOfTheLastExport) {
    LoadSample(SampleWithResults());
    form->TabControl1->setCurrentIndex(AfcTab);
    ASSERT_TRUE(QDir(dir.path()).mkdir("pictures"));
    Trigger("ActionSaveImage", std::nullopt);  // cancelled: nothing remembered
    // With no earlier export the dialog starts from a bare file name, without a folder.
    EXPECT_EQ(dialogs->Calls.back().StartPath, "afc.png");
    Trigger("ActionSaveImage", Path("pictures/plot.png"));
    // The picture export and the text export share the remembered folder. Cancelling here comes
    // after the start path is recorded, which is all the test needs.
    Trigger("ActionExportRew_0", std::nullopt);
    const std::string folder = QDir(dir.filePath("pictures")).absolutePath().toStdString();
    EXPECT_EQ(dialogs->Calls.back().Kind, "export");
    // File names count slots from 1, so the action for slot index 0 proposes slot1.
    EXPECT_EQ(dialogs->Calls.back().StartPath, folder + "/afc_slot1.txt");
    EXPECT_EQ(form->ViewExport().LastFolder(), folder);
}

TEST_F(Export, ARightClickOpensTheMenuButARightDragDoesNot) {
    LoadSample(SampleWithResults());
    // A move of 2 by 1 pixels still counts as a click, while 100 by 70 is a drag. Tab 6 has no
    // exports, so a proper click opens nothing there.
    const struct {
        int Tab;
        QPoint From, To;
        bool Menu;
    } cases[] = {
        {AfcTab, {300, 200}, {300, 200}, true},
        {0, {20, 20}, {22, 21}, true},
        {0, {20, 20}, {120, 90}, false},  // the band that unselects
        {6, {300, 200}, {300, 200}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Tab);
        form->TabControl1->setCurrentIndex(c.Tab);
        QTest::mousePress(form->Image1, Qt::RightButton, Qt::NoModifier, c.From);
        QTest::mouseMove(form->Image1, c.To);
        QTest::mouseRelease(form->Image1, Qt::RightButton, Qt::NoModifier, c.To);
        // Delivers whatever the release left in the event queue before the test looks for a menu.
        QCoreApplication::sendPostedEvents();
        QMenu* open = nullptr;
        // The open menu is looked for among the picture's direct children; a hidden one does not
        // count.
        for (QMenu* m : form->Image1->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
            if (m->isVisible()) {
                open = m;
            }
        }
        EXPECT_EQ(open != nullptr, c.Menu);
        if (open) {
            EXPECT_TRUE(open->findChild<QAction*>("ActionSaveImage"));
            open->close();
            // Deferred deletions are not handled by a plain sendPostedEvents outside an event
            // loop, so they are asked for by type. Otherwise a closed menu could still be a child
            // of the picture in the next case.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Rows 31 to 42 under the frame's top at the column of frequency f on a logarithmic 10..500 Hz
// axis: true where the pixel has the marks' colour.
std::vector<bool> TickColumn(const QImage& img, double f) {
    // The axis starts at pixel 60 and ends 30 pixels before the right edge. In a picture 690 wide,
    // 10 Hz falls on 60, 500 Hz on 660, and 70.7 Hz, halfway on the logarithmic scale, on 360.
    const int x =
        static_cast<int>(std::nearbyint(std::log(f / 10) / std::log(50.0) * (img.width() - 90))) + 60;
    std::vector<bool> rows;
    for (int y = 31; y <= 42; ++y) {
        // Alpha is masked off, so that just the colour is compared.
        rows.push_back((img.pixel(x, y) & 0xFFFFFF) == AfcModeTickColor);
    }
    return rows;
}

TEST_F(Export, ModeMarksAreOffAtStartAndMarkAxialLongAndTangentialShort) {
    LoadSample(SampleWithResults());
    form->TabControl1->setCurrentIndex(AfcTab);
    ASSERT_FALSE(form->ViewExport().ModesShown());
    // The three patterns for the 12 sampled rows: no mark, a mark through all of them, and one
    // that covers the first AfcModeShortTick rows and then stops.
    const std::vector<bool> none(12, false);
    const std::vector<bool> longTick(12, true);
    std::vector<bool> shortTick(12, false);
    std::fill(shortTick.begin(), shortTick.begin() + AfcModeShortTick, true);
    // 5 x 4 x 3 m at 343 m/s: axial 34.3 Hz (1,0,0) and 57.17 Hz (0,0,1); tangential 54.91 Hz (1,1,0).
    EXPECT_EQ(TickColumn(form->Image1->Picture(), 34.3), none);

    Trigger("ActionShowModes", std::nullopt);
    ASSERT_TRUE(form->ViewExport().ModesShown());
    EXPECT_EQ(TickColumn(form->Image1->Picture(), 34.3), longTick);
    // A mode lies at 343 / 2 * sqrt((nx/5)^2 + (ny/4)^2 + (nz/3)^2) Hz. One step along the 3 m
    // side gives 171.5 / 3 = 57.1667, and (1,1,0) gives sqrt(34.3^2 + 42.875^2) = 54.9068.
    EXPECT_EQ(TickColumn(form->Image1->Picture(), 57.1667), longTick);
    EXPECT_EQ(TickColumn(form->Image1->Picture(), 54.9068), shortTick);
    // No oblique marks: (1,1,1) lies at 79.26 Hz.
    EXPECT_EQ(TickColumn(form->Image1->Picture(), 79.2640), none);

    // Kept across a load (the room there is twice as wide: its first axial mode is 17.15 Hz),
    // and shown ticked in the next menu.
    TProjectFile wide = SampleWithResults();
    // Doubling the 5 m side halves its first axial mode from 34.3 to 17.15 Hz, where the old room
    // had no mark. The tick there shows that the marks were worked out again for the loaded room.
    wide.Project.RoomX = 10000;
    LoadSample(wide, "wide.zvproj");
    EXPECT_TRUE(form->ViewExport().ModesShown());
    EXPECT_EQ(TickColumn(form->Image1->Picture(), 17.15), longTick);
    std::unique_ptr<QMenu> menu(form->ViewExport().BuildMenu(form.get()));
    EXPECT_TRUE(menu->findChild<QAction*>("ActionShowModes")->isChecked());

    // The action is a toggle, so a second trigger removes the marks.
    Trigger("ActionShowModes", std::nullopt);
    EXPECT_EQ(TickColumn(form->Image1->Picture(), 17.15), none);
}

// --- Unsaved work --------------------------------------------------------------------------

class Unsaved : public Export {
  protected:
    // Every test here starts with hall.zvproj just loaded, so nothing counts as changed yet.
    void SetUp() override {
        Export::SetUp();
        LoadSample(SampleWithResults());
    }
    // Whether asking before a load or close would put the question; answers Cancel.
    bool AsksToSave() {
        dialogs->Calls.clear();
        dialogs->Answers = {TMsgAnswer::Cancel};
        // This is the check that a load or close makes first. Cancel must be taken as no, so the
        // result is false exactly when the question was put.
        const bool mayGoOn = form->UnsavedWork().MayDiscard();
        const auto messages = Messages();
        const bool asked = messages.size() == 1 && messages[0]->Text == str::SaveChangesQuestion &&
                           messages[0]->Caption == str::CaptionQuestion &&
                           messages[0]->Buttons == TMsgButtons::YesNoCancel;
        EXPECT_EQ(mayGoOn, !asked);
        // Any message other than the one expected question fails the test, instead of passing as
        // not asked.
        EXPECT_TRUE(messages.empty() || asked);
        // When nothing was asked the Cancel is still waiting, and a later dialog in the same test
        // would take it.
        dialogs->Answers.clear();
        return asked;
    }
    // Selecting first makes the typed text replace the old value instead of joining it.
    void Type(TEdit* field, const char* text) {
        field->selectAll();
        QTest::keyClicks(field, Dec(text));
    }
    std::string Caption() {
        QCoreApplication::sendPostedEvents();  // the caption follows each finished input
        return form->windowTitle().toStdString();
    }
};

TEST_F(Unsaved, TheQuestionComesExactlyWhenSomethingChanged) {
    // The actions run later, inside the loop. They capture the fixture and look up the form at
    // that moment, so they work on the window that Open has just made.
    const struct {
        const char* Name;
        std::function<void()> Do;
        bool Asks;
    } cases[] = {
        {"nothing", [] {}, false},
        {"typed value", [this] { Type(form->EditSRX, "6000"); }, true},
        {"rejected value", [this] { Type(form->EditSRX, "abc"); }, false},
        {"moved element",
         [this] {
             form->TabControl1->setCurrentIndex(1);
             form->ListBox1->item(0)->setSelected(true);
             form->findChild<QPushButton*>("SpeedButtonRight")->click();
         },
         true},
        {"list edit: copy",
         [this] {
             form->TabControl1->setCurrentIndex(1);
             form->ListBox1->item(0)->setSelected(true);
             form->BitBtnCopyLSClick();
         },
         true},
        {"list edit: new microphone",
         [this] {
             form->TabControl1->setCurrentIndex(2);
             form->BitBtn1->click();
         },
         true},
        {"slot choice", [this] { form->GrLSAFCComboBox[7]->UserSelect(3); }, true},
        {"curve colour",
         [this] {
             // Queued ahead of the signal, because the colour dialog is answered while the signal
             // is being handled.
             dialogs->Colors.push_back(0x123456);
             Q_EMIT form->OutAFCColorBox[0]->activated(1);
         },
         true},
        {"load",
         [this] {
             Type(form->EditSRX, "6000");
             // LoadProject replaces the project without asking, and the typed 6000 goes with it,
             // so the project matches its file again.
             form->LoadProject(Path("hall.zvproj"));
         },
         false},
        {"save",
         [this] {
             Type(form->EditSRX, "6000");
             // Saving under another name also counts as saved; the loaded file itself is not
             // written here.
             form->SaveProject(Path("other.zvproj"));
         },
         false},
        {"change after save",
         [this] {
             form->SaveProject(Path("other.zvproj"));
             Type(form->EditSRY, "4500");
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Open();
        LoadSample(SampleWithResults());
        c.Do();
        EXPECT_EQ(AsksToSave(), c.Asks);
        // Modified and the question must agree, or the caption could say one thing and closing the
        // window another.
        EXPECT_EQ(form->UnsavedWork().Modified(), c.Asks);
    }
}

TEST_F(Unsaved, CancelKeepsTheWindowOpenAndTheProjectAsItWas) {
    form->show();
    Type(form->EditSRX, "6000");
    form->GrLSAFCComboBox[7]->UserSelect(3);
    for (const char* how : {"close", "load button", "Ctrl+O"}) {
        SCOPED_TRACE(how);
        dialogs->Calls.clear();
        dialogs->Answers = {TMsgAnswer::Cancel};
        // A file name is ready although no dialog should ask for one. If Cancel were ignored,
        // hall.zvproj would load and RoomX would return to 5000, which the checks below would
        // notice.
        dialogs->FileNames = {Path("hall.zvproj")};
        if (std::string(how) == "close") {
            EXPECT_FALSE(form->close());
        } else if (std::string(how) == "load button") {
            form->ButtonLoadClick();
        } else {
            form->UnsavedWork().Open();
        }
        EXPECT_TRUE(form->isVisible());
        // ASSERT, since the next line reads the first call.
        ASSERT_EQ(dialogs->Calls.size(), 1u);  // the question only: no file dialog
        EXPECT_EQ(dialogs->Calls[0].Text, str::SaveChangesQuestion);
        EXPECT_EQ(form->State().Project.RoomX, 6000.0);
        EXPECT_EQ(form->EditSRX->text(), "6000");
        ASSERT_TRUE(form->GrLSAFCComboBox[7]);
        EXPECT_EQ(form->GrLSAFCComboBox[7]->ItemIndex(), 3);
        EXPECT_TRUE(form->UnsavedWork().Modified());
    }
    // No discards the changes, and the window closes.
    dialogs->Answers = {TMsgAnswer::No};
    EXPECT_TRUE(form->close());
}

TEST_F(Unsaved, YesSavesFirstAndGoesOnOnlyWhenTheSaveHappened) {
    const std::string hall = Path("hall.zvproj");
    form->show();
    Type(form->EditSRX, "6000");
    // An empty answer cancels the name dialog, which must not mark the project as saved.
    dialogs->FileNames = {std::nullopt};
    form->UnsavedWork().SaveAs();  // the dialog of Ctrl+Shift+S, cancelled: still unsaved
    EXPECT_TRUE(form->UnsavedWork().Modified());
    // Yes: Ctrl+S's target is the loaded file; it is written, then the window closes.
    dialogs->Answers = {TMsgAnswer::Yes};
    dialogs->Calls.clear();
    EXPECT_TRUE(form->close());
    EXPECT_EQ(dialogs->Calls.size(), 1u);  // the question; no save dialog
    std::vector<std::uint8_t> bytes;
    // Read back from disk, because a closed window alone would not show that the 6000 was written
    // before it went.
    ASSERT_EQ(ReadProjectFile(hall, bytes), TReadStatus::Read);
    const TProjectLoadResult r = DecodeProject(bytes);
    ASSERT_TRUE(r.Data);
    EXPECT_EQ(r.Data->Project.RoomX, 6000.0);
}

TEST_F(Unsaved, YesWithoutAFileAsksForANameAndStaysWhenThereIsNone) {
    Open();  // the default project, no file
    form->show();
    Type(form->EditSRZ, "2500");
    dialogs->Answers = {TMsgAnswer::Yes};
    // Yes leads to a name dialog, as there is no file yet, and that dialog is cancelled. With
    // nothing saved the close has to be refused, or the work would be lost.
    dialogs->FileNames = {std::nullopt};
    dialogs->Calls.clear();
    EXPECT_FALSE(form->close());
    // The question comes first and the save dialog second.
    ASSERT_EQ(dialogs->Calls.size(), 2u);
    EXPECT_EQ(dialogs->Calls[1].Kind, "save");
    EXPECT_EQ(dialogs->Calls[1].Caption, str::SaveProjectTitle);
    EXPECT_TRUE(form->isVisible());
    dialogs->Answers = {TMsgAnswer::No};
    EXPECT_TRUE(form->close());
}

TEST_F(Unsaved, CaptionNamesTheFileAndMarksUnsavedWork) {
    const std::string app = str::AppCaption;
    const std::string sep = str::CaptionFileSeparator;
    Open();
    EXPECT_EQ(Caption(), app);
    LoadSample(SampleWithResults());
    EXPECT_EQ(Caption(), app + sep + "hall.zvproj");
    Type(form->EditSRX, "6000");
    EXPECT_EQ(Caption(), app + sep + "hall.zvproj*");

    // Ctrl+S writes the loaded file; Ctrl+Shift+S asks for a name and the caption follows it.
    form->show();
    // Key shortcuts work in the active window, so the form is made active before the keys are
    // sent.
    QApplication::setActiveWindow(form.get());
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Caption(), app + sep + "hall.zvproj");
    std::vector<std::uint8_t> bytes;
    ASSERT_EQ(ReadProjectFile(Path("hall.zvproj"), bytes), TReadStatus::Read);
    // The 6000 must be in hall.zvproj itself and not just in the window.
    EXPECT_EQ(DecodeProject(bytes).Data->Project.RoomX, 6000.0);

    Type(form->EditSRY, "4500");
    EXPECT_EQ(Caption(), app + sep + "hall.zvproj*");
    // A Cyrillic name also checks that the caption carries non-Latin file names through unchanged.
    dialogs->FileNames = {Path("копия.zvproj")};
    QTest::keyClick(form.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(dialogs->Calls.back().Caption, str::SaveProjectTitle);
    EXPECT_EQ(Caption(), app + sep + "копия.zvproj");

    // Ctrl+O: the open dialog of the load button.
    dialogs->FileNames = {Path("hall.zvproj")};
    QTest::keyClick(form.get(), Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(dialogs->Calls.back().Caption, str::OpenProjectTitle);
    EXPECT_EQ(Caption(), app + sep + "hall.zvproj");
    // The 4500 was typed after Ctrl+S and went only to the copy, so hall.zvproj still holds its
    // original 4000.
    EXPECT_EQ(form->State().Project.RoomY, 4000.0);
}

// MessageBox does not return until the box is closed, so the click is scheduled before the call
// and happens while the box is open.
TEST(SaveQuestionBox, OffersDaNetOtmenaAndAnswersByTheButton) {
    QWidget owner;
    TQtDialogs dialogs(&owner);
    const struct {
        const char* Button;
        TMsgAnswer Answer;
    } cases[] = {{"Да", TMsgAnswer::Yes}, {"Нет", TMsgAnswer::No}, {"Отмена", TMsgAnswer::Cancel}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button);
        QStringList shown;
        // Runs inside the box's own event loop, once it is showing.
        QTimer::singleShot(0, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // The owner and other top-level windows are in this list too; only a visible
                // message box is of interest.
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box || !box->isVisible()) {
                    continue;
                }
                for (QAbstractButton* b : box->buttons()) {
                    shown << b->text();
                }
                // A second pass, so that the texts of all buttons are collected before a click
                // closes the box.
                for (QAbstractButton* b : box->buttons()) {
                    if (b->text() == Q(c.Button)) {
                        b->click();
                        return;
                    }
                }
                box->reject();  // no such button: Escape, so the test goes on
            }
        });
        const TMsgAnswer answer = dialogs.MessageBox(str::CaptionQuestion, str::SaveChangesQuestion,
                                                     TMsgIcon::Question, TMsgButtons::YesNoCancel);
        // The order of buttons depends on the platform's style, so the texts are sorted before
        // they are compared.
        shown.sort();
        EXPECT_EQ(shown, QStringList({Q("Да"), Q("Нет"), Q("Отмена")}));
        EXPECT_EQ(answer, c.Answer);
    }
}

}  // namespace
}  // namespace zv::testing
