// The window's geometry and tabs: the client area's layout, the tab captions and the switching
// between tabs, the tool panel in front, the picture redrawn after a resize, the outer size within
// the screen, and the help window's place.
#include <algorithm>

#include <QMoveEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QShowEvent>

#include "painting/qt_text.h"
#include "strings/help_text.h"
#include "strings/string_consts.h"
#include "strings/window_texts.h"
#include "ui/burst_panel.h"
#include "ui/main_window.h"

namespace zv {
namespace {

constexpr int TabBarHeight = 28;
constexpr int AreaScaleFieldWidth = 32;
constexpr int AreaScaleFieldHeight = 18;
constexpr int TabFrame = 4;

// Places a new window fully in `area`, centred on `around` as far as the area allows, and no
// larger than the area. Its frame is not known before the window manager decorates it; a usual
// one is allowed for.
void PlaceOnScreen(QWidget* window, QRect around, QRect area) {
    const QSize frameRoom(16, 48);
    const QSize size = window->size().boundedTo(area.size() - frameRoom);
    window->resize(size);
    QRect outer(QPoint(0, 0), size + frameRoom);
    outer.moveCenter(around.center());
    outer.moveLeft(std::clamp(outer.left(), area.left(), area.left() + area.width() - outer.width()));
    outer.moveTop(std::clamp(outer.top(), area.top(), area.top() + area.height() - outer.height()));
    window->move(outer.topLeft());
}

}  // namespace

void TForm1::LayoutClientArea() {
    const int w = width();
    const int h = height();
    TabControl1->setGeometry(0, 0, w, TabBarHeight);
    FitTabCaptions();
    const int bodyW = std::max(0, w - 2 * TabFrame);
    const int bodyH = std::max(0, h - TabBarHeight);
    tabBody_->setGeometry(TabFrame, TabBarHeight, bodyW, bodyH);
    PanelForAll->setGeometry(0, 0, ToolPanelWidth, bodyH);
    Image1->setGeometry(ToolPanelWidth, 0, std::max(1, bodyW - ToolPanelWidth), bodyH);
    const int left = ToolPanelWidth + Image1->width() - AreaScaleFieldFromRight;
    EditAreaMaxAmp->setGeometry(left, AreaMaxFieldTop, AreaScaleFieldWidth, AreaScaleFieldHeight);
    EditAreaMinAmp->setGeometry(left, AreaMinFieldTop, AreaScaleFieldWidth, AreaScaleFieldHeight);
}

void TForm1::ShowHelp() {
    dialogs_->ShowHelp(str::HelpTitle, str::HelpText);
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible() && child->windowTitle() == Q(str::HelpTitle)) {
            PlaceOnScreen(child, frameGeometry(), screen()->availableGeometry());
        }
    }
}

std::array<const char*, TabCount> TForm1::TabCaptions(bool shortened) {
    if (shortened) {
        return {str::TabShortRoom,   str::TabShortLoudspeakers, str::TabShortMicrophones,
                str::TabShortAfc,    str::TabShortInterference, str::TabShortBurst1,
                str::TabShortBurst2, str::TabShortSettings};
    }
    return {str::TabRoom,         str::TabLoudspeakers, str::TabMicrophones, str::TabAfc,
            str::TabInterference, str::TabBurst1,       str::TabBurst2,      str::TabSettings};
}

void TForm1::FitTabCaptions() {
    // The full captions when all of them fit the bar, else the short ones.
    for (const bool shortened : {false, true}) {
        const auto captions = TabCaptions(shortened);
        for (int i = 0; i < TabCount; ++i) {
            if (TabControl1->tabText(i) != Q(captions[i])) {
                TabControl1->setTabText(i, Q(captions[i]));
            }
        }
        if (TabControl1->sizeHint().width() <= TabControl1->width()) {
            return;
        }
    }
}

void TForm1::StepTab(int step) {
    TabControl1->setCurrentIndex((TabControl1->currentIndex() + step + TabCount) % TabCount);
}

void TForm1::TabControl1Change() {
    const int index = TabControl1->currentIndex();
    if (index < 0 || index >= TabCount) {
        return;
    }
    ShowToolPanel(index);
    if (index == 1) {
        // With the box of selected elements shown, it is what the keys act on.
        if (MultiSelectBoxShown()) {
            FillMultiselectBox();
        }
        ListBox1Click();
        (MultiSelectBoxShown() ? ListBox3 : ListBox1)->setFocus();
    } else if (index == 2) {
        ListBox2Click();
        ListBox2->setFocus();
    }
    if (index == 3) {
        DrawAfcPlot();
    } else if (index == 4) {
        DrawAreaView();
    } else if (burst_ && burst_->ShowsPlot(index)) {
        burst_->DrawPlot();
    } else {
        DrawRoomView();
    }
}

void TForm1::DrawRoomView() {
    if (closed_) {
        return;
    }
    TRoomViewInput in;
    in.Tab = TabControl1->currentIndex();
    in.LoudspeakerCount = ListBox1->count();
    for (int i = 0; i < ListBox1->count(); ++i) {
        in.LoudspeakerSelected[i] = ListBox1->item(i)->isSelected();
    }
    in.MicrophoneCount = ListBox2->count();
    for (int i = 0; i < ListBox2->count(); ++i) {
        in.MicrophoneSelected[i] = ListBox2->item(i)->isSelected();
    }
    in.DecimalSeparator = DecimalSeparator();
    QImage& picture = Image1->Picture();
    if (picture.size() != Image1->size()) {
        picture = QImage(Image1->size(), QImage::Format_RGB32);
    }
    zv::DrawRoomView(picture, State(), in, font(), roomView_);
    Image1->update();
}

void TForm1::ShowToolPanel(int index) {
    EditAreaMaxAmp->setVisible(index == 4);
    EditAreaMinAmp->setVisible(index == 4);
    if (index == 4) {
        EditAreaMaxAmp->raise();
        EditAreaMinAmp->raise();
    }
    Panels[index]->setVisible(true);
    Panels[index]->raise();
    for (int i = 0; i < TabCount; ++i) {
        if (i != index) {
            Panels[i]->setVisible(false);
        }
    }
}

QSize TForm1::FormCanResize(QSize proposedOuter) const {
    return {std::max(proposedOuter.width(), MinOuterWidth), std::max(proposedOuter.height(), MinOuterHeight)};
}

void TForm1::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutClientArea();
    ApplyOuterSize();
}

void TForm1::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    ApplyOuterSize();
}

void TForm1::FormResize() {
    const int tab = TabControl1->currentIndex();
    if (tab < 3) {
        DrawRoomView();
    } else if (tab == 3) {
        DrawAfcPlot();
    } else if (tab == 4) {
        DrawAreaView();
    } else if (burst_ && burst_->ShowsPlot(tab)) {
        burst_->DrawPlot();
    }
}

void TForm1::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    ApplyOuterSize();
}

void TForm1::ApplyOuterSize() {
    if (!isVisible()) {
        return;
    }
    // Qt's minimum and size are the client's; the frame is known only once the window manager
    // has decorated the window, so both are applied again whenever the frame changes. The first
    // size follows the frame too until the user has resized the window.
    const QSize frame = frameGeometry().size() - size();
    if (frame == appliedFrame_) {
        return;
    }
    appliedFrame_ = frame;
    const bool firstSize = size() == firstSize_;
    setMinimumSize(FormCanResize(QSize(0, 0)) - frame);
    if (firstSize) {
        firstSize_ = FormCanResize(QSize(ClientWidth, ClientHeight) + frame) - frame;
        resize(firstSize_);
    }
}

}  // namespace zv
