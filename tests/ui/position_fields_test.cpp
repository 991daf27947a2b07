/*
 * Types into the fields for positions, delays and microphone lines and checks what reaches the
 * project, which message appears and how the field then looks. A text is either a plain number or
 * a script starting with a slash, which stands for a fraction of a room dimension or, for delays,
 * a multiple of the time sound needs to cross the room. Changes are applied as the text changes,
 * to the rows selected in the lists, and leaving a field replaces the text by the stored value.
 * Most tests send focus events by hand to a window that is not shown; the last one uses real
 * windows, because there the message box has to take the focus.
 */
#include <QFocusEvent>
#include <QTest>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>

#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

// A 4000 x 5000 x 3000 mm room with three loudspeakers and two microphones, the first of each
// selected.
class PositionFields : public WindowTest {
  protected:
    // The room goes in through its own fields, unlike the direct writes used elsewhere. Messages
    // are cleared last, so a test counts just those it causes. Tests that loop call this again to
    // get a new window for each pass.
    void SetUp() override {
        WindowTest::SetUp();
        form->EditSRX->setText("4000");
        form->EditSRY->setText("5000");
        form->EditSRZ->setText("3000");
        form->TabControl1->setCurrentIndex(1);
        form->BitBtnNewLS->click();
        form->BitBtnNewLS->click();
        form->TabControl1->setCurrentIndex(2);
        form->BitBtn1->click();
        Select(form->ListBox1, {0});
        Select(form->ListBox2, {0});
        dialogs->Calls.clear();
    }
    // Replaces the selection instead of adding to it. Each row must exist, since QListWidget::item
    // returns null for a row out of range.
    static void Select(QListWidget* list, std::initializer_list<int> rows) {
        list->clearSelection();
        for (int r : rows) {
            list->item(r)->setSelected(true);
        }
    }
    // The event goes straight to the widget, so the field's handler runs without a shown or active
    // window. Enter() does the same for gaining focus.
    static void Leave(TEdit* edit) {
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
    }
    static void Enter(TEdit* edit) {
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(edit, &in);
    }
    // Gives an empty string when there was no message, so it can be used in failure output without
    // reading from an empty list.
    std::string LastMessage() const { return dialogs->Calls.empty() ? "" : dialogs->Calls.back().Text; }
    // The two parts are joined by line feed and then carriage return, in that order; the
    // comparison is exact.
    static std::string Message(const char* first, const char* second) {
        return std::string(first) + "\n\r" + second;
    }
    TRoomProject& P() { return form->State().Project; }
};

TEST_F(PositionFields, TypingAppliesEveryPrefixUntilOneLeavesTheRoom) {
    std::vector<double> seen;
    form->EditLSX->clear();
    for (QChar c : QString("2500")) {
        // Single key presses make the field apply its text after each character, which is what the
        // collected values show.
        QTest::keyClick(form->EditLSX, c.toLatin1());
        seen.push_back(P().LS[0][0].X);
    }
    EXPECT_EQ(seen, (std::vector<double>{2, 25, 250, 2500}));
    EXPECT_TRUE(dialogs->Calls.empty());

    form->EditLSX->clear();
    // 5, 50 and 500 fit and are stored in turn. 5000 is beyond the 4000 mm room, so it brings up
    // the one message and the project keeps 500.
    QTest::keyClicks(form->EditLSX, "5000");
    EXPECT_EQ(P().LS[0][0].X, 500.0);
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(LastMessage(), Message(str::BadNumber, str::CoordinateRule));
    EXPECT_EQ(form->EditLSX->FontColor(), ColorRed);
}

// One text for one field. The field is given by its object name, from which the test also works
// out which stored value to read.
struct ScriptCase {
    const char* field;
    const char* text;
    double expected;    // the stored value; NAN: nothing stored
    const char* error;  // the message's first line, or nullptr
    bool script;        // blue and bold
};

TEST_F(PositionFields, ScriptsAndNumbersFollowTheirRules) {
    // Millimetres divided by metres per second give milliseconds: 4000 / 343 is about 11.66, so
    // "/x0.5" stores about 5.83.
    const double travelX = 4000 / 343.0;
    // For coordinates a script's factor may not exceed 1, so "/1.2" is refused, while "/z3" is a
    // valid delay of three room heights. "/x1e308" is a well-formed script whose product
    // overflows, so it is reported as a bad number but keeps the bold script style. An unfinished
    // "/" or "/y" stores nothing and brings up no message.
    const ScriptCase cases[] = {
        {"EditMicZ", "/1", 3000, nullptr, true},
        {"EditMicZ", "/1.2", NAN, str::BadScript, true},
        {"EditLSY", "/0.5", 2500, nullptr, true},
        {"EditLSY", "/0", 0, nullptr, true},
        {"EditLSY", "0", 0, nullptr, false},
        {"EditLSY", "-1", NAN, str::BadNumber, false},
        {"EditLSX", "1e3", 1000, nullptr, false},
        {"EditLSX", "1e400", NAN, str::BadNumber, false},
        {"EditLSX", "inf", NAN, str::BadNumber, false},
        {"EditLSX", "/1e999", NAN, str::BadScript, true},
        {"EditLSDelay", "/a2", NAN, str::BadScript, true},
        {"EditLSDelay", "/X0.5", 0.5 * travelX, nullptr, true},
        {"EditLSDelay", "/x0.5", 0.5 * travelX, nullptr, true},
        {"EditLSDelay", "/z3", 3 * 3000 / 343.0, nullptr, true},
        {"EditLSDelay", "/y", NAN, nullptr, true},
        {"EditLSDelay", "/x1e308", NAN, str::BadNumber, true},
        {"EditLSDelay", "12.5", 12.5, nullptr, false},
        {"EditLSDelay", "-0.5", NAN, str::BadNumber, false},
        {"EditLSZ", "/", NAN, nullptr, true},
    };
    // Indexed by whether the field is a delay: 0 for coordinates, 1 for the delay.
    const char* rules[] = {str::CoordinateRule, str::DelayRule};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.text);
        // A new window for each case, so that no value, colour or message is carried over from the
        // case before.
        SetUp();
        auto* edit = Find<TEdit>(c.field);
        const bool mic = QString(c.field).startsWith("EditMic");
        // The search is case-sensitive, so the small y that ends EditLSDelay is not found and
        // gives -1, which marks the delay. EditMicZ gives 2.
        const int axis = QString("XYZ").indexOf(QString(c.field).back());
        // Reads the live project on each call, once before the text is set and once after.
        auto stored = [&] {
            if (mic) {
                const TMicrophone& m = P().Mic[0];
                return axis == 0 ? m.X : axis == 1 ? m.Y : m.Z;
            }
            const TLoudspeaker& l = P().LS[0][0];
            return axis < 0 ? l.Delay : axis == 0 ? l.X : axis == 1 ? l.Y : l.Z;
        };
        const double before = stored();
        edit->setText(Dec(c.text));
        // NAN is equal to nothing, not even itself, so it has to be recognised with isnan; the
        // value must then be the one read before.
        if (std::isnan(c.expected)) {
            EXPECT_EQ(stored(), before);
        } else {
            EXPECT_DOUBLE_EQ(stored(), c.expected);
        }
        // The kinds of error are told apart by comparing pointers, which works because the table
        // holds the very constants used here. A bad script also offers help.
        if (c.error == nullptr) {
            EXPECT_TRUE(dialogs->Calls.empty()) << LastMessage();
        } else if (c.error == str::BadScript) {
            EXPECT_EQ(LastMessage(), Message(str::BadScript, str::ScriptHelp));
            EXPECT_TRUE(dialogs->Calls.back().WithHelp);
        } else {
            EXPECT_EQ(LastMessage(), Message(str::BadNumber, rules[axis < 0]));
        }
        EXPECT_EQ(edit->Bold(), c.script);
        // An error outranks a script: "/1.2" is red and still bold.
        EXPECT_EQ(edit->FontColor(), c.error ? ColorRed : c.script ? ColorBlue : ColorBlack);
    }
}

TEST_F(PositionFields, LeavingAFieldShowsTheFirstSelectedValueAgain) {
    // Half of the 5000 mm depth is 2500, which replaces the script once the field is left.
    form->EditLSY->setText(Dec("/0.5"));
    Leave(form->EditLSY);
    EXPECT_EQ(form->EditLSY->text(), "2500");
    EXPECT_FALSE(form->EditLSY->Bold());
    EXPECT_EQ(form->EditLSY->FontColor(), ColorBlack);

    // -7 never reaches the project, so leaving shows the last good value, 2500.
    form->EditLSY->setText("-7");
    Leave(form->EditLSY);
    EXPECT_EQ(form->EditLSY->text(), "2500");
    EXPECT_EQ(P().LS[0][0].Y, 2500.0);

    form->EditLSY->setText(Q("Несколько значений"));  // shown for differing values
    Leave(form->EditLSY);
    EXPECT_EQ(form->EditLSY->text(), Q("Несколько значений"));

    // With no row selected the typed value has nowhere to go; leaving empties the field and
    // loudspeaker 2 stays at 0.
    form->ListBox1->clearSelection();
    form->EditLSX->setText("100");
    Leave(form->EditLSX);
    EXPECT_EQ(form->EditLSX->text(), "");
    EXPECT_EQ(P().LS[1][0].X, 0.0);
}

TEST_F(PositionFields, MultiSelectionMovesTheSelectedMicrophonesToo) {
    // In this mode a loudspeaker field also writes to the selected microphones. The rows left out,
    // loudspeaker 2 and microphone 1, must stay at 0.
    form->State().MultiSelect = true;
    Select(form->ListBox1, {0, 2});
    Select(form->ListBox2, {1});
    form->EditLSX->setText(Dec("/0.5"));
    EXPECT_EQ(P().LS[0][0].X, 2000.0);
    EXPECT_EQ(P().LS[2][0].X, 2000.0);
    EXPECT_EQ(P().LS[1][0].X, 0.0);
    EXPECT_EQ(P().Mic[1].X, 2000.0);
    EXPECT_EQ(P().Mic[0].X, 0.0);
    EXPECT_EQ(form->EditLSX->FontColor(), ColorBlack);  // the microphone step turns it black
    EXPECT_TRUE(form->EditLSX->Bold());

    form->EditLSDelay->setText("3");
    EXPECT_EQ(P().LS[2][0].Delay, 3.0);
}

TEST_F(PositionFields, AMicrophoneLineIsPlacedEvenlyBetweenItsEnds) {
    // The ends differ in every coordinate, each in its own direction, so that a coordinate taken
    // from the wrong end, or run the wrong way, shows.
    const double start[3] = {1000, 4500, 300};
    const double end[3] = {3000, 500, 2700};
    for (const int count : {2, 3, 5}) {
        SetUp();
        // Both microphones are moved off their initial place, so the line is added behind them. An
        // untouched first microphone would become part of the line, as the next test shows.
        P().Mic[0] = {10, 10, 10};
        P().Mic[1] = {20, 20, 20};
        form->TabControl1->setCurrentIndex(2);
        for (int i = 0; i < 3; ++i) {
            // The first three fields hold the start, the next three the end, each in the order X,
            // Y, Z.
            form->EditMicLine[i]->setText(QString::number(start[i]));
            form->EditMicLine[3 + i]->setText(QString::number(end[i]));
        }
        form->EditMicCount->setText(QString::number(count));
        form->findChild<QPushButton*>("ButtonMicLine")->click();
        ASSERT_EQ(form->ListBox2->count(), 2 + count);
        for (int j = 0; j < count; ++j) {
            const TMicrophone& m = P().Mic[2 + j];
            const double got[3] = {m.X, m.Y, m.Z};
            for (int axis = 0; axis < 3; ++axis) {
                // For three microphones X runs 1000, 2000, 3000, Y runs 4500, 2500, 500 and Z runs
                // 300, 1500, 2700. The count must be at least 2, as the divisor is count - 1.
                EXPECT_DOUBLE_EQ(got[axis], start[axis] + (end[axis] - start[axis]) * j / (count - 1))
                    << "count " << count << ", microphone " << j << ", axis " << axis;
            }
        }
        EXPECT_EQ(form->ListBox2->selectedItems().size(), 1);
        EXPECT_TRUE(form->ListBox2->item(1 + count)->isSelected());
        // The slot's list has one entry more than there are microphones: 2 + 3 of them give 6
        // entries.
        EXPECT_EQ(form->MicAFCComboBox[7]->count(), 3 + count);
        // The fields show the selected end-point microphone, where the next typed value goes.
        EXPECT_EQ(form->EditMicX->text(), "3000");
        EXPECT_EQ(form->EditMicY->text(), "500");
        EXPECT_EQ(form->EditMicZ->text(), "2700");
    }
}

TEST_F(PositionFields, TheUntouchedFirstMicrophoneStartsTheLine) {
    // Starts over with a window whose single microphone has not been touched.
    Open();
    form->EditSRX->setText("4000");
    form->EditSRY->setText("5000");
    form->EditSRZ->setText("3000");
    form->EditMicLine[0]->setText("1000");
    form->EditMicLine[3]->setText("3000");
    // Fewer than two microphones make no line, and an empty count is treated the same way.
    for (const char* count : {"1", "0", ""}) {
        form->EditMicCount->setText(count);
        form->findChild<QPushButton*>("ButtonMicLine")->click();
        EXPECT_EQ(form->ListBox2->count(), 1) << count;
    }
    form->EditMicCount->setText("3");
    form->findChild<QPushButton*>("ButtonMicLine")->click();
    // Three in all, not four: the first microphone was moved to the start of the line.
    ASSERT_EQ(form->ListBox2->count(), 3);
    EXPECT_EQ(P().Mic[0].X, 1000.0);
    EXPECT_EQ(P().Mic[2].X, 3000.0);
}

TEST_F(PositionFields, TheLineGroupAndItsCountCarryTheirHints) {
    EXPECT_EQ(Find<QWidget>("GroupBoxMicLine")->toolTip(),
              Q("Введите координаты начала и конца линии, количество микрофонов и нажмите \"Создать\""));
    // The limit is what is left up to 32 microphones. Two exist here, which leaves 30.
    EXPECT_EQ(form->EditMicCount->toolTip(), Q("Максимум 30"));
}

TEST_F(PositionFields, TheCountFieldTakesOnlyWhatFits) {
    form->TabControl1->setCurrentIndex(2);
    // 28 clicks bring the two microphones to 30, so the count may be 2 at most.
    for (int i = 2; i < 30; ++i) {
        form->BitBtn1->click();
    }
    ASSERT_EQ(form->ListBox2->count(), 30);
    TEdit* count = form->EditMicCount;
    count->clear();
    // 3 is above the limit, so the key is dropped and the field stays empty.
    QTest::keyClick(count, '3');
    EXPECT_EQ(count->text(), "");
    QTest::keyClick(count, '2');
    EXPECT_EQ(count->text(), "2");
    EXPECT_EQ(count->toolTip(), Q("Максимум 2"));
    count->setText("1");
    // From the end of the text the next key would make 12, again above 2.
    count->end(false);
    QTest::keyClick(count, '2');
    EXPECT_EQ(count->text(), "1");
    QTest::keyClick(count, 'a');
    EXPECT_EQ(count->text(), "1");
    // Editing keys must still get through the filter.
    QTest::keyClick(count, Qt::Key_Backspace);
    EXPECT_EQ(count->text(), "");
}

TEST_F(PositionFields, LineEndsTakeScriptsAndShowTheResultWhenLeft) {
    form->EditSRX->setText("6000");
    // Index 3 is the X coordinate of the line's end.
    TEdit* xn = form->EditMicLine[3];
    Enter(xn);
    EXPECT_TRUE(form->State().MicLineMode);
    xn->setText(Dec("/0.5"));
    EXPECT_EQ(form->State().MicLineEnd.X, 3000.0);
    EXPECT_TRUE(xn->Bold());
    EXPECT_EQ(xn->FontColor(), ColorBlue);
    // Half of the widened 6000 mm room is 3000. Leaving ends the line mode and shows that result
    // in plain black.
    Leave(xn);
    EXPECT_FALSE(form->State().MicLineMode);
    EXPECT_EQ(xn->text(), "3000");
    EXPECT_FALSE(xn->Bold());
    EXPECT_EQ(xn->FontColor(), ColorBlack);

    // A factor above 1 and a point beyond 6000 mm are both refused with their own message, and the
    // stored end stays at 3000.
    xn->setText(Dec("/1.5"));
    EXPECT_EQ(LastMessage(), Message(str::BadScript, str::ScriptHelp));
    xn->setText("7000");
    EXPECT_EQ(LastMessage(), Message(str::BadNumber, str::CoordinateRule));
    EXPECT_EQ(form->State().MicLineEnd.X, 3000.0);
    dialogs->Calls.clear();
    xn->setText("/");
    EXPECT_TRUE(dialogs->Calls.empty());
    EXPECT_EQ(form->State().MicLineEnd.X, 3000.0);
}

// A message box that is a real window: it takes the focus from the main window while it is up,
// and `whileShown` looks at the window then.
class FocusTakingDialogs : public TRecordingDialogs {
  public:
    // May be empty, in which case the box just opens and closes.
    std::function<void()> whileShown;
    TMsgAnswer MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon,
                          TMsgButtons buttons, const std::string& help) override {
        QWidget box;
        box.setWindowTitle(QString::fromStdString(caption));
        box.resize(300, 120);
        box.show();
        box.activateWindow();
        // Without this wait the check might run while the field still has the focus.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&box)) << "the message window never became active";
        if (whileShown) {
            whileShown();
        }
        box.close();
        // The call is recorded after the box has closed, so the callback does not yet find it in
        // Calls.
        return TRecordingDialogs::MessageBox(caption, text, icon, buttons, help);
    }
};

// A refused entry puts the field back to where the user's edit started before the message comes
// up, and it stays so while the message has the focus and after it; so does the line preview.
TEST(RejectedField, ReturnsToTheValueBeforeTheEditWhileAndAfterTheMessageTakesTheFocus) {
    const struct {
        const char* field;
        const char* typed;
    } cases[] = {{"EditLSX", "9000"}, {"EditLSDelay", "/a"}, {"EditMicZ", "/2"}, {"EditMicXn", "7000"}};
    for (const auto& c : cases) {
        const std::string where = std::string(c.field) + " <- " + c.typed;
        auto owned = std::make_unique<FocusTakingDialogs>();
        // The form takes ownership of the dialogs; this plain pointer stays usable as long as the
        // form of this pass lives.
        FocusTakingDialogs* dialogs = owned.get();
        TForm1 form(std::nullopt, std::move(owned));
        TRoomProject& p = form.State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        p.LS[0][0] = {1000, 1000, 1000, 1, 0};
        p.Mic[0] = {1000, 1000, 1000};
        form.ListBox1->item(0)->setSelected(true);
        form.ListBox2->item(0)->setSelected(true);
        form.show();
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << where;
        auto* edit = form.findChild<TEdit*>(c.field);
        ASSERT_TRUE(edit) << where;
        // A widget on a hidden tab cannot take the focus, so the field's tab is opened first.
        form.TabControl1->setCurrentIndex(edit->parentWidget()->parentWidget() == form.Panels[1] ? 1 : 2);
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus()) << where;
        const QString before = edit->text();
        // A full copy to compare with, while p goes on following the live project.
        const TRoomProject record = p;
        const TMicrophone lineEnd = form.State().MicLineEnd;
        const bool line = std::string(c.field) == "EditMicXn";
        // The line mode belongs to the line end fields, so it is on for EditMicXn and off for the
        // other three.
        ASSERT_EQ(form.State().MicLineMode, line) << where;
        bool seen = false;
        auto same = [&] {
            EXPECT_EQ(edit->text(), before) << where;
            EXPECT_NE(edit->FontColor(), ColorRed) << where;
            // Comparing the whole record also catches a write to an element the edit had nothing
            // to do with.
            EXPECT_EQ(std::memcmp(&record, &p, sizeof p), 0) << where;
            EXPECT_EQ(form.State().MicLineEnd.X, lineEnd.X) << where;
            EXPECT_EQ(form.State().MicLineMode, line) << where;
        };
        dialogs->whileShown = [&] {
            seen = true;
            EXPECT_FALSE(edit->hasFocus()) << where;
            same();
        };
        // The first key then replaces the old text instead of adding to it.
        edit->selectAll();
        // In the first case 9, 90 and 900 are valid and are applied before 9000 is refused. The
        // project must go back to 1000, not to 900.
        QTest::keyClicks(edit, QString::fromUtf8(c.typed));
        // Guards against a pass in which no message came up and the checks inside the callback
        // never ran.
        ASSERT_TRUE(seen) << where;
        // The callback refers to variables of this pass, so it is removed once it has done its
        // work.
        dialogs->whileShown = nullptr;
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form)) << where;
        same();
        // Getting the focus back must not check the refused text again and bring up a second
        // message.
        EXPECT_EQ(dialogs->Calls.size(), 1u) << where;
    }
}

}  // namespace
}  // namespace zv::testing
