/*
 * Turns Qt's events and signals into calls of the optional handlers a control carries, each tested
 * for being set before it is called. An edit field holds back the change handler while an
 * unfinished text is being typed; its key, text-change and focus-out code share two flags for
 * this. Combo and colour boxes block their own signals while the program sets an index, so a plain
 * index change does not run their handler. The image view only paints a picture it owns, which
 * other code draws into through Picture(), and passes pointer and size events on.
 */
#include "ui/widgets.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

#include "platform/dialogs.h"

namespace zv {

// Colours are 0xRRGGBB: 0xFF0000 gives red 255, green 0, blue 0. Bits above the lowest 24 are
// dropped.
QColor ToQColor(TColor color) {
    return QColor::fromRgb((color >> 16) & 0xFF, (color >> 8) & 0xFF, color & 0xFF);
}

TEdit::TEdit(QWidget* parent, const QString& name, int tag) : QLineEdit(parent), Tag(tag) {
    setObjectName(name);
    connect(this, &QLineEdit::textChanged, this, [this] {
        // Worked out anew on each change, so a text set by program outside a key press clears an
        // older pending state and runs OnChange at once, even if IsUnfinished would hold it back.
        pending_ = typing_ && IsUnfinished && IsUnfinished(text());
        if (!pending_ && OnChange) {
            OnChange(this);
        }
    });
}

void TEdit::Judge() {
    // The flag falls before the handler runs, so a handler that moves the focus, and so comes back
    // here, does not run a second time for the same text.
    if (pending_) {
        pending_ = false;
        if (OnChange) {
            OnChange(this);
        }
    }
}

namespace {

// The focus going to another window (a message box, a menu, another program) is not leaving the
// field: the user comes back to it as it was.
bool OtherWindow(const QFocusEvent* event) {
    return event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason;
}

}  // namespace

void TEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    if (OnClick) {
        OnClick(this);
    }
}

void TEdit::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    if (OtherWindow(event)) {
        return;
    }
    if (OnEnter) {
        OnEnter(this);
    }
    Q_EMIT Entered(this);
}

bool TEdit::event(QEvent* event) {
    // Qt offers a key to the focused widget this way before it looks for shortcuts. QLineEdit
    // would accept the undo and redo keys for its own history; ignoring the event lets the
    // shortcut have them.
    if (event->type() == QEvent::ShortcutOverride) {
        const QKeyCombination keys = static_cast<QKeyEvent*>(event)->keyCombination();
        if (keys == (Qt::CTRL | Qt::Key_Z) || keys == (Qt::CTRL | Qt::SHIFT | Qt::Key_Z) ||
            keys == (Qt::CTRL | Qt::Key_Y)) {
            event->ignore();  // left to the window's shortcut
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TEdit::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    if (OtherWindow(event)) {
        return;
    }
    // Runs before OnExit, so the exit handler finds the last typed text already handled by
    // OnChange.
    Judge();
    if (OnExit) {
        OnExit(this);
    }
}

void TEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Judge();
    }
    // The old value is restored rather than false, so a key event nested in another leaves the
    // outer one marked as typing. The flag is up before OnKeyPress, so a text that handler sets
    // counts as typed too.
    const bool typing = typing_;
    typing_ = true;
    if (!OnKeyPress || !OnKeyPress(this, event)) {
        QLineEdit::keyPressEvent(event);
    }
    typing_ = typing;
}

void TEdit::SetFontColor(TColor color) {
    fontColor_ = color;
    QPalette p = palette();
    p.setColor(QPalette::Text, ToQColor(color));
    setPalette(p);
}

void TEdit::SetBold(bool bold) {
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}

void SetEditTextSilently(TEdit* edit, const QString& text, TColor color) {
    auto handler = std::move(edit->OnChange);
    // A moved-from std::function holds an unspecified value, so it is emptied explicitly before
    // setText sends its signal.
    edit->OnChange = nullptr;
    edit->setText(text);
    edit->SetFontColor(color);
    edit->OnChange = std::move(handler);
}

void SetEditText(TEdit* edit, const QString& text) {
    // Qt's setText sends no textChanged for an equal text, so the handler is called directly then;
    // for a different text the signal does it, and it runs just once.
    if (edit->text() != text) {
        edit->setText(text);
    } else if (edit->OnChange) {
        edit->OnChange(edit);
    }
}

TComboBox::TComboBox(QWidget* parent, const QString& name, int tag, bool editable)
    : QComboBox(parent), Tag(tag) {
    setObjectName(name);
    setEditable(editable);
    // Typed text selects a listed entry or none; it never becomes an entry of its own.
    setInsertPolicy(QComboBox::NoInsert);
    // Qt sends activated only for a choice by the user, also when the same entry is picked again.
    connect(this, &QComboBox::activated, this, [this] {
        if (OnChange) {
            OnChange(this);
        }
    });
    if (editable) {
        // Typing searches the entries: an exact match is chosen as if picked, any other text
        // leaves the choice as it was, and leaving the list shows that choice again.
        connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
            // With entries 10 and 100, the text 1 finds nothing, 10 chooses the first and 100 the
            // second, so OnChange can run more than once while one entry is typed.
            const int found = findText(text, Qt::MatchExactly);
            if (found < 0) {
                return;
            }
            SetItemIndex(found);
            if (OnChange) {
                OnChange(this);
            }
        });
    }
}

void TComboBox::focusOutEvent(QFocusEvent* event) {
    QComboBox::focusOutEvent(event);
    if (!isEditable() || OtherWindow(event)) {
        return;
    }
    const QString chosen = currentIndex() >= 0 ? itemText(currentIndex()) : QString();
    if (lineEdit()->text() != chosen) {
        const QSignalBlocker block(this);
        setEditText(chosen);
    }
}

void TComboBox::SetItemIndex(int index) {
    const QSignalBlocker block(this);
    setCurrentIndex(index);
}

void TComboBox::UserSelect(int index) {
    SetItemIndex(index);
    if (OnChange) {
        OnChange(this);
    }
}

TCheckBox::TCheckBox(QWidget* parent, const QString& name, const QString& caption, int tag)
    : QCheckBox(caption, parent), Tag(tag) {
    setObjectName(name);
    // stateChanged also reports the grey state, which toggled does not.
    connect(this, &QCheckBox::stateChanged, this, [this] {
        if (OnClick) {
            OnClick(this);
        }
    });
}

TColorBox::TColorBox(QWidget* parent, const QString& name, int tag, TDialogs& dialogs)
    : QComboBox(parent), Tag(tag), dialogs_(dialogs) {
    setObjectName(name);
    addItem(QString());
    addItem(QStringLiteral("..."));
    connect(this, &QComboBox::activated, this, [this](int index) { Picked(index); });
}

void TColorBox::SetSelected(TColor color) {
    selected_ = color;
    QPixmap swatch(16, 12);
    swatch.fill(ToQColor(color));
    setItemIcon(0, QIcon(swatch));
    const QSignalBlocker block(this);
    setCurrentIndex(0);
}

// Entry 0 is the colour already shown, so picking it changes nothing.
void TColorBox::Picked(int index) {
    if (index != 1) {
        return;
    }
    const auto chosen = dialogs_.ChooseColor(selected_);
    // Also needed after Cancel: it puts the old colour back and moves the box from the "..." entry
    // to entry 0.
    SetSelected(chosen.value_or(selected_));
    if (chosen && OnChange) {
        OnChange(this);
    }
}

TImageView::TImageView(QWidget* parent, const QString& name) : QWidget(parent) {
    setObjectName(name);
    // Qt no longer clears the background, so paintEvent must cover the whole widget; its white
    // fill does so where the picture is smaller.
    setAttribute(Qt::WA_OpaquePaintEvent);
    picture_ = QImage(1, 1, QImage::Format_RGB32);
    picture_.fill(Qt::white);
}

void TImageView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.drawImage(0, 0, picture_);
}

void TImageView::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown) {
        OnMouseDown(e->button(), e->modifiers(), e->position().toPoint());
    }
}

void TImageView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint at = e->position().toPoint();
    // While a button is held Qt keeps sending the moves here and reports no leaving: a move
    // outside is the pointer leaving the image.
    if (!rect().contains(at)) {
        // Runs for each move outside, not once per leaving, so the handler must bear repeated
        // calls.
        if (OnLeave) {
            OnLeave();
        }
        return;
    }
    if (OnMouseMove) {
        OnMouseMove(at);
    }
}

void TImageView::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp) {
        OnMouseUp(e->button(), e->modifiers(), e->position().toPoint());
    }
}

void TImageView::leaveEvent(QEvent*) {
    if (OnLeave) {
        OnLeave();
    }
}

void TImageView::resizeEvent(QResizeEvent*) {
    if (OnResize) {
        OnResize();
    }
}

}  // namespace zv
