// The AFC panel: the grid selectors, the 16 output slots and their job control.
#include <QPainter>

#include "engine/freq_grid.h"
#include "painting/qt_text.h"
#include "strings/string_consts.h"
#include "ui/burst_panel.h"
#include "ui/export_menu.h"
#include "ui/main_window.h"
#include "ui/measurement_list.h"

namespace zv {

// Copies the chosen limits and point count into the state and fills FreqTable from them. Jobs read
// the state's grid, so ComboBox3Change asks them to stop before calling this. Text that is no
// integer reads as 0.
void TForm1::BuildFreqTable() {
    TAppState& s = State();
    s.FreqLoHz = static_cast<std::uint16_t>(ComboBox3->currentText().toInt());
    s.FreqHiHz = static_cast<std::uint16_t>(ComboBox4->currentText().toInt());
    s.FreqPoints = ComboBox5->currentText().toInt();
    BuildFreqGrid(s.FreqLoHz, s.FreqHiHz, s.FreqPoints, ComboBox13->ItemIndex() != 0, s.FreqTable.data());
}

// Restarts one slot: ends its earlier job, then reads the selectors, and either leaves the slot
// idle or starts a new worker. Nothing happens while a project loads or after closing.
void TForm1::StartAfcWorker(int slot) {
    TAppState& s = State();
    if (s.ProjectLoading || closed_) {
        return;
    }
    TEdit* status = OutAFCStatusEdit[slot];
    status->SetFontColor(ColorBlack);
    status->setText(QString());
    auto& worker = afcWorker_[slot];
    if (worker) {
        worker->Terminate();
        worker->WaitFor();  // services pending reports, which may still write the status
    }
    const int g = GrLSAFCComboBox[slot]->ItemIndex();
    const int m = MicAFCComboBox[slot]->ItemIndex();
    // Typed text gives -1; an index past the listed groups or microphones names nothing either.
    if (g < 1 || g > NumGroups || m < 1 || m > ListBox2->count()) {
        OutAFCCheckBox[slot]->setChecked(false);
        DrawAfcPlot();
        return;  // the ended worker object stays until the next start or shutdown
    }
    // The old worker is destroyed before its successor exists, and the box is unticked until
    // EditOutStatusChange sees the done text.
    worker.reset();
    OutAFCCheckBox[slot]->setChecked(false);
    status->setText(Q(str::StatusComputing));
    worker = std::make_unique<TSimpleAfcThread>(s, *this);
    worker->NumThread = slot;
    worker->SetLowestPriority(true);
    // Entry 0 of the selectors is the "no choice" line, so entry 1 stands for group 0 and
    // microphone 0.
    worker->GrLS = g - 1;
    worker->SelMic = m - 1;
    worker->LoFreq = 0;
    worker->HiFreq = s.FreqPoints;
    worker->StartWorker();
}

void TForm1::SetAfcStatusText(int slot, const std::string& text) {
    if (OutAFCStatusEdit[slot]) {
        OutAFCStatusEdit[slot]->setText(QString::fromStdString(text));
    }
}

// Marks results as outdated without deleting them or stopping jobs: the valid flag drops and the
// status turns red, which ButtonRecalcAFCClick and ButtonRecalcAreaClick later act on. StaleGroup
// takes its group from CurrentGrLS; mic, counted from 0, matters only for StaleMic.
void TForm1::MarkOutputsStale(TStaleKind kind, int mic) {
    TAppState& s = State();
    for (int i = 0; i < NumSlots; ++i) {
        switch (kind) {
            case StaleAll:
                s.OutputValid[i] = {false, false, false};
                OutAFCStatusEdit[i]->SetFontColor(ColorRed);
                OutAreaStatusEdit[i]->SetFontColor(ColorRed);
                break;
            case StaleGroup:
                // A slot's AFC and area selectors may name different groups, so each output is
                // judged on its own. With CurrentGrLS 2, entry 3 matches.
                if (GrLSAFCComboBox[i]->ItemIndex() - 1 == s.CurrentGrLS) {
                    s.OutputValid[i][OutAfc] = false;
                    OutAFCStatusEdit[i]->SetFontColor(ColorRed);
                }
                if (GrLSAreaComboBox[i]->ItemIndex() - 1 == s.CurrentGrLS) {
                    s.OutputValid[i][OutArea] = false;
                    OutAreaStatusEdit[i]->SetFontColor(ColorRed);
                }
                break;
            case StaleMic:
                // The area output stays valid here, since StartAreaSlot reads no microphone.
                if (MicAFCComboBox[i]->ItemIndex() - 1 == mic) {
                    s.OutputValid[i][OutAfc] = false;
                    OutAFCStatusEdit[i]->SetFontColor(ColorRed);
                }
                break;
        }
    }
    // The burst slots turn stale the same way.
    if (burst_) {
        burst_->MarkStale(kind, mic);
    }
}

void TForm1::RefillMicSelectors() {
    for (TComboBox* combo : MicAFCComboBox) {
        // Signals are blocked so that nothing connected to them reacts to a half-filled list.
        const QSignalBlocker block(combo);
        combo->clear();
        combo->addItem(Q(str::NoChoice));
        for (int i = 0; i < ListBox2->count(); ++i) {
            combo->addItem(ListBox2->item(i)->text());
        }
        combo->SetItemIndex(0);
    }
    // The burst tabs' microphone choices too.
    if (burst_) {
        burst_->RefillMicSelectors();
    }
}

std::array<TAfcPlotSlot, NumSlots> TForm1::AfcPlotSlots() const {
    std::array<TAfcPlotSlot, NumSlots> slots{};
    for (int i = 0; i < NumSlots; ++i) {
        slots[i].Ticked = OutAFCCheckBox[i]->isChecked();
        slots[i].Color = OutAFCColorBox[i]->Selected();
    }
    return slots;
}

// Image1 is shared with the other tabs' views, so drawing is skipped unless the AFC tab is in
// front.
void TForm1::DrawAfcPlot() {
    if (closed_ || TabControl1->currentIndex() != AfcTab) {
        return;
    }
    QImage& picture = Image1->Picture();
    if (picture.size() != Image1->size()) {
        picture = QImage(Image1->size(), QImage::Format_RGB32);
    }
    // The zv:: prefix picks the free function; without it the name would find this member. With no
    // measurement list the overlays are empty.
    zv::DrawAfcPlot(picture, State(), AfcPlotSlots(), CheckBox2->isChecked(), font(),
                    measurements_ ? measurements_->Overlays() : std::vector<TAfcPlotOverlay>{});
    // Drawn after the curves, so the marks lie on top of them.
    viewExport_->DrawModeMarks(picture);
    Image1->update();
}

void TForm1::ComboBoxChange(TComboBox* sender) {
    StartAfcWorker(sender->Tag);
}

// The status text doubles as the completion signal: the done text ticks the slot's box. Other
// texts take away the bold type but leave the tick as it is.
void TForm1::EditOutStatusChange(TEdit* sender) {
    if (sender->text() == Q(str::StatusDone)) {
        OutAFCCheckBox[sender->Tag]->setChecked(true);
        sender->SetBold(true);
    } else {
        sender->SetBold(false);
    }
}

void TForm1::CheckBox1Click() {
    DrawAfcPlot();
}

void TForm1::ColorBox1Change() {
    DrawAfcPlot();
}

void TForm1::ComboBox3Change() {
    // Every running job belongs to the old grid. Ask them all to stop before the grid changes:
    // otherwise one that finishes while an earlier slot's restart waits would store a curve of
    // the old grid as a current result.
    if (!State().ProjectLoading && !closed_) {
        for (auto& worker : afcWorker_) {
            if (worker) {
                worker->Terminate();
            }
        }
    }
    BuildFreqTable();
    // Must follow BuildFreqTable, because each new worker takes its range from the new FreqPoints.
    for (int i = 0; i < NumSlots; ++i) {
        StartAfcWorker(i);
    }
}

// Restarts the slots without a valid AFC result, which includes those never computed; slots
// lacking a group or microphone end inside StartAfcWorker.
void TForm1::ButtonRecalcAFCClick() {
    for (int i = 0; i < NumSlots; ++i) {
        if (!State().OutputValid[i][OutAfc]) {
            StartAfcWorker(i);
        }
    }
}

}  // namespace zv
