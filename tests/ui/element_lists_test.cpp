#include <QTest>

#include <QTemporaryDir>

#include "service/project_file.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

class ElementLists : public WindowTest {
  protected:
    QStringList Names(QListWidget* list) const {
        QStringList names;
        for (int i = 0; i < list->count(); ++i) {
            names << list->item(i)->text();
        }
        return names;
    }
    void Select(QListWidget* list, std::initializer_list<int> rows) {
        list->clearSelection();
        for (int r : rows) {
            list->item(r)->setSelected(true);
        }
    }
    // Group 1 holds three loudspeakers; the window shows them on the loudspeaker tab.
    void ThreeLoudspeakers() {
        TRoomProject& p = form->State().Project;
        p.LS[0][0] = {100, 200, 300, 1, 0};
        p.LS[1][0] = {100, 250, 300, 1, 0};
        p.LS[2][0] = {900, 900, 900, -1, 2};
        p.LS[1][1] = {5, 5, 5, 5, 5};
        form->TabControl1->setCurrentIndex(1);
        form->RadioButtonGroupLSClick(0);
    }
    // A key press as the keyboard sends it, for keys QTest cannot spell (Cyrillic letters).
    static void Press(QWidget* w, int key, Qt::KeyboardModifiers mods, const QString& text) {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
    }
    std::string Report(const char* first) const { return std::string(first) + "\n\r" + str::ListLimit; }
};

TEST_F(ElementLists, GroupSwitchListsOnlyPresentLoudspeakers) {
    ThreeLoudspeakers();
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2", "LS_3"}));
    form->RadioButtonGroupLS[2]->click();
    EXPECT_EQ(form->State().CurrentGrLS, 2);
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1"}));
    form->BitBtnNewLS->click();
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2"}));
    EXPECT_TRUE(form->ListBox1->item(1)->isSelected());
    EXPECT_FALSE(form->ListBox1->item(0)->isSelected());
    const TLoudspeaker& added = form->State().Project.LS[1][2];
    EXPECT_EQ(added.X + added.Y + added.Z + added.Amp + added.Delay, 0.0);
}

TEST_F(ElementLists, AnEmptySlotBetweenListedOnesKeepsNamesAndSlotsMatched) {
    TRoomProject& p = form->State().Project;
    p.LS[2][3] = {10, 20, 30, 1, 0};  // slot 1 of group 4 stays all zero
    form->RadioButtonGroupLS[3]->click();
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2", "LS_3"}));
    form->ListBox1->item(2)->setSelected(true);
    form->TabControl1->setCurrentIndex(1);
    form->ListBox1Click();
    EXPECT_EQ(form->EditLSX->text(), "10");  // entry LS_3 shows slot 2

    // The same rule for microphones after a load.
    TProjectFile file;
    file.Project.Mic[3] = {1, 2, 3};
    file.SpeedSound = 343;
    QTemporaryDir dir;
    const std::string path = dir.filePath("gap.zvproj").toStdString();
    ASSERT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);
    form->LoadProject(path);
    EXPECT_EQ(Names(form->ListBox2), QStringList({"Mic_1", "Mic_2", "Mic_3", "Mic_4"}));
    EXPECT_EQ(form->MicAFCComboBox[0]->count(), 5);
}

TEST_F(ElementLists, DeletingShiftsTheCurrentGroupOnlyAndMarksItStale) {
    ThreeLoudspeakers();
    form->GrLSAFCComboBox[4]->SetItemIndex(1);
    form->GrLSAFCComboBox[5]->SetItemIndex(2);
    for (auto& v : form->State().OutputValid) {
        v = {true, true, true};
    }
    Select(form->ListBox1, {1});
    form->BitBtnDelLS->click();
    const TRoomProject& p = form->State().Project;
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1", "LS_2"}));
    EXPECT_EQ(p.LS[1][0].X, 900.0);
    EXPECT_EQ(p.LS[2][0].Amp, 0.0);
    EXPECT_EQ(p.LS[2][0].X, 0.0);
    EXPECT_EQ(p.LS[1][1].X, 5.0);  // other groups keep their entries
    EXPECT_FALSE(form->State().OutputValid[4][OutAfc]);
    EXPECT_TRUE(form->State().OutputValid[5][OutAfc]);
    EXPECT_TRUE(form->ListBox1->selectedItems().isEmpty());

    Select(form->ListBox1, {0, 1});
    form->BitBtnDelLS->click();
    EXPECT_EQ(Names(form->ListBox1), QStringList({"LS_1"}));
    EXPECT_EQ(p.LS[0][0].Amp, 0.0);
    EXPECT_EQ(p.LS[0][0].X, 0.0);
}

TEST_F(ElementLists, CopyingPastTheLimitReportsEveryEntryThatDidNotFit) {
    form->TabControl1->setCurrentIndex(1);
    for (int i = 1; i < 31; ++i) {
        form->BitBtnNewLS->click();
    }
    ASSERT_EQ(form->ListBox1->count(), 31);
    TRoomProject& p = form->State().Project;
    p.LS[0][0] = {1, 2, 3, 4, 5};
    Select(form->ListBox1, {0, 1, 2});
    form->BitBtnCopyLS->click();
    EXPECT_EQ(form->ListBox1->count(), 32);
    EXPECT_EQ(p.LS[31][0].Delay, 5.0);
    ASSERT_EQ(dialogs->Calls.size(), 2u);
    for (const auto& call : dialogs->Calls) {
        EXPECT_EQ(call.Caption, str::CaptionWarning);
        EXPECT_EQ(call.Text, Report(str::ListFullCopy));
    }
    EXPECT_TRUE(form->ListBox1->item(31)->isSelected());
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
        p.Mic[m] = {10.0 * (m + 1), 0, 0};
    }
    ASSERT_EQ(form->MicAFCComboBox[0]->count(), 5);
    form->MicAFCComboBox[0]->SetItemIndex(2);  // microphone 2
    form->MicAFCComboBox[1]->SetItemIndex(4);  // microphone 4
    form->OutAFCStatusEdit[0]->setText(Q("Готово"));
    form->State().AfcLevel[0][3] = 12.5;
    Select(form->ListBox2, {1});
    form->BitBtn2->click();
    EXPECT_EQ(Names(form->ListBox2), QStringList({"Mic_1", "Mic_2", "Mic_3"}));
    EXPECT_EQ(p.Mic[1].X, 30.0);
    EXPECT_EQ(p.Mic[3].X, 0.0);
    EXPECT_EQ(form->MicAFCComboBox[0]->ItemIndex(), 0);
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), "");
    EXPECT_TRUE(form->OutAFCCheckBox[0]->isChecked());  // the stored curve stays as it was
    EXPECT_EQ(form->State().AfcLevel[0][3], 12.5);
    EXPECT_EQ(form->MicAFCComboBox[1]->ItemIndex(), 3);
    for (TComboBox* combo : form->MicAFCComboBox) {
        EXPECT_EQ(combo->count(), 4);
    }
    EXPECT_FALSE(form->AfcWorkerExists(0));
}

TEST_F(ElementLists, SelectedValuesShowOnceOrAsSeveral) {
    ThreeLoudspeakers();
    Select(form->ListBox1, {0, 1});
    form->ListBox1Click();
    EXPECT_EQ(form->EditLSX->text(), "100");
    EXPECT_EQ(form->EditLSX->FontColor(), ColorBlack);
    EXPECT_EQ(form->EditLSY->text(), Q("Несколько значений"));
    EXPECT_EQ(form->EditLSY->FontColor(), ColorGrey);
    EXPECT_EQ(form->EditLSAmp->text(), "1");
    form->ListBox1->clearSelection();
    form->ListBox1Click();
    EXPECT_EQ(form->EditLSX->text(), "");

    // In multi-selection mode selected microphones join the common position.
    form->State().Project.Mic[0] = {100, 200, 300};
    form->State().MultiSelect = true;
    Select(form->ListBox1, {0});
    Select(form->ListBox2, {0});
    form->ShowMultiselect();
    EXPECT_TRUE(form->GroupBoxMultiSelect->isVisibleTo(form.get()));
    EXPECT_EQ(Names(form->ListBox3), QStringList({"LS_1", "Mic_1"}));
    form->ListBox1Click();
    EXPECT_EQ(form->EditLSY->text(), "200");
    EXPECT_EQ(form->EditLSAmp->text(), "1");
}

TEST_F(ElementLists, MicrophoneValuesCompareExactly) {
    form->TabControl1->setCurrentIndex(2);
    form->BitBtn1->click();
    TRoomProject& p = form->State().Project;
    p.Mic[0] = {1.5, 2, 3};
    p.Mic[1] = {1.5, 2 + 1e-12, 3};
    Select(form->ListBox2, {0, 1});
    form->ListBox2Click();
    EXPECT_EQ(form->EditMicX->text(), Dec("1.5"));
    EXPECT_EQ(form->EditMicY->text(), Q("Несколько значений"));
}

TEST_F(ElementLists, CapacityCountsAnUntouchedFirstMicrophoneAsFree) {
    EXPECT_EQ(form->MicCapacity(), 32);
    EXPECT_EQ(form->EditMicCount->toolTip(), Q("Максимум 32"));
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
    Press(form->ListBox1, 0x0422, Qt::ControlModifier, Q("т"));  // Ctrl+N in the Russian layout
    EXPECT_EQ(form->ListBox1->count(), 4);
    Select(form->ListBox1, {2});
    QTest::keyClick(form->ListBox1, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(form->ListBox1->count(), 5);
    EXPECT_EQ(form->State().Project.LS[4][0].X, 900.0);
    Select(form->ListBox1, {3, 4});
    QTest::keyClick(form->ListBox1, Qt::Key_Delete);
    EXPECT_EQ(form->ListBox1->count(), 3);
    // Every key refreshes the fields.
    Select(form->ListBox1, {2});
    QTest::keyClick(form->ListBox1, Qt::Key_Shift);
    EXPECT_EQ(form->EditLSX->text(), "900");
    // Delete in the box of selected elements only takes entries out of that box.
    form->State().MultiSelect = true;
    Select(form->ListBox1, {0, 1});
    form->ShowMultiselect();
    form->ListBox3->item(0)->setSelected(true);
    QTest::keyClick(form->ListBox3, Qt::Key_Delete);
    EXPECT_EQ(Names(form->ListBox3), QStringList({"LS_2"}));
    EXPECT_EQ(form->ListBox1->count(), 3);
}

TEST_F(ElementLists, ListOperationsDoNothingOffTheirTabs) {
    form->TabControl1->setCurrentIndex(0);
    form->BitBtnNewLSClick();
    form->BitBtnCopyLSClick();
    form->BitBtnDelLSClick();
    EXPECT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox2->count(), 1);
}

}  // namespace
}  // namespace zv::testing
