/*
 * Sends synthetic mouse events to the room drawing and checks which loudspeakers and microphones
 * end up selected, which tab opens and whether multiple selection is on. The fixture writes
 * positions straight into the project and then draws the room. Tests turn room coordinates into
 * pixels through the projection that drawing leaves behind, press and release there, and read the
 * result back from the two list boxes. The drawing must therefore come before the first pixel is
 * asked for. The last test leaves the mouse aside and moves the selected elements with the shift
 * buttons.
 */
#include <QTest>

#include "tests/ui/ui_fixture.h"

namespace zv::testing {
namespace {

// A 5000 x 4000 x 3000 mm room; loudspeaker 1 and microphone 1 share a place, loudspeaker 2
// and microphone 2 stand elsewhere.
class Pointer : public WindowTest {
  protected:
    // The project is filled in directly, while the second row of each list comes from the same
    // buttons a user presses. Showing tab 0 has to come after the room has its sizes, because At()
    // depends on the projection made there.
    void SetUp() override {
        WindowTest::SetUp();
        TRoomProject& p = form->State().Project;
        p.RoomX = 5000;
        p.RoomY = 4000;
        p.RoomZ = 3000;
        p.LS[0][0] = {1000, 1000, 1000, 1, 0};
        // Loudspeaker 2 has the same place in its first two groups, so a later shift can show that
        // one group moves and the other stays.
        p.LS[1][0] = {4000, 3000, 2000, 1, 0};
        p.LS[1][1] = {4000, 3000, 2000, 1, 0};
        p.Mic[0] = {1000, 1000, 1000};
        p.Mic[1] = {2500, 2000, 500};
        form->TabControl1->setCurrentIndex(1);
        form->BitBtnNewLS->click();
        form->TabControl1->setCurrentIndex(2);
        form->BitBtn1->click();
        form->TabControl1->setCurrentIndex(0);  // draws the room and fixes the projection
        // With nothing selected at the start, any row found later was selected by the test's own
        // action.
        form->ListBox1->clearSelection();
        form->ListBox2->clearSelection();
    }
    // Reads the projection at the time of the call, so a point taken earlier keeps its pixel even
    // if the test changes the room afterwards.
    QPoint At(double x, double y, double z) const {
        const TRoomProjection& v = form->RoomProjection();
        return {ScreenX(v, x, y, z), ScreenY(v, x, y, z)};
    }
    // One move event is enough to stretch the band before the release. Positions are in the pixels
    // of Image1.
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mousePress(form->Image1, button, Qt::NoModifier, from);
        QTest::mouseMove(form->Image1, to);
        QTest::mouseRelease(form->Image1, button, Qt::NoModifier, to);
    }
    // Sends no move event, so press and release fall on the same pixel. The modifiers go with both
    // events.
    void Click(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mousePress(form->Image1, Qt::LeftButton, mods, at);
        QTest::mouseRelease(form->Image1, Qt::LeftButton, mods, at);
    }
    // Rows come out in ascending order whatever order they were selected in, so they can be
    // compared with a literal list.
    std::vector<int> Selected(QListWidget* list) const {
        std::vector<int> rows;
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i)->isSelected()) {
                rows.push_back(i);
            }
        }
        return rows;
    }
};

TEST_F(Pointer, ABandSelectsWhatLiesStrictlyInside) {
    const QPoint a = At(1000, 1000, 1000);
    const QPoint corner1 = a + QPoint(-20, -20);
    const QPoint corner2 = a + QPoint(20, 20);
    // The same band is drawn from its upper left and from its lower right corner; the direction
    // must not matter.
    for (auto [from, to] : {std::pair{corner1, corner2}, std::pair{corner2, corner1}}) {
        form->ListBox1->clearSelection();
        form->ListBox2->clearSelection();
        // A true left over from the first pass would hide a second drag that fails to turn the
        // mode on.
        form->State().MultiSelect = false;
        Drag(from, to);
        EXPECT_EQ(Selected(form->ListBox1), std::vector<int>{0});
        EXPECT_EQ(Selected(form->ListBox2), std::vector<int>{0});
        EXPECT_TRUE(form->State().MultiSelect);
        EXPECT_EQ(form->TabControl1->currentIndex(), 1);
        EXPECT_TRUE(form->GroupBoxMultiSelect->isVisibleTo(form.get()));
        EXPECT_FALSE(form->Shape1->isVisible());
    }
    // After the 3 px shift a band whose corner, moved, lands exactly on an element leaves it out.
    form->ListBox1->clearSelection();
    form->ListBox2->clearSelection();
    Drag(a - QPoint(3, 3), a + QPoint(40, 40));
    EXPECT_TRUE(Selected(form->ListBox1).empty());
    // The right button deselects.
    form->ListBox1->item(0)->setSelected(true);
    form->ListBox1->item(1)->setSelected(true);
    // The band surrounds the first loudspeaker but not the second, so of the two selected rows
    // just row 1 is left.
    Drag(corner1, corner2, Qt::RightButton);
    EXPECT_EQ(Selected(form->ListBox1), std::vector<int>{1});
    EXPECT_TRUE(form->GroupBoxMultiSelect->isVisibleTo(form.get()));
}

TEST_F(Pointer, ClicksCycleThroughElementsOnOnePixel) {
    const QPoint a = At(1000, 1000, 1000);
    // The offset gives a squared distance of 4 + 1 = 5, well inside the hit radius. Two elements
    // share this place, and the loudspeaker is taken first.
    Click(a + QPoint(2, 1));
    EXPECT_EQ(Selected(form->ListBox1), std::vector<int>{0});
    EXPECT_TRUE(Selected(form->ListBox2).empty());
    EXPECT_EQ(form->TabControl1->currentIndex(), 1);
    Click(a);
    EXPECT_TRUE(Selected(form->ListBox1).empty());
    EXPECT_EQ(Selected(form->ListBox2), std::vector<int>{0});
    EXPECT_EQ(form->TabControl1->currentIndex(), 2);
    // The third click wraps round from the microphone to the loudspeaker, and the tab follows the
    // kind of element each time.
    Click(a);
    EXPECT_EQ(Selected(form->ListBox1), std::vector<int>{0});
    EXPECT_EQ(form->TabControl1->currentIndex(), 1);
    EXPECT_FALSE(form->State().MultiSelect);
    // A short drag is a click at the release point.
    const QPoint b = At(2500, 2000, 500);
    // 6 px each way still counts as a click. The press point is 36 + 36 = 72 px² from the
    // microphone, outside the hit radius, so a hit proves that the release point is the one used.
    Drag(b + QPoint(-6, -6), b);
    EXPECT_EQ(Selected(form->ListBox2), std::vector<int>{1});
    // A click that hits nothing changes nothing.
    Click(QPoint(5, 5));
    EXPECT_EQ(Selected(form->ListBox2), std::vector<int>{1});
}

TEST_F(Pointer, CtrlClicksToggleAndKeepTheBox) {
    const QPoint b = At(4000, 3000, 2000);
    Click(b, Qt::ControlModifier);
    EXPECT_EQ(Selected(form->ListBox1), std::vector<int>{1});
    EXPECT_TRUE(form->State().MultiSelect);
    EXPECT_TRUE(form->GroupBoxMultiSelect->isVisibleTo(form.get()));
    // The second Ctrl click empties the selection but leaves the multiple selection box up. It
    // takes a plain click to end that mode.
    Click(b, Qt::ControlModifier);
    EXPECT_TRUE(Selected(form->ListBox1).empty());
    EXPECT_TRUE(form->GroupBoxMultiSelect->isVisibleTo(form.get()));
    Click(b);
    EXPECT_FALSE(form->State().MultiSelect);
    EXPECT_FALSE(form->GroupBoxMultiSelect->isVisibleTo(form.get()));
    EXPECT_EQ(Selected(form->ListBox1), std::vector<int>{1});
}

// The hit radius: an element is under the pointer when its squared distance is below 50 px².
// 51 is no sum of two squares; 52 is the nearest one above 50.
TEST_F(Pointer, AClickHitsWithinFiftySquarePixels) {
    // Loudspeaker 2 shares its place with no microphone, so cycling cannot turn a hit into a
    // selection in the other list.
    const QPoint b = At(4000, 3000, 2000);
    const struct {
        QPoint offset;
        bool hit;
    } cases[] = {{{7, 0}, true}, {{0, -7}, true}, {{7, 1}, false}, {{-5, 5}, false}, {{6, 4}, false}};
    for (const auto& c : cases) {
        // The offsets give 49, 49, 50, 50 and 52. Exactly 50 is already a miss, which fixes the
        // comparison as strict.
        const int d2 = c.offset.x() * c.offset.x() + c.offset.y() * c.offset.y();
        form->ListBox1->clearSelection();
        // Starting from tab 0 makes a miss visible too: a hit switches to tab 1, a miss stays
        // where it was.
        form->TabControl1->setCurrentIndex(0);
        Click(b + c.offset);
        EXPECT_EQ(Selected(form->ListBox1), c.hit ? std::vector<int>{1} : std::vector<int>{}) << d2 << " px²";
        EXPECT_EQ(form->TabControl1->currentIndex(), c.hit ? 1 : 0) << d2 << " px²";
    }
}

// A release more than 6 px from the press, across or down, is a band; up to 6 px it is a click at
// the release point. The band here has no height or no width, so it encloses nothing.
TEST_F(Pointer, AReleaseUpToSixPixelsAwayIsAClick) {
    const QPoint b = At(4000, 3000, 2000);
    // Both signs of both axes are tried, so a distance compared without its absolute value would
    // show.
    for (const QPoint direction : {QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(0, -1)}) {
        for (const int distance : {5, 6, 7}) {
            form->ListBox1->clearSelection();
            form->State().MultiSelect = false;
            form->TabControl1->setCurrentIndex(0);
            // The release is on the element in each case. At 6 px the click selects it; at 7 px
            // the same movement is a band of zero width or height and selects nothing.
            Drag(b - direction * distance, b);
            const bool click = distance <= 6;
            EXPECT_EQ(Selected(form->ListBox1), click ? std::vector<int>{1} : std::vector<int>{})
                << distance << " px along " << direction.x() << "," << direction.y();
        }
    }
}

// The band goes when the pointer leaves the image with the button held; the release still counts.
TEST_F(Pointer, TheBandGoesWhenThePointerLeavesTheImage) {
    // isVisible() is true just for a widget whose parents are shown as well, so this test needs
    // the window on the screen.
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    const QPoint a = At(1000, 1000, 1000);
    QTest::mousePress(form->Image1, Qt::LeftButton, Qt::NoModifier, a - QPoint(20, 20));
    QTest::mouseMove(form->Image1, a);
    EXPECT_TRUE(form->Shape1->isVisible());
    const QPoint outside(-30, a.y());  // over the tool panel
    QTest::mouseMove(form->Image1, outside);
    EXPECT_FALSE(form->Shape1->isVisible());
    // Coming back with the button still held does not bring the band back.
    QTest::mouseMove(form->Image1, a + QPoint(10, 10));
    EXPECT_FALSE(form->Shape1->isVisible());
    // The selection still uses the press point: from 20 px before the element to 20 px after it,
    // the band encloses it.
    QTest::mouseRelease(form->Image1, Qt::LeftButton, Qt::NoModifier, a + QPoint(20, 20));
    EXPECT_FALSE(form->Shape1->isVisible());
    EXPECT_EQ(Selected(form->ListBox1), std::vector<int>{0});
}

TEST_F(Pointer, NothingHappensInAZeroRoomOrOnTheOutputTabs) {
    // Taken while the room still has its sizes; the clicks below reuse this pixel.
    const QPoint a = At(1000, 1000, 1000);
    form->TabControl1->setCurrentIndex(3);
    Click(a);
    EXPECT_TRUE(Selected(form->ListBox1).empty());
    form->TabControl1->setCurrentIndex(0);
    // One zero dimension is enough to turn the clicks off, even on a tab where they otherwise
    // work.
    form->State().Project.RoomZ = 0;
    Click(a);
    EXPECT_TRUE(Selected(form->ListBox1).empty());
}

TEST_F(Pointer, ShiftButtonsMoveEverySelectedElement) {
    form->ListBox1->item(1)->setSelected(true);
    form->ListBox2->item(1)->setSelected(true);
    // Slot 0 gets the first group and slot 1 the second microphone, both of which are about to
    // move. Slot 2 is given neither and must stay valid.
    form->GrLSAFCComboBox[0]->SetItemIndex(1);
    form->MicAFCComboBox[1]->SetItemIndex(2);
    // Marking the outputs valid first lets the click's own effect on them be seen.
    for (auto& v : form->State().OutputValid) {
        v = {true, true, true};
    }
    form->findChild<QPushButton*>("SpeedButtonFar")->click();
    // A reference to the live project, so the checks after the second shift read the new state as
    // well.
    const TRoomProject& p = form->State().Project;
    EXPECT_EQ(p.LS[1][0].Y, 2900.0);
    EXPECT_EQ(p.LS[1][1].Y, 3000.0);  // other groups stay
    EXPECT_EQ(p.Mic[1].Y, 1900.0);
    EXPECT_EQ(p.LS[0][0].Y, 1000.0);
    EXPECT_FALSE(form->State().OutputValid[0][OutAfc]);
    EXPECT_FALSE(form->State().OutputValid[1][OutAfc]);
    EXPECT_TRUE(form->State().OutputValid[2][OutAfc]);
    EXPECT_EQ(form->EditLSY->text(), "2900");

    // With an empty step the position stays at 2000, yet the outputs of the slot are marked stale
    // all the same.
    form->EditDelta->setText("");
    form->State().OutputValid[0] = {true, true, true};
    form->findChild<QPushButton*>("SpeedButtonUp")->click();
    EXPECT_EQ(p.LS[1][0].Z, 2000.0);
    EXPECT_FALSE(form->State().OutputValid[0][OutAfc]);
}

}  // namespace
}  // namespace zv::testing
