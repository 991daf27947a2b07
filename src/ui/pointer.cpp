// Selecting elements with the pointer in the room view, and moving them with the shift buttons.
#include <QApplication>
#include <QPainter>
#include <QPushButton>

#include "platform/numbers.h"
#include "strings/undo_texts.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {
namespace {

// The distance is taken on each axis by itself, and exactly 6 px is still a click: a release 6 px
// right and 6 px down selects as a click, one 7 px right and 0 down as a band.
constexpr int BandThreshold = 6;  // px: a release farther than this from the press is a band
constexpr int BandShift = 3;      // px: the band's corners move right and down before the test
constexpr int HitRadius2 = 50;    // px²: an element under the pointer

// One element under a click. Index is the row in ListBox1 or ListBox2, which is also the element's
// index in the project's LS or Mic array.
struct THit {
    bool Loudspeaker;
    int Index;
};

}  // namespace

TBandShape::TBandShape(QWidget* parent) : QWidget(parent) {
    setObjectName("Shape1");
    // The band lies above the view while it is dragged, so it must let the mouse through to
    // Image1.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

// Keeps the raw signed extents and places the widget between the corners. A press asks for a 0 by
// 0 band, which the extra pixel turns into a 1 by 1 widget.
void TBandShape::SetBand(QPoint origin, int width, int height) {
    origin_ = origin;
    width_ = width;
    height_ = height;
    // Dragged up or to the left the band has negative extents; it is shown between the corners.
    setGeometry(QRect(origin, QSize(width, height)).normalized().adjusted(0, 0, 1, 1));
    update();
}

void TBandShape::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QPen pen(Qt::black, 1, Qt::DotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // A one-pixel pen draws the right and bottom lines one pixel beyond the rectangle's size, so
    // the rectangle is shrunk to keep them inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// Needs Image1, tabBody_ and the six shift buttons to exist already, because the buttons are
// looked up by name once, here.
void TForm1::AttachPointerHandlers() {
    Shape1 = new TBandShape(tabBody_);
    Image1->OnMouseDown = [this](Qt::MouseButton, Qt::KeyboardModifiers, QPoint p) { Image1MouseDown(p); };
    Image1->OnMouseMove = [this](QPoint p) { Image1MouseMove(p); };
    Image1->OnMouseUp = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint p) {
        Image1MouseUp(b, m, p);
    };
    // Hiding the band also stops Image1MouseMove from resizing it, since that handler takes a
    // visible band as the sign of a drag.
    Image1->OnLeave = [this] { Shape1->hide(); };
    for (const char* name : {"SpeedButtonUp", "SpeedButtonFar", "SpeedButtonRight", "SpeedButtonDown",
                             "SpeedButtonNear", "SpeedButtonLeft"}) {
        auto* button = findChild<QPushButton*>(name);
        // The tag is read at each click and indexes the axis and sign tables in
        // SpeedButtonShiftClick, so it must lie in 0 to 5.
        connect(button, &QPushButton::clicked, this,
                [this, button] { SpeedButtonShiftClick(button->property("Tag").toInt()); });
    }
}

void TForm1::Image1MouseDown(QPoint at) {
    // bandStart_ stays in the view's own coordinates, as the release point does; just the drawn
    // band gets Image1's offset added.
    bandStart_ = at;
    Shape1->SetBand(Image1->geometry().topLeft() + at, 0, 0);
    Shape1->show();
    Shape1->raise();
}

void TForm1::Image1MouseMove(QPoint at) {
    if (Shape1->isVisible()) {
        Shape1->SetBand(Image1->geometry().topLeft() + bandStart_, at.x() - bandStart_.x(),
                        at.y() - bandStart_.y());
    }
}

// Ends the gesture begun by Image1MouseDown. A long drag selects the elements inside the band, or
// deselects them when the button is not the left one. A short one is a click on the elements near
// the pointer: with Ctrl they switch together, without it one of them is picked.
void TForm1::Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at) {
    Shape1->hide();
    TAppState& s = State();
    const TRoomProject& p = s.Project;
    // Released outside the view, the band has already vanished: the user sees a cancelled
    // gesture, and nothing is selected.
    if (!Image1->rect().contains(at)) {
        return;
    }
    // A room with a zero side is not searched for elements, and the tabs from index 3 on do not
    // select either.
    if (p.RoomX * p.RoomY * p.RoomZ == 0 || TabControl1->currentIndex() >= 3) {
        return;
    }
    const TRoomProjection& view = roomView_;
    // A loudspeaker has a position in each group; the one tested belongs to the current group.
    auto lsPoint = [&](int i) {
        const TLoudspeaker& l = p.LS[i][s.CurrentGrLS];
        return QPoint(ScreenX(view, l.X, l.Y, l.Z), ScreenY(view, l.X, l.Y, l.Z));
    };
    auto micPoint = [&](int i) {
        const TMicrophone& m = p.Mic[i];
        return QPoint(ScreenX(view, m.X, m.Y, m.Z), ScreenY(view, m.X, m.Y, m.Z));
    };
    QPoint start = bandStart_;
    QPoint end = at;
    // Each axis is swapped by itself, so a drag in any direction ends with start at the top left:
    // a press at (80, 20) and a release at (30, 60) become (30, 20) and (80, 60).
    if (end.x() < start.x()) {
        std::swap(start.rx(), end.rx());
    }
    if (end.y() < start.y()) {
        std::swap(start.ry(), end.ry());
    }
    if (end.x() - start.x() > BandThreshold || end.y() - start.y() > BandThreshold) {
        start += QPoint(BandShift, BandShift);
        end += QPoint(BandShift, BandShift);
        const bool select = button == Qt::LeftButton;
        // The bounds are strict, so a point on the edge is outside. After the shift a band from 10
        // to 40 takes coordinates 14 to 42.
        auto inside = [&](QPoint q) {
            return start.x() < q.x() && q.x() < end.x() && start.y() < q.y() && q.y() < end.y();
        };
        // Elements outside the band keep their selection, so several bands add up.
        for (int i = 0; i < ListBox1->count(); ++i) {
            if (inside(lsPoint(i))) {
                ListBox1->item(i)->setSelected(select);
                s.MultiSelect = true;
            }
        }
        for (int i = 0; i < ListBox2->count(); ++i) {
            if (inside(micPoint(i))) {
                ListBox2->item(i)->setSelected(select);
                s.MultiSelect = true;
            }
        }
    } else {
        // Compares squared distances, which needs no root: 7 px straight to the side gives 49 and
        // hits, 5 px on both axes gives 50 and misses.
        auto hitAt = [&](QPoint q) {
            const int dx = at.x() - q.x();
            const int dy = at.y() - q.y();
            return dx * dx + dy * dy < HitRadius2;
        };
        // Loudspeakers come first, then microphones, each in list order. The cycling below relies
        // on this order staying the same from click to click.
        std::vector<THit> hits;
        int lastSelected = 0;  // 1-based number of the last hit that is selected
        for (int i = 0; i < ListBox1->count(); ++i) {
            if (hitAt(lsPoint(i))) {
                hits.push_back({true, i});
                if (ListBox1->item(i)->isSelected()) {
                    lastSelected = static_cast<int>(hits.size());
                }
            }
        }
        for (int i = 0; i < ListBox2->count(); ++i) {
            if (hitAt(micPoint(i))) {
                hits.push_back({false, i});
                if (ListBox2->item(i)->isSelected()) {
                    lastSelected = static_cast<int>(hits.size());
                }
            }
        }
        // A click on an empty spot leaves the selection and MultiSelect as they were.
        if (hits.empty()) {
            return;
        }
        auto item = [&](const THit& h) { return (h.Loudspeaker ? ListBox1 : ListBox2)->item(h.Index); };
        const bool ctrl = modifiers & Qt::ControlModifier;
        s.MultiSelect = ctrl;
        if (ctrl) {
            // One selected element among the hits is enough to deselect them all; when none is
            // selected, all become selected.
            bool anySelected = false;
            for (const THit& h : hits) {
                anySelected = anySelected || item(h)->isSelected();
            }
            for (const THit& h : hits) {
                item(h)->setSelected(!anySelected);
            }
        } else {
            ListBox1->clearSelection();
            ListBox2->clearSelection();
            // Repeated clicks walk through overlapping elements. With three hits, lastSelected 0
            // gives 1, 1 gives 2, 2 gives 3, and 3 starts again at 1. lastSelected was found
            // before the lists were cleared; afterwards it would be 0 at each click.
            const int target = lastSelected == static_cast<int>(hits.size()) ? 1 : lastSelected + 1;
            const THit& h = hits[target - 1];
            item(h)->setSelected(true);
            if (h.Loudspeaker) {
                ListBox1Click();
            } else {
                ListBox2Click();
            }
            {
                // With the signal blocked, TabControl1Change runs once through the call below,
                // also when the right tab is already current and Qt would signal no change.
                const QSignalBlocker block(TabControl1);
                TabControl1->setCurrentIndex(h.Loudspeaker ? 1 : 2);
            }
            TabControl1Change();
        }
    }
    ShowMultiselect();
    DrawRoomView();
}

void TForm1::SpeedButtonShiftClick(int tag) {
    // The scope covers the whole move, so shifting many selected elements is undone in one step.
    TProjectStep step(*this, str::StepShift);
    TAppState& s = State();
    // A text that is no number counts as 0, so the elements stay where they are.
    const double delta = ParseWithDefault(EditDelta->text().toStdString(), DecimalSeparator(), 0.0);
    double d[3] = {0, 0, 0};
    // Up, far, right, down, near, left: axis and sign by the button's tag.
    const int axis[6] = {2, 1, 0, 2, 1, 0};
    const double sign[6] = {1, -1, 1, -1, 1, -1};
    // Tag 4, for example, has axis 1 and sign -1, so a delta of 0.5 gives the shift (0, -0.5, 0).
    d[axis[tag]] = sign[tag] * delta;
    for (int i = ListBox1->count() - 1; i >= 0; --i) {
        if (ListBox1->item(i)->isSelected()) {
            MarkOutputsStale(StaleGroup);
            TLoudspeaker& l = s.Project.LS[i][s.CurrentGrLS];
            l.X += d[0];
            l.Y += d[1];
            l.Z += d[2];
        }
    }
    for (int i = ListBox2->count() - 1; i >= 0; --i) {
        if (ListBox2->item(i)->isSelected()) {
            MarkOutputsStale(StaleMic, i);
            TMicrophone& m = s.Project.Mic[i];
            m.X += d[0];
            m.Y += d[1];
            m.Z += d[2];
        }
    }
    for (TEdit* field : {EditLSX, EditLSY, EditLSZ}) {
        EditPositionLSMicExit(field);
    }
    DrawRoomView();
}

}  // namespace zv
