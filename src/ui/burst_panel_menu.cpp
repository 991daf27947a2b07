// The burst plot's context menu: the picture as PNG, the shown responses as CSV, one response as
// a WAV file.
#include <QBuffer>
#include <QMenu>

#include "formats/burst.h"
#include "formats/curves.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "ui/burst_panel.h"
#include "ui/export_menu.h"
#include "ui/main_window.h"

namespace zv {
namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

void TBurstPanel::ShowPlotMenu(const QPoint& global) {
    const int tab = CurrentBurstTab();
    if (tab < 0) {
        return;
    }
    QMenu menu(&form_);
    menu.setToolTipsVisible(true);
    connect(menu.addAction(Q(str::BurstMenuPng)), &QAction::triggered, this, [this] { SavePicture(); });
    QAction* csv = menu.addAction(Q(str::BurstMenuCsv));
    connect(csv, &QAction::triggered, this, [this] { SaveCsv(); });
    QMenu* wav = menu.addMenu(Q(str::BurstMenuWav));
    wav->setToolTipsVisible(true);
    for (int i = 0; i < NumSlots; ++i) {
        const TBurstSlot& s = slots_[tab][i];
        if (!s.Check->isChecked() || !s.Result) {
            continue;
        }
        QAction* action = wav->addAction(Q(str::BurstMenuSlot) + QString::number(i + 1));
        action->setToolTip(Q(str::BurstWavScaleHint) + QString::fromStdString(FormatGeneral(
                                                           BurstWavScale(*s.Result), DecimalSeparator())));
        connect(action, &QAction::triggered, this, [this, i] { SaveWav(i); });
    }
    csv->setEnabled(!wav->isEmpty());
    wav->setEnabled(!wav->isEmpty());
    menu.exec(global);
}

void TBurstPanel::SavePicture() {
    const auto path = form_.Dialogs().SaveFileName(str::BurstSavePngTitle, str::BurstPngFilter, "png");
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
            columns.push_back({"slot" + std::to_string(i + 1) + ' ' +
                                   ResponseName(group->ItemIndex() - 1, mic->ItemIndex() - 1) + " pressure",
                               &*s.Result});
        }
    }
    if (columns.empty()) {
        return;
    }
    const auto path = form_.Dialogs().SaveFileName(str::BurstSaveCsvTitle, str::BurstCsvFilter, "csv");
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
    const auto path = form_.Dialogs().SaveFileName(str::BurstSaveWavTitle, str::BurstWavFilter, "wav");
    if (!path) {
        return;
    }
    // Made in memory, then written as every export is: whole or not at all, the file kept what it was.
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!BurstWavBytes(*slots_[tab][slot].Result, slots_[tab][slot].ResultSignal, bytes, error)) {
        form_.Dialogs().MessageBox(str::CaptionError, error + str::LineBreak + *path, TMsgIcon::Error,
                                   TMsgButtons::Ok);
        return;
    }
    form_.ViewExport().WriteWhole(
        *path, QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
}

}  // namespace zv
