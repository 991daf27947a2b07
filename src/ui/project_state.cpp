// The project's state as the history takes and puts it back: the record, the speed of sound, the
// lists with their selection and the slots' microphone choices. Putting a state back marks the
// outputs it changes stale, refills the fields and lists, and (for undo and redo) recomputes the
// shown slots, as a load of that state would.
#include <cstring>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "ui/burst_panel.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {
namespace {

// The reflection field that shows each wall, in TWall order.
constexpr int TagOfWall[6] = {2, 3, 6, 5, 4, 1};

bool Differ(const void* a, const void* b, std::size_t size) {
    return std::memcmp(a, b, size) != 0;
}

// Whether a field shows `value` (a script, a refused text or an empty field does not).
bool Shows(const TEdit* field, double value) {
    const auto shown = ParseNumber(field->text().toStdString(), DecimalSeparator());
    return shown && *shown == value;
}

void ShowValue(TEdit* field, double value, TColor color) {
    SetEditTextSilently(field, QString::fromStdString(FormatGeneral(value, DecimalSeparator())), color);
    field->SetBold(false);
}

// A list of numbered entries grows or shrinks at its end to `count` entries.
void FitList(QListWidget* list, const char* prefix, int count) {
    while (list->count() > count) {
        delete list->takeItem(list->count() - 1);
    }
    while (list->count() < count) {
        list->addItem(Q(prefix) + QString::number(list->count() + 1));
    }
}

// A microphone choice offers "-" and one entry per listed microphone.
void FitMicChoice(TComboBox* combo, int microphones) {
    const QSignalBlocker block(combo);
    while (combo->count() > 1 + microphones) {
        combo->removeItem(combo->count() - 1);
    }
    while (combo->count() < 1 + microphones) {
        combo->addItem(Q(str::MicPrefix) + QString::number(combo->count()));
    }
}

}  // namespace

TProjectHistory& TForm1::History() {
    return *history_;
}

void TForm1::EditEnter(TEdit* sender) {
    history_->FieldEntered(sender);
}

TProjectState TForm1::CaptureProjectState() {
    const TAppState& s = State();
    TProjectState st;
    st.Project = s.Project;
    st.SpeedSound = s.SpeedSound;
    st.Group = s.CurrentGrLS;
    st.LoudspeakerCount = ListBox1->count();
    st.MicrophoneCount = ListBox2->count();
    for (int i = 0; i < ListBox1->count(); ++i) {
        st.LoudspeakersSelected[i] = ListBox1->item(i)->isSelected();
    }
    for (int i = 0; i < ListBox2->count(); ++i) {
        st.MicrophonesSelected[i] = ListBox2->item(i)->isSelected();
    }
    st.MultiSelect = s.MultiSelect;
    if (closed_) {
        return st;
    }
    for (int i = 0; i < NumSlots; ++i) {
        st.AfcMic[i] = MicAFCComboBox[i]->ItemIndex();
        st.BurstMic[i] = burst_->Slot(0, i).Mic->ItemIndex();
    }
    st.BurstMic[NumSlots] = burst_->Controls(1).Mic->ItemIndex();
    return st;
}

void TForm1::RestoreProjectState(const TProjectState& target, bool recompute) {
    if (closed_) {
        return;
    }
    TAppState& s = State();
    const TRoomProject& now = s.Project;
    const TRoomProject& p = target.Project;

    // The slots' microphone choices first: a list edit renumbered them, and the stale marking
    // below goes by the microphones they now name.
    for (int i = 0; i < NumSlots; ++i) {
        TComboBox* combo = MicAFCComboBox[i];
        FitMicChoice(combo, target.MicrophoneCount);
        if (combo->ItemIndex() != target.AfcMic[i]) {
            combo->SetItemIndex(target.AfcMic[i]);
            s.OutputValid[i][OutAfc] = false;
            OutAFCStatusEdit[i]->SetFontColor(ColorRed);
            if (target.AfcMic[i] <= 0) {
                OutAFCStatusEdit[i]->setText(QString());
            }
        }
    }
    for (int i = 0; i <= NumSlots; ++i) {
        TComboBox* combo = i < NumSlots ? burst_->Slot(0, i).Mic : burst_->Controls(1).Mic;
        FitMicChoice(combo, target.MicrophoneCount);
        if (combo->ItemIndex() != target.BurstMic[i]) {
            combo->SetItemIndex(target.BurstMic[i]);
            burst_->MarkStale(StaleMic, target.BurstMic[i] - 1);
            if (i < NumSlots && target.BurstMic[i] <= 0) {
                burst_->Slot(0, i).Status->setText(QString());
            }
        }
    }

    // Stale: everything when the room, its walls or the speed of sound change; else the slots of
    // each group and microphone that change.
    const bool room = Differ(&now, &p, offsetof(TRoomProject, LS)) ||
                      Differ(now.ReflW, p.ReflW, sizeof p.ReflW) || s.SpeedSound != target.SpeedSound;
    if (room) {
        MarkOutputsStale(StaleAll);
    } else {
        const int current = s.CurrentGrLS;
        for (int g = 0; g < NumGroups; ++g) {
            for (int i = 0; i < MaxLoudspeakers; ++i) {
                if (Differ(&now.LS[i][g], &p.LS[i][g], sizeof(TLoudspeaker))) {
                    s.CurrentGrLS = g;  // the group's slots, marked as its own edits mark them
                    MarkOutputsStale(StaleGroup);
                    break;
                }
            }
        }
        s.CurrentGrLS = current;
        for (int m = 0; m < MaxMicrophones; ++m) {
            if (Differ(&now.Mic[m], &p.Mic[m], sizeof(TMicrophone))) {
                MarkOutputsStale(StaleMic, m);
            }
        }
    }

    // The room's fields show the values put back; the reflection fields by the rule of typing:
    // a general value shows grey in the walls, differing walls show their mean grey.
    const bool walls =
        Differ(&now.Reflect, &p.Reflect, sizeof p.Reflect) || Differ(now.ReflW, p.ReflW, sizeof p.ReflW);
    s.Project = p;
    s.SpeedSound = target.SpeedSound;
    const double sizes[3] = {p.RoomX, p.RoomY, p.RoomZ};
    TEdit* sizeFields[3] = {EditSRX, EditSRY, EditSRZ};
    for (int k = 0; k < 3; ++k) {
        if (!Shows(sizeFields[k], sizes[k])) {
            ShowValue(sizeFields[k], sizes[k], ColorBlack);
        }
    }
    bool reflectShown = Shows(EditSRReflect, p.Reflect);
    for (int w = 0; w < 6; ++w) {
        reflectShown = reflectShown && Shows(EditSRWall[TagOfWall[w]], p.ReflW[w]);
    }
    if (walls || !reflectShown) {
        bool general = true;
        for (double w : p.ReflW) {
            general = general && w == p.Reflect;
        }
        ShowValue(EditSRReflect, p.Reflect, general ? ColorBlack : ColorGrey);
        for (int w = 0; w < 6; ++w) {
            ShowValue(EditSRWall[TagOfWall[w]], p.ReflW[w], general ? ColorGrey : ColorBlack);
        }
    }
    if (!Shows(EditSpeedSound, s.SpeedSound)) {
        ShowValue(EditSpeedSound, s.SpeedSound, ColorBlack);
    }
    UpdateRoomLabels();

    // The lists, their selection and the box of selected elements.
    s.CurrentGrLS = target.Group;
    RadioButtonGroupLS[static_cast<std::size_t>(target.Group)]->setChecked(true);
    FitList(ListBox1, str::LSPrefix, target.LoudspeakerCount);
    FitList(ListBox2, str::MicPrefix, target.MicrophoneCount);
    for (int i = 0; i < ListBox1->count(); ++i) {
        ListBox1->item(i)->setSelected(target.LoudspeakersSelected[i]);
    }
    for (int i = 0; i < ListBox2->count(); ++i) {
        ListBox2->item(i)->setSelected(target.MicrophonesSelected[i]);
    }
    s.MultiSelect = target.MultiSelect;
    GroupBoxMultiSelect->setVisible(s.MultiSelect);
    GroupBoxLSList->setVisible(!s.MultiSelect);
    if (s.MultiSelect) {
        GroupBoxMultiSelect->raise();
        FillMultiselectBox();
    }
    MicCapacity();
    ListBox1Click();
    ListBox2Click();

    if (recompute) {
        RecomputeShownSlots();
    }
    FormResize();  // the current tab's view
}

void TForm1::RecomputeShownSlots() {
    const TAppState& st = State();
    for (int slot = 0; slot < NumSlots; ++slot) {
        if (OutAFCCheckBox[slot]->isChecked() && !st.OutputValid[slot][OutAfc]) {
            StartAfcWorker(slot);
        }
        if (OutAreaCheckBox[slot]->isChecked() && !st.OutputValid[slot][OutArea]) {
            StartAreaSlot(slot);
        }
    }
}

void TForm1::ApplyProjectChange(const TRoomProject& project, const QString& stepName) {
    TProjectStep step(*this, stepName);
    TProjectState target = CaptureProjectState();
    target.Project = project;
    // Elements the new record brings are listed.
    target.LoudspeakerCount = std::max(target.LoudspeakerCount, ListedCount(ListBox1, project));
    target.MicrophoneCount = std::max(target.MicrophoneCount, ListedCount(ListBox2, project));
    history_->Restore(target, true);
}

}  // namespace zv
