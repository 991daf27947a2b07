/*
 * Checks the main window as it stands after start-up, covering its sizes, tabs, default state,
 * control names, positions and list contents, and then its start-up with a project path. The tests
 * work on the form and the recorded dialog calls that come with the fixture, reading values
 * through State() and reaching widgets as members or by object name with Find. The last two tests
 * call Open with a path before they look at the form again. Expected pixels, texts and defaults
 * are literals, so a deliberate change to the layout or to a default has to be repeated here.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

#include "service/project_file.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

using MainWindow = WindowTest;

TEST_F(MainWindow, HasItsCaptionSizeAndTabs) {
    EXPECT_EQ(form->windowTitle(), "Zelvaton 1.00beta");
    EXPECT_EQ(form->size(), QSize(1407, 562));
    const char* captions[] = {"Параметры комнаты",
                              "Параметры громкоговорителей",
                              "Параметры микрофона",
                              "Вывод: АЧХ стационарного сигнала",
                              "Вывод: Интерференция в плоскости",
                              "Вывод: Бурст-тон [ 1 ]",
                              "Вывод: Бурст-тон [ 2 ]",
                              "Настройки"};
    // The count must match before the loop, because tabText returns an empty string for an index
    // out of range and would hide the real cause.
    ASSERT_EQ(form->TabControl1->count(), 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(form->TabControl1->tabText(i), Q(captions[i]));
    }
    EXPECT_EQ(form->font().pixelSize(), 11);
    EXPECT_EQ(form->PanelForAll->width(), 249);
    // The panel and the image have the same height, and their widths add up to 249 + 1150 = 1399
    // of the form's 1407 pixels, so widening one means narrowing the other.
    EXPECT_EQ(form->Panels[0]->size(), QSize(249, 534));
    // The drawing surface fills the rest of the client area.
    EXPECT_EQ(form->Image1->size(), QSize(1150, 534));
}

TEST_F(MainWindow, F1ShowsTheHelp) {
    form->show();
    QApplication::setActiveWindow(form.get());
    // Qt matches window shortcuts only in the active window, so F1 is sent once activation is
    // confirmed; otherwise a missing help call could just mean missing focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(dialogs->Calls[0].Kind, "help");
    EXPECT_NE(dialogs->Calls[0].Text.find("/0.5"), std::string::npos);
}

TEST_F(MainWindow, MinimumOuterSizeIs1024x600) {
    // Width and height are raised independently: 1000x700 changes only in width, to 1024, 1200x590
    // only in height, to 600, and a size above both minimums passes unchanged.
    const struct {
        QSize proposed, allowed;
    } cases[] = {{{800, 500}, {1024, 600}},
                 {{1000, 700}, {1024, 700}},
                 {{1200, 590}, {1200, 600}},
                 {{1500, 900}, {1500, 900}}};
    for (const auto& c : cases) {
        EXPECT_EQ(form->FormCanResize(c.proposed), c.allowed);
    }
}

TEST_F(MainWindow, EachTabShowsExactlyItsPanelAndTheScaleEditsOnlyOnTheMap) {
    // The order visits all eight tabs and comes to tab 4 twice, from 3 and from 0, so the scale
    // edits have to appear again after having been hidden.
    for (int tab : {3, 4, 7, 0, 4, 1, 2, 5, 6}) {
        form->TabControl1->setCurrentIndex(tab);
        for (int i = 0; i < TabCount; ++i) {
            // isVisibleTo tells whether the panel would be seen if the form were shown, so the
            // test works without opening the window.
            EXPECT_EQ(form->Panels[i]->isVisibleTo(form.get()), i == tab) << "tab " << tab << " panel " << i;
        }
        EXPECT_EQ(form->EditAreaMaxAmp->isVisibleTo(form.get()), tab == 4);
        EXPECT_EQ(form->EditAreaMinAmp->isVisibleTo(form.get()), tab == 4);
    }
    // Read after the last switch, so hiding and showing the edits must not have altered their
    // texts.
    EXPECT_EQ(form->EditAreaMaxAmp->text(), "20");
    EXPECT_EQ(form->EditAreaMinAmp->text(), "-20");
}

TEST_F(MainWindow, StartUpFillsTheDefaultState) {
    const TAppState& s = form->State();
    EXPECT_EQ(s.SpeedSound, 343.0);
    EXPECT_EQ(s.AfcMax[0], 5.0);
    EXPECT_EQ(s.AfcMin[0], -5.0);
    EXPECT_EQ(s.FreqLoHz, 10);
    EXPECT_EQ(s.FreqHiHz, 500);
    EXPECT_EQ(s.FreqPoints, 400);
    // The grid is linear with both ends included: 400 steps from 10 to 500 Hz give (500 - 10) /
    // 400 = 1.225 Hz, so entry 1 is 11.225 and entry 400 is the upper limit. The table therefore
    // needs FreqPoints + 1 entries.
    EXPECT_DOUBLE_EQ(s.FreqTable[1], 11.225);
    EXPECT_EQ(s.FreqTable[400], 500.0);
    EXPECT_EQ(s.Trig.Sin[0], 0.0);
    EXPECT_EQ(s.Trig.Cos[0], 1.0);
    EXPECT_EQ(s.Trig.Sin[16384], 1.0);
    // Index 16384 is a quarter turn. The cosine of the double nearest to pi/2 is about 6e-17 and
    // not zero, hence the tolerance, while the sine rounds to exactly 1.
    EXPECT_NEAR(s.Trig.Cos[16384], 0.0, 1e-16);
    ASSERT_EQ(form->ListBox1->count(), 1);
    EXPECT_EQ(form->ListBox1->item(0)->text(), "LS_1");
    ASSERT_EQ(form->ListBox2->count(), 1);
    EXPECT_EQ(form->ListBox2->item(0)->text(), "Mic_1");
    EXPECT_EQ(form->EditSpeedSound->text(), "343");
    EXPECT_EQ(form->LabelPlace->text(), Q("0,00м2"));
    EXPECT_EQ(form->LabelVolume->text(), Q("0,00м3"));
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_EQ(form->ComboBox13->currentText(), Q("Линейный"));
    for (int i = 0; i < NumSlots; ++i) {
        // Start-up computes nothing: no slot has a valid output of the three kinds, and no slot
        // has a worker yet.
        EXPECT_FALSE(s.OutputValid[i][0] || s.OutputValid[i][1] || s.OutputValid[i][2]);
        EXPECT_FALSE(form->AfcWorkerExists(i));
    }
    EXPECT_TRUE(dialogs->Calls.empty());
}

TEST_F(MainWindow, SlotRowsHaveTheirPlacesItemsAndColours) {
    const char* colors[] = {"#ff3333", "#00cc00", "#4444ff", "#ee00ee", "#bbcc00", "#00cccc",
                            "#ffbb00", "#c5c5c5", "#990000", "#007700", "#000099", "#aa00aa",
                            "#889900", "#008888", "#aa6600", "#777777"};
    for (int i = 0; i < NumSlots; ++i) {
        // Rows are 20 pixels apart, so slot 0 starts at 176 and slot 15 at 476; its 21-pixel edits
        // end at 497, inside the 534-pixel panel. The columns touch as well: 30 + 62 = 92, 92 + 62
        // = 154, 154 + 38 = 192.
        const int y = 176 + 20 * i;
        auto* check = Find<TCheckBox>(QString("OutAFCCheckBox_%1").arg(i));
        auto* group = Find<TComboBox>(QString("GrLSAFCComboBox_%1").arg(i));
        auto* mic = Find<TComboBox>(QString("MicAFCComboBox_%1").arg(i));
        auto* color = Find<TColorBox>(QString("OutAFCColorBox_%1").arg(i));
        auto* status = Find<TEdit>(QString("OutAFCStatusEdit_%1").arg(i));
        // Find is given names built from the zero-based slot number. The assertion ends the test
        // on a null pointer before the checks below dereference it.
        ASSERT_TRUE(check && group && mic && color && status) << "AFC slot " << i;
        EXPECT_EQ(check->geometry().topLeft(), QPoint(13, y + 2));
        EXPECT_EQ(group->geometry(), QRect(30, y, 62, 21));
        EXPECT_EQ(mic->geometry().topLeft(), QPoint(92, y));
        EXPECT_EQ(color->geometry(), QRect(154, y, 38, 20));
        EXPECT_EQ(status->geometry(), QRect(192, y, 49, 21));
        EXPECT_FALSE(check->isChecked());
        ASSERT_EQ(group->count(), 5);
        // Entry 0 is the dash for no choice, so a selector's index equals the one-based number of
        // the group, and index 4 is GrLS4. The microphone selector counts the same way, with Mic_1
        // at index 1.
        EXPECT_EQ(group->itemText(0), "-");
        EXPECT_EQ(group->itemText(4), "GrLS4");
        EXPECT_EQ(group->ItemIndex(), 0);
        ASSERT_EQ(mic->count(), 2);
        EXPECT_EQ(mic->itemText(1), "Mic_1");
        EXPECT_EQ(mic->ItemIndex(), 0);
        // QColor::name() gives lower-case #rrggbb, so the table above has to be in lower case too.
        EXPECT_EQ(ToQColor(color->Selected()).name(), colors[i]);
        EXPECT_TRUE(status->isReadOnly());
        EXPECT_EQ(status->focusPolicy(), Qt::NoFocus);
        // Tag holds the slot's index, which must agree with the number in the object name.
        EXPECT_EQ(status->Tag, i);

        const QString area[] = {"OutAreaCheckBox_%1", "GrLSAreaComboBox_%1", "FreqAreaEdit_%1",
                                "TransAreaEdit_%1", "OutAreaStatusEdit_%1"};
        // The area row starts and ends at the same columns as the AFC row, 13, 30 and 192, but
        // splits the middle at 92 and 142. Its widgets must be direct children of panel 4, since
        // x() is relative to the parent.
        const int left[] = {13, 30, 92, 142, 192};
        for (int k = 0; k < 5; ++k) {
            auto* w = Find<QWidget>(area[k].arg(i));
            ASSERT_TRUE(w) << area[k].arg(i).toStdString();
            EXPECT_EQ(w->x(), left[k]);
            EXPECT_EQ(w->parentWidget(), form->Panels[4]);
        }
    }
}

TEST_F(MainWindow, EveryControlCarriesAName) {
    for (QWidget* w : form->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QAbstractButton*>(w) || qobject_cast<QListWidget*>(w);
        // Qt puts widgets of its own inside combo boxes and tab bars, such as the line edit of an
        // editable combo, and these are exempt. Only the direct parent is looked at, so a control
        // nested in a group box still needs a name.
        const bool internal =
            qobject_cast<QComboBox*>(w->parentWidget()) || qobject_cast<QTabBar*>(w->parentWidget());
        if (control && !internal) {
            EXPECT_FALSE(w->objectName().isEmpty()) << w->metaObject()->className();
        }
    }
    // The loop above only catches empty names. This list pins exact ones, so renaming a control
    // fails here even if the new name is not empty.
    for (const char* name : {"EditSRX",           "EditSRY",
                             "EditSRZ",           "EditSRReflect",
                             "EditSRFront",       "EditSRBack",
                             "EditSRRight",       "EditSRLeft",
                             "EditSRTop",         "EditSRBottom",
                             "EditLSX",           "EditLSAmp",
                             "EditLSDelay",       "EditMicX",
                             "EditMicX0",         "EditMicCount",
                             "EditDelta",         "EditSpeedSound",
                             "ComboBox3",         "ComboBox4",
                             "ComboBox5",         "ComboBox7",
                             "ComboBox8",         "ComboBox9",
                             "ComboBox13",        "CheckBox2",
                             "CheckBoxAssociate", "Button7",
                             "Button8",           "ListBox1",
                             "ListBox2",          "ListBox3",
                             "BitBtnNewLS",       "BitBtn1",
                             "ButtonMicLine",     "GroupBox2",
                             "GroupBox6",         "GroupBoxMultiSelect",
                             "RadioButton1",      "RadioButton3",
                             "RadioButton6",      "SpeedButtonUp",
                             "SpeedButtonLeft"}) {
        EXPECT_TRUE(Find<QWidget>(name)) << name;
    }
}

TEST_F(MainWindow, GridListsHoldTheirEntries) {
    // The selected field is an index, not a value: index 2 of ComboBox5 is "400", the same as the
    // default FreqPoints, and index 2 of ComboBox4 is "500", the same as FreqHiHz.
    const struct {
        const char* name;
        QStringList items;
        int selected;
    } cases[] = {
        {"ComboBox3", {"10", "20", "30"}, 0},
        {"ComboBox4", {"200", "300", "500"}, 2},
        {"ComboBox5", {"100", "200", "400", "600", "1000"}, 2},
        {"ComboBox7", {Q("Контраст"), Q("Побежалость"), Q("Горячий металл"), Q("Серый")}, 0},
        {"ComboBox8", {Q("Горизонталь"), Q("Фронт"), Q("Профиль")}, 0},
        {"ComboBox9", {"1000", "2200", "4700", "10000", "22000", "47000", "100000"}, 2},
        {"ComboBox13", {Q("Линейный"), Q("Экспоненциальный")}, 0},
    };
    for (const auto& c : cases) {
        auto* combo = Find<QComboBox>(c.name);
        ASSERT_TRUE(combo) << c.name;
        QStringList items;
        for (int i = 0; i < combo->count(); ++i) {
            items << combo->itemText(i);
        }
        // Comparing whole lists catches a missing, extra or reordered entry at once; the order
        // matters because the selection is kept as an index.
        EXPECT_EQ(items, c.items) << c.name;
        EXPECT_EQ(combo->currentIndex(), c.selected) << c.name;
    }
}

TEST_F(MainWindow, StartsWithTheProjectNamedOnTheCommandLine) {
    QTemporaryDir dir;
    TProjectFile file;
    file.Project.RoomX = 5000;
    file.Project.RoomY = 4000;
    file.Project.RoomZ = 3000;
    file.SpeedSound = 340;
    file.Project.Mic[1] = {1000, 1000, 1000};
    // A grid of its own and a result on microphone entry 2: start-up builds the default grid, the
    // slot rows and the microphone selectors first, and only then applies the project.
    TFreqRespSection& afc = file.FreqResp.emplace();
    // Gives 101 entries, the last at 20 + 1.8 * 100 = 200 Hz. That differs from the default grid
    // in both length and range, so a grid left over from start-up cannot pass for the loaded one.
    for (int a = 0; a <= 100; ++a) {
        afc.FreqTable.push_back(20.0 + 1.8 * a);
    }
    TAfcSlotRecord& slot = afc.Slots[0];
    slot.GroupChoice = 1;
    // Choices count from one because 0 is the dash, so choice 2 refers to Mic[1], which was set
    // above.
    slot.MicChoice = 2;
    slot.Color = DefaultSlotColors[0];
    slot.State = TSlotResult::Current;
    // One value for each of the 101 grid entries; the level is flat, so the maximum and minimum
    // below are both 50.
    slot.AfcLevel.assign(101, 50.0);
    slot.AfcPhase.assign(101, 0.5);
    slot.AfcMax = 50.0;
    slot.AfcMin = 50.0;
    const std::string path = dir.filePath("room.zvproj").toStdString();
    ASSERT_EQ(WriteProjectFile(path, EncodeProject(file)), TWriteStatus::Written);

    Open(path);
    EXPECT_TRUE(dialogs->Calls.empty());
    EXPECT_EQ(form->State().Project.RoomX, 5000.0);
    EXPECT_EQ(form->EditSRY->text(), "4000");
    EXPECT_EQ(form->State().SpeedSound, 340.0);
    // 5000 x 4000 mm is 20 m2. The separator is taken from DecimalSeparator(), so the expected
    // text follows the running locale.
    EXPECT_EQ(form->LabelPlace->text(), QString("20") + QChar(DecimalSeparator()) + "00" + Q("м2"));
    EXPECT_EQ(form->State().FreqPoints, 100);
    EXPECT_EQ(form->State().FreqTable[100], 200.0);
    EXPECT_EQ(form->GrLSAFCComboBox[0]->ItemIndex(), 1);
    // With the default project the selector ends at index 1, so index 2 can be selected only once
    // the list has grown for the project's second microphone.
    EXPECT_EQ(form->MicAFCComboBox[0]->ItemIndex(), 2);
    // The finished status and the level below come from the stored record, as this test starts no
    // computation.
    EXPECT_EQ(form->OutAFCStatusEdit[0]->text(), Q(str::StatusDone));
    EXPECT_EQ(form->State().AfcLevel[0][100], 50.0);
}

TEST_F(MainWindow, AnUnusableCommandLinePathIsReportedAndTheDefaultProjectRuns) {
    QTemporaryDir dir;
    const std::string junk = dir.filePath("junk.zvproj").toStdString();
    QFile f(QString::fromStdString(junk));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a project at all");
    // Closing flushes the text to disk, so Open finds a file that exists but has the wrong
    // content, unlike the missing one.
    f.close();
    const struct {
        std::string path;
        const char* caption;
        std::string text;
    } cases[] = {
        {dir.filePath("missing.zvproj").toStdString(), str::CaptionError, "missing.zvproj"},
        {junk, str::CaptionError, str::NotAProject},
    };
    for (const auto& c : cases) {
        Open(c.path);
        // Exactly one call is expected on each pass, so the record must start empty at every Open;
        // a second message for the same failure would also fail here.
        ASSERT_EQ(dialogs->Calls.size(), 1u) << c.path;
        EXPECT_EQ(dialogs->Calls[0].Caption, c.caption);
        EXPECT_NE(dialogs->Calls[0].Text.find(c.text), std::string::npos) << dialogs->Calls[0].Text;
        // Start-up completed with the default project.
        EXPECT_EQ(form->State().Project.RoomX, 0.0);
        // Slot 15 is the last one, so its filled selector, with the dash and one microphone, shows
        // that building the rows ran to the end despite the error.
        EXPECT_EQ(form->MicAFCComboBox[15]->count(), 2);
        EXPECT_EQ(form->ListBox1->count(), 1);
    }
}

}  // namespace
}  // namespace zv::testing
