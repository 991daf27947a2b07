// Position and delay fields with their "/" scripts, and the microphone-line generator.
#include <QKeyEvent>
#include <QPushButton>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/help_text.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {
namespace {

// Tags 0 to 2 are the loudspeaker's x, y and z and 3 to 5 the microphone's, so tag % 3 is the
// axis. For the delay that would give 0, the x axis, so code must test for DelayTag before it uses
// the axis.
constexpr int DelayTag = 6;
// A finite bound, so that an infinite result is refused by the ordinary range test.
constexpr double MaxDelayMs = 1e100;

// Room extent along axis 0 (x), 1 (y) or 2 (z).
double Extent(const TRoomProject& p, int axis) {
    const double extents[3] = {p.RoomX, p.RoomY, p.RoomZ};
    return extents[axis];
}

}  // namespace

void TForm1::AttachPositionHandlers() {
    const QString hint = Q(str::ScriptHint);
    for (TEdit* e : PositionFields()) {
        e->OnChange = [this](TEdit* s) { EditPositionLSMicChange(s); };
        e->OnExit = [this](TEdit* s) { EditPositionLSMicExit(s); };
        e->setToolTip(e == EditLSDelay ? hint + "." : hint);
    }
    for (TEdit* e : EditMicLine) {
        e->OnChange = [this](TEdit* s) { EditMicLineChange(s); };
        e->OnEnter = [this](TEdit*) { EditMicLineEnter(); };
        e->OnExit = [this](TEdit* s) { EditMicLineExit(s); };
    }
    // The count field holds no coordinate but belongs to the line's fields, so entering it
    // switches MicLineMode on as well.
    EditMicCount->OnEnter = [this](TEdit*) { EditMicLineEnter(); };
    EditMicCount->OnExit = [this](TEdit* s) { EditMicLineExit(s); };
    // EditMicCountKeyPress answers true for a key that may pass; the hook is given the opposite.
    EditMicCount->OnKeyPress = [this](TEdit* s, QKeyEvent* k) { return !EditMicCountKeyPress(s, k); };
    auto* button = findChild<QPushButton*>("ButtonMicLine");
    connect(button, &QPushButton::clicked, this, [this] { ButtonMicLineClick(); });
}

std::array<TEdit*, 7> TForm1::PositionFields() const {
    return {EditLSX, EditLSY, EditLSZ, EditMicX, EditMicY, EditMicZ, EditLSDelay};
}

// While the user is in the field, the project and the text go back to where the edit started; a
// text set in any other way just turns red. The restore comes before the message box, because
// Editing asks for the keyboard focus, which a box may take.
void TForm1::ReportScriptError(TEdit* field) {
    std::string text = std::string(str::BadScript) + str::LineBreak + str::ScriptHelp;
    if (history_->Editing(field)) {
        text += str::LineBreak + EntryRestoredNote(history_->RestoreFieldEntry(field));
    } else {
        field->SetFontColor(ColorRed);
    }
    dialogs_->MessageBox(str::CaptionWarning, text, TMsgIcon::Warning, TMsgButtons::Ok, str::HelpText);
    EditClickSelectAll(field);
}

// Turns the text into a number, directly or through a "/" script, checks it against the limit and
// writes it to each selected element. It runs while the user is still typing, so empty text and an
// unfinished script return quietly, without a message.
void TForm1::EditPositionLSMicChange(TEdit* sender) {
    const QString text = sender->text();
    if (text.isEmpty()) {
        return;
    }
    const int tag = sender->Tag;
    const bool delay = tag == DelayTag;
    // Passing the field lets the steps of successive keystrokes merge. A return before anything is
    // written leaves the project equal, and then no step is recorded.
    TProjectStep step(*this, delay ? str::StepDelay : str::StepPosition, sender);
    TAppState& s = State();
    const int axis = tag % 3;
    const char sep = DecimalSeparator();
    bool plain = true;
    // 0 is a valid position and delay, so -1 marks unreadable text; the range test below then
    // refuses it.
    double value = ParseWithDefault(text.toStdString(), sep, -1.0);
    const double limit = delay ? MaxDelayMs : Extent(s.Project, axis);
    if (text.startsWith('/')) {
        sender->SetFontColor(ColorBlue);
        sender->SetBold(true);
        QString rest = text.mid(1);
        if (rest.isEmpty()) {
            return;
        }
        double across = 0.0;
        if (delay) {
            // A delay script names a room side before its factor: "/y2" takes RoomY as the
            // distance and 2 as the factor, so with RoomY 5 the value is 10 / SpeedSound.
            const int letter = QString("xyz").indexOf(rest.at(0).toLower());
            if (letter < 0) {
                ReportScriptError(sender);
                return;
            }
            across = Extent(s.Project, letter);
            rest = rest.mid(1);
            if (rest.isEmpty()) {
                return;
            }
        }
        const double k = ParseWithDefault(rest.toStdString(), sep, -1.0);
        // A coordinate script is a fraction of the room's side, so it may not exceed 1: "/0.25" in
        // a room with RoomX 8 gives x = 2. A delay factor has no such upper bound.
        if (k < 0 || (!delay && k > 1)) {
            ReportScriptError(sender);
            return;
        }
        value = delay ? k * across / s.SpeedSound : k * limit;
        plain = false;
    }
    if (plain) {
        sender->SetBold(false);
    }
    // Also rejects a script whose result overflowed.
    if (!(value >= 0 && value <= limit)) {
        RejectField(sender, delay ? str::DelayRule : str::CoordinateRule);
        return;
    }
    // The delay has the highest tag but belongs to the loudspeakers.
    const bool loudspeakers = tag <= 2 || delay;
    QListWidget* list = loudspeakers ? ListBox1 : ListBox2;
    // The same value goes to all selected elements, so afterwards they share this coordinate or
    // delay while their other values stay.
    for (int i = list->count() - 1; i >= 0; --i) {
        if (!list->item(i)->isSelected()) {
            continue;
        }
        if (plain) {
            sender->SetFontColor(ColorBlack);
        }
        if (loudspeakers) {
            MarkOutputsStale(StaleGroup);
            TLoudspeaker& l = s.Project.LS[i][s.CurrentGrLS];
            double* fields[4] = {&l.X, &l.Y, &l.Z, &l.Delay};
            *fields[delay ? 3 : axis] = value;
        } else {
            MarkOutputsStale(StaleMic, i);
            TMicrophone& m = s.Project.Mic[i];
            double* fields[3] = {&m.X, &m.Y, &m.Z};
            *fields[axis] = value;
        }
    }
    // With MultiSelect on, a loudspeaker coordinate is also given to the selected microphones. It
    // does not work the other way: a microphone field changes microphones alone. A delay leaves
    // the microphones' positions untouched.
    if (s.MultiSelect && loudspeakers) {
        for (int i = ListBox2->count() - 1; i >= 0; --i) {
            if (!ListBox2->item(i)->isSelected()) {
                continue;
            }
            sender->SetFontColor(ColorBlack);
            MarkOutputsStale(StaleMic, i);
            if (!delay) {
                TMicrophone& m = s.Project.Mic[i];
                double* fields[3] = {&m.X, &m.Y, &m.Z};
                *fields[axis] = value;
            }
        }
    }
    DrawRoomView();
}

// Replaces what was typed by the stored value of the first selected element. A script such as
// "/0.25" thus becomes its result, and an unfinished entry disappears.
void TForm1::EditPositionLSMicExit(TEdit* sender) {
    // This text stands for differing values, and showing the first element's value would hide
    // that.
    if (sender->text() == Q(str::SeveralValues)) {
        return;
    }
    const TAppState& s = State();
    const int tag = sender->Tag;
    const bool loudspeakers = tag <= 2 || tag == DelayTag;
    QListWidget* list = loudspeakers ? ListBox1 : ListBox2;
    int first = -1;
    for (int i = 0; i < list->count() && first < 0; ++i) {
        if (list->item(i)->isSelected()) {
            first = i;
        }
    }
    if (first < 0) {
        // EditPositionLSMicChange ignores empty text, so clearing the field writes nothing to the
        // project.
        sender->setText(QString());
        return;
    }
    double value;
    if (loudspeakers) {
        const TLoudspeaker& l = s.Project.LS[first][s.CurrentGrLS];
        const double values[4] = {l.X, l.Y, l.Z, l.Delay};
        value = values[tag == DelayTag ? 3 : tag];
    } else {
        const TMicrophone& m = s.Project.Mic[first];
        const double values[3] = {m.X, m.Y, m.Z};
        value = values[tag - 3];
    }
    SetEditTextSilently(sender, QString::fromStdString(FormatGeneral(value, DecimalSeparator())), ColorBlack);
    sender->SetBold(false);
}

// --- Microphone line -------------------------------------------------------------------------

void TForm1::EditMicLineChange(TEdit* sender) {
    const QString text = sender->text();
    if (text.isEmpty()) {
        return;
    }
    // The line's end points live in the application state and not in the project, so no
    // TProjectStep is opened here. TProjectHistory keeps its own copy of them for a refused entry.
    TAppState& s = State();
    const int tag = sender->Tag;
    const double limit = Extent(s.Project, tag % 3);
    // Tags 0 to 2 are the start point's x, y and z, 3 to 5 the end point's.
    TMicrophone& point = tag < 3 ? s.MicLineStart : s.MicLineEnd;
    double* coords[3] = {&point.X, &point.Y, &point.Z};
    double& coord = *coords[tag % 3];
    const char sep = DecimalSeparator();
    if (text.startsWith('/')) {
        sender->SetFontColor(ColorBlue);
        sender->SetBold(true);
        const QString rest = text.mid(1);
        if (rest.isEmpty()) {
            return;
        }
        const double k = ParseWithDefault(rest.toStdString(), sep, -1.0);
        if (k < 0 || k > 1) {
            ReportScriptError(sender);
            return;
        }
        coord = k * limit;
    } else {
        sender->SetBold(false);
        const double v = ParseWithDefault(text.toStdString(), sep, -1.0);
        if (v < 0 || v > limit) {
            RejectField(sender, str::CoordinateRule);
            return;
        }
        sender->SetFontColor(ColorBlack);
        // Text that merely repeats the stored coordinate with fewer digits must not replace it:
        // 0.333333333333333 differs from a stored 1/3 by far less than 1e-10, so the exact value
        // stays.
        if (std::fabs(v - coord) > 1e-10) {
            coord = v;
        }
    }
    DrawRoomView();
}

// When the focus moves between two of the line's fields, the exit of the first switches the mode
// off and this switches it on again.
void TForm1::EditMicLineEnter() {
    State().MicLineMode = true;
    DrawRoomView();
}

void TForm1::EditMicLineExit(TEdit* sender) {
    // The count field has no coordinate to show, so its text stays as typed.
    if (sender != EditMicCount) {
        const TAppState& s = State();
        const TMicrophone& point = sender->Tag < 3 ? s.MicLineStart : s.MicLineEnd;
        const double coords[3] = {point.X, point.Y, point.Z};
        SetEditText(sender,
                    QString::fromStdString(FormatGeneral(coords[sender->Tag % 3], DecimalSeparator())));
    }
    State().MicLineMode = false;
    DrawRoomView();
}

// Answers whether the key may pass. A digit is tried out on a copy of the text first, and passes
// when the resulting count still fits MicCapacity().
bool TForm1::EditMicCountKeyPress(TEdit* sender, QKeyEvent* event) {
    if (event->key() == Qt::Key_Backspace) {
        return true;
    }
    const QString key = event->text();
    // isDigit also accepts the digits of other scripts, so the bound at '9' is needed to keep 0 to
    // 9 alone.
    if (key.size() != 1 || !key.at(0).isDigit() || key.at(0).unicode() > '9') {
        // Keys that type nothing (arrows, modifiers) keep their editing function.
        return key.isEmpty() || event->key() == Qt::Key_Delete;
    }
    QString next = sender->text();
    if (sender->hasSelectedText()) {
        // A typed digit replaces the selection: "12" with the 2 selected and the key 5 is tested
        // as 15, not as 125.
        next.replace(sender->selectionStart(), sender->selectedText().size(), key);
    } else {
        next.insert(sender->cursorPosition(), key);
    }
    bool ok = false;
    int count = next.toInt(&ok);
    if (!ok) {
        count = 100;
    }
    return count <= MicCapacity();
}

void TForm1::ButtonMicLineClick() {
    // The added microphones and their positions form one step, because scopes opened inside this
    // one do not record.
    TProjectStep step(*this, str::StepMicLine);
    TAppState& s = State();
    bool ok = false;
    int count = EditMicCount->text().toInt(&ok);
    if (!ok) {
        count = 0;
    }
    // m is the number of gaps between the microphones. A count of 0 or 1 has none, so nothing is
    // done, and the division by m below cannot be by zero.
    const int m = count - 1;
    if (m < 1) {
        return;
    }
    // The first point goes into a new entry, so the last microphone is not overwritten. When
    // MicCapacity() equals MaxMicrophones, the entry already at the end of the list is used
    // instead.
    if (MicCapacity() < MaxMicrophones) {
        NewElement(ListBox2);
    }
    const long double xo = s.MicLineStart.X, yo = s.MicLineStart.Y, zo = s.MicLineStart.Z;
    const long double xn = s.MicLineEnd.X, yn = s.MicLineEnd.Y, zn = s.MicLineEnd.Z;
    // k counts the gaps left to the end point. From x = 1 to x = 5 with 5 microphones, m is 4 and
    // k = 4, 3, 2, 1, 0 gives 1, 2, 3, 4, 5. Each pass fills the last entry and then appends the
    // next one, except after the end point, which would otherwise leave an empty microphone.
    for (int k = m; k >= 0; --k) {
        TMicrophone& mic = s.Project.Mic[ListBox2->count() - 1];
        mic.X = static_cast<double>(xn - ((xn - xo) * k) / m);
        mic.Y = static_cast<double>(yn - ((yn - yo) * k) / m);
        mic.Z = static_cast<double>(zn - ((zn - zo) * k) / m);
        if (k > 0) {
            NewElement(ListBox2);
        }
    }
    MicCapacity();
    // The fields follow the selection, the end-point microphone; this also redraws the view.
    ListBox2Click();
}

}  // namespace zv
