// The interference panel: the map settings, the 16 map slots with their job control, the map
// view and its two scale fields.
#include <QKeyEvent>

#include "engine/area_grid.h"
#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {
namespace {

// A slot's frequency or shift: a decimal number greater than 0, else nothing.
std::optional<double> PositiveNumber(const TEdit* edit) {
    // The default of -1 makes unreadable text fail the same test as zero and negative numbers.
    const double v = ParseWithDefault(edit->text().toStdString(), DecimalSeparator(), -1.0);
    if (v > 0) {
        return v;
    }
    return std::nullopt;
}

}  // namespace

// Connects the controls of slot s. The handlers find their slot through the sender's Tag, so it
// must equal s. A new group, frequency or shift restarts the job, while the tick box just redraws.
void TForm1::AttachAreaSlotHandlers(int s) {
    GrLSAreaComboBox[s]->OnChange = [this](TComboBox* c) { StartAreaSlot(c->Tag); };
    FreqAreaEdit[s]->OnChange = [this](TEdit* e) { EditFreqAreaChange(e); };
    TransAreaEdit[s]->OnChange = [this](TEdit* e) { EditFreqAreaChange(e); };
    OutAreaStatusEdit[s]->OnChange = [this](TEdit* e) { EditOutStatusAreaChange(e); };
    OutAreaCheckBox[s]->OnClick = [this](TCheckBox*) { DrawAreaView(); };
    for (TEdit* e : {FreqAreaEdit[s], TransAreaEdit[s]}) {
        e->OnKeyPress = [this](TEdit* f, QKeyEvent* k) { return EditDecimalSeparatorKeyPress(f, k); };
        e->OnClick = [this](TEdit* f) { EditClickSelectAll(f); };
        e->OnExit = [this](TEdit* f) { EditFreqAreaExit(f); };
        connect(e, &TEdit::Entered, this, &TForm1::EditEnter);
    }
}

// Connects the controls shared by all map slots. A new palette repaints finished maps from stored
// levels, whereas a new orientation needs every slot computed again.
void TForm1::AttachAreaHandlers() {
    ComboBox7->OnChange = [this](TComboBox*) { ComboBox7Change(); };
    ComboBox8->OnChange = [this](TComboBox*) {
        // Every running job belongs to the old plane: stop them all before any slot restarts, so
        // that none finishes with the old plane while an earlier slot's restart waits.
        for (auto& worker : areaWorker_) {
            if (worker && !closed_) {
                worker->Terminate();
            }
        }
        for (int s = 0; s < NumSlots; ++s) {
            StartAreaSlot(s);
        }
    };
    connect(Button8, &QPushButton::clicked, this, [this] { ButtonRecalcAreaClick(); });
    for (TEdit* e : {EditAreaMaxAmp, EditAreaMinAmp}) {
        e->OnChange = [this](TEdit* f) { EditAreaMaxAmpChange(f); };
    }
    // EditDelta shares the exit and key handling of the scale fields but not their change handler
    // above.
    for (TEdit* e : {EditAreaMaxAmp, EditAreaMinAmp, EditDelta}) {
        e->OnExit = [this](TEdit*) { EditAreaMaxAmpExit(); };
        // EditAreaMaxAmpKeyPress answers whether the key is accepted, and this hook passes on the
        // opposite.
        e->OnKeyPress = [this](TEdit* f, QKeyEvent* k) { return !EditAreaMaxAmpKeyPress(f, k); };
    }
}

// Restarts one map slot. The old job is ended first, then group, shift and frequency are checked
// in turn, and only a complete set reaches the grid and the new worker. The status is cleared
// before the checks, so an incomplete slot shows an empty one.
void TForm1::StartAreaSlot(int s) {
    TAppState& st = State();
    if (closed_) {
        return;
    }
    TEdit* status = OutAreaStatusEdit[s];
    status->SetFontColor(ColorBlack);
    status->setText(QString());
    auto& worker = areaWorker_[s];
    if (worker) {
        worker->Terminate();
        // The wait must come before the grid is rebuilt below, since workers are handed the same
        // areaMap_.
        worker->WaitFor();
    }
    const int g = GrLSAreaComboBox[s]->ItemIndex();
    if (g < 1 || g > NumGroups) {
        return;
    }
    const auto shift = PositiveNumber(TransAreaEdit[s]);
    if (!shift) {
        return;
    }
    const auto freq = PositiveNumber(FreqAreaEdit[s]);
    if (!freq) {
        OutAreaCheckBox[s]->setChecked(false);
        DrawAreaView();
        return;
    }
    worker.reset();
    // No selection (-1) counts as the first orientation.
    const auto orientation = static_cast<TAreaOrientation>(std::max(0, ComboBox8->ItemIndex()));
    const TRoomProject& p = st.Project;
    if (BuildAreaGrid(p.RoomX, p.RoomY, p.RoomZ, orientation, ComboBox9->currentText().toInt(), *areaMap_,
                      s)) {
        // XHigh and YHigh are the highest indexes, so an XHigh of 99 needs an image 100 pixels
        // wide.
        ResizeAreaImage(BitMapDiffus[s], areaMap_->XHigh[s] + 1, areaMap_->YHigh[s] + 1);
    }
    OutAreaCheckBox[s]->setChecked(false);
    status->setText(Q(str::StatusComputing));
    worker = std::make_unique<TSimpleAreaThread>(st, *areaMap_, *this);
    worker->NumThread = s;
    worker->SetLowestPriority(true);
    worker->GrLS = g - 1;
    worker->Freq = *freq;
    // The plane lies at the shift as typed, fractions of a millimetre included.
    FillAreaShift(*areaMap_, s, orientation, *shift);
    worker->StartWorker();
}

// Writing the done text also runs EditOutStatusAreaChange through the field's OnChange, which
// renders and ticks the slot.
void TForm1::SetAreaStatusText(int slot, const std::string& text) {
    if (OutAreaStatusEdit[slot]) {
        OutAreaStatusEdit[slot]->setText(QString::fromStdString(text));
    }
}

// Judges just the edited field; StartAreaSlot checks the other one. Text that is no positive
// number turns red and leaves a running job and the map alone.
void TForm1::EditFreqAreaChange(TEdit* sender) {
    if (PositiveNumber(sender)) {
        sender->SetFontColor(ColorBlack);
        StartAreaSlot(sender->Tag);
    } else {
        sender->SetFontColor(ColorRed);
    }
}

// Runs on leaving a frequency or shift field. An empty field passes as an unused slot. Bad text is
// replaced by the text held since the field was entered, if history_ has it, and the warning then
// says so.
void TForm1::EditFreqAreaExit(TEdit* sender) {
    if (sender->text().isEmpty() || PositiveNumber(sender)) {
        return;
    }
    std::string text = std::string(str::BadNumber) + str::LineBreak +
                       (sender == FreqAreaEdit[sender->Tag] ? str::AreaFreqRule : str::AreaShiftRule);
    if (history_->Entered(sender)) {
        text += str::LineBreak + EntryRestoredNote(history_->RestoreFieldEntry(sender));
        EditFreqAreaChange(sender);  // judges the value put back and computes the slot with it
    }
    dialogs_->MessageBox(str::CaptionWarning, text, TMsgIcon::Warning, TMsgButtons::Ok);
    EditClickSelectAll(sender);
}

void TForm1::EditOutStatusAreaChange(TEdit* sender) {
    const int s = sender->Tag;
    if (sender->text() == Q(str::StatusDone)) {
        // The map is rendered before the tick, because ticking runs DrawAreaView, which shows this
        // image.
        RenderArea(s);
        OutAreaCheckBox[s]->setChecked(true);
        sender->SetBold(true);
    } else {
        sender->SetBold(false);
    }
}

// Paints the slot's stored levels into its image with the current palette; no levels are computed,
// so palette and scale changes are cheap.
void TForm1::RenderArea(int slot) {
    const TRoomProject& p = State().Project;
    RenderAreaSlot(p.RoomX, p.RoomY, p.RoomZ, *areaMap_, slot, AreaPalette, BitMapDiffus[slot]);
}

void TForm1::BuildAreaPaletteFromList() {
    AreaPalette = BuildAreaPalette(static_cast<TAreaPaletteKind>(std::max(0, ComboBox7->ItemIndex())));
}

// Stale maps are repainted as well, since MarkOutputsStale changes a status's colour and not its
// done text. Slots still computing get the new palette when they finish.
void TForm1::ComboBox7Change() {
    BuildAreaPaletteFromList();
    for (int s = 0; s < NumSlots; ++s) {
        if (OutAreaStatusEdit[s]->text() == Q(str::StatusDone)) {
            RenderArea(s);
        }
    }
    DrawAreaView();
}

// Restarts the slots whose map is not valid; those with incomplete fields stop early in
// StartAreaSlot.
void TForm1::ButtonRecalcAreaClick() {
    for (int s = 0; s < NumSlots; ++s) {
        if (!State().OutputValid[s][OutArea]) {
            StartAreaSlot(s);
        }
    }
}

// Gathers the tick marks, images, room size and orientation into one input and paints the view. It
// does nothing while another tab is in front, because Image1 is shared.
void TForm1::DrawAreaView() {
    if (closed_ || TabControl1->currentIndex() != AreaTab) {
        return;
    }
    const TRoomProject& p = State().Project;
    TAreaViewInput in;
    FillAreaViewLevels(*areaMap_, in);
    for (int s = 0; s < NumSlots; ++s) {
        in.Slots[s].Shown = OutAreaCheckBox[s]->isChecked();
        // Points at the slot's own image without copying it, so the input must not outlive this
        // call.
        in.Slots[s].Image = &BitMapDiffus[s];
    }
    in.RoomX = p.RoomX;
    in.RoomY = p.RoomY;
    in.RoomZ = p.RoomZ;
    in.Orientation = static_cast<TAreaOrientation>(std::max(0, ComboBox8->ItemIndex()));
    in.DecimalSeparator = DecimalSeparator();
    QImage& picture = Image1->Picture();
    if (picture.size() != Image1->size()) {
        picture = QImage(Image1->size(), QImage::Format_RGB32);
    }
    zv::DrawAreaView(picture, in, AreaPalette, font());
    Image1->update();
}

// The two limits are judged together, as one is acceptable only in view of the other. A refused
// pair leaves the last good scale in areaMap_, from which EditAreaMaxAmpExit can refill the
// fields. An accepted one repaints the finished maps without starting jobs.
void TForm1::EditAreaMaxAmpChange(TEdit* sender) {
    const auto scale =
        AreaScaleToApply(EditAreaMaxAmp->text().toStdString(), EditAreaMinAmp->text().toStdString());
    if (!scale) {
        sender->SetFontColor(ColorRed);
        return;
    }
    sender->SetFontColor(ColorBlack);
    // Element 0 holds the scale that the fields show.
    areaMap_->MaxAmp[0] = scale->Top;
    areaMap_->MinAmp[0] = scale->Bottom;
    for (int s = 0; s < NumSlots; ++s) {
        if (OutAreaStatusEdit[s] && OutAreaStatusEdit[s]->text() == Q(str::StatusDone)) {
            RenderArea(s);
        }
    }
    DrawAreaView();
}

// Puts the scale in force back into both fields when AreaScaleExitRestores finds their texts not
// fit to stay.
void TForm1::EditAreaMaxAmpExit() {
    if (!AreaScaleExitRestores(EditAreaMaxAmp->text().toStdString(), EditAreaMinAmp->text().toStdString())) {
        return;
    }
    EditAreaMaxAmp->setText(QString::number(RoundHalfEven(areaMap_->MaxAmp[0])));
    EditAreaMinAmp->setText(QString::number(RoundHalfEven(areaMap_->MinAmp[0])));
}

bool TForm1::EditAreaMaxAmpKeyPress(TEdit* sender, QKeyEvent* event) {
    char32_t key;
    if (event->key() == Qt::Key_Backspace) {
        key = U'\b';
    } else if (event->text().size() == 1) {
        key = event->text().at(0).unicode();
    } else {
        return true;  // keys that type nothing keep their editing function
    }
    // A typed character replaces the selection, so its place is the selection's start: with "34"
    // selected in "12345" that is 2, wherever the cursor stands.
    const int caret = sender->hasSelectedText() ? sender->selectionStart() : sender->cursorPosition();
    return AreaScaleKeyAccepted(key, sender->text().toStdString(), caret, sender->hasSelectedText(),
                                sender->Tag);
}

}  // namespace zv
