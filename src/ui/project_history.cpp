/*
 * Records project changes as commands on Qt's undo stack, each with full copies of the state
 * before and after, and puts those states back through the main window. A change travels from the
 * destructor of TProjectStep through Push into a TStepCommand, and returns through Restore. Three
 * counters steer this: depth_ lets the outermost scope alone record, restoring_ keeps handlers
 * silent while a state is put back, and session_ separates one run of typing from the next. The
 * entry kept by FieldEntered is a second way back, for a refused text, and does not touch the
 * stack.
 */
#include "ui/project_history.h"

#include <cstring>
#include <utility>

#include <QKeySequence>
#include <QShortcut>
#include <QUndoCommand>

#include "painting/qt_text.h"
#include "ui/main_window.h"

namespace zv {
namespace {

// Compares raw bytes, so a NaN equals an identical NaN, while 0.0 and -0.0 count as different.
bool SameBytes(const void* a, const void* b, std::size_t size) {
    return std::memcmp(a, b, size) == 0;
}

// One step: the states before and after, put back through the window.
class TStepCommand : public QUndoCommand {
  public:
    TStepCommand(TProjectHistory& history, const QString& name, const TProjectState& before,
                 const TProjectState& after, const QObject* field, int session)
        : QUndoCommand(name),
          history_(history),
          before_(before),
          after_(after),
          field_(field),
          session_(session) {}

    // Typed steps share one id; mergeWith decides by field and session.
    int id() const override { return field_ ? 1 : -1; }

    // Qt calls this on the older command with the newer one. Keeping before_ and taking over the
    // newer after_ turns typing 1, 12, 125 into one step from the state before the 1 to the one
    // with 125.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const TStepCommand*>(other);
        if (next->field_ != field_ || next->session_ != session_) {
            return false;
        }
        after_ = next->after_;
        // Typed back to where it started: the step is no step (the stack drops it).
        setObsolete(!ProjectsDiffer(before_, after_));
        return true;
    }

    void undo() override { history_.Restore(before_, true); }

    // QUndoStack::push calls redo at once, when the window already shows the change. That first
    // call just clears done_; later ones put after_ back.
    void redo() override {
        if (done_) {
            done_ = false;  // pushed after the change was made
            return;
        }
        history_.Restore(after_, true);
    }

  private:
    TProjectHistory& history_;
    TProjectState before_;
    TProjectState after_;
    // Compared by address and not dereferenced, so the step may outlive the widget.
    const QObject* field_;
    int session_;
    bool done_ = true;
};

}  // namespace

bool ProjectsDiffer(const TProjectState& a, const TProjectState& b) {
    return !SameBytes(&a.Project, &b.Project, sizeof a.Project) ||
           !SameBytes(&a.SpeedSound, &b.SpeedSound, sizeof a.SpeedSound) ||
           a.LoudspeakerCount != b.LoudspeakerCount || a.MicrophoneCount != b.MicrophoneCount;
}

TProjectHistory::TProjectHistory(TForm1& form) : QObject(&form), form_(form) {
    // Qt accepts an undo limit on an empty stack alone, so it is set before anything can be
    // pushed.
    stack_.setUndoLimit(HistoryLimit);
    const struct {
        QKeySequence Keys;
        void (TProjectHistory::*Action)();
    } keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Z), &TProjectHistory::Undo},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), &TProjectHistory::Redo},
        {QKeySequence(Qt::CTRL | Qt::Key_Y), &TProjectHistory::Redo},
    };
    for (const auto& k : keys) {
        auto* shortcut = new QShortcut(k.Keys, &form_);
        connect(shortcut, &QShortcut::activated, this, k.Action);
    }
}

void TProjectHistory::Undo() {
    // Typing after an undo must start a new step instead of merging into the one now on top.
    ++session_;
    stack_.undo();
}

void TProjectHistory::Redo() {
    ++session_;
    stack_.redo();
}

void TProjectHistory::Clear() {
    ++session_;
    stack_.clear();
    // The remembered entry holds a state of the old project, which must not be put back into the
    // new one.
    entry_ = {};
}

void TProjectHistory::MarkSaved() {
    ++session_;  // the next keystroke starts a step of its own, so the saved one stays
    stack_.setClean();
}

void TProjectHistory::Push(const QString& name, const TProjectState& before, const TProjectState& after,
                           const QObject* field) {
    stack_.push(new TStepCommand(*this, name, before, after, field, session_));
}

void TProjectHistory::Restore(const TProjectState& state, bool recompute) {
    // While this is above zero, the steps opened by handlers that the restore sets off stay
    // inactive; otherwise an undo would record itself.
    ++restoring_;
    form_.RestoreProjectState(state, recompute);
    --restoring_;
    // A field being edited now starts from what was put back.
    if (entry_.Field && entry_.Field->hasFocus()) {
        FieldEntered(entry_.Field);
    }
}

void TProjectHistory::FieldEntered(TEdit* field) {
    ++session_;
    const TAppState& s = form_.State();
    entry_.Field = field;
    entry_.State = form_.CaptureProjectState();
    entry_.Text = field->text();
    entry_.Color = field->FontColor();
    entry_.Bold = field->Bold();
    // The microphone line's ends are not part of TProjectState, so they are kept separately.
    entry_.LineStart = s.MicLineStart;
    entry_.LineEnd = s.MicLineEnd;
}

// The project goes back first, since that refills the fields; the entry's own text, colour and
// weight are set last so that they remain. No recomputation is started.
QString TProjectHistory::RestoreFieldEntry(TEdit* field) {
    if (!Entered(field)) {
        return field->text();
    }
    ++restoring_;
    form_.RestoreProjectState(entry_.State, false);
    --restoring_;
    TAppState& s = form_.State();
    s.MicLineStart = entry_.LineStart;
    s.MicLineEnd = entry_.LineEnd;
    SetEditTextSilently(field, entry_.Text, entry_.Color);
    field->SetBold(entry_.Bold);
    form_.DrawRoomView();
    return entry_.Text;
}

TProjectStep::TProjectStep(TForm1& form, const char* name, const QObject* field)
    : TProjectStep(form, Q(name), field) {}

TProjectStep::TProjectStep(TForm1& form, QString name, const QObject* field)
    : form_(form), name_(std::move(name)), field_(field) {
    TProjectHistory& h = form_.History();
    // A load replaces the history, and a state being put back is no new step.
    if (h.depth_++ > 0 || h.Restoring() || form_.State().ProjectLoading) {
        return;
    }
    active_ = true;
    before_ = form_.CaptureProjectState();
}

// Runs on each way out of a handler, early returns included, so a handler needs no call of its own
// to record its step.
TProjectStep::~TProjectStep() {
    TProjectHistory& h = form_.History();
    --h.depth_;
    if (!active_ || form_.OutAFCCheckBox[0] == nullptr) {
        return;  // the window has closed
    }
    const TProjectState after = form_.CaptureProjectState();
    if (ProjectsDiffer(before_, after)) {
        h.Push(name_, before_, after, field_);
    }
}

}  // namespace zv
