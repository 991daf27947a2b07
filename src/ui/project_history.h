// Undo and redo over the project: Qt's undo stack holds one step per user action, each step the
// project's state before and after it.
//
// A step is recorded by a TProjectStep scope that a handler opens on entry: the scope takes the
// state when it opens and, when the outermost scope closes and the project differs, pushes one
// step. Consecutive steps of one typed field merge into one until the user enters a field again
// or undoes. Undo and redo put a state back through TForm1::RestoreProjectState, which marks
// the outputs stale, refills the fields and lists and recomputes the shown slots.
//
// The history also remembers, when the user enters a value field, the state the edit started
// from, so that a refused entry can put it back. Owned by the main window; UI thread only.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUndoStack>

#include "model/app_state.h"
#include "ui/widgets.h"

namespace zv {

class TForm1;

// What a step puts back: the project record, the speed of sound, the lists and their selection,
// and the microphone each slot uses (the list edits renumber them).
struct TProjectState {
    TRoomProject Project{};
    double SpeedSound = 0.0;
    int Group = 0;             // the loudspeaker group the list shows
    int LoudspeakerCount = 1;  // entries of the loudspeaker list
    int MicrophoneCount = 1;   // entries of the microphone list
    std::bitset<MaxLoudspeakers> LoudspeakersSelected;
    std::bitset<MaxMicrophones> MicrophonesSelected;
    bool MultiSelect = false;
    std::array<int, NumSlots> AfcMic{};        // AFC slots' microphone choices
    std::array<int, NumSlots + 1> BurstMic{};  // burst tab 0's slots, then burst tab 1's choice
};

// Whether two states hold different projects: the record, the speed of sound or the length of
// the lists (a new element is an entry whose values are still zero). Selection and choices aside.
bool ProjectsDiffer(const TProjectState& a, const TProjectState& b);

inline constexpr int HistoryLimit = 200;

class TProjectHistory : public QObject {
    Q_OBJECT
  public:
    // Installs Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y on the window.
    explicit TProjectHistory(TForm1& form);

    QUndoStack& Stack() { return stack_; }
    void Undo();
    void Redo();
    // After a load: the history starts again.
    void Clear();
    // After a save: the project as it now stands is the saved one.
    void MarkSaved();
    // Whether a state is being put back (handlers that run meanwhile record nothing).
    bool Restoring() const { return restoring_ > 0; }

    // Pushes a step that is already done: `after` is the state now.
    void Push(const QString& name, const TProjectState& before, const TProjectState& after,
              const QObject* field);
    // Puts a state back, as undo and redo do; `recompute` also starts the shown slots that
    // turned stale.
    void Restore(const TProjectState& state, bool recompute);

    // A value field was entered: its edit starts from the state as it now stands.
    void FieldEntered(TEdit* field);
    // Whether `field` is the field the user entered last.
    bool Entered(const TEdit* field) const { return entry_.Field == field; }
    // Whether the user is editing `field` now (entered and still in it); a text set by the
    // program into a field is no edit of the user's.
    bool Editing(const TEdit* field) const { return Entered(field) && field->hasFocus(); }
    // A refused entry in the entered `field`: the field, its text and the project return to
    // where the edit started. Returns the text the field shows again.
    QString RestoreFieldEntry(TEdit* field);

  private:
    friend class TProjectStep;
    TForm1& form_;
    QUndoStack stack_;
    int depth_ = 0;      // open step scopes
    int restoring_ = 0;  // nested restores
    int session_ = 0;    // steps merge only within one session of one field

    struct TFieldEntry {
        QPointer<TEdit> Field;  // the slot rows' fields go when the window closes
        TProjectState State;
        QString Text;
        std::uint32_t Color = 0;
        bool Bold = false;
        TMicrophone LineStart{};
        TMicrophone LineEnd{};
    } entry_;
};

// A user action: one step of the history when the project changed from the scope's opening to
// its closing. Scopes nest; only the outermost records. `field` is the typed field, whose live
// steps merge, or null.
class TProjectStep {
  public:
    TProjectStep(TForm1& form, const char* name, const QObject* field = nullptr);
    TProjectStep(TForm1& form, QString name, const QObject* field = nullptr);
    ~TProjectStep();
    TProjectStep(const TProjectStep&) = delete;
    TProjectStep& operator=(const TProjectStep&) = delete;

  private:
    TForm1& form_;
    QString name_;
    const QObject* field_;
    bool active_ = false;
    TProjectState before_;
};

}  // namespace zv
