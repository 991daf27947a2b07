/*
 * Drives the edit fields of the main window and checks what reaches the project state, the
 * validity flags of the output slots, the field colours and the recorded warnings. Text arrives in
 * two ways: setText hands over a finished text in one change, while key clicks pass through every
 * prefix, and an unfinished text is judged differently in the two. Tests usually set all validity
 * flags first, make one edit, then read which flags fell. Tables whose cases must not influence
 * each other call Open() per case, and references into the state are taken after it.
 */
#include <functional>

#include <QFocusEvent>
#include <QTest>

#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

class RoomFields : public WindowTest {
  protected:
    // Sets all three flags of every slot, so that a flag found false later was cleared by the edit
    // in between.
    void AllValid() {
        for (auto& v : form->State().OutputValid) {
            v = {true, true, true};
        }
    }
    // True as soon as one flag of one slot is set. Expecting false therefore proves that every
    // output went stale, while expecting true proves only that some output survived.
    bool AnyValid() const {
        for (const auto& v : form->State().OutputValid) {
            if (v[0] || v[1] || v[2]) {
                return true;
            }
        }
        return false;
    }
    // Clears the field, then sends one key at a time, so the field's handlers see each prefix as a
    // separate edit. Typing "0.2" passes through "0" and "0." before the final value.
    static void Type(TEdit* edit, const QString& text) {
        edit->clear();
        QTest::keyClicks(edit, text);
    }
    // Builds the text a refused number is expected to show: the general line, then "\n\r" in that
    // order, then the rule of the field. With null there is no separator either, as for the
    // amplitude, which has no rule line.
    std::string Warning(const char* second) const {
        return second ? std::string(str::BadNumber) + "\n\r" + second : std::string(str::BadNumber);
    }
};

TEST_F(RoomFields, TypingASizeAcceptsEachPrefixAndMarksEverySlotStale) {
    const double expected[] = {5, 50, 500, 5000};
    const QString digits = "5000";
    form->EditSRX->clear();
    for (int i = 0; i < 4; ++i) {
        // Set again before each key, since the previous key has already cleared the flags and
        // would hide a key that clears nothing.
        AllValid();
        QTest::keyClick(form->EditSRX, digits[i].toLatin1());
        EXPECT_EQ(form->State().Project.RoomX, expected[i]);
        EXPECT_FALSE(AnyValid()) << i;
        EXPECT_EQ(form->OutAFCStatusEdit[5]->FontColor(), ColorRed);
    }
    Type(form->EditSRY, "4000");
    Type(form->EditSRZ, "3000");
    EXPECT_EQ(form->State().Project.RoomZ, 3000.0);
    // The sizes are in millimetres and the labels in metres: 5000 x 4000 gives 5 x 4 = 20.00, and
    // the height of 3000 makes the volume 20 x 3 = 60.00.
    EXPECT_EQ(form->LabelPlace->text(), Dec("20.00") + Q("м2"));
    EXPECT_EQ(form->LabelVolume->text(), Dec("60.00") + Q("м3"));

    // The same value again (written with a trailing separator) changes nothing.
    AllValid();
    QTest::keyClick(form->EditSRX, DecimalSeparator());
    EXPECT_TRUE(AnyValid());
    EXPECT_TRUE(dialogs->Calls.empty());
}

struct RejectCase {
    const char* field;
    const char* text;
    const char* secondLine;
    bool selected;  // a text that is not a number is selected for retyping
};

// The flag `selected` separates two kinds of refusal. "-1", "0.991" and "0" are numbers outside
// the range and stay unselected; "abc", "-", "inf", "nan" and "1e400", which is too large for a
// double, count as no number at all.
TEST_F(RoomFields, RejectedTextsTurnRedExplainAndKeepTheModel) {
    const RejectCase cases[] = {
        {"EditSRY", "-1", str::RoomSizeRule, false},
        {"EditSRY", "abc", str::RoomSizeRule, true},
        {"EditSRX", "1e400", str::RoomSizeRule, true},
        {"EditSRZ", "inf", str::RoomSizeRule, true},
        {"EditSRReflect", "0.991", str::ReflectRule, false},
        {"EditSRTop", "nan", str::ReflectRule, true},
        {"EditSRLeft", "-0.1", str::ReflectRule, false},
        {"EditSpeedSound", "0", str::SpeedSoundRule, false},
        {"EditSpeedSound", "-", str::SpeedSoundRule, true},
    };
    for (const auto& c : cases) {
        Open();
        auto* edit = Find<TEdit>(c.field);
        ASSERT_TRUE(edit) << c.field;
        // A copy, not a reference: it must keep the old values while the edit acts on the live
        // project.
        const TRoomProject before = form->State().Project;
        const double speed = form->State().SpeedSound;
        // The text arrives in one change and is judged at once. That is why a lone "-" is refused
        // here, although typing it by key raises no message until Enter or leaving.
        edit->setText(Dec(c.text));
        ASSERT_FALSE(dialogs->Calls.empty()) << c.field << " " << c.text;
        const auto& call = dialogs->Calls.back();
        EXPECT_EQ(call.Caption, str::CaptionWarning);
        EXPECT_EQ(call.Text, Warning(c.secondLine)) << c.text;
        EXPECT_EQ(call.Icon, TMsgIcon::Warning);
        EXPECT_EQ(edit->FontColor(), ColorRed) << c.text;
        EXPECT_EQ(edit->hasSelectedText(), c.selected) << c.field << " " << c.text;
        // Comparing bytes covers the whole project, so a refused text that changed some other
        // field would be noticed too.
        EXPECT_EQ(std::memcmp(&before, &form->State().Project, sizeof before), 0) << c.text;
        EXPECT_EQ(form->State().SpeedSound, speed);
    }
}

// Emptying a room size keeps the last accepted value, here 7, without a message. Emptying the
// speed of sound by program warns at once, and the stored 343 stays.
TEST_F(RoomFields, EmptyFieldsAreIgnoredExceptTheSpeedOfSound) {
    form->EditSRX->setText("7");
    form->EditSRX->clear();
    EXPECT_EQ(form->State().Project.RoomX, 7.0);
    EXPECT_TRUE(dialogs->Calls.empty());
    form->EditSpeedSound->clear();
    ASSERT_EQ(dialogs->Calls.size(), 1u);
    EXPECT_EQ(dialogs->Calls[0].Text, Warning(str::SpeedSoundRule));
    EXPECT_EQ(form->State().SpeedSound, 343.0);
}

// Texts typed on the way to a valid number ("-", "1e", a separator, an emptied field) raise no
// message; the complete text is applied as ever.
TEST_F(RoomFields, TypingAValidNumberRaisesNoMessageOnTheWay) {
    const struct {
        const char* field;
        const char* typed;  // '.' stands for the decimal separator
        // Reads the stored value out of the state after the typing, which lets one table cover
        // fields kept in quite different places.
        std::function<double(const TAppState&)> stored;
        double expected;
    } cases[] = {
        {"EditLSAmp", "-2", [](const TAppState& s) { return s.Project.LS[0][0].Amp; }, -2},
        {"EditLSAmp", "+3", [](const TAppState& s) { return s.Project.LS[0][0].Amp; }, 3},
        {"EditLSAmp", "-.5e-1", [](const TAppState& s) { return s.Project.LS[0][0].Amp; }, -0.05},
        {"EditSRX", "1e3", [](const TAppState& s) { return s.Project.RoomX; }, 1000},
        {"EditSRY", "2E+3", [](const TAppState& s) { return s.Project.RoomY; }, 2000},
        {"EditSRReflect", ".5", [](const TAppState& s) { return s.Project.Reflect; }, 0.5},
        {"EditSRTop", ".5e-1", [](const TAppState& s) { return s.Project.ReflW[WallTop]; }, 0.05},
        {"EditSpeedSound", "3e2", [](const TAppState& s) { return s.SpeedSound; }, 300},
        {"EditLSX", "1e3", [](const TAppState& s) { return s.Project.LS[0][0].X; }, 1000},
        {"EditLSDelay", "/x1e-1", [](const TAppState& s) { return s.Project.LS[0][0].Delay; },
         0.1 * 5000 / 343},
        {"EditMicY", "/.5", [](const TAppState& s) { return s.Project.Mic[0].Y; }, 2000},
        {"EditMicZn", "-0", [](const TAppState& s) { return s.MicLineEnd.Z; }, 0},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.field) + " <- " + c.typed;
        Open();
        TRoomProject& p = form->State().Project;
        // The room sizes must be set before typing, because the texts starting with "/" are
        // computed from them: "/.5" in the Y field gives 0.5 * 4000 = 2000, and "/x1e-1" in the
        // delay field gives 0.1 * 5000 / 343, about 1.458.
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        p.LS[0][0] = {1, 1, 1, 1, 1};
        p.Mic[0] = {1, 1, 1};
        // Starts from 1 because the case "-0" expects 0; with 0 already stored it would pass even
        // if nothing were written.
        form->State().MicLineEnd = {1, 1, 1};
        // An amplitude goes only to selected loudspeakers, so the first entry is selected for the
        // edit to reach LS[0][0].
        form->ListBox1->item(0)->setSelected(true);
        form->ListBox2->item(0)->setSelected(true);
        auto* edit = Find<TEdit>(c.field);
        ASSERT_TRUE(edit) << where;
        // Empty the field as the user does, key by key, then type.
        edit->end(false);
        // `left` bounds the loop. A text of four characters is gone after four rounds, with left
        // at 4, 3, 2 and 1; if Backspace stopped deleting, the round with left at 0 fails the test
        // instead of looping forever.
        for (qsizetype left = edit->text().size(); !edit->text().isEmpty(); --left) {
            ASSERT_GT(left, 0) << where << ": Backspace no longer empties the field: '"
                               << edit->text().toStdString() << "'";
            QTest::keyClick(edit, Qt::Key_Backspace);
        }
        QTest::keyClicks(edit, Dec(c.typed));
        // front() is evaluated only when the check fails, and then the list has an entry.
        EXPECT_TRUE(dialogs->Calls.empty()) << where << ": " << dialogs->Calls.front().Text;
        EXPECT_EQ(edit->text(), Dec(c.typed)) << where;
        EXPECT_NE(edit->FontColor(), ColorRed) << where;
        EXPECT_DOUBLE_EQ(c.stored(form->State()), c.expected) << where;
    }
}

// An unfinished text left in a field is judged like any other text on Enter or when the field
// is left.
TEST_F(RoomFields, AnUnfinishedTextIsJudgedOnEnterOrLeaving) {
    const struct {
        const char* field;
        const char* typed;
        bool enter;           // else the field is left
        std::string message;  // empty: accepted or ignored without a message
    } cases[] = {
        {"EditLSAmp", "-", true, str::BadNumber},
        {"EditSRX", "1e", false, Warning(str::RoomSizeRule)},
        {"EditSRReflect", "0e-", true, Warning(str::ReflectRule)},
        {"EditSpeedSound", "", false, Warning(str::SpeedSoundRule)},
        {"EditLSY", "+", true, Warning(str::CoordinateRule)},
        {"EditMicX0", "/.", true, std::string(str::BadScript) + "\n\r" + str::ScriptHelp},
        {"EditSRZ", "", false, ""},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.field) + " <- \"" + c.typed + "\"";
        Open();
        form->State().Project.RoomY = 4000;
        form->ListBox1->item(0)->setSelected(true);
        auto* edit = Find<TEdit>(c.field);
        ASSERT_TRUE(edit) << where;
        // Gives every field exactly one character, so the Backspace below empties it by a real key
        // edit. In the cases that type nothing, that key press is the only edit.
        SetEditTextSilently(edit, "1", ColorBlack);
        edit->end(false);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, Dec(c.typed));
        // Checked before Enter or leaving, so the single message counted below can only come from
        // that step.
        EXPECT_TRUE(dialogs->Calls.empty()) << where;
        if (c.enter) {
            QTest::keyClick(edit, Qt::Key_Return);
        } else {
            // Sent straight to the field, so the test needs no active window. The reason matters:
            // QLineEdit does not report the end of editing when focus is lost to a window change
            // or a popup.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(edit, &out);
        }
        if (c.message.empty()) {
            EXPECT_TRUE(dialogs->Calls.empty()) << where;
            continue;
        }
        // Exactly one: in QLineEdit, Enter can signal both the return key and the end of editing,
        // and the text must not be reported twice.
        ASSERT_EQ(dialogs->Calls.size(), 1u) << where;
        EXPECT_EQ(dialogs->Calls[0].Text, c.message) << where;
        if (c.enter) {
            EXPECT_EQ(edit->FontColor(), ColorRed) << where;
        }
    }
}

// The limits themselves: a room size of 0 is allowed, and 0.99 is the accepted counterpart of the
// refused 0.991. The general coefficient is read back through a wall, and a new speed of sound
// makes every output stale.
TEST_F(RoomFields, AcceptedEdgeValues) {
    form->EditSRX->setText("0");
    EXPECT_EQ(form->EditSRX->FontColor(), ColorBlack);
    form->EditSRReflect->setText(Dec("0.99"));
    EXPECT_EQ(form->State().Project.ReflW[WallTop], 0.99);
    AllValid();
    form->EditSpeedSound->setText(Dec("340.5"));
    EXPECT_EQ(form->State().SpeedSound, 340.5);
    EXPECT_FALSE(AnyValid());
    EXPECT_TRUE(dialogs->Calls.empty());
}

TEST_F(RoomFields, GeneralAndWallCoefficientsDeriveEachOtherInGrey) {
    form->EditSRReflect->setText(Dec("0.5"));
    // A reference to the live project, so the checks after the second edit see the new values.
    const TRoomProject& p = form->State().Project;
    EXPECT_EQ(p.Reflect, 0.5);
    for (int tag = 1; tag <= 6; ++tag) {
        EXPECT_EQ(form->EditSRWall[tag]->text(), Dec("0.5"));
        EXPECT_EQ(form->EditSRWall[tag]->FontColor(), ColorGrey);
    }
    for (double w : p.ReflW) {
        EXPECT_EQ(w, 0.5);
    }
    Type(Find<TEdit>("EditSRLeft"), Dec("0.2"));
    EXPECT_EQ(p.ReflW[WallLeft], 0.2);
    EXPECT_EQ(p.ReflW[WallRight], 0.5);
    // The general coefficient becomes the mean of the six walls: (0.2 + 5 * 0.5) / 6 = 2.7 / 6 =
    // 0.45.
    EXPECT_DOUBLE_EQ(p.Reflect, 0.45);
    EXPECT_EQ(form->EditSRReflect->text(), Dec("0.45"));
    EXPECT_EQ(form->EditSRReflect->FontColor(), ColorGrey);
    // Grey marks a derived value. After one wall is edited, all six walls count as entered and
    // turn black, and the general field becomes the grey one.
    for (int tag = 1; tag <= 6; ++tag) {
        EXPECT_EQ(form->EditSRWall[tag]->FontColor(), ColorBlack);
    }
    EXPECT_TRUE(dialogs->Calls.empty());
}

TEST_F(RoomFields, AmplitudeGoesToEverySelectedLoudspeakerOfTheCurrentGroup) {
    form->TabControl1->setCurrentIndex(1);
    form->BitBtnNewLS->click();
    form->BitBtnNewLS->click();
    // Stops the test here if the entries are missing, since item(2) would then be null.
    ASSERT_EQ(form->ListBox1->count(), 3);
    form->ListBox1->clearSelection();
    form->ListBox1->item(0)->setSelected(true);
    form->ListBox1->item(2)->setSelected(true);
    form->EditLSAmp->setText("2");
    const TRoomProject& p = form->State().Project;
    EXPECT_EQ(p.LS[0][0].Amp, 2.0);
    // The first index is the loudspeaker and the second the group: entry 1 was not selected, and
    // LS[0][1] belongs to another group, so both keep 0.
    EXPECT_EQ(p.LS[1][0].Amp, 0.0);
    EXPECT_EQ(p.LS[2][0].Amp, 2.0);
    EXPECT_EQ(p.LS[0][1].Amp, 0.0);
    form->EditLSAmp->setText("x");
    EXPECT_EQ(dialogs->Calls.back().Text, Warning(nullptr));
    EXPECT_EQ(p.LS[0][0].Amp, 2.0);
}

// Accepted edits mark stale the outputs they change: a reflection coefficient every output of both
// panels, an amplitude the outputs of the current group only.
TEST_F(RoomFields, EditsMarkTheOutputsTheyChangeStale) {
    const struct {
        const char* field;
        const char* text;
        int group;  // the current loudspeaker group
        bool all;   // every output turns stale, else those of `group`
    } cases[] = {
        {"EditSRReflect", "0.5", 0, true}, {"EditSRBottom", "0.3", 0, true}, {"EditSRFront", "0.3", 0, true},
        {"EditSRBack", "0.3", 0, true},    {"EditSRTop", "0.3", 0, true},    {"EditSRLeft", "0.3", 0, true},
        {"EditSRRight", "0.3", 0, true},   {"EditLSAmp", "2", 0, false},     {"EditLSAmp", "-1", 2, false},
    };
    for (const auto& c : cases) {
        const std::string where = std::string(c.field) + " <- " + c.text;
        Open();
        form->RadioButtonGroupLSClick(c.group);
        form->ListBox1->item(0)->setSelected(true);
        // Slot s of each panel uses group entry s % 5: none for 0, group g for entry g + 1.
        for (int slot = 0; slot < NumSlots; ++slot) {
            form->GrLSAFCComboBox[slot]->SetItemIndex(slot % 5);
            form->GrLSAreaComboBox[slot]->SetItemIndex(slot % 5);
        }
        // Comes after the choices in the combo boxes, so that whatever those do to the flags
        // cannot be mistaken for an effect of the edit.
        AllValid();
        auto* edit = Find<TEdit>(c.field);
        ASSERT_TRUE(edit) << where;
        edit->setText(Dec(c.text));
        ASSERT_TRUE(dialogs->Calls.empty()) << where;
        for (int slot = 0; slot < NumSlots; ++slot) {
            // With group 2 current, an amplitude edit must clear the slots where slot % 5 is 3;
            // the others, including those with entry 0, must stay valid and black.
            const bool stale = c.all || slot % 5 == c.group + 1;
            const auto& valid = form->State().OutputValid[slot];
            EXPECT_EQ(valid[OutAfc], !stale) << where << ", slot " << slot;
            EXPECT_EQ(valid[OutArea], !stale) << where << ", slot " << slot;
            EXPECT_EQ(form->OutAFCStatusEdit[slot]->FontColor(), stale ? ColorRed : ColorBlack) << where;
            EXPECT_EQ(form->OutAreaStatusEdit[slot]->FontColor(), stale ? ColorRed : ColorBlack) << where;
        }
    }
}

TEST_F(RoomFields, DecimalKeysTypeTheLocaleSeparator) {
    const QChar sep(DecimalSeparator());
    for (char key : {'.', ','}) {
        form->EditSRX->setText("1");
        form->EditSRX->end(false);
        QTest::keyClick(form->EditSRX, key);
        // Where the separator is ',' both keys type it; where it is '.', both pass unchanged.
        EXPECT_EQ(form->EditSRX->text(), QString("1") + (sep == ',' ? sep : QChar(key))) << key;
    }
    // The speed of sound has no such filter.
    form->EditSpeedSound->setText("3");
    form->EditSpeedSound->end(false);
    QTest::keyClick(form->EditSpeedSound, '.');
    EXPECT_EQ(form->EditSpeedSound->text(), "3.");
}

TEST_F(RoomFields, AWallFieldHighlightsItsEdgesWhileItHasTheFocus) {
    const struct {
        const char* field;
        // The rightmost digit is edge 0. The top has edges 0 to 3, the bottom 8 to 11, the front
        // 1, 4, 5 and 9, and the left wall 0, 4, 7 and 8. Walls that meet share an edge, as front
        // and left share edge 4.
        std::bitset<12> edges;
    } cases[] = {{"EditSRTop", 0b000000001111},
                 {"EditSRBottom", 0b111100000000},
                 {"EditSRFront", 0b001000110010},
                 {"EditSRLeft", 0b000110010001}};
    for (const auto& c : cases) {
        auto* edit = Find<TEdit>(c.field);
        QFocusEvent in(QEvent::FocusIn);
        QApplication::sendEvent(edit, &in);
        EXPECT_EQ(form->State().HighlightEdges, c.edges) << c.field;
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(edit, &out);
        // Leaving must clear the highlight completely, or edges of one wall would remain when the
        // next gets the focus.
        EXPECT_TRUE(form->State().HighlightEdges.none());
    }
}

TEST_F(RoomFields, ProjectTypeShowsItsParameterGroup) {
    // isVisibleTo asks whether the group would show if the form were shown, so the check also
    // works while the window itself is hidden.
    EXPECT_TRUE(form->GroupBox2->isVisibleTo(form.get()));
    EXPECT_FALSE(form->GroupBox6->isVisibleTo(form.get()));
    EXPECT_FALSE(form->RadioButton2->isEnabled());
    // The button starts disabled, and click() does nothing on a disabled button, so the test
    // enables it first.
    form->RadioButton2->setEnabled(true);
    form->RadioButton2->click();
    EXPECT_FALSE(form->GroupBox2->isVisibleTo(form.get()));
    EXPECT_TRUE(form->GroupBox6->isVisibleTo(form.get()));
}

}  // namespace
}  // namespace zv::testing
