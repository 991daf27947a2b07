/*
 * Checks the map slots of the main window: each computes the level over a plane through the room
 * for one group and one frequency and paints it as an image. A test sets up the room, then chooses
 * the group, the plane's shift and the frequency; a change to these fields starts or restarts the
 * slot's worker by itself, with no separate start button. After waiting, it compares the status
 * field, the grid in AreaMap() and the image in BitMapDiffus. The last tests cover the fields for
 * the colour scale, which change the display limits.
 */
#include <QTest>

#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_worker.h"

namespace zv::testing {
namespace {

class AreaPanel : public WindowTest {
  protected:
    // A 5000 x 4000 x 3000 mm room with one loudspeaker in group 1 and walls `walls`.
    void SetUpRoom(double walls) {
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        for (double& w : p.ReflW) {
            w = walls;
        }
        p.LS[0][0] = {1000, 2000, 1500, 1.0, 0};
        form->ComboBox9->SetItemIndex(0);  // 1000 points keep the runs short
    }
    void Configure(int slot, const char* freq, const char* shift) {
        // The parameters come as frequency, shift, but the frequency field is filled last: on a
        // fresh slot it completes the settings, so the run starts once and not at every step.
        form->GrLSAreaComboBox[slot]->UserSelect(1);
        form->TransAreaEdit[slot]->setText(Dec(shift));
        form->FreqAreaEdit[slot]->setText(Dec(freq));
    }
    void WaitSlot(int slot) {
        // A slot that never started has no worker and needs no waiting.
        if (TSimpleAreaThread* w = form->AreaWorker(slot)) {
            ASSERT_TRUE(test::WorkerEnds(w, "the map slot's worker"));
        }
    }
    std::shared_ptr<QStringList> RecordStatus(int slot) {
        auto texts = std::make_shared<QStringList>();
        QObject::connect(form->OutAreaStatusEdit[slot], &QLineEdit::textChanged,
                         [texts](const QString& t) { texts->push_back(t); });
        return texts;
    }
};

TEST_F(AreaPanel, AConfiguredSlotComputesPaintsAndTicks) {
    SetUpRoom(0.0);
    form->TabControl1->setCurrentIndex(4);
    auto texts = RecordStatus(0);
    Configure(0, "100", "1500");
    WaitSlot(0);
    // Unlike a restart, the first run records no leading "": the field was already empty, and
    // textChanged fires only on a real change.
    EXPECT_EQ(*texts, QStringList({Q("Расчет"), "0%", "50%", "100%", Q("Готово")}));
    EXPECT_TRUE(form->OutAreaCheckBox[0]->isChecked());
    EXPECT_TRUE(form->OutAreaStatusEdit[0]->Bold());
    EXPECT_TRUE(form->State().OutputValid[0][OutArea]);
    const TAreaMap& map = form->AreaMap();
    ASSERT_TRUE(map.HasGrid(0));
    // XHigh and YHigh are the highest indices, so the image is one pixel larger each way.
    EXPECT_EQ(form->BitMapDiffus[0].size(), QSize(map.XHigh[0] + 1, map.YHigh[0] + 1));
    // The plane is horizontal, so Z equals the shift at every grid point; (3, 4) is just one of
    // them.
    EXPECT_EQ(map.Z[0](3, 4), 1500.0);
    // The map view shows the slot: the surface holds more than white and the scale.
    const QImage& img = form->Image1->Picture();
    ASSERT_EQ(img.size(), form->Image1->size());
    EXPECT_NE(img.pixel(200, 200) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(AreaPanel, TypingAFrequencyRestartsOnEveryDigitAndOnlyTheLastRunCompletes) {
    SetUpRoom(0.8);  // long enough runs for the restarts to interrupt them
    form->GrLSAreaComboBox[0]->UserSelect(1);
    form->TransAreaEdit[0]->setText("1500");
    auto texts = RecordStatus(0);
    form->FreqAreaEdit[0]->clear();
    // The keys arrive one by one, so the field passes through 1, 10, 100 and 1000. Each is a
    // usable frequency, which makes four starts.
    QTest::keyClicks(form->FreqAreaEdit[0], "1000");
    WaitSlot(0);
    // Four entries also mean that the status changed between the starts, as repeating the same
    // text would not be recorded.
    EXPECT_EQ(texts->count(Q("Расчет")), 4);
    EXPECT_EQ(texts->count(Q("Готово")), 1);
    EXPECT_EQ(texts->back(), Q("Готово"));
    // The stored result belongs to the whole number, not to one of its beginnings.
    EXPECT_EQ(form->AreaMap().ResultFreq[0], 1000.0);
}

TEST_F(AreaPanel, UnusableSettingsStartNothing) {
    SetUpRoom(0.0);
    const struct {
        int group;
        const char* shift;
        const char* freq;
        bool fieldRed;
    } cases[] = {
        {0, "1500", "100", false}, {1, "abc", "100", true}, {1, "1500", "-5", true}, {1, "0", "100", true}};
    // A missing group is no typing error, so the first case leaves both fields unmarked. The
    // others fail on text that is no number, on a negative frequency and on a shift of 0.
    for (const auto& c : cases) {
        // Each case gets its own window, so no red field or worker carries over; the room then has
        // to be set up again.
        Open();
        SetUpRoom(0.0);
        form->GrLSAreaComboBox[2]->UserSelect(c.group);
        form->TransAreaEdit[2]->setText(Dec(c.shift));
        form->FreqAreaEdit[2]->setText(Dec(c.freq));
        EXPECT_FALSE(form->AreaWorkerExists(2)) << c.shift << " " << c.freq;
        EXPECT_EQ(form->OutAreaStatusEdit[2]->text(), "");
        // The bad value sits in the shift field in some cases and in the frequency field in
        // others, so either one counts.
        const bool red =
            form->TransAreaEdit[2]->FontColor() == ColorRed || form->FreqAreaEdit[2]->FontColor() == ColorRed;
        EXPECT_EQ(red, c.fieldRed);
    }
}

TEST_F(AreaPanel, AFractionalShiftPlacesThePlaneThere) {
    SetUpRoom(0.0);
    Configure(0, "100", "1500.5");
    WaitSlot(0);
    // 1500.5 is exact in binary, so the comparison needs no tolerance.
    EXPECT_EQ(form->AreaMap().Z[0](0, 0), 1500.5);
}

TEST_F(AreaPanel, StaleResultsAndRecalculation) {
    SetUpRoom(0.0);
    Configure(0, "100", "1500");
    Configure(1, "200", "1000");
    WaitSlot(0);
    WaitSlot(1);
    form->MarkOutputsStale(StaleAll);
    // Going stale turns the status red but leaves its text, as the old result is still on show.
    EXPECT_EQ(form->OutAreaStatusEdit[0]->FontColor(), ColorRed);
    EXPECT_EQ(form->OutAreaStatusEdit[0]->text(), Q("Готово"));
    form->State().OutputValid[1][OutArea] = true;  // slot 1 counts as current
    auto texts1 = RecordStatus(1);
    form->Button8->click();
    WaitSlot(0);
    EXPECT_EQ(form->OutAreaStatusEdit[0]->FontColor(), ColorBlack);
    EXPECT_TRUE(form->State().OutputValid[0][OutArea]);
    // No change of text at all means that the button passed over slot 1.
    EXPECT_TRUE(texts1->isEmpty());
}

TEST_F(AreaPanel, ChoosingNoGroupEndsTheRunAndKeepsTheImage) {
    SetUpRoom(0.0);
    Configure(0, "100", "1500");
    WaitSlot(0);
    const QImage before = form->BitMapDiffus[0];
    // The walls now reflect 0.9, so the run started by the next line is long enough to be cut off.
    SetUpRoom(0.9);
    form->FreqAreaEdit[0]->setText("120");
    form->GrLSAreaComboBox[0]->UserSelect(0);
    EXPECT_EQ(form->OutAreaStatusEdit[0]->text(), "");
    // The image is still that of the completed 100 Hz run; the interrupted one must not have
    // painted over it.
    EXPECT_EQ(form->BitMapDiffus[0], before);
    EXPECT_TRUE(form->AreaWorker(0)->Finished());
}

TEST_F(AreaPanel, OrientationRestartsEverySlot) {
    SetUpRoom(0.0);
    Configure(0, "100", "1500");
    WaitSlot(0);
    // Slot 5 was never configured. The text is a marker whose removal shows that the change of
    // orientation reaches unused slots too.
    form->OutAreaStatusEdit[5]->setText("x");
    form->ComboBox8->UserSelect(1);  // front section
    WaitSlot(0);
    EXPECT_EQ(form->OutAreaStatusEdit[0]->text(), Q("Готово"));
    // In the front section the shift fixes Y where it fixed Z before.
    EXPECT_EQ(form->AreaMap().Y[0](0, 0), 1500.0);
    EXPECT_EQ(form->OutAreaStatusEdit[5]->text(), "");
}

// The scale fields are small, 32 x 18 px, and out of the tab order: Tab never lands on them, a
// click does.
TEST_F(AreaPanel, ScaleFieldsAreSmallAndOutOfTheTabOrder) {
    form->show();
    // Keyboard focus works only in an active window, so the test waits for that before it sends
    // keys.
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    form->TabControl1->setCurrentIndex(4);
    for (TEdit* field : {form->EditAreaMaxAmp, form->EditAreaMinAmp}) {
        EXPECT_EQ(field->size(), QSize(32, 18));
    }
    form->FreqAreaEdit[0]->setFocus();
    for (int i = 0; i < 120; ++i) {
        // Each Tab goes to the widget that has the focus at that moment, since the previous press
        // moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), form->EditAreaMaxAmp) << i;
        ASSERT_NE(QApplication::focusWidget(), form->EditAreaMinAmp) << i;
    }
    QTest::mouseClick(form->EditAreaMinAmp, Qt::LeftButton);
    EXPECT_TRUE(form->EditAreaMinAmp->hasFocus());
}

TEST_F(AreaPanel, ScaleFieldsApplyOnlyARealRange) {
    SetUpRoom(0.0);
    Configure(0, "100", "1500");
    WaitSlot(0);
    form->EditAreaMaxAmp->setText("10");
    EXPECT_EQ(form->AreaMap().MaxAmp[0], 10.0);
    EXPECT_EQ(form->EditAreaMaxAmp->FontColor(), ColorBlack);
    // A minimum equal to the maximum of 10 leaves no range, so the field turns red and the map
    // keeps its -20.
    form->EditAreaMinAmp->setText("10");
    EXPECT_EQ(form->EditAreaMinAmp->FontColor(), ColorRed);
    EXPECT_EQ(form->AreaMap().MinAmp[0], -20.0);
    form->EditAreaMinAmp->setText("30");
    // Leaving the field is simulated by sending the event directly, as this test never shows the
    // window. The rejected 30 is then replaced by the value in force, -20.
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(form->EditAreaMinAmp, &out);
    EXPECT_EQ(form->EditAreaMaxAmp->text(), "10");
    EXPECT_EQ(form->EditAreaMinAmp->text(), "-20");
    EXPECT_EQ(form->EditAreaMinAmp->FontColor(), ColorBlack);
    // The key filter keeps two digits and a leading minus sign.
    form->EditAreaMaxAmp->setText("1");
    // Puts the cursor behind the "1" with nothing selected, so the keys append: the first 5 gives
    // "15", the second would be a third digit, and x is no digit.
    form->EditAreaMaxAmp->end(false);
    QTest::keyClick(form->EditAreaMaxAmp, '5');
    QTest::keyClick(form->EditAreaMaxAmp, '5');
    QTest::keyClick(form->EditAreaMaxAmp, 'x');
    EXPECT_EQ(form->EditAreaMaxAmp->text(), "15");
    // The shift step of the selection box takes three digits.
    form->EditDelta->clear();
    QTest::keyClicks(form->EditDelta, "12345");
    EXPECT_EQ(form->EditDelta->text(), "123");
}

}  // namespace
}  // namespace zv::testing
