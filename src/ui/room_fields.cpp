// Numeric fields: room size, reflection coefficients, loudspeaker amplitude, speed of sound, and
// the behaviours all numeric fields share.
#include <QKeyEvent>
#include <QRadioButton>

#include "model/project_rules.h"
#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {
namespace {

// The wall each reflection field edits, by the field's tag (1..6).
constexpr TWall WallOfTag[7] = {WallFront, WallBottom, WallFront, WallBack, WallTop, WallLeft, WallRight};

// Room-outline edges of each wall, by the field's tag.
constexpr int EdgesOfTag[7][4] = {
    {0, 0, 0, 0}, {8, 9, 10, 11}, {1, 4, 5, 9}, {3, 6, 7, 11}, {0, 1, 2, 3}, {0, 4, 7, 8}, {2, 5, 6, 10},
};

std::string Text(const TEdit* e) {
    return e->text().toStdString();
}

// Whether `text` is not a number but becomes one by typing more: empty, a lone sign or decimal
// separator, or a number whose exponent has no digit yet ("1e", "-2,5E+").
bool UnfinishedNumber(const QString& text, char sep) {
    const auto digit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    const auto sign = [](QChar c) { return c == QLatin1Char('+') || c == QLatin1Char('-'); };
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (i < n && sign(text[i])) {
        ++i;
    }
    // Reads the digits with at most one separator, in any position. The loop stops at a second
    // separator or at the first other character, so for "-2,5E+" it counts 2 digits and leaves i
    // at the "E".
    int digits = 0;
    bool separator = false;
    for (; i < n; ++i) {
        if (digit(text[i])) {
            ++digits;
        } else if (text[i] == QLatin1Char(sep) && !separator) {
            separator = true;
        } else {
            break;
        }
    }
    // The whole text was sign, digits and separator. Without a digit ("", "-", "-,") it is
    // unfinished; "12" and "1," have one and are judged as they stand.
    if (i == n) {
        return digits == 0;
    }
    // Only an exponent after at least one digit can still be unfinished. "12a", "1,2,3" and "e"
    // are wrong already, and typing more cannot mend them.
    if (digits == 0 || (text[i] != QLatin1Char('e') && text[i] != QLatin1Char('E'))) {
        return false;
    }
    ++i;
    if (i < n && sign(text[i])) {
        ++i;
    }
    // With nothing after the "e" and its optional sign, an exponent digit is still awaited: "1e"
    // gives true, while "1e5" has the 5 left and gives false.
    return i == n;
}

// The same for a field that also takes "/" scripts: the number after the slash (and, in the
// delay field, after the axis letter) is unfinished. A slash alone, or with the letter alone, is
// left to the field's own rule.
bool UnfinishedScriptOrNumber(const QString& text, char sep, bool axisLetter) {
    if (!text.startsWith(QLatin1Char('/'))) {
        return UnfinishedNumber(text, sep);
    }
    QString rest = text.mid(1);
    if (axisLetter) {
        if (rest.isEmpty() || !QStringLiteral("xyzXYZ").contains(rest[0])) {
            return false;
        }
        rest = rest.mid(1);
    }
    // An empty rest would count as an unfinished number, so it is excluded here: "/" gives false
    // and "/-" true; in the delay field "/x" gives false and "/x1e" true.
    return !rest.isEmpty() && UnfinishedNumber(rest, sep);
}

}  // namespace

// Connects the fields to their handlers, so it must run after they are created: the pointers are
// read here, and findChildren sees only the fields that exist at this moment.
void TForm1::AttachFieldHandlers() {
    auto decimal = [this](TEdit* e, QKeyEvent* k) { return EditDecimalSeparatorKeyPress(e, k); };
    auto selectAll = [this](TEdit* e) { EditClickSelectAll(e); };
    for (TEdit* e : {EditSRX, EditSRY, EditSRZ}) {
        e->OnChange = [this](TEdit* s) { EditSRDimentionChange(s); };
    }
    for (TEdit* e : EditSRWall) {
        e->OnChange = [this](TEdit* s) { EditSRReflectChange(s); };
    }
    for (int tag = 1; tag <= 6; ++tag) {
        EditSRWall[tag]->OnEnter = [this](TEdit* s) { EditSRReflWEnter(s); };
        EditSRWall[tag]->OnExit = [this](TEdit*) { EditSRReflWExit(); };
    }
    EditLSAmp->OnChange = [this](TEdit* s) { EditLSAmpChange(s); };
    EditSpeedSound->OnChange = [this](TEdit* s) { EditSpeedSoundChange(s); };

    for (TEdit* e : {EditSRX, EditSRY, EditSRZ, EditSRReflect, EditSRWall[1], EditSRWall[2], EditSRWall[3],
                     EditSRWall[4], EditSRWall[5], EditSRWall[6], EditLSX, EditLSY, EditLSZ, EditLSAmp,
                     EditLSDelay, EditMicX, EditMicY, EditMicZ}) {
        e->OnKeyPress = decimal;
    }
    for (TEdit* e : EditMicLine) {
        e->OnKeyPress = decimal;
    }
    // Typing "-", "1e" or a separator on the way to a valid number raises no message: such a
    // text is judged on Enter or when the field is left.
    for (TEdit* e : {EditSRX, EditSRY, EditSRZ, EditSRReflect, EditSRWall[1], EditSRWall[2], EditSRWall[3],
                     EditSRWall[4], EditSRWall[5], EditSRWall[6], EditLSAmp, EditSpeedSound}) {
        e->IsUnfinished = [](const QString& t) { return UnfinishedNumber(t, DecimalSeparator()); };
    }
    for (TEdit* e : {EditLSX, EditLSY, EditLSZ, EditLSDelay, EditMicX, EditMicY, EditMicZ, EditMicLine[0],
                     EditMicLine[1], EditMicLine[2], EditMicLine[3], EditMicLine[4], EditMicLine[5]}) {
        // Copied into the lambda by value, since the loop variable is gone by the time the field
        // calls it.
        const bool delay = e == EditLSDelay;
        e->IsUnfinished = [delay](const QString& t) {
            return UnfinishedScriptOrNumber(t, DecimalSeparator(), delay);
        };
    }
    for (TEdit* e : findChildren<TEdit*>()) {
        const bool status = e->objectName().startsWith("Out");
        const bool text = e->objectName().startsWith("EditBurst");
        if (!status && !text) {
            e->OnClick = selectAll;
        }
    }
    for (QRadioButton* r : {RadioButton1, RadioButton2}) {
        connect(r, &QRadioButton::clicked, this, [this] { RadioButton2Click(); });
    }
}

// Shared end of a refused input; `secondLine` gives the rule and may be null. The entry is
// restored before the message box opens, because the message quotes the text that came back. The
// field is then selected only if it holds no number.
void TForm1::RejectField(TEdit* field, const char* secondLine) {
    std::string text = str::BadNumber;
    if (secondLine) {
        text += str::LineBreak;
        text += secondLine;
    }
    // The user's edit: the field and the elements return to where it started, and the message
    // says so. A text the program set stays, red.
    if (history_->Editing(field)) {
        text += str::LineBreak + EntryRestoredNote(history_->RestoreFieldEntry(field));
    } else {
        field->SetFontColor(ColorRed);
    }
    dialogs_->MessageBox(str::CaptionWarning, text, TMsgIcon::Warning, TMsgButtons::Ok);
    EditClickSelectAll(field);
}

std::string EntryRestoredNote(const QString& restored) {
    if (restored.isEmpty()) {
        return str::EntryRestoredEmpty;
    }
    return str::EntryRestoredPrefix + restored.toStdString();
}

// The step opens before anything is checked or written, so it spans the whole edit, a refusal
// included. An empty field leaves the stored size as it was; text that does not parse becomes -1
// and meets the same rule check as a number.
void TForm1::EditSRDimentionChange(TEdit* sender) {
    TProjectStep step(*this, str::StepRoomSize, sender);
    if (sender->text().isEmpty()) {
        return;
    }
    const double v = ParseWithDefault(Text(sender), DecimalSeparator(), -1.0);
    if (!RoomSizeAllowed(v)) {
        RejectField(sender, str::RoomSizeRule);
        return;
    }
    sender->SetFontColor(ColorBlack);
    TRoomProject& p = State().Project;
    double* stored[3] = {&p.RoomX, &p.RoomY, &p.RoomZ};
    double& target = *stored[sender->Tag];
    // Rewriting the same size in another form, such as "5" as "5,0", ends here and leaves the
    // computed outputs valid.
    if (std::fabs(v - target) <= 1e-10) {
        return;
    }
    MarkOutputsStale(StaleAll);
    target = v;
    UpdateRoomLabels();
    DrawRoomView();
}

// Reads the stored project, not the fields, so callers write the new sizes first.
void TForm1::UpdateRoomLabels() {
    const TRoomProject& p = State().Project;
    const char sep = DecimalSeparator();
    LabelPlace->setText(QString::fromStdString(FormatFixed42(FloorAreaM2(p), sep)) + Q(str::AreaUnit));
    LabelVolume->setText(QString::fromStdString(FormatFixed42(VolumeM3(p), sep)) + Q(str::VolumeUnit));
    LabelPlace->adjustSize();
    LabelVolume->adjustSize();
}

// Keeps the general coefficient and the walls in step: tag 0 copies its value to all six walls,
// tags 1 to 6 set one wall and turn the general coefficient into the mean. The typed side is shown
// black, the derived side grey.
void TForm1::EditSRReflectChange(TEdit* sender) {
    TProjectStep step(*this, str::StepReflect, sender);
    if (sender->text().isEmpty()) {
        return;
    }
    const double v = ParseWithDefault(Text(sender), DecimalSeparator(), -1.0);
    if (!ReflectAllowed(v)) {
        RejectField(sender, str::ReflectRule);
        return;
    }
    sender->SetFontColor(ColorBlack);
    MarkOutputsStale(StaleAll);
    TRoomProject& p = State().Project;
    const char sep = DecimalSeparator();
    if (sender->Tag == 0) {
        p.Reflect = v;
        for (double& w : p.ReflW) {
            w = v;
        }
        for (int tag = 1; tag <= 6; ++tag) {
            SetEditTextSilently(EditSRWall[tag], QString::fromStdString(FormatGeneral(v, sep)), ColorGrey);
        }
        return;
    }
    p.ReflW[WallOfTag[sender->Tag]] = v;
    for (int tag = 1; tag <= 6; ++tag) {
        EditSRWall[tag]->SetFontColor(ColorBlack);
    }
    // Five walls at 0.5 and one at 0.8 sum to 3.3, so the general field shows 0.55. The mean is
    // stored as well, not only displayed.
    double sum = 0.0;
    for (double w : p.ReflW) {
        sum += w;
    }
    p.Reflect = sum / 6;
    SetEditTextSilently(EditSRReflect, QString::fromStdString(FormatGeneral(p.Reflect, sep)), ColorGrey);
}

// Writes the amplitude to every selected loudspeaker in the current group; with none selected,
// nothing is stored and no output goes stale. Any number that parses is accepted, -1 too, hence
// ParseNumber with its empty result instead of a default of -1.
void TForm1::EditLSAmpChange(TEdit* sender) {
    TProjectStep step(*this, str::StepAmp, sender);
    if (sender->text().isEmpty()) {
        return;
    }
    const auto v = ParseNumber(Text(sender), DecimalSeparator());
    if (!v) {
        RejectField(sender, nullptr);
        return;
    }
    sender->SetFontColor(ColorBlack);
    TAppState& s = State();
    for (int i = ListBox1->count() - 1; i >= 0; --i) {
        if (ListBox1->item(i)->isSelected()) {
            MarkOutputsStale(StaleGroup);
            s.Project.LS[i][s.CurrentGrLS].Amp = *v;
        }
    }
    DrawRoomView();
}

// An empty field is not passed over here as in the other change handlers: it goes on to the rule
// check like any other text.
void TForm1::EditSpeedSoundChange(TEdit* sender) {
    TProjectStep step(*this, str::StepSpeedSound, sender);
    const double v = ParseWithDefault(Text(sender), DecimalSeparator(), -1.0);
    if (SpeedSoundAllowed(v)) {
        sender->SetFontColor(ColorBlack);
        MarkOutputsStale(StaleAll);
        State().SpeedSound = v;
        return;
    }
    RejectField(sender, str::SpeedSoundRule);
}

// Returns true when it has put the character in itself, so that the key is not typed a second
// time. With a comma as separator, typing "2.5" gives "2,5".
bool TForm1::EditDecimalSeparatorKeyPress(TEdit* sender, QKeyEvent* event) {
    const QString key = event->text();
    if (key != QLatin1String(".") && key != QLatin1String(",")) {
        return false;
    }
    const char sep = DecimalSeparator();
    if (sep == '.') {
        return false;  // both keys pass unchanged
    }
    sender->insert(QString(QLatin1Char(sep)));
    return true;
}

// A text that is no number, such as a script, is selected so that typing replaces it; a number
// keeps the cursor where the user clicked.
void TForm1::EditClickSelectAll(TEdit* sender) {
    if (!ParseNumber(Text(sender), DecimalSeparator())) {
        sender->selectAll();
    }
}

void TForm1::EditSRReflWEnter(TEdit* sender) {
    auto& edges = State().HighlightEdges;
    // Drops the edges of a field entered earlier, so that only this wall is lit: tag 1 lights
    // edges 8 to 11.
    edges.reset();
    for (int e : EdgesOfTag[sender->Tag]) {
        edges.set(e);
    }
    DrawRoomView();
}

void TForm1::EditSRReflWExit() {
    State().HighlightEdges.reset();
    DrawRoomView();
}

void TForm1::RadioButton2Click() {
    GroupBox2->setVisible(RadioButton1->isChecked());
    GroupBox6->setVisible(!RadioButton1->isChecked());
}

}  // namespace zv
