// The loudspeaker and microphone lists: groups, new/copy/delete, showing the selected values,
// keyboard shortcuts and the box of selected elements.
#include <algorithm>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QRadioButton>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "ui/burst_panel.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {
namespace {

// A slot counts as occupied when its coordinates and delay add up to more than zero or its
// amplitude is non-zero, so a loudspeaker at the origin without delay is still found by its
// amplitude.
bool LoudspeakerPresent(const TLoudspeaker& s) {
    return s.X + s.Y + s.Z + s.Delay > 0 || s.Amp != 0;
}

// The letter shortcuts act on the physical keys: the Latin letter, the Cyrillic letter the
// Russian layout puts on the same key, or the key's X11 key code.
bool IsPhysicalKey(const QKeyEvent* e, Qt::Key latin, int cyrillic, quint32 x11Code) {
    return e->key() == latin || e->key() == cyrillic || e->nativeScanCode() == x11Code;
}

QString Name(const char* prefix, int number) {
    return Q(prefix) + QString::number(number);
}

// What an entry of the box of selected elements stands for: 0 a loudspeaker of the current group,
// 1 a microphone, and its position in that list.
constexpr int BoxKindRole = Qt::UserRole;
constexpr int BoxIndexRole = Qt::UserRole + 1;

}  // namespace

void TForm1::AttachListHandlers() {
    for (QRadioButton* radio : RadioButtonGroupLS) {
        connect(radio, &QRadioButton::clicked, this,
                [this, radio] { RadioButtonGroupLSClick(radio->property("Tag").toInt()); });
    }
    // Qt delivers key presses to the list itself and mouse events to its viewport, so the filter
    // has to sit on both.
    for (QListWidget* list : {ListBox1, ListBox2, ListBox3}) {
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }
    // Each action has two buttons sharing one handler; the handler chooses the list from the
    // current tab, not from the button pressed.
    for (QPushButton* b : {BitBtnNewLS, BitBtn1}) {
        connect(b, &QPushButton::clicked, this, [this] { BitBtnNewLSClick(); });
    }
    for (QPushButton* b : {BitBtnCopyLS, BitBtn3}) {
        connect(b, &QPushButton::clicked, this, [this] { BitBtnCopyLSClick(); });
    }
    for (QPushButton* b : {BitBtnDelLS, BitBtn2}) {
        connect(b, &QPushButton::clicked, this, [this] { BitBtnDelLSClick(); });
    }
}

// Re-sends a key press or mouse release to the list itself, then runs the list's click action, so
// that the action reads the selection as the event left it.
bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    // Keys and clicks reach the list first; its click action runs after the list has handled
    // them, as the list's own click event would.
    if (forwardingListEvent_) {
        // The event re-sent below comes through this filter again; letting it pass here brings it
        // to the list and prevents endless recursion.
        return false;
    }
    for (QListWidget* list : {ListBox1, ListBox2, ListBox3}) {
        const bool onList = watched == list;
        const bool onViewport = watched == list->viewport();
        if (!onList && !onViewport) {
            continue;
        }
        if (onList && event->type() == QEvent::KeyPress) {
            ListBox1KeyDown(list, static_cast<QKeyEvent*>(event));
        } else if (!(onViewport && event->type() == QEvent::MouseButtonRelease)) {
            // Everything but a key press on the list or a mouse release on its viewport takes Qt's
            // normal way and triggers no click action.
            return false;
        } else {
            forwardingListEvent_ = true;
            QApplication::sendEvent(watched, event);
            forwardingListEvent_ = false;
        }
        if (list == ListBox2) {
            ListBox2Click();
        } else if (list == ListBox3) {
            ShowSelectedLoudspeakers();  // keeps what is selected in the box
        } else {
            ListBox1Click();
        }
        // The event has already been handled or re-sent above; returning false would deliver it to
        // the list a second time.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Starts at 1, so an empty table still lists one row. With only slots 0 and 3 occupied the result
// is 4, and slots 1 and 2 are listed as well. Loudspeakers are looked up in the current group
// only.
int TForm1::ListedCount(const QListWidget* list, const TRoomProject& record) const {
    // Every slot up to the last present one is listed, an all-zero one in between included, so
    // that list position and table slot stay the same.
    int count = 1;
    for (int slot = 1; slot < MaxLoudspeakers; ++slot) {
        const bool present = list == ListBox1
                                 ? LoudspeakerPresent(record.LS[slot][state_->CurrentGrLS])
                                 : record.Mic[slot].X + record.Mic[slot].Y + record.Mic[slot].Z > 0;
        if (present) {
            count = slot + 1;
        }
    }
    return count;
}

// Clearing the list also drops its selection, so a caller has to refresh the fields afterwards, as
// RadioButtonGroupLSClick does through ListBox1Click.
void TForm1::RebuildLoudspeakerList() {
    const int count = ListedCount(ListBox1, State().Project);
    ListBox1->clear();
    for (int slot = 0; slot < count; ++slot) {
        ListBox1->addItem(Name(str::LSPrefix, slot + 1));
    }
}

void TForm1::RadioButtonGroupLSClick(int group) {
    // Must be set before the rebuild, because ListedCount reads the current group to find the
    // occupied slots.
    State().CurrentGrLS = group;
    RebuildLoudspeakerList();
    ShowMultiselect();
    ListBox1Click();
}

// Differs from ShowSelectedLoudspeakers only in first deselecting the entries of the box, which is
// why a click in the box itself calls that method directly.
void TForm1::ListBox1Click() {
    ListBox3->clearSelection();
    ShowSelectedLoudspeakers();
}

// Fills the five loudspeaker fields from the selection. One selected element supplies the
// reference values and every selected one is compared with them: two loudspeakers with X 1000 and
// 1000 but Y 500 and 700 show 1000 in black for X and str::SeveralValues in grey for Y. In
// multiselect mode the selected microphones take part too, but only in X, Y and Z.
void TForm1::ShowSelectedLoudspeakers() {
    const TAppState& s = State();
    const char sep = DecimalSeparator();
    bool same[5] = {true, true, true, true, true};
    double ref[5] = {};
    int lsRef = -1;
    int micRef = -1;
    // Running backwards leaves the values of the lowest selected row as the reference.
    for (int i = ListBox1->count() - 1; i >= 0; --i) {
        if (ListBox1->item(i)->isSelected()) {
            const TLoudspeaker& l = s.Project.LS[i][s.CurrentGrLS];
            ref[0] = l.X;
            ref[1] = l.Y;
            ref[2] = l.Z;
            ref[3] = l.Amp;
            ref[4] = l.Delay;
            lsRef = i;
        }
    }
    // A selected microphone replaces the reference coordinates but leaves amplitude and delay from
    // the loudspeaker. The loudspeakers are compared only after this, so both kinds are measured
    // against the same X, Y and Z.
    if (s.MultiSelect) {
        for (int i = ListBox2->count() - 1; i >= 0; --i) {
            if (ListBox2->item(i)->isSelected()) {
                const TMicrophone& m = s.Project.Mic[i];
                ref[0] = m.X;
                ref[1] = m.Y;
                ref[2] = m.Z;
                micRef = i;
            }
        }
    }
    auto compare = [&](int k, double v) {
        // The tolerance keeps values that differ only by rounding from being shown as several
        // values.
        if (std::fabs(v - ref[k]) > 1e-10) {
            same[k] = false;
        }
    };
    if (lsRef >= 0) {
        for (int i = 0; i < ListBox1->count(); ++i) {
            if (ListBox1->item(i)->isSelected()) {
                const TLoudspeaker& l = s.Project.LS[i][s.CurrentGrLS];
                compare(0, l.X);
                compare(1, l.Y);
                compare(2, l.Z);
                compare(3, l.Amp);
                compare(4, l.Delay);
            }
        }
    }
    if (micRef >= 0) {
        for (int i = 0; i < ListBox2->count(); ++i) {
            if (ListBox2->item(i)->isSelected()) {
                const TMicrophone& m = s.Project.Mic[i];
                compare(0, m.X);
                compare(1, m.Y);
                compare(2, m.Z);
            }
        }
    }
    TEdit* fields[5] = {EditLSX, EditLSY, EditLSZ, EditLSAmp, EditLSDelay};
    auto show = [&](int k) {
        if (same[k]) {
            SetEditTextSilently(fields[k], QString::fromStdString(FormatGeneral(ref[k], sep)), ColorBlack);
        } else {
            SetEditTextSilently(fields[k], Q(str::SeveralValues), ColorGrey);
        }
        fields[k]->setCursorPosition(0);  // a text wider than the field shows from its start
    };
    if (lsRef >= 0) {
        for (int k = 0; k < 5; ++k) {
            show(k);
        }
    } else {
        // Without a selected loudspeaker all five fields are emptied; if microphones are selected,
        // the block below then fills the three coordinates again, leaving amplitude and delay
        // blank.
        for (TEdit* f : fields) {
            SetEditTextSilently(f, QString(), ColorBlack);
        }
    }
    if (micRef >= 0) {
        for (int k = 0; k < 3; ++k) {
            show(k);
        }
    }
    DrawRoomView();
}

// The microphone counterpart of ShowSelectedLoudspeakers: the lowest selected row gives the
// reference, and a coordinate is shown only if it is exactly equal in every selected row. Without
// a selection the fields are emptied.
void TForm1::ListBox2Click() {
    const TAppState& s = State();
    const char sep = DecimalSeparator();
    int ref = -1;
    for (int i = ListBox2->count() - 1; i >= 0; --i) {
        if (ListBox2->item(i)->isSelected()) {
            ref = i;
        }
    }
    TEdit* fields[3] = {EditMicX, EditMicY, EditMicZ};
    if (ref < 0) {
        for (TEdit* f : fields) {
            SetEditTextSilently(f, QString(), ColorBlack);
        }
    } else {
        const TMicrophone& r = s.Project.Mic[ref];
        const double refValues[3] = {r.X, r.Y, r.Z};
        bool same[3] = {true, true, true};
        for (int i = 0; i < ListBox2->count(); ++i) {
            if (ListBox2->item(i)->isSelected()) {
                const TMicrophone& m = s.Project.Mic[i];
                const double v[3] = {m.X, m.Y, m.Z};
                for (int k = 0; k < 3; ++k) {
                    same[k] = same[k] && v[k] == refValues[k];
                }
            }
        }
        for (int k = 0; k < 3; ++k) {
            if (same[k]) {
                SetEditTextSilently(fields[k], QString::fromStdString(FormatGeneral(refValues[k], sep)),
                                    ColorBlack);
            } else {
                SetEditTextSilently(fields[k], Q(str::SeveralValues), ColorGrey);
            }
            fields[k]->setCursorPosition(0);
        }
    }
    DrawRoomView();
}

// Called by eventFilter for all three lists. New and copy work only in a list whose Tag is 0; with
// another Tag, Delete removes the entries selected in the box. A key handled here is not passed on
// to the list.
void TForm1::ListBox1KeyDown(QListWidget* sender, QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const int tag = sender->property("Tag").toInt();
    if (ctrl && IsPhysicalKey(event, Qt::Key_A, 0x0424, 38)) {
        if (sender->selectionMode() != QAbstractItemView::SingleSelection) {
            sender->selectAll();
        }
    } else if (ctrl && tag == 0 && IsPhysicalKey(event, Qt::Key_N, 0x0422, 57)) {
        BitBtnNewLSClick();
    } else if (ctrl && tag == 0 && IsPhysicalKey(event, Qt::Key_C, 0x0421, 54)) {
        BitBtnCopyLSClick();
    } else if (event->key() == Qt::Key_Delete) {
        if (tag == 0) {
            BitBtnDelLSClick();
        } else {
            DeleteBoxEntries();
        }
    } else {
        // Other keys, such as the arrows, go to the list at once, so that the selection has
        // already moved when eventFilter runs the click action. The flag lets the event through
        // the filter.
        forwardingListEvent_ = true;
        QApplication::sendEvent(sender, event);
        forwardingListEvent_ = false;
    }
}

bool TForm1::MultiSelectBoxShown() const {
    // isHidden() reports the box's own state, whereas isVisible() would also be false while the
    // window around it is not shown.
    return !GroupBoxMultiSelect->isHidden();
}

void TForm1::BitBtnNewLSClick() {
    TProjectStep step(*this, str::StepNew);
    const int tab = TabControl1->currentIndex();
    if (tab == MicrophoneTab) {
        NewElement(ListBox2);
        ListBox2Click();
    } else if (tab == LoudspeakerTab && !MultiSelectBoxShown()) {
        // While the box covers the loudspeaker list, nothing is added to the list hidden behind
        // it.
        NewElement(ListBox1);
        ListBox1Click();
    }
}

// Appends a row and makes it the only selected one. The project table is not written here: the row
// shows the slot at its position, which DeleteSelected resets whenever it frees one.
void TForm1::NewElement(QListWidget* list) {
    const int count = list->count();
    if (count >= MaxLoudspeakers) {
        dialogs_->MessageBox(str::CaptionWarning,
                             std::string(str::ListFullNew) + str::LineBreak + str::ListLimit,
                             TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    if (list == ListBox1) {
        ListBox1->addItem(Name(str::LSPrefix, count + 1));
    } else {
        // The row count before adding is the new row's position, while the names count from 1:
        // with three rows listed, the new one is row 3 and is named with 4. The choice boxes must
        // grow along with the list, since their entries are matched to microphones by position.
        ListBox2->addItem(Name(str::MicPrefix, count + 1));
        MicCapacity();
        for (TComboBox* combo : MicAFCComboBox) {
            combo->addItem(Name(str::MicPrefix, count + 1));
        }
        burst_->MicAdded(Name(str::MicPrefix, count + 1));  // the burst tabs' choices too
    }
    list->clearSelection();
    list->item(count)->setSelected(true);
    // NoUpdate moves the keyboard position to the new row without touching the selection just
    // made.
    list->setCurrentRow(count, QItemSelectionModel::NoUpdate);
}

void TForm1::BitBtnCopyLSClick() {
    TProjectStep step(*this, str::StepCopy);
    const int tab = TabControl1->currentIndex();
    if (tab != MicrophoneTab && (tab != LoudspeakerTab || MultiSelectBoxShown())) {
        return;
    }
    TAppState& s = State();
    QListWidget* list = tab == LoudspeakerTab ? ListBox1 : ListBox2;
    // Taken before the loop, so the rows appended below are not copied in their turn. With rows 0
    // and 2 of three selected, the copies become rows 3 and 4 and end up as the selection.
    const int n = list->count();
    for (int i = 0; i < n; ++i) {
        if (!list->item(i)->isSelected()) {
            continue;
        }
        list->item(i)->setSelected(false);
        // Read anew for each copy, because the list has grown since the last one; it is both the
        // target slot and the position of the new row.
        const int count = list->count();
        if (count >= MaxLoudspeakers) {
            dialogs_->MessageBox(str::CaptionWarning,
                                 std::string(str::ListFullCopy) + str::LineBreak + str::ListLimit,
                                 TMsgIcon::Warning, TMsgButtons::Ok);
            continue;
        }
        if (tab == LoudspeakerTab) {
            s.Project.LS[count][s.CurrentGrLS] = s.Project.LS[i][s.CurrentGrLS];
            ListBox1->addItem(Name(str::LSPrefix, count + 1));
            MarkOutputsStale(StaleGroup);
        } else {
            s.Project.Mic[count] = s.Project.Mic[i];
            ListBox2->addItem(Name(str::MicPrefix, count + 1));
            MicCapacity();
            for (TComboBox* combo : MicAFCComboBox) {
                combo->addItem(Name(str::MicPrefix, count + 1));
            }
            burst_->MicAdded(Name(str::MicPrefix, count + 1));  // the burst tabs' choices too
        }
        list->item(count)->setSelected(true);
    }
    // The fields follow the selection: the next typed value goes to the copies.
    if (tab == LoudspeakerTab) {
        ListBox1Click();
    } else {
        ListBox2Click();
    }
}

void TForm1::BitBtnDelLSClick() {
    TProjectStep step(*this, str::StepDelete);
    const int tab = TabControl1->currentIndex();
    if (tab != LoudspeakerTab && tab != MicrophoneTab) {
        return;
    }
    QListWidget* list = tab == LoudspeakerTab ? ListBox1 : ListBox2;
    DeleteSelected(list);
    // The last remaining row is never removed, so it may still be selected after the deletion.
    list->clearSelection();
    if (tab == LoudspeakerTab) {
        ListBox1Click();
    } else {
        ListBox2Click();
    }
}

// Deletes the selected elements of one list from the project and closes the gaps. Going from the
// end keeps the positions of rows not yet visited valid. With four rows and p = 1, slots 2 and 3
// move to 1 and 2, and slot 3 is reset.
void TForm1::DeleteSelected(QListWidget* list) {
    TAppState& s = State();
    for (int p = list->count() - 1; p >= 0; --p) {
        if (!list->item(p)->isSelected()) {
            continue;
        }
        const int count = list->count();
        if (list == ListBox1) {
            const int g = s.CurrentGrLS;
            for (int i = p; i + 1 < count; ++i) {
                s.Project.LS[i][g] = s.Project.LS[i + 1][g];
            }
            s.Project.LS[count - 1][g] = TLoudspeaker{};
            MarkOutputsStale(StaleGroup);
        } else {
            for (int i = p; i + 1 < count; ++i) {
                s.Project.Mic[i] = s.Project.Mic[i + 1];
            }
            s.Project.Mic[count - 1] = TMicrophone{};
            for (int slot = 0; slot < NumSlots; ++slot) {
                TComboBox* combo = MicAFCComboBox[slot];
                const int index = combo->ItemIndex();
                // Microphone p is entry p + 1 of the box. If microphone 1 is deleted, a box on
                // entry 2 goes back to 0 and its status text is cleared, while a box on entry 3
                // moves to 2 and so keeps the same microphone.
                if (index == p + 1) {
                    combo->SetItemIndex(0);
                    OutAFCStatusEdit[slot]->setText(QString());
                } else if (index > p + 1) {
                    combo->SetItemIndex(index - 1);
                }
                // The index was corrected first, so the entry dropped from the end is not the
                // current one. Two entries remain at least, matching the single row the list
                // always keeps. Signals are blocked so that the removal sets off no handler of the
                // box.
                if (combo->count() > 2) {
                    const QSignalBlocker block(combo);
                    combo->removeItem(combo->count() - 1);
                }
            }
            burst_->MicDeleted(p);  // the burst tabs' choices too
        }
        // The row at the end goes, not row p: the names are numbered by position and the values
        // have already moved down. The rows still to be visited lie before it and keep their
        // selection.
        if (list->count() > 1) {
            delete list->takeItem(list->count() - 1);
        }
    }
}

void TForm1::DeleteBoxEntries() {
    // The box lists the selected elements; its selected entries are deleted from the project and
    // the others stay selected (at their new positions).
    std::vector<int> doomed[2];
    std::vector<int> kept[2];
    for (int r = 0; r < ListBox3->count(); ++r) {
        const QListWidgetItem* entry = ListBox3->item(r);
        const int kind = entry->data(BoxKindRole).toInt();
        (entry->isSelected() ? doomed : kept)[kind].push_back(entry->data(BoxIndexRole).toInt());
    }
    // Returns before the step object is created, so pressing Delete with nothing selected in the
    // box creates none.
    if (doomed[0].empty() && doomed[1].empty()) {
        return;
    }
    TProjectStep step(*this, str::StepDelete);
    QListWidget* lists[2] = {ListBox1, ListBox2};
    for (int kind = 0; kind < 2; ++kind) {
        QListWidget* list = lists[kind];
        // DeleteSelected works on the selection of the list, which here holds kept and doomed
        // elements together; it is narrowed to the doomed ones first.
        list->clearSelection();
        for (int i : doomed[kind]) {
            list->item(i)->setSelected(true);
        }
        DeleteSelected(list);
        list->clearSelection();
        for (int i : kept[kind]) {
            const auto below =
                std::count_if(doomed[kind].begin(), doomed[kind].end(), [i](int d) { return d < i; });
            // Each deleted element below a kept one moves it down by one: with 1 and 3 deleted,
            // the element at 4 is found at 4 - 2 = 2.
            list->item(i - static_cast<int>(below))->setSelected(true);
        }
    }
    if (kept[0].empty() && kept[1].empty()) {
        // With no element left selected the multiselect mode ends; this must precede
        // ShowMultiselect, which reads the flag to choose between box and list.
        State().MultiSelect = false;
    }
    ShowMultiselect();
}

// Returns how many microphones can still be added and shows it in the hint of the count field. A
// single listed row whose coordinates add up to zero counts as free, since the list shows one row
// even when there is no microphone.
int TForm1::MicCapacity() {
    int c = MaxMicrophones - ListBox2->count();
    const TMicrophone& first = State().Project.Mic[0];
    if (c == MaxMicrophones - 1 && first.X + first.Y + first.Z == 0) {
        c = MaxMicrophones;
    }
    EditMicCount->setToolTip(Q(str::CapacityHintPrefix) + QString::number(c));
    return c;
}

void TForm1::ShowMultiselect() {
    const TAppState& s = State();
    // The box takes the list group's place; the group is hidden behind it, so neither its list
    // nor its buttons can take keys or clicks meant for the box.
    const bool boxHadFocus = ListBox3->hasFocus();
    GroupBoxMultiSelect->setVisible(s.MultiSelect);
    GroupBoxLSList->setVisible(!s.MultiSelect);
    if (!s.MultiSelect) {
        // Hiding the box takes the focus from it, hence the question before the change; the
        // loudspeaker list takes over, so the keys keep working.
        if (boxHadFocus) {
            ListBox1->setFocus();
        }
        return;
    }
    GroupBoxMultiSelect->raise();
    {
        // The tab's own change signal is held back and the handler is called directly below, so it
        // runs exactly once, even when this tab was already the current one.
        const QSignalBlocker block(TabControl1);
        TabControl1->setCurrentIndex(LoudspeakerTab);
    }
    TabControl1Change();
}

// Lists the selected loudspeakers, then the selected microphones. Each entry keeps its kind and
// its row, which DeleteBoxEntries uses to find the element again, so the box has to be refilled
// once rows have moved.
void TForm1::FillMultiselectBox() {
    ListBox3->setCurrentRow(-1);
    ListBox3->clear();
    QListWidget* lists[2] = {ListBox1, ListBox2};
    for (int kind = 0; kind < 2; ++kind) {
        for (int i = 0; i < lists[kind]->count(); ++i) {
            if (lists[kind]->item(i)->isSelected()) {
                auto* entry = new QListWidgetItem(lists[kind]->item(i)->text());
                entry->setData(BoxKindRole, kind);
                entry->setData(BoxIndexRole, i);
                ListBox3->addItem(entry);
            }
        }
    }
}

}  // namespace zv
