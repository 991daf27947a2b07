// The burst plot's context menu: the picture as PNG, the shown responses as CSV, one response as
// a WAV file.
#include <QBuffer>
#include <QMenu>
#include <memory>

#include "formats/burst.h"
#include "formats/curves.h"
#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "strings/window_texts.h"
#include "ui/burst_panel.h"
#include "ui/export_menu.h"
#include "ui/main_window.h"

namespace zv {

// The menu is a child of the form, yet the unique_ptr deletes it as soon as exec returns, so menus
// do not pile up on the form until it closes. A chosen action runs inside exec, while the menu
// still exists.
void TBurstPanel::ShowPlotMenu(const QPoint& global) {
    if (std::unique_ptr<QMenu> menu{BuildPlotMenu(&form_)}) {
        menu->exec(global);
    }
}

QMenu* TBurstPanel::BuildPlotMenu(QWidget* parent) {
    const int tab = CurrentBurstTab();
    if (tab < 0) {
        return nullptr;
    }
    auto* owned = new QMenu(parent);
    QMenu& menu = *owned;
    // A QMenu does not show the tooltips of its actions by default, and the submenu does not
    // inherit the setting, so it is switched on again there.
    menu.setToolTipsVisible(true);
    // Named as on the other views' menus.
    QAction* png = menu.addAction(Q(str::MenuSaveImage));
    png->setToolTip(Q(str::MenuSaveImageHint));
    connect(png, &QAction::triggered, this, [this] { SavePicture(); });
    QAction* csv = menu.addAction(Q(str::BurstMenuCsv));
    csv->setToolTip(Q(str::BurstMenuCsvHint));
    connect(csv, &QAction::triggered, this, [this] { SaveCsv(); });
    QMenu* wav = menu.addMenu(Q(str::BurstMenuWav));
    wav->menuAction()->setToolTip(Q(str::BurstMenuWavHint));
    wav->setToolTipsVisible(true);
    for (int i = 0; i < NumSlots; ++i) {
        const TBurstSlot& s = slots_[tab][i];
        // Valid is not asked, so a stale result is still offered as long as its slot is ticked.
        // The choice is fixed while the menu is built; the save methods test the slots again when
        // clicked.
        if (!s.Check->isChecked() || !s.Result) {
            continue;
        }
        QAction* action = wav->addAction(SlotCaption(tab, i));
        action->setToolTip(Q(str::BurstWavScaleHint) + QString::fromStdString(FormatGeneral(
                                                           BurstWavScale(*s.Result), DecimalSeparator())));
        // The row is captured by value, because the loop variable is gone when the action fires.
        // The tab is not captured: SaveWav asks for the current one.
        connect(action, &QAction::triggered, this, [this, i] { SaveWav(i); });
    }
    // The submenu doubles as the test for any shown result: with no entry, both data exports are
    // greyed. The picture stays enabled, as it needs no result.
    csv->setEnabled(!wav->isEmpty());
    wav->setEnabled(!wav->isEmpty());
    return owned;
}

QString TBurstPanel::SlotCaption(int tab, int slot) const {
    const TBurstSlot& s = slots_[tab][slot];
    const TBurstTabControls& c = controls_[tab];
    // Group and microphone belong to the slot on tab 0 and to the whole tab on tab 1, so the
    // pointers must be picked by tab, here and in the exports.
    QString what = tab == 0 ? s.Group->currentText() + QLatin1Char(' ') + s.Mic->currentText()
                            : c.Group->currentText() + QLatin1Char(' ') + c.Mic->currentText() +
                                  QStringLiteral(", ") + s.Freq->text() + Q(str::HertzSuffix);
    return Q(str::SlotEntryPrefix) + QString::number(slot + 1) + QStringLiteral(": ") + what;
}

// On tab 1, slot 2 with GrLS1, Mic_2 and 1000 gives the parts burst2, slot3, GrLS1, Mic_2 and
// 1000Hz; a negative slot leaves only burst2.
std::string TBurstPanel::BurstExportName(int tab, int slot, const char* suffix) const {
    std::vector<std::string> parts{tab == 0 ? "burst1" : "burst2"};
    if (slot >= 0) {
        const TBurstSlot& s = slots_[tab][slot];
        const TBurstTabControls& c = controls_[tab];
        parts.push_back("slot" + std::to_string(slot + 1));
        parts.push_back((tab == 0 ? s.Group : c.Group)->currentText().toStdString());
        parts.push_back((tab == 0 ? s.Mic : c.Mic)->currentText().toStdString());
        if (tab == 1) {
            parts.push_back(s.Freq->text().toStdString() + "Hz");
        }
    }
    return form_.ViewExport().ProposedName(parts, suffix);
}

void TBurstPanel::SavePicture() {
    // Off the burst tabs the index is -1, which becomes 0 here. The tab decides nothing but the
    // proposed name; the picture is whatever Image1 holds.
    const int tab = std::max(0, CurrentBurstTab());
    const auto path = form_.ViewExport().AskPath(str::BurstSavePngTitle, str::BurstPngFilter, "png",
                                                 BurstExportName(tab, -1, "png"));
    if (!path) {
        return;
    }
    // Through the exports' writer: the picture is written whole or not at all.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    form_.Image1->Picture().save(&buffer, "PNG");
    form_.ViewExport().WriteWhole(*path, bytes);
}

void TBurstPanel::SaveCsv() {
    const int tab = CurrentBurstTab();
    if (tab < 0) {
        return;
    }
    std::vector<TBurstColumn> columns;
    for (int i = 0; i < NumSlots; ++i) {
        const TBurstSlot& s = slots_[tab][i];
        if (s.Check->isChecked() && s.Result) {
            const TComboBox* group = tab == 0 ? s.Group : controls_[tab].Group;
            const TComboBox* mic = tab == 0 ? s.Mic : controls_[tab].Mic;
            // The number passed is one below the list index: ItemIndex 2 gives 1. The slot number
            // goes the other way, so row 0 is headed slot1.
            columns.push_back({"slot" + std::to_string(i + 1) + ' ' +
                                   ResponseName(group->ItemIndex() - 1, mic->ItemIndex() - 1) + " pressure",
                               &*s.Result});
        }
    }
    if (columns.empty()) {
        return;
    }
    // With only row 3 shown, first is 3 and the name carries slot4. With rows 3 and 5 shown there
    // are two columns, so -1 is passed and the name stands for the whole tab.
    int first = -1;  // named after its slot when the file holds one
    for (int i = 0; i < NumSlots && first < 0; ++i) {
        if (slots_[tab][i].Check->isChecked() && slots_[tab][i].Result) {
            first = i;
        }
    }
    const auto path =
        form_.ViewExport().AskPath(str::BurstSaveCsvTitle, str::BurstCsvFilter, "csv",
                                   BurstExportName(tab, columns.size() == 1 ? first : -1, "csv"));
    if (!path) {
        return;
    }
    form_.ViewExport().WriteWhole(*path, QByteArray::fromStdString(BurstCsv(columns)));
}

void TBurstPanel::SaveWav(int slot) {
    const int tab = CurrentBurstTab();
    if (tab < 0 || !slots_[tab][slot].Result) {
        return;
    }
    const auto path = form_.ViewExport().AskPath(str::BurstSaveWavTitle, str::BurstWavFilter, "wav",
                                                 BurstExportName(tab, slot, "wav"));
    if (!path) {
        return;
    }
    // Made in memory, then written as every export is: whole or not at all, the file kept what it was.
    std::vector<std::uint8_t> bytes;
    std::string error;
    // ResultSignal belongs to the stored result, while PendingSignal may already describe a newer
    // run. On failure the message adds the chosen path to the error, and nothing is written.
    if (!BurstWavBytes(*slots_[tab][slot].Result, slots_[tab][slot].ResultSignal, bytes, error)) {
        form_.Dialogs().MessageBox(str::CaptionError, error + str::LineBreak + *path, TMsgIcon::Error,
                                   TMsgButtons::Ok);
        return;
    }
    // The length is passed because sound data holds zero bytes, at which a plain C string would
    // end.
    form_.ViewExport().WriteWhole(
        *path, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

}  // namespace zv
