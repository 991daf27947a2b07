/*
 * Checks the loudspeaker and microphone lists of the main window by pressing buttons, sending key
 * and mouse events or calling the window's handlers, then reading list names, edit fields and the
 * project arrays. A loudspeaker lives at Project.LS[slot][group] and a microphone at
 * Project.Mic[slot], and a list row has the number of its slot. Tests often write the arrays
 * directly, so a handler call, tab switch or load comes before the widgets are read. The second
 * fixture builds on the first: it shows the window and drags a band over the room to open the box
 * of mixed elements.
 */
#include <QTest>

#include <QTemporaryDir>

#include "service/project_file.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

// Helpers for reading and selecting list rows, plus a standard set of loudspeakers; form and
// dialogs come from WindowTest.
class ElementLists : public WindowTest {
  protected:
    // Texts in row order, so one comparison covers the number of entries, their names and their
    // order.
    QStringList Names(QListWidget* list) const {
        QStringList names;
        for (int i = 0; i < list->count(); ++i) {
            names << list->item(i)->text();
        }
        return names;
    }
    // Replaces the selection instead of adding to it. The rows must exist: item() gives null past
    // the end, and the result is used at once. Tests that read the edit fields afterwards call the
    // list's click handler themselves.
    void Select(QListWidget* list, std::initializer_list<int> rows) {
        list->clearSelection();
        for (int r : rows) {
            list->item(r)->setSelected(true);
        }
    }
    // Group 1 holds three loudspeakers; the window shows them on the loudspeaker tab.
    void ThreeLoudspeakers() {
        // The values below stand in the order X, Y, Z, Amp, Delay. Entries 1 and 2 differ only in
        // Y, which lets a test tell a shared value from a differing one.
        TRoomProject& p = form->State().Project;
        p.LS[0][0] = {100, 200, 300, 1, 0};
        p.LS[1][0] = {100, 250, 300, 1, 0};
        p.LS[2][0] = {900, 900, 900, -1, 2};
        // Slot 1 of group 2, a bystander: deleting slot 1 of group 1 must leave these fives alone.
        p.LS[1][1] = {5, 5, 5, 5, 5};
        form->TabControl1->setCurrentIndex(1);
        // The slots were written behind the window's back, so the handler is called to list them;
        // index 0 is group 1.
        form->RadioButtonGroupLSClick(0);
    }
    // A key press as the keyboard sends it, for keys QTest cannot spell (Cyrillic letters).
    static void Press(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
        // sendEvent delivers before it returns and does not take ownership, so the event can live
        // on the stack. A posted event would have to be on the heap.
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
    }
    // The text expected when a list is full: the given sentence, a line feed followed by a
    // carriage return, then the common sentence about the limit.
    std::string Report(const char* first) const { return std::string(first) + "\n\r" + str::ListLimit; }
};

TEST_F(ElementLists, GroupSwitchListsOnlyPresentLoudspeakers) {
    ThreeLoudspeakers();
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2", "LS_3"}));
    // Indexes count from 0, so this is group 3. Nothing was stored there, yet the list still
    // offers LS_1, because it keeps at least one entry.
    form->RadioButtonGroupLS[2]->click();
    EXPECT_EQ(form->State().CurrentGrLS, 2);
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1"}));
    form->BitBtnNewLS->click();
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2"}));
    EXPECT_TRUE(form->ListBox1->item(1)->isSelected());
    EXPECT_FALSE(form->ListBox1->item(0)->isSelected());
    // Row 1 of group 3 is LS[1][2]: the slot comes first, the group second.
    const TLoudspeaker& added = form->State().Project.LS[1][2];
    EXPECT_EQ(added.X + added.Y + added.Z + added.Amp + added.Delay, 0.0);
}

TEST_F(ElementLists, AnEmptySlotBetweenListedOnesKeepsNamesAndSlotsMatched) {
    TRoomProject& p = form->State().Project;
    p.LS[2][3] = {10, 20, 30, 1, 0};  // slot 1 of group 4 stays all zero
    form->RadioButtonGroupLS[3]->click();
    // The list runs up to the last filled slot and does not skip gaps. Slot 2 is filled, so there
    // are three entries although slot 1 is all zero; skipping it would make row 1 stand for slot
    // 2.
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2", "LS_3"}));
    form->ListBox1->item(2)->setSelected(true);
    form->TabControl1->setCurrentIndex(1);
    form->ListBox1Click();
    EXPECT_EQ(form->EditLSX->text(), "10");  // entry LS_3 shows slot 2

    // The same rule for microphones after a load.
    TProjectFile file;
    // Slots 1 and 2 are left unset before a filled slot 3, so the load has to list four
    // microphones.
    file.Project.Mic[3] = {1, 2, 3};
    file.SpeedSound = 343;
    QTemporaryDir dir;
    const std::string path = dir.filePath("gap.zvproj").toStdString();
    ASSERT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);
    form->LoadProject(path);
    EXPECT_EQ(Names(form->ListBox2), QStringList({"Mic_1", "Mic_2", "Mic_3", "Mic_4"}));
    // Four microphones plus the entry at index 0 that chooses none.
    EXPECT_EQ(form->MicAFCComboBox[0]->count(), 5);
}

TEST_F(ElementLists, DeletingShiftsTheCurrentGroupOnlyAndMarksItStale) {
    ThreeLoudspeakers();
    // Slot 4 uses group 1, which is about to lose a loudspeaker, and slot 5 uses group 2 as the
    // control. Item index n stands for group n, index 0 for no group.
    form->GrLSAFCComboBox[4]->SetItemIndex(1);
    form->GrLSAFCComboBox[5]->SetItemIndex(2);
    // Start with every result marked valid, so that a false afterwards can only come from the
    // deletion.
    for (auto& v : form->State().OutputValid) {
        v = {true, true, true};
    }
    Select(form->ListBox1, {1});
    form->BitBtnDelLS->click();
    // A reference to the live project, so the checks after the second deletion see its effect too.
    const TRoomProject& p = form->State().Project;
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2"}));
    // The third loudspeaker, at X 900, moves from slot 2 to slot 1, and the slot it left is
    // zeroed.
    EXPECT_EQ(p.LS[1][0].X, 900.0);
    EXPECT_EQ(p.LS[2][0].Amp, 0.0);
    EXPECT_EQ(p.LS[2][0].X, 0.0);
    EXPECT_EQ(p.LS[1][1].X, 5.0);  // other groups keep their entries
    EXPECT_FALSE(form->State().OutputValid[4][OutAfc]);
    EXPECT_TRUE(form->State().OutputValid[5][OutAfc]);
    EXPECT_TRUE(form->ListBox1->selectedItems().isEmpty());

    // Both remaining entries are deleted, but the list does not become empty: LS_1 stays, now with
    // zeros in its slot.
    Select(form->ListBox1, {0, 1});
    form->BitBtnDelLS->click();
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1"}));
    EXPECT_EQ(p.LS[0][0].Amp, 0.0);
    EXPECT_EQ(p.LS[0][0].X, 0.0);
}

TEST_F(ElementLists, CopyingPastTheLimitReportsEveryEntryThatDidNotFit) {
    form->TabControl1->setCurrentIndex(1);
    // The list starts with one entry, so 30 clicks make 31, one short of the limit of 32.
    for (int i = 1; i < 31; ++i) {
        form->BitBtnNewLS->click();
    }
    ASSERT_EQ(form->ListBox1->count(), 31);
    TRoomProject& p = form->State().Project;
    // Written after the list is built, so that the copy in slot 31 can be recognised by its Delay
    // of 5.
    p.LS[0][0] = {1, 2, 3, 4, 5};
    Select(form->ListBox1, {0, 1, 2});
    form->BitBtnCopyLS->click();
    // Three entries are selected and one place is free: the first is copied into slot 31, and the
    // other two give one warning apiece.
    EXPECT_EQ(form->ListBox1->count(), 32);
    EXPECT_EQ(p.LS[31][0].Delay, 5.0);
    ASSERT_EQ(dialogs->Calls.size(), 2u);
    for (const auto& call : dialogs->Calls) {
        EXPECT_EQ(call.Caption, str::CaptionWarning);
        EXPECT_EQ(call.Text, Report(str::ListFullCopy));
    }
    EXPECT_TRUE(form->ListBox1->item(31)->isSelected());
    // On a full list New leaves the count at 32 and has a warning text of its own.
    form->BitBtnNewLS->click();
    EXPECT_EQ(dialogs->Calls.back().Text, Report(str::ListFullNew));
    EXPECT_EQ(form->ListBox1->count(), 32);
}

TEST_F(ElementLists, DeletingAMicrophoneAdjustsTheAfcSelectors) {
    form->TabControl1->setCurrentIndex(2);
    for (int i = 0; i < 3; ++i) {
        form->BitBtn1->click();
    }
    TRoomProject& p = form->State().Project;
    for (int m = 0; m < 4; ++m) {
        // X is 10, 20, 30 and 40, so after a shift the value tells which microphone sits in a
        // slot.
        p.Mic[m] = {10.0 * (m + 1), 0, 0};
    }
    ASSERT_EQ(form->MicAFCComboBox[0]->count(), 5);
    form->MicAFCComboBox[0]->SetItemIndex(2);  // microphone 2
    form->MicAFCComboBox[1]->SetItemIndex(4);  // microphone 4
    // A finished status and one curve level are planted here to see which of them the deletion
    // touches.
    form->OutAFCStatusEdit[0]->setText(Q("Готово"));
    form->State().AfcLevel[0][3] = 12.5;
    Select(form->ListBox2, {1});
    form->BitBtn2->click();
    EXPECT_EQ(Names(form->ListBox2), QStringList({"Mic_1", "Mic_2", "Mic_3"}));
    // Deleting row 1 moves microphone 3, at X 30, into slot 1 and microphone 4 into slot 2, then
    // zeroes slot 3.
    EXPECT_EQ(p.Mic[1].X, 30.0);
    EXPECT_EQ(p.Mic[3].X, 0.0);
    // This selector pointed at the deleted microphone, so it falls back to no choice and its
    // status is cleared.
    EXPECT_EQ(form->MicAFCComboBox[0]->ItemIndex(), 0);
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), "");
    EXPECT_TRUE(form->OutAFCCheckBox[0]->isChecked());  // the stored curve stays as it was
    EXPECT_EQ(form->State().AfcLevel[0][3], 12.5);
    // The selector of microphone 4 follows it to its new number: index 4 becomes 3.
    EXPECT_EQ(form->MicAFCComboBox[1]->ItemIndex(), 3);
    for (TComboBox* combo : form->MicAFCComboBox) {
        EXPECT_EQ(combo->count(), 4);
    }
    // Adjusting the selectors by program must not start a calculation for the slot.
    EXPECT_FALSE(form->AfcWorkerExists(0));
}

TEST_F(ElementLists, SelectedValuesShowOnceOrAsSeveral) {
    ThreeLoudspeakers();
    Select(form->ListBox1, {0, 1});
    form->ListBox1Click();
    // Both X values are 100, so the number is shown in black. Y is 200 against 250, so the field
    // shows grey text in place of a number.
    EXPECT_EQ(form->EditLSX->text(), "100");
    EXPECT_EQ(form->EditLSX->FontColor(), ColorBlack);
    EXPECT_EQ(form->EditLSY->text(), Q("Несколько значений"));
    EXPECT_EQ(form->EditLSY->FontColor(), ColorGrey);
    // The whole text fits the field and shows from its start.
    EXPECT_LT(form->EditLSY->fontMetrics().horizontalAdvance(form->EditLSY->text()), form->EditLSY->width());
    EXPECT_EQ(form->EditLSY->cursorPosition(), 0);
    EXPECT_EQ(form->EditLSAmp->text(), "1");
    form->ListBox1->clearSelection();
    form->ListBox1Click();
    EXPECT_EQ(form->EditLSX->text(), "");

    // In multi-selection mode selected microphones join the common position.
    form->State().Project.Mic[0] = {100, 200, 300};
    // The mode is switched on by hand here; MultiSelectBox reaches it with the mouse.
    form->State().MultiSelect = true;
    Select(form->ListBox1, {0});
    Select(form->ListBox2, {0});
    form->ShowMultiselect();
    // The window is not shown in this test, so isVisible would be false whatever the box's state;
    // isVisibleTo asks whether it would appear with its window.
    EXPECT_TRUE(form->GroupBoxMultiSelect->isVisibleTo(form.get()));
    EXPECT_EQ(Names(form->ListBox3), QStringList({"LS_1", "Mic_1"}));
    form->ListBox1Click();
    // Loudspeaker 1 and microphone 1 share the position 100, 200, 300, so Y is a plain number. A
    // microphone has no amplitude, so that field comes from the loudspeaker alone.
    EXPECT_EQ(form->EditLSY->text(), "200");
    EXPECT_EQ(form->EditLSAmp->text(), "1");
}

TEST_F(ElementLists, MicrophoneValuesCompareExactly) {
    form->TabControl1->setCurrentIndex(2);
    form->BitBtn1->click();
    TRoomProject& p = form->State().Project;
    p.Mic[0] = {1.5, 2, 3};
    // Doubles near 2 are about 4.4e-16 apart, so adding 1e-12 gives a truly different value. A
    // comparison with a tolerance, or of rounded text, could take the two for equal.
    p.Mic[1] = {1.5, 2 + 1e-12, 3};
    Select(form->ListBox2, {0, 1});
    form->ListBox2Click();
    EXPECT_EQ(form->EditMicX->text(), Dec("1.5"));
    EXPECT_EQ(form->EditMicY->text(), Q("Несколько значений"));
    EXPECT_EQ(form->EditMicY->cursorPosition(), 0);
}

TEST_F(ElementLists, CapacityCountsAnUntouchedFirstMicrophoneAsFree) {
    EXPECT_EQ(form->MicCapacity(), 32);
    EXPECT_EQ(form->EditMicCount->toolTip(), Q("Максимум 32"));
    // One non-zero coordinate is enough for the first microphone to count as placed, which lowers
    // the capacity from 32 to 31.
    form->State().Project.Mic[0].Z = 1;
    EXPECT_EQ(form->MicCapacity(), 31);
    EXPECT_EQ(form->EditMicCount->toolTip(), Q("Максимум 31"));
}

TEST_F(ElementLists, ShortcutsWorkOnThePhysicalKeysInAnyLayout) {
    ThreeLoudspeakers();
    // Ctrl+A in the Latin and in the Russian layout (the same key types "Ф").
    for (auto [key, text] : {std::pair{int(Qt::Key_A), "a"}, std::pair{0x0424, "ф"}}) {
        form->ListBox1->clearSelection();
        Press(form->ListBox1, key, Qt::ControlModifier, Q(text));
        EXPECT_EQ(form->ListBox1->selectedItems().size(), 3) << key;
    }
    // Qt reports a Cyrillic key by its Unicode code point: 0x0422 is the letter on the key that
    // types N in the Latin layout.
    Press(form->ListBox1, 0x0422, Qt::ControlModifier, Q("т"));  // Ctrl+N in the Russian layout
    EXPECT_EQ(form->ListBox1->count(), 4);
    Select(form->ListBox1, {2});
    QTest::keyClick(form->ListBox1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(form->ListBox1->count(), 5);
    // The copy of row 2 goes to the end of the list, slot 4, after the entry that Ctrl+N added in
    // slot 3.
    EXPECT_EQ(form->State().Project.LS[4][0].X, 900.0);
    Select(form->ListBox1, {3, 4});
    QTest::keyClick(form->ListBox1, Qt::Key_Delete);
    EXPECT_EQ(form->ListBox1->count(), 3);
    // Every key refreshes the fields.
    Select(form->ListBox1, {2});
    QTest::keyClick(form->ListBox1, Qt::Key_Shift);
    EXPECT_EQ(form->EditLSX->text(), "900");
}

// After New the fields and the room view show the new, selected element, so that a value typed
// next goes where the user sees it going.
TEST_F(ElementLists, NewShowsTheNewElementInTheFieldsAndTheView) {
    // Button and shortcut are tried on both lists, since either route could forget to refresh the
    // fields or the picture.
    const struct {
        int tab;
        bool shortcut;
    } cases[] = {{1, false}, {1, true}, {2, false}, {2, true}};
    for (const auto& c : cases) {
        const std::string where = "tab " + std::to_string(c.tab) + (c.shortcut ? " Ctrl+N" : " button");
        Open();
        ThreeLoudspeakers();
        form->State().Project.RoomX = 5000;
        form->State().Project.Mic[0] = {100, 200, 300};
        form->TabControl1->setCurrentIndex(c.tab);
        QListWidget* list = c.tab == 1 ? form->ListBox1 : form->ListBox2;
        TEdit* x = c.tab == 1 ? form->EditLSX : form->EditMicX;
        Select(list, {0});
        c.tab == 1 ? form->ListBox1Click() : form->ListBox2Click();
        ASSERT_EQ(x->text(), "100") << where;
        if (c.shortcut) {
            QTest::keyClick(list, Qt::Key_N, Qt::ControlModifier);
        } else {
            QTest::mouseClick(c.tab == 1 ? form->BitBtnNewLS : form->BitBtn1, Qt::LeftButton);
        }
        // A new element is appended, so its row, and with it its slot, is the last one.
        const int added = list->count() - 1;
        ASSERT_TRUE(list->item(added)->isSelected()) << where;
        EXPECT_EQ(x->text(), "0") << where;
        // The view already shows the new selection: drawing it again changes nothing.
        const QImage shown = form->Image1->Picture();
        c.tab == 1 ? form->ListBox1Click() : form->ListBox2Click();
        EXPECT_EQ(form->Image1->Picture(), shown) << where;
        // A typed value goes to the new element, and the field shows it.
        x->selectAll();
        QTest::keyClicks(x, "7");
        EXPECT_EQ(x->text(), "7") << where;
        const double newX =
            c.tab == 1 ? form->State().Project.LS[added][0].X : form->State().Project.Mic[added].X;
        // The element selected before New must keep its 100; a field still bound to it would write
        // the 7 there.
        const double oldX = c.tab == 1 ? form->State().Project.LS[0][0].X : form->State().Project.Mic[0].X;
        EXPECT_EQ(newX, 7.0) << where;
        EXPECT_EQ(oldX, 100.0) << where;
    }
}

TEST_F(ElementLists, ListOperationsDoNothingOffTheirTabs) {
    // Tab 0 has neither list in use. The handlers are called directly, so the guard being tested
    // is the one inside them.
    form->TabControl1->setCurrentIndex(0);
    form->BitBtnNewLSClick();
    form->BitBtnCopyLSClick();
    form->BitBtnDelLSClick();
    EXPECT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox2->count(), 1);
}

// The box of selected elements in a shown window: three loudspeakers of group 1 and microphone 2
// on one line through the room, loudspeaker 1 and microphone 1 away from it. A band around the
// line opens the box with LS_2, LS_3 and Mic_2.
class MultiSelectBox : public ElementLists {
  protected:
    // Can be called again inside a test to start a case afresh: the base SetUp runs first, then
    // the project, the lists and the band are made anew.
    void SetUp() override {
        ElementLists::SetUp();
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        p.LS[0][0] = {1000, 1000, 1000, 1, 0};
        p.LS[1][0] = {2500, 2000, 1500, 2, 0};
        p.LS[2][0] = {3500, 2000, 1500, 3, 0};
        p.Mic[0] = {1000, 3000, 500};
        p.Mic[1] = {3000, 2000, 1500};
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        form->TabControl1->setCurrentIndex(1);
        form->RadioButtonGroupLSClick(0);
        form->TabControl1->setCurrentIndex(2);
        // Microphone 2 is already in the project; the click adds its row to the list. Its stored
        // position stays, as the tests later read X 3000 from it.
        form->BitBtn1->click();
        form->TabControl1->setCurrentIndex(0);  // draws the room and fixes the projection
        const TRoomProjection& v = form->RoomProjection();
        // Two corners 20 pixels outside LS_2 and LS_3. Mic_2 shares their Y and Z, and its X of
        // 3000 lies between 2500 and 3500, so it falls inside the band as well. The projection
        // must be taken after the room is drawn, or the points would not match the picture.
        const QPoint from(ScreenX(v, 2500, 2000, 1500) - 20, ScreenY(v, 2500, 2000, 1500) - 20);
        const QPoint to(ScreenX(v, 3500, 2000, 1500) + 20, ScreenY(v, 3500, 2000, 1500) + 20);
        QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(form->Image1, to);
        QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::NoModifier, to);
        ASSERT_EQ(Names(form->ListBox3), QStringList({"LS_2", "LS_3", "Mic_2"}));
    }
    // Keys go where the keyboard focus is, as the user's keys do.
    static void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // An ASSERT leaves just this helper, not the calling test, and needs a function that
        // returns void.
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), key, mods);
    }
    void ClickEntry(const QString& name, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const auto found = form->ListBox3->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // The viewport, not the list widget, receives clicks on entries, and visualItemRect is
        // given in the viewport's coordinates.
        QTest::mouseClick(form->ListBox3->viewport(), Qt::LeftButton, mods,
                          form->ListBox3->visualItemRect(found[0]).center());
    }
    // Amplitudes of group 1 for as many rows as the list shows, so a comparison checks list length
    // and project contents together. The fixture's amplitudes 1, 2 and 3 identify the
    // loudspeakers.
    std::vector<double> Amps() const {
        std::vector<double> amps;
        for (int i = 0; i < form->ListBox1->count(); ++i) {
            amps.push_back(form->State().Project.LS[i][0].Amp);
        }
        return amps;
    }
    std::vector<double> MicXs() const {
        std::vector<double> xs;
        for (int i = 0; i < form->ListBox2->count(); ++i) {
            xs.push_back(form->State().Project.Mic[i].X);
        }
        return xs;
    }
};

TEST_F(MultiSelectBox, KeysActOnTheBoxAndDeleteExactlyItsSelectedEntries) {
    // Releasing the band must leave the focus on the box, because the keys below go to whichever
    // widget has it.
    EXPECT_EQ(QApplication::focusWidget(), form->ListBox3);
    // Select all in the box, then Delete: the three listed elements go, nothing else.
    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(form->ListBox3->selectedItems().size(), 3);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Amps(), std::vector<double>({1}));
    EXPECT_EQ(MicXs(), std::vector<double>({1000}));
    EXPECT_EQ(form->State().Project.LS[1][0].Amp, 0.0);
    // Nothing is left in the box: it closes and the list is back.
    EXPECT_FALSE(form->State().MultiSelect);
    EXPECT_FALSE(form->GroupBoxMultiSelect->isVisible());
    EXPECT_TRUE(form->ListBox1->isVisible());
}

TEST_F(MultiSelectBox, DeletingSomeEntriesKeepsTheOthersSelectedInTheBox) {
    // Names are positions, not identities: after LS_2 is deleted, the loudspeaker with amplitude 3
    // moves up and is called LS_2, so the box shows that name again.
    const struct {
        QStringList clicked;
        std::vector<double> amps;  // what is left in group 1
        std::vector<double> micXs;
        QStringList box;  // the box afterwards
    } cases[] = {
        {{"LS_2"}, {1, 3}, {1000, 3000}, {"LS_2", "Mic_2"}},
        {{"Mic_2"}, {1, 2, 3}, {1000}, {"LS_2", "LS_3"}},
        {{"LS_2", "Mic_2"}, {1, 3}, {1000}, {"LS_2"}},
    };
    for (const auto& c : cases) {
        const std::string where = c.clicked.join(" ").toStdString();
        SetUp();
        // A plain click reduces the selection to one entry; the Ctrl clicks that follow add to it.
        ClickEntry(c.clicked[0]);
        for (int i = 1; i < c.clicked.size(); ++i) {
            ClickEntry(c.clicked[i], Qt::ControlModifier);
        }
        EXPECT_EQ(form->ListBox3->selectedItems().size(), c.clicked.size()) << where;
        Key(Qt::Key_Delete);
        EXPECT_EQ(Amps(), c.amps) << where;
        EXPECT_EQ(MicXs(), c.micXs) << where;
        EXPECT_EQ(Names(form->ListBox3), c.box) << where;
        EXPECT_TRUE(form->GroupBoxMultiSelect->isVisible()) << where;
        // The box still shows exactly the selection.
        EXPECT_EQ(form->ListBox1->selectedItems().size() + form->ListBox2->selectedItems().size(),
                  c.box.size())
            << where;
    }
}

TEST_F(MultiSelectBox, NewAndCopyDoNothingWhileTheBoxIsShown) {
    // With everything selected, Copy would have something to copy, so unchanged lists show that it
    // was refused.
    Key(Qt::Key_A, Qt::ControlModifier);
    for (const Qt::Key key : {Qt::Key_N, Qt::Key_C}) {
        Key(key, Qt::ControlModifier);
    }
    form->BitBtnNewLSClick();
    form->BitBtnCopyLSClick();
    EXPECT_EQ(Amps(), std::vector<double>({1, 2, 3}));
    EXPECT_EQ(MicXs(), std::vector<double>({1000, 3000}));
    // Off the box, on the microphone tab, they work as ever.
    form->TabControl1->setCurrentIndex(2);
    // The same handler serves both lists and goes by the current tab, so here it adds a
    // microphone.
    form->BitBtnNewLSClick();
    EXPECT_EQ(form->ListBox2->count(), 3);
}

// The box covers the list group entirely: what the panel shows there is the box alone.
TEST_F(MultiSelectBox, TheBoxCoversTheListBehindIt) {
    QWidget* panel = form->Panels[1];
    // Geometry is relative to the parent, and the same rectangle is then used to grab from the
    // panel. Equal pictures mean that nothing of the list shows through or beside the box.
    const QRect place = form->GroupBoxMultiSelect->geometry();
    EXPECT_EQ(place, form->GroupBoxLSList->geometry());
    EXPECT_EQ(panel->grab(place).toImage(), form->GroupBoxMultiSelect->grab().toImage());
}

}  // namespace
}  // namespace zv::testing
