// Undo and redo over the project, driven by real keys and clicks: each action undone and redone
// gives back the project byte for byte; typed steps merge per edit; the history is bounded and a
// load clears it; the caption follows it. Refused entries return to the value from before the
// edit. Slot selectors keep their choice while typed into; a band released outside the view
// selects nothing.
#include <QApplication>
#include <QTest>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/numbers.h"
#include "platform/worker_thread.h"
#include "service/project_file.h"
#include "service/safe_write.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "ui/burst_panel.h"
#include "ui/project_history.h"
#include "ui/unsaved_work.h"

namespace zv::testing {
namespace {

// Builds a small known room in a live window, changes it through the widgets and compares the
// stored state with copies taken earlier. SetUp prepares the first window; tests that loop over a
// table call Open and SetUpProject again for each row, so no row inherits selection or steps from
// the one before. Type and Leave bracket one edit by moving the focus, which is what separates one
// history step from the next. Keys sends the shortcuts to whichever widget has the focus, and
// Record gives the bytes that are compared. Output slots are computed by workers, so WaitAfc has
// to come before their results are checked.
class History : public WindowTest {
  protected:
    // The base set-up runs first because SetUpProject works through form.
    void SetUp() override {
        WindowTest::SetUp();
        SetUpProject();
    }

    // A 5 x 4 x 3 m room with walls 0.5, loudspeaker 1 of group 1 and two microphones, typed
    // in; the history then starts empty. The window is shown and active, so the keys reach it.
    void SetUpProject() {
        form->show();
        QApplication::setActiveWindow(form.get());
        // A failed assertion leaves this function but not its caller, so a looping test would
        // carry on with its next line.
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        SetEditText(form->EditSRX, "5000");
        SetEditText(form->EditSRY, "4000");
        SetEditText(form->EditSRZ, "3000");
        SetEditText(form->EditSRReflect, Dec("0.5"));
        TAppState& s = form->State();
        // Written straight into the record, so these numbers are the starting values the tests
        // expect back: X, Y, Z, amplitude 1 and delay 0 for the loudspeaker, and X 3250, Z 1200
        // for the microphones.
        s.Project.LS[0][0] = {1000, 1000, 1000, 1, 0};
        s.Project.Mic[0] = {3250, 2000, 1200};
        s.Project.Mic[1] = {2000, 3000, 1200};
        Tab(MicrophoneTab);
        form->BitBtn1->click();
        // No microphone stays selected, so a test that types into the microphone fields first
        // picks its own row.
        form->ListBox2->clearSelection();
        Tab(LoudspeakerTab);
        form->ListBox1->item(0)->setSelected(true);
        // Selecting a row from code is not a mouse click, so the click handler is called by hand.
        // The loudspeaker stays selected, which is why the loudspeaker cases below can type at
        // once.
        form->ListBox1Click();
        // Must come last: otherwise Ctrl+Z could step back into the set-up, and the checks that
        // nothing is left to undo would fail.
        form->History().Clear();
    }

    // Handles pending events before returning, so the new page is in place when a field on it is
    // given the focus. A field on a hidden page cannot take it.
    void Tab(int index) {
        form->TabControl1->setCurrentIndex(index);
        QApplication::processEvents();
    }

    // The project as a save compares it: the record, the speed of sound and the list lengths.
    std::vector<unsigned char> Record() const {
        // Comparing raw bytes is stricter than comparing values: padding counts, and 0.0 differs
        // from -0.0. Undo therefore has to put back the stored record itself. The list lengths
        // catch a row left over or lost in a list while the record looks right.
        const TAppState& s = form->State();
        std::vector<unsigned char> bytes(sizeof s.Project + sizeof s.SpeedSound);
        std::memcpy(bytes.data(), &s.Project, sizeof s.Project);
        std::memcpy(bytes.data() + sizeof s.Project, &s.SpeedSound, sizeof s.SpeedSound);
        bytes.push_back(static_cast<unsigned char>(form->ListBox1->count()));
        bytes.push_back(static_cast<unsigned char>(form->ListBox2->count()));
        return bytes;
    }

    // Types into a field as the user does: enter it, replace its text, leave it for a list.
    void Type(TEdit* field, const char* text) {
        field->setFocus();
        ASSERT_TRUE(field->hasFocus()) << field->objectName().toStdString();
        // With the old text selected, the first key replaces it. Typing 2500 thus passes through
        // 2, 25, 250 and 2500 instead of adding digits to the old value.
        field->selectAll();
        QTest::keyClicks(field, Dec(text));
        Leave();
    }
    // Taking the focus off the field ends the edit, and pending events are handled so that
    // whatever happens on leaving is done before the caller looks.
    void Leave() {
        form->ListBox2->setFocus();
        QApplication::processEvents();
    }

    // Goes to the focused widget, so a shortcut is also tried from inside a text field, which
    // could otherwise take Ctrl+Z for itself. The window is the target when nothing has the focus.
    void Keys(Qt::Key key, Qt::KeyboardModifiers mods) {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, key, mods);
    }
    void Undo() { Keys(Qt::Key_Z, Qt::ControlModifier); }
    void RedoShiftZ() { Keys(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    void RedoY() { Keys(Qt::Key_Y, Qt::ControlModifier); }

    std::string Caption() const { return form->windowTitle().toStdString(); }

    // A slot without a worker counts as finished, so callers check the slot's state afterwards.
    // Reports are drained while waiting, and once more at the end for any posted between the last
    // drain and the worker finishing.
    void WaitAfc(int slot) {
        ASSERT_TRUE(
            test::WaitUntil([&] { return !form->AfcWorkerExists(slot) || form->AfcWorker(slot)->Finished(); },
                            [] { ReportQueue::DrainReports(); }));
        ReportQueue::DrainReports();
    }
};

// Each row runs undo, redo, undo, redo. The second undo shows that a redone step can be undone
// again, and the two redos cover both shortcuts.
TEST_F(History, EveryActionIsUndoneAndRedoneByteForByte) {
    const struct {
        const char* name;
        std::function<void()> act;
    } actions[] = {
        {"room width typed", [this] { Type(form->EditSRX, "6000"); }},
        {"general reflection typed", [this] { Type(form->EditSRReflect, "0.7"); }},
        {"one wall typed", [this] { Type(form->EditSRWall[5], "0.2"); }},
        {"speed of sound typed",
         [this] {
             Tab(7);
             Type(form->EditSpeedSound, "340");
         }},
        {"amplitude typed", [this] { Type(form->EditLSAmp, "-2"); }},
        {"loudspeaker X script", [this] { Type(form->EditLSX, "/0.5"); }},
        {"delay script", [this] { Type(form->EditLSDelay, "/x1"); }},
        {"microphone Z typed",
         [this] {
             Tab(MicrophoneTab);
             form->ListBox2->item(1)->setSelected(true);
             form->ListBox2Click();
             Type(form->EditMicZ, "1500");
         }},
        {"new loudspeaker by the button", [this] { QTest::mouseClick(form->BitBtnNewLS, Qt::LeftButton); }},
        {"copy of a loudspeaker by Ctrl+C",
         [this] {
             form->ListBox1->setFocus();
             QTest::keyClick(form->ListBox1, Qt::Key_C, Qt::ControlModifier);
         }},
        {"new microphone by Ctrl+N",
         [this] {
             Tab(MicrophoneTab);
             form->ListBox2->setFocus();
             QTest::keyClick(form->ListBox2, Qt::Key_N, Qt::ControlModifier);
         }},
        {"microphone deleted by the Delete key",
         [this] {
             Tab(MicrophoneTab);
             // Leaves row 0 as the single selected row, so one microphone is deleted.
             form->ListBox2->clearSelection();
             form->ListBox2->item(0)->setSelected(true);
             form->ListBox2->setFocus();
             QTest::keyClick(form->ListBox2, Qt::Key_Delete);
         }},
        {"microphone line",
         [this] {
             Tab(MicrophoneTab);
             const char* line[6] = {"1000", "1000", "1000", "3000", "1000", "1000"};
             for (int k = 0; k < 6; ++k) {
                 Type(form->EditMicLine[k], line[k]);
             }
             form->EditMicCount->setFocus();
             QTest::keyClicks(form->EditMicCount, "3");
             QTest::mouseClick(form->findChild<QPushButton*>("ButtonMicLine"), Qt::LeftButton);
         }},
        {"shift of the selected elements",
         [this] {
             Tab(0);
             const TRoomProjection& v = form->RoomProjection();
             // The loudspeaker's place in the room turned into view pixels. The band runs from 20
             // pixels above and left of it to 20 below and right, so it encloses the point with a
             // margin.
             const QPoint a(ScreenX(v, 1000, 1000, 1000), ScreenY(v, 1000, 1000, 1000));
             QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, a - QPoint(20, 20));
             QTest::mouseMove(form->Image1, a + QPoint(20, 20));
             QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::NoModifier, a + QPoint(20, 20));
             ASSERT_TRUE(form->MultiSelectBoxShown());
             // The band changes the selection; this click moves the loudspeaker, so a single
             // Ctrl+Z has to bring the record back.
             QTest::mouseClick(form->findChild<QPushButton*>("SpeedButtonFar"), Qt::LeftButton);
         }},
        {"a new record applied as one step",
         [this] {
             // Works on a copy and hands it over whole. Loudspeaker, microphone and wall changes
             // land together, and one undo must take them all back.
             TRoomProject p = form->State().Project;
             p.LS[3][0] = {4000, 3000, 500, 0.5, 1.5};
             p.Mic[2] = {100, 200, 300};
             std::fill(std::begin(p.ReflW), std::end(p.ReflW), 0.25);
             p.Reflect = 0.25;
             form->ApplyProjectChange(p, "placement");
         }},
    };
    for (const auto& a : actions) {
        Open();
        SetUpProject();
        const auto before = Record();
        a.act();
        const auto after = Record();
        // Without this check an action that did nothing would pass every comparison below, since
        // before and after would be equal.
        ASSERT_NE(after, before) << a.name << ": the action changed nothing";
        Undo();
        EXPECT_EQ(Record(), before) << a.name << ": Ctrl+Z";
        RedoShiftZ();
        EXPECT_EQ(Record(), after) << a.name << ": Ctrl+Shift+Z";
        Undo();
        EXPECT_EQ(Record(), before) << a.name << ": Ctrl+Z again";
        RedoY();
        EXPECT_EQ(Record(), after) << a.name << ": Ctrl+Y";
        // The fields follow the record: the room width and the first microphone as stored.
        EXPECT_EQ(form->EditSRX->text().toStdString(),
                  FormatGeneral(form->State().Project.RoomX, DecimalSeparator()))
            << a.name;
    }
}

TEST_F(History, LiveStepsOfOneEditMergeAndEachEditIsItsOwnStep) {
    Tab(MicrophoneTab);
    form->ListBox2->item(0)->setSelected(true);
    form->ListBox2Click();
    // A reference into the live record, so each check below sees the current value without
    // fetching it again.
    const TMicrophone& m = form->State().Project.Mic[0];
    Type(form->EditMicX, "2500");  // 2, 25, 250 and 2500 applied live: one step
    Type(form->EditMicX, "2000");  // entered again: a step of its own
    Type(form->EditMicY, "1000");
    EXPECT_EQ(m.X, 2000);
    EXPECT_EQ(m.Y, 1000);
    // The edits were X 3250 to 2500, X 2500 to 2000, then Y 2000 to 1000. The undos give back Y
    // 2000, X 2500 and X 3250 in that order.
    Undo();
    EXPECT_EQ(m.Y, 2000);
    EXPECT_EQ(form->EditMicY->text(), "2000");
    Undo();
    EXPECT_EQ(m.X, 2500);
    EXPECT_EQ(form->EditMicX->text(), "2500");
    Undo();
    EXPECT_EQ(m.X, 3250);
    Undo();  // nothing more to undo
    EXPECT_EQ(m.X, 3250);
    // A new edit after an undo does not merge into the step below it, and drops what was undone.
    Type(form->EditMicX, "100");
    Undo();
    EXPECT_EQ(m.X, 3250);
    RedoY();
    EXPECT_EQ(m.X, 100);
    // Three undone steps were waiting when 100 was typed. Had they survived, this redo would bring
    // back one of their values; instead it finds nothing and Y stays 2000.
    RedoY();
    EXPECT_EQ(m.X, 100);
    EXPECT_EQ(m.Y, 2000);
}

TEST_F(History, KeepsTheLast200StepsAndALoadClearsIt) {
    TAppState& s = form->State();
    // Band-select loudspeaker 1 so the shift buttons act; each click is one step of 100 mm.
    Tab(0);
    const TRoomProjection& v = form->RoomProjection();
    const QPoint a(ScreenX(v, 1000, 1000, 1000), ScreenY(v, 1000, 1000, 1000));
    QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, a - QPoint(20, 20));
    QTest::mouseMove(form->Image1, a + QPoint(20, 20));
    QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::NoModifier, a + QPoint(20, 20));
    auto* up = form->findChild<QPushButton*>("SpeedButtonUp");
    ASSERT_TRUE(form->MultiSelectBoxShown());
    // Goes five steps past the limit, so the oldest five must drop out. With a limit of 200, 205
    // clicks raise Z from 1000 to 21500; 200 undos bring it to 1500 and the last five do nothing.
    // It also shows that repeated clicks do not merge.
    for (int i = 0; i < HistoryLimit + 5; ++i) {
        up->click();
    }
    EXPECT_EQ(s.Project.LS[0][0].Z, 1000 + 100.0 * (HistoryLimit + 5));
    for (int i = 0; i < HistoryLimit + 5; ++i) {
        Undo();
    }
    EXPECT_EQ(s.Project.LS[0][0].Z, 1000 + 100.0 * 5) << "the oldest five steps are gone";

    // Save, change, load: the load's project has no history.
    QTemporaryDir dir;
    const std::string path = dir.filePath("h.zvproj").toStdString();
    form->SaveProject(path);
    // Makes the project differ from the file and leaves a step to undo. The undos above used up
    // the history, so without this click the Undo after the load would prove nothing.
    up->click();
    form->LoadProject(path);
    const auto loaded = Record();
    Undo();
    EXPECT_EQ(Record(), loaded);
}

TEST_F(History, TheCaptionFollowsWhetherTheProjectDiffersFromTheSavedOne) {
    const std::string app = str::AppCaption;
    QTemporaryDir dir;
    const std::string path = dir.filePath("c.zvproj").toStdString();
    form->SaveProject(path);
    const std::string saved = app + str::CaptionFileSeparator + "c.zvproj";
    EXPECT_EQ(Caption(), saved);
    Type(form->EditSRX, "6000");
    EXPECT_EQ(Caption(), saved + str::CaptionUnsavedMark);
    Undo();
    EXPECT_EQ(Caption(), saved);
    RedoY();
    EXPECT_EQ(Caption(), saved + str::CaptionUnsavedMark);
    form->SaveProject(path);
    EXPECT_EQ(Caption(), saved);
    // The mark depends on the saved content, not on whether steps exist. The second save stored
    // width 6000, so going back to 5000 is now the unsaved state, the reverse of the first undo.
    Undo();
    EXPECT_EQ(Caption(), saved + str::CaptionUnsavedMark);
}

// Undo marks the outputs of what it changes stale and computes the shown ones again; the
// selection (the yellow ring) follows the elements put back.
TEST_F(History, UndoMarksStaleRecomputesShownSlotsAndReselects) {
    form->ComboBox5->UserSelect(0);  // a short grid
    SetEditText(form->EditSRReflect, Dec("0.2"));
    // Keeps the grid and reflection changes above out of the history, so the Undo below meets the
    // microphone edit first.
    form->History().Clear();
    form->GrLSAFCComboBox[0]->UserSelect(1);
    // Entry 0 means no microphone, so entry 2 is list row 1. Slot 0 follows microphone 2 and slot
    // 1 follows microphone 1, and an edit of one must leave the other slot alone.
    form->MicAFCComboBox[0]->UserSelect(2);
    WaitAfc(0);
    form->GrLSAFCComboBox[1]->UserSelect(1);
    form->MicAFCComboBox[1]->UserSelect(1);
    WaitAfc(1);
    ASSERT_TRUE(form->OutAFCCheckBox[0]->isChecked());
    ASSERT_TRUE(form->OutAFCCheckBox[1]->isChecked());
    form->OutAFCCheckBox[1]->setChecked(false);  // computed, not shown

    Tab(MicrophoneTab);
    form->ListBox2->clearSelection();
    form->ListBox2->item(1)->setSelected(true);
    form->ListBox2Click();
    Type(form->EditMicZ, "500");
    ASSERT_FALSE(form->State().OutputValid[0][OutAfc]);
    // Empties the selection first, so a row found selected after Undo was selected by Undo and not
    // left from the edit.
    form->ListBox2->clearSelection();
    form->ListBox2Click();
    Undo();
    EXPECT_EQ(form->State().Project.Mic[1].Z, 1200);
    EXPECT_TRUE(form->ListBox2->item(1)->isSelected()) << "the ring follows the element put back";
    EXPECT_EQ(form->EditMicZ->text(), "1200");
    // Slot 0 (microphone 2, shown) is computed again; slot 1 (microphone 1) was never stale.
    WaitAfc(0);
    EXPECT_TRUE(form->State().OutputValid[0][OutAfc]);
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q(str::StatusDone));
    // Slot 1 is hidden, so it would not be computed again; had Undo marked it stale by mistake,
    // the flag would still be false here.
    EXPECT_TRUE(form->State().OutputValid[1][OutAfc]);

    // Deleting microphone 1 moves slot 0 to microphone 1 and leaves slot 1 without one; undo
    // gives both their microphones back.
    form->ListBox2->clearSelection();
    form->ListBox2->item(0)->setSelected(true);
    form->ListBox2->setFocus();
    QTest::keyClick(form->ListBox2, Qt::Key_Delete);
    ASSERT_EQ(form->MicAFCComboBox[0]->ItemIndex(), 1);
    ASSERT_EQ(form->MicAFCComboBox[1]->ItemIndex(), 0);
    Undo();
    EXPECT_EQ(form->MicAFCComboBox[0]->ItemIndex(), 2);
    EXPECT_EQ(form->MicAFCComboBox[1]->ItemIndex(), 1);
    // The empty entry plus two microphones: the deleted one is back in the selector's list as
    // well.
    EXPECT_EQ(form->MicAFCComboBox[0]->count(), 3);
    EXPECT_TRUE(form->ListBox2->item(0)->isSelected());
    // Undo may have started slot 0 again, so its worker is given time to end before the test does.
    WaitAfc(0);
}

// A refused entry puts the field and the elements back where the edit started, and says so.
TEST_F(History, ARefusedEntryReturnsToTheValueFromBeforeTheEdit) {
    // Several entries are valid until their last key. For 9999, the values 9, 99 and 999 fit the
    // 5000 wide room, so the field must return to 3250 and not to the last accepted 999. In the
    // same way 4999x goes back to 1000, not 4999.
    const struct {
        const char* field;
        int tab;
        const char* typed;
        const char* shownAgain;
        std::function<double(const TAppState&)> value;
        double before;
    } cases[] = {
        {"EditMicX", MicrophoneTab, "9999", "3250", [](const TAppState& s) { return s.Project.Mic[0].X; },
         3250},
        {"EditMicX", MicrophoneTab, "/1.5", "3250", [](const TAppState& s) { return s.Project.Mic[0].X; },
         3250},
        {"EditLSX", LoudspeakerTab, "4999x", "1000", [](const TAppState& s) { return s.Project.LS[0][0].X; },
         1000},
        {"EditLSDelay", LoudspeakerTab, "/q", "0",
         [](const TAppState& s) { return s.Project.LS[0][0].Delay; }, 0},
        {"EditLSAmp", LoudspeakerTab, "12x", "1", [](const TAppState& s) { return s.Project.LS[0][0].Amp; },
         1},
        {"EditSRX", 0, "75a", "5000", [](const TAppState& s) { return s.Project.RoomX; }, 5000},
        {"EditSRReflect", 0, "0.995", "0.5", [](const TAppState& s) { return s.Project.ReflW[WallTop]; },
         0.5},
        {"EditSpeedSound", 7, "34a", "343", [](const TAppState& s) { return s.SpeedSound; }, 343},
        {"EditMicXn", MicrophoneTab, "7000", "", [](const TAppState& s) { return s.MicLineEnd.X; }, 0},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.field) + " <- " + c.typed;
        Open();
        SetUpProject();
        Tab(c.tab);
        if (c.tab == MicrophoneTab) {
            form->ListBox2->item(0)->setSelected(true);
            form->ListBox2Click();
        }
        auto* field = Find<TEdit>(c.field);
        ASSERT_NE(field, nullptr) << where;
        const auto before = Record();
        dialogs->Calls.clear();
        field->setFocus();
        field->selectAll();
        // Type is not used here because it leaves the field: the message has to come on the
        // refused key itself, while the focus is still inside.
        QTest::keyClicks(field, Dec(c.typed));
        ASSERT_EQ(dialogs->Calls.size(), 1u) << where;
        const std::string shown = Dec(c.shownAgain).toStdString();
        // A field that was empty before the edit has no value to quote, so its message ends with a
        // different sentence. The comparison looks at the end of the text, as the part before it
        // depends on the rule broken.
        const std::string note =
            shown.empty() ? std::string(str::EntryRestoredEmpty) : str::EntryRestoredPrefix + shown;
        const std::string& text = dialogs->Calls[0].Text;
        EXPECT_EQ(text.substr(text.size() - note.size()), note) << where;
        EXPECT_EQ(field->text().toStdString(), shown) << where;
        EXPECT_NE(field->FontColor(), ColorRed) << where;
        // Checked apart from Record because the end of the microphone line lies outside the bytes
        // Record compares.
        EXPECT_EQ(c.value(form->State()), c.before) << where;
        EXPECT_EQ(Record(), before) << where;
        Undo();  // the refused edit left no step behind
        EXPECT_EQ(Record(), before) << where;
    }
}

// Unlike the fields in the test above, these let a bad entry stand in red while it is typed; the
// message and the return to the old value come when the focus leaves.
TEST_F(History, RefusedBurstAndMapFieldsReturnToTheirValueOnLeaving) {
    TBurstPanel& burst = *form->BurstPanel();
    TEdit* periods = burst.Controls(0).Periods;
    TEdit* shift = form->TransAreaEdit[2];
    // Gives both fields an accepted value to return to.
    SetEditText(periods, "10");
    SetEditText(shift, "1500");
    const struct {
        TEdit* field;
        int tab;
        const char* typed;
        const char* rule;
        const char* shownAgain;
    } cases[] = {{periods, FirstBurstTab, "500", str::BurstPeriodsRule, "10"},
                 {shift, AreaTab, "-5", str::AreaShiftRule, "1500"}};
    for (const auto& c : cases) {
        Tab(c.tab);
        dialogs->Calls.clear();
        c.field->setFocus();
        c.field->selectAll();
        QTest::keyClicks(c.field, c.typed);
        EXPECT_EQ(c.field->FontColor(), ColorRed) << c.typed;
        Leave();
        // One message for the whole entry, however many keys it took.
        ASSERT_EQ(dialogs->Calls.size(), 1u) << c.typed;
        const std::string& text = dialogs->Calls[0].Text;
        EXPECT_NE(text.find(c.rule), std::string::npos) << c.typed;
        EXPECT_NE(text.find(std::string(str::EntryRestoredPrefix) + c.shownAgain), std::string::npos)
            << c.typed;
        EXPECT_EQ(c.field->text(), c.shownAgain);
        EXPECT_EQ(c.field->FontColor(), ColorBlack);
    }
}

TEST_F(History, ASlotSelectorKeepsItsChoiceWhileTypedInto) {
    QTemporaryDir dir;
    // Chosen before the save, so the caption taken next belongs to an unchanged project and any
    // unsaved mark later comes from the typing.
    form->MicAFCComboBox[4]->UserSelect(1);
    form->SaveProject(dir.filePath("s.zvproj").toStdString());
    const std::string saved = Caption();
    for (TComboBox* combo : {form->MicAFCComboBox[4], form->GrLSAFCComboBox[4], form->GrLSAreaComboBox[4]}) {
        Tab(combo == form->GrLSAreaComboBox[4] ? AreaTab : AfcTab);
        const int chosen = combo->ItemIndex();
        combo->setFocus();
        combo->lineEdit()->selectAll();
        // Matches no entry, so the index must hold although the text shown is no longer that of
        // the choice.
        QTest::keyClicks(combo, "zz");
        QApplication::processEvents();
        EXPECT_EQ(combo->ItemIndex(), chosen) << combo->objectName().toStdString();
        EXPECT_EQ(Caption(), saved) << "typing is not a change of the project";
        Leave();
        EXPECT_EQ(combo->currentText(), combo->itemText(chosen)) << "leaving shows the choice again";
    }
    // An exact entry name is a choice.
    TComboBox* mic = form->MicAFCComboBox[4];
    Tab(AfcTab);
    mic->setFocus();
    mic->lineEdit()->selectAll();
    // The shorter texts on the way, such as Mic_, name no entry; the last key completes the name,
    // and the choice is taken without leaving the field.
    QTest::keyClicks(mic, "Mic_2");
    EXPECT_EQ(mic->ItemIndex(), 2);
}

TEST_F(History, ABandReleasedOutsideTheViewSelectsNothing) {
    Tab(0);
    form->ListBox1->clearSelection();
    // Cleared along with the list selection, so the checks at the end can fail only through this
    // drag.
    form->State().MultiSelect = false;
    const TRoomProjection& v = form->RoomProjection();
    const QPoint a(ScreenX(v, 1000, 1000, 1000), ScreenY(v, 1000, 1000, 1000));
    // Below the view: a band to there would enclose the loudspeaker.
    const QPoint outside(a.x() + 20, form->Image1->height() + 30);
    QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, a - QPoint(20, 20));
    // The band first covers the loudspeaker inside the view, so a real band exists before the
    // pointer goes out. The final rectangle would still contain the loudspeaker; what rules it out
    // is where the button is released.
    QTest::mouseMove(form->Image1, a + QPoint(20, 20));
    QTest::mouseMove(form->Image1, outside);
    QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::NoModifier, outside);
    EXPECT_TRUE(form->ListBox1->selectedItems().isEmpty());
    EXPECT_FALSE(form->State().MultiSelect);
    // The drag must not switch the page either.
    EXPECT_EQ(form->TabControl1->currentIndex(), 0);
}

}  // namespace
}  // namespace zv::testing
