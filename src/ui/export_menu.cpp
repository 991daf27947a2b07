/*
 * Puts a right-click menu on the drawing surface and carries out what it offers: pictures, curves,
 * map levels, decay windows and room-mode marks. A right click on Image1 queues OpenMenuAt, which
 * shows the menu BuildMenu makes for the current tab. The slots it lists come from AfcResults and
 * MapResults, which go by the text in the slots' status fields. An export first asks for a path
 * through AskPath, then formats the window's current state into bytes and hands them to
 * WriteWhole; a cancelled dialog ends it with nothing written. The mode marks take another path:
 * SetModesShown asks for a redraw, and the redraw calls DrawModeMarks.
 */
#include "ui/export_menu.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>

#include "formats/curves.h"
#include "formats/map_csv.h"
#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "service/safe_write.h"
#include "strings/decay_texts.h"
#include "strings/string_consts.h"
#include "tune/room_modes.h"
#include "ui/decay_window.h"
#include "ui/export_names.h"
#include "ui/main_window.h"
#include "ui/measurement_list.h"
#include "ui/unsaved_work.h"

namespace zv {
namespace {

constexpr int ClickSlack = 6;  // px: a right release farther from its press is a band, not a click

QAction* AddAction(QMenu* menu, const char* text, const char* hint, const QString& name) {
    QAction* action = menu->addAction(Q(text));
    action->setToolTip(Q(hint));
    action->setObjectName(name);
    return action;
}

// Qt switches tooltips per menu, so the parent's setting does not reach the submenu. The hint for
// the submenu's own line sits on its menuAction.
QMenu* AddSubmenu(QMenu* menu, const char* text, const char* hint) {
    QMenu* sub = menu->addMenu(Q(text));
    sub->setToolTipsVisible(true);
    sub->menuAction()->setToolTip(Q(hint));
    return sub;
}

// A disabled line in a submenu without slots, so that it still opens and tells the user why there
// is nothing to choose.
void AddNothingEntry(QMenu* menu) {
    menu->addAction(Q(str::MenuNoResults))->setEnabled(false);
}

// Slots count from 0 in the code and from 1 for the user: slot 0 is shown as 1.
QString SlotEntry(int slot, const QString& what) {
    return Q(str::SlotEntryPrefix) + QString::number(slot + 1) + QStringLiteral(": ") + what;
}

}  // namespace

// Image1 must already exist here, so the window creates this object after its controls.
TViewExport::TViewExport(TForm1& form) : QObject(&form), form_(form) {
    form_.Image1->installEventFilter(this);
}

// Watches without consuming: the event goes on to the base class in each case, so the surface's
// own pointer handling still sees it.
bool TViewExport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_.Image1 &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint at = mouse->position().toPoint();
            if (event->type() == QEvent::MouseButtonPress) {
                // Kept for the release, which measures the way from here as horizontal plus
                // vertical pixels: 4 and 2 make 6, still a click; 4 and 3 make 7, a band.
                rightPress_ = at;
            } else if ((at - rightPress_).manhattanLength() <= ClickSlack) {
                // After the pointer handling of the release, which may select an element first.
                const QPoint global = mouse->globalPosition().toPoint();
                QMetaObject::invokeMethod(
                    this, [this, global] { OpenMenuAt(global); }, Qt::QueuedConnection);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void TViewExport::OpenMenuAt(QPoint global) {
    if (QMenu* menu = BuildMenu(form_.Image1)) {
        // popup returns at once while the menu stays open, so the menu has to delete itself when
        // it closes.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(global);
    }
}

// The menu is a snapshot: slots and enabled states are read now, and the slot actions capture
// their slot number by value. Build a new one for each opening.
QMenu* TViewExport::BuildMenu(QWidget* parent) {
    const int tab = form_.TabControl1->currentIndex();
    // The index is -1 when the tab bar has no current tab; tabs after AreaTab get no menu.
    if (tab < 0 || tab > AreaTab) {
        return nullptr;
    }
    auto* menu = new QMenu(parent);
    menu->setToolTipsVisible(true);
    connect(AddAction(menu, str::MenuSaveImage, str::MenuSaveImageHint, QStringLiteral("ActionSaveImage")),
            &QAction::triggered, this, [this] { SaveImage(); });
    if (tab == AfcTab) {
        QAction* curves = AddAction(menu, str::MenuExportCurves, str::MenuExportCurvesHint,
                                    QStringLiteral("ActionExportCurves"));
        // Needs a slot that is both finished and ticked, while the submenus below list finished
        // slots whether ticked or not.
        curves->setEnabled(!ShownAfcResults().empty());
        connect(curves, &QAction::triggered, this, [this] { ExportCurves(); });
        QMenu* rew = AddSubmenu(menu, str::MenuExportRew, str::MenuExportRewHint);
        for (const int slot : AfcResults()) {
            QAction* a = rew->addAction(SlotEntry(slot, QString::fromStdString(AfcSlotName(slot))));
            a->setObjectName(QStringLiteral("ActionExportRew_%1").arg(slot));
            a->setToolTip(Q(str::MenuExportRewHint));
            connect(a, &QAction::triggered, this, [this, slot] { ExportRew(slot); });
        }
        if (rew->isEmpty()) {
            AddNothingEntry(rew);
        }
        AddDecayMenu(menu);
        menu->addSeparator();
        QAction* modes =
            AddAction(menu, str::MenuShowModes, str::MenuShowModesHint, QStringLiteral("ActionShowModes"));
        modes->setCheckable(true);
        // Set before the connection is made, so that building the menu does not itself call
        // SetModesShown and redraw the plot.
        modes->setChecked(modesShown_);
        connect(modes, &QAction::toggled, this, [this](bool on) { SetModesShown(on); });
        menu->addSeparator();
        form_.Measurements().AddMenuActions(*menu);
    } else if (tab == AreaTab) {
        QMenu* levels = AddSubmenu(menu, str::MenuExportLevels, str::MenuExportLevelsHint);
        for (const int slot : MapResults()) {
            // The label shows the frequency with the user's decimal separator; the file name in
            // ExportLevels uses '.' instead.
            const QString what =
                form_.GrLSAreaComboBox[slot]->currentText() + QStringLiteral(", ") +
                QString::fromStdString(FormatGeneral(form_.AreaMap().ResultFreq[slot], DecimalSeparator())) +
                Q(str::HertzSuffix);
            QAction* a = levels->addAction(SlotEntry(slot, what));
            a->setObjectName(QStringLiteral("ActionExportLevels_%1").arg(slot));
            a->setToolTip(Q(str::MenuExportLevelsHint));
            connect(a, &QAction::triggered, this, [this, slot] { ExportLevels(slot); });
        }
        if (levels->isEmpty()) {
            AddNothingEntry(levels);
        }
    }
    return menu;
}

void TViewExport::AddDecayMenu(QMenu* menu) {
    QMenu* decay = AddSubmenu(menu, str::MenuDecay, str::MenuDecayHint);
    for (const int slot : AfcResults()) {
        QAction* a = decay->addAction(SlotEntry(slot, QString::fromStdString(AfcSlotName(slot))));
        a->setObjectName(QStringLiteral("ActionDecay_%1").arg(slot));
        a->setToolTip(Q(str::MenuDecayHint));
        connect(a, &QAction::triggered, this, [this, slot] { OpenDecay(slot); });
    }
    if (decay->isEmpty()) {
        AddNothingEntry(decay);
    }
}

// Collects the slot's inputs as they stand now. The returned pointer is good only until the window
// is closed, since closing deletes it.
TDecayWindow* TViewExport::OpenDecay(int slot) {
    const TAppState& s = form_.State();
    TIrInput input;
    input.Project = s.Project;
    input.SpeedSound = s.SpeedSound;
    // Entry 0 of the group list is "no choice", so list index 1 means group 0, and -1 means that
    // no group is chosen. The microphone index is shifted the same way.
    input.GrLS = form_.GrLSAFCComboBox[slot]->ItemIndex() - 1;
    input.SelMic = form_.MicAFCComboBox[slot]->ItemIndex() - 1;
    // FreqPoints is the index of the last grid frequency, not the number of them, so this is the
    // top of the grid.
    input.CutoffHz = s.FreqTable[static_cast<std::size_t>(s.FreqPoints)];
    // The window's saves go through AskPath and so share the last export folder; its opens go
    // straight to the dialog and leave that folder alone.
    auto ask = [this](const char* title, const char* filter, const char* suffix, const std::string& name,
                      bool save) -> std::optional<std::string> {
        if (save) {
            return AskPath(title, filter, suffix, name);
        }
        return form_.Dialogs().OpenFileName(title, filter);
    };
    auto* window = new TDecayWindow(&form_, input, AfcSlotName(slot), ask);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // With a parent, the widget would otherwise be placed inside the form instead of standing as a
    // window of its own.
    window->setWindowFlag(Qt::Window);
    window->show();
    return window;
}

// The status text itself is the record of a finished slot, so a change to how that text is set
// changes what can be exported. The pointer is tested because FormClose deletes the rows and sets
// them to null.
std::vector<int> TViewExport::AfcResults() const {
    std::vector<int> slots;
    for (int i = 0; i < NumSlots; ++i) {
        if (form_.OutAFCStatusEdit[i] && form_.OutAFCStatusEdit[i]->text() == Q(str::StatusDone)) {
            slots.push_back(i);
        }
    }
    return slots;
}

std::vector<int> TViewExport::ShownAfcResults() const {
    std::vector<int> slots;
    for (const int i : AfcResults()) {
        // Needs no null test: AfcResults has already found this slot's status field, and
        // CreateSlotRows makes the two together.
        if (form_.OutAFCCheckBox[i]->isChecked()) {
            slots.push_back(i);
        }
    }
    return slots;
}

// A finished status is not enough here: the slot must also have a grid, and as many levels as X
// positions, because MapLevelsCsv expects grids of one size.
std::vector<int> TViewExport::MapResults() const {
    std::vector<int> slots;
    const TAreaMap& map = form_.AreaMap();
    for (int i = 0; i < NumSlots; ++i) {
        if (form_.OutAreaStatusEdit[i] && form_.OutAreaStatusEdit[i]->text() == Q(str::StatusDone) &&
            map.HasGrid(i) && map.Amp[i].Size() == map.X[i].Size()) {
            slots.push_back(i);
        }
    }
    return slots;
}

std::string TViewExport::AfcSlotName(int slot) const {
    return ResponseName(form_.GrLSAFCComboBox[slot]->ItemIndex() - 1,
                        form_.MicAFCComboBox[slot]->ItemIndex() - 1);
}

// The list texts go in as displayed, blanks included; SuggestedExportName cleans them. Slot 0
// starts with "afc", "slot1".
std::vector<std::string> TViewExport::AfcSlotParts(int slot) const {
    return {"afc", "slot" + std::to_string(slot + 1),
            form_.GrLSAFCComboBox[slot]->currentText().toStdString(),
            form_.MicAFCComboBox[slot]->currentText().toStdString()};
}

std::string TViewExport::ProposedName(const std::vector<std::string>& parts, const char* suffix) const {
    return SuggestedExportName(form_.UnsavedWork().FilePath(), parts, suffix);
}

// Returns nothing when the user cancels, and callers must then stop without writing.
std::optional<std::string> TViewExport::AskPath(const char* title, const char* filter, const char* suffix,
                                                const std::string& suggestedName) {
    // Before the first export there is no folder to put in front, so the bare name is passed on.
    const std::string start = lastFolder_.empty() ? suggestedName : lastFolder_ + "/" + suggestedName;
    auto path = form_.Dialogs().ExportFileName(title, filter, suffix, start);
    // Only a chosen path moves the folder, and it does so before the file is written; a cancel
    // keeps the former one.
    if (path) {
        lastFolder_ = QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString();
    }
    return path;
}

bool TViewExport::WriteWhole(const std::string& path, const QByteArray& bytes) {
    // As a project save: the file stays what it was (links, mode) and a failure leaves the old
    // contents, or no file at all.
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const TSafeWriteResult r = WriteFileSafely(path, {data, static_cast<std::size_t>(bytes.size())});
    if (r.Status == TWriteStatus::Written) {
        return true;
    }
    // Write protection has a wording of its own; other failures are worded from the error code.
    const std::string reason = r.Status == TWriteStatus::WriteProtected
                                   ? std::string(str::ReasonWriteProtected)
                                   : FileErrorReason(r.Error);
    form_.Dialogs().MessageBox(str::CaptionError, str::ExportWriteFailed + path + str::LineBreak + reason,
                               TMsgIcon::Error, TMsgButtons::Ok);
    return false;
}

void TViewExport::SaveImage() {
    const int tab = form_.TabControl1->currentIndex();
    // Any tab other than the response and the map counts as a view of the room.
    const char* view = tab == AfcTab ? "afc" : tab == AreaTab ? "map" : "room";
    // Taken before the dialog opens, so the file holds the picture the user asked for even if the
    // surface is redrawn meanwhile.
    const QImage picture = form_.Image1->Picture();
    const auto path =
        AskPath(str::ExportImageTitle, str::ExportImageFilter, "png", ProposedName({view}, "png"));
    if (!path) {
        return;
    }
    // The PNG is encoded in memory first, because WriteWhole takes the complete contents in one
    // piece.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    WriteWhole(*path, bytes);
}

void TViewExport::ExportCurves() {
    // Checked again although the menu disables the action, since this method is public and can be
    // called without the menu.
    const std::vector<int> slots = ShownAfcResults();
    if (slots.empty()) {
        return;
    }
    // One curve: named after its slot; several: after the view.
    const auto path = AskPath(
        str::ExportCsvTitle, str::ExportCsvFilter, "csv",
        slots.size() == 1 ? ProposedName(AfcSlotParts(slots[0]), "csv") : ProposedName({"afc"}, "csv"));
    if (!path) {
        return;
    }
    const TAppState& s = form_.State();
    // FreqPoints is the last index, so the count is one more: 100 would mean 101 values. The
    // arrays are cut to this length to keep frequencies and curves equally long.
    const auto points = static_cast<std::size_t>(s.FreqPoints) + 1;
    std::vector<TCurveColumns> columns;
    for (const int slot : slots) {
        // The spans point into the window's state without copying, so they must be used up before
        // the state can change, as happens here within one call.
        columns.push_back({"slot" + std::to_string(slot + 1) + ' ' + AfcSlotName(slot),
                           std::span(s.AfcLevel[slot]).first(points),
                           std::span(s.AfcFullPhase[slot]).first(points)});
    }
    WriteWhole(*path, QByteArray::fromStdString(AfcCurvesCsv(std::span(s.FreqTable).first(points), columns)));
}

void TViewExport::ExportRew(int slot) {
    const auto path =
        AskPath(str::ExportRewTitle, str::ExportRewFilter, "txt", ProposedName(AfcSlotParts(slot), "txt"));
    if (!path) {
        return;
    }
    const TAppState& s = form_.State();
    const auto points = static_cast<std::size_t>(s.FreqPoints) + 1;
    const TCurveColumns curve{AfcSlotName(slot), std::span(s.AfcLevel[slot]).first(points),
                              std::span(s.AfcFullPhase[slot]).first(points)};
    // The comment lines get the same shifted list indexes as OpenDecay, and PhaseKnown tells them
    // whether this curve's phase can be relied on.
    const std::vector<std::string> comments =
        RewComments(s.Project, s.SpeedSound, form_.GrLSAFCComboBox[slot]->ItemIndex() - 1,
                    form_.MicAFCComboBox[slot]->ItemIndex() - 1, PhaseKnown(curve));
    WriteWhole(*path,
               QByteArray::fromStdString(RewText(std::span(s.FreqTable).first(points), curve, comments)));
}

void TViewExport::ExportLevels(int slot) {
    // Always with '.', so that a proposed name does not depend on the user's locale: 63.5 gives
    // "63.5Hz".
    const std::string freq = FormatGeneral(form_.AreaMap().ResultFreq[slot], '.') + "Hz";
    const auto path = AskPath(str::ExportCsvTitle, str::ExportCsvFilter, "csv",
                              ProposedName({"map", "slot" + std::to_string(slot + 1),
                                            form_.GrLSAreaComboBox[slot]->currentText().toStdString(), freq},
                                           "csv"));
    if (!path) {
        return;
    }
    const TAreaMap& map = form_.AreaMap();
    WriteWhole(*path,
               QByteArray::fromStdString(MapLevelsCsv(map.X[slot], map.Y[slot], map.Z[slot], map.Amp[slot])));
}

// The whole plot is drawn anew, because marks already painted into the picture cannot be taken out
// singly.
void TViewExport::SetModesShown(bool shown) {
    modesShown_ = shown;
    form_.DrawAfcPlot();
}

// Working out the modes is kept apart from drawing them: the list is reused from one redraw to the
// next until a value in the key changes.
void TViewExport::DrawModeMarks(QImage& picture) {
    if (!modesShown_) {
        return;
    }
    const TAppState& s = form_.State();
    // Holds what the marks depend on. If another input comes to affect them, it must be added
    // here, or old marks would stay on the plot.
    const std::array<double, 5> key = {s.Project.RoomX, s.Project.RoomY, s.Project.RoomZ, s.SpeedSound,
                                       static_cast<double>(s.FreqHiHz)};
    // An exact comparison is enough, as the values are copied and not recalculated; with no key
    // yet, the first call fills the list.
    if (!marksKey_ || *marksKey_ != key) {
        marks_.clear();
        for (const TRoomMode& m : RoomModes(s.Project, s.SpeedSound, s.FreqHiHz).Modes) {
            // Oblique modes get no mark. The flag separates axial modes from the remaining kind.
            if (m.Kind != TModeKind::Oblique) {
                marks_.push_back({m.FreqHz, m.Kind == TModeKind::Axial});
            }
        }
        marksKey_ = key;
    }
    // The check box is read at each draw and is not in the key, since it changes how the marks are
    // drawn and not which there are.
    DrawAfcModeMarks(picture, s, marks_, form_.CheckBox2->isChecked());
}

}  // namespace zv
