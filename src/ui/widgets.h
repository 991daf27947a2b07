// Thin control classes that give Qt widgets the event model the window's handlers rely on:
// an integer tag, one change handler per control that can be taken away and given back, change
// events for programmatic changes where the handlers expect them, and a font colour.
#pragma once

#include <functional>
#include <string>

#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include "model/app_state.h"

namespace zv {

class TDialogs;

inline constexpr TColor ColorBlack = 0x000000;
inline constexpr TColor ColorRed = 0xFF0000;
inline constexpr TColor ColorGrey = 0x808080;
inline constexpr TColor ColorBlue = 0x0000FF;

// Edit field. OnChange runs on every change of the text, typed or set by program; OnClick after a
// mouse click; OnEnter/OnExit when the focus moves to or from another control of the window (not
// when another window, such as a message box, takes it). OnKeyPress sees every typed key first
// and may consume it (return true).
class TEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TEdit(QWidget* parent, const QString& name, int tag = 0);
    int Tag;
    std::function<void(TEdit*)> OnChange;
    std::function<void(TEdit*)> OnClick;
    std::function<void(TEdit*)> OnEnter;
    std::function<void(TEdit*)> OnExit;
    std::function<bool(TEdit*, QKeyEvent*)> OnKeyPress;
    // Whether a text is unfinished: not a value yet, but one after more typing. A typed change to
    // such a text does not run OnChange; Enter or leaving the field runs it then.
    std::function<bool(const QString&)> IsUnfinished;
    void SetFontColor(TColor color);
    TColor FontColor() const { return fontColor_; }
    void SetBold(bool bold);
    bool Bold() const { return font().bold(); }

  Q_SIGNALS:
    // The focus came from another control of the window (when OnEnter runs): an edit starts.
    void Entered(zv::TEdit* edit);

  protected:
    // Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y go to the window's project history, not to the text's own.
    bool event(QEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void Judge();
    TColor fontColor_ = ColorBlack;
    bool typing_ = false;   // a key press is being handled
    bool pending_ = false;  // the text is unfinished and OnChange has not seen it
};

// Sets the text and colour of an edit without running its change handler.
void SetEditTextSilently(TEdit* edit, const QString& text, TColor color);
// Sets the text as the platform's ordinary setter does: the change handler runs even when the
// text stays the same.
void SetEditText(TEdit* edit, const QString& text);

// Drop-down list. OnChange runs when the user picks an entry or types into an editable one; a
// program sets the index with SetItemIndex, which does not run the handler.
class TComboBox : public QComboBox {
    Q_OBJECT
  public:
    TComboBox(QWidget* parent, const QString& name, int tag = 0, bool editable = false);
    int Tag;
    std::function<void(TComboBox*)> OnChange;
    // Entry index, -1 when nothing is chosen.
    int ItemIndex() const { return currentIndex(); }
    void SetItemIndex(int index);
    // As if the user had picked entry `index`: sets it and runs the change handler.
    void UserSelect(int index);

  protected:
    void focusOutEvent(QFocusEvent* event) override;
};

// Check box. OnClick runs whenever its state changes, by the user or by program.
class TCheckBox : public QCheckBox {
    Q_OBJECT
  public:
    TCheckBox(QWidget* parent, const QString& name, const QString& caption, int tag = 0);
    int Tag;
    std::function<void(TCheckBox*)> OnClick;
};

// Colour box offering only a custom-colour entry: entry 0 shows the selected colour, entry 1
// opens the colour dialog. OnChange runs after the user chose a new colour.
class TColorBox : public QComboBox {
    Q_OBJECT
  public:
    TColorBox(QWidget* parent, const QString& name, int tag, TDialogs& dialogs);
    int Tag;
    std::function<void(TColorBox*)> OnChange;
    TColor Selected() const { return selected_; }
    void SetSelected(TColor color);

  private:
    void Picked(int index);
    TDialogs& dialogs_;
    TColor selected_ = 0;
};

// The drawing surface: shows one image; paints nothing else. OnLeave runs when the pointer leaves
// it, also while a button is held.
class TImageView : public QWidget {
    Q_OBJECT
  public:
    TImageView(QWidget* parent, const QString& name);
    QImage& Picture() { return picture_; }
    const QImage& Picture() const { return picture_; }
    std::function<void()> OnResize;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseDown;
    std::function<void(QPoint)> OnMouseMove;
    std::function<void(Qt::MouseButton, Qt::KeyboardModifiers, QPoint)> OnMouseUp;
    std::function<void()> OnLeave;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QImage picture_;
};

// The dotted selection band over the room view. It never takes pointer events.
class TBandShape : public QWidget {
    Q_OBJECT
  public:
    explicit TBandShape(QWidget* parent);
    // The band from `origin` with signed extents, in its parent's coordinates.
    void SetBand(QPoint origin, int width, int height);
    int BandWidth() const { return width_; }
    int BandHeight() const { return height_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QPoint origin_;
    int width_ = 0;
    int height_ = 0;
};

QColor ToQColor(TColor color);

}  // namespace zv
