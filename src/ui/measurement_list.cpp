/*
 * Keeps the loaded measurements and carries their changes to the AFC plot and the list window. A
 * file is read, tied to a group and a microphone and appended to items_; loading, removing, hiding
 * and aligning then all end in Changed, which recolours the items, has Overlays recompute the
 * offsets, redraws the plot and refills the list. Overlays takes each offset from a finished
 * simulated curve of the same group and microphone. The list window and the fit dialog are built
 * on first use and kept, and WriteWalls puts wall coefficients into the main form's fields.
 */
#include "ui/measurement_list.h"

#include <cmath>
#include <filesystem>
#include <limits>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QVBoxLayout>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/formats_texts.h"
#include "strings/string_consts.h"
#include "tune/wall_fit.h"
#include "ui/main_window.h"
#include "ui/measurement_fit.h"

namespace zv {
namespace {

// The reflection field of each wall (TWall order) by its tag.
constexpr int TagOfWall[6] = {2, 3, 6, 5, 4, 1};

// None shares the cannot-open text, and the return after the switch covers a value outside the
// enumerators, so the caller always gets a string to append.
const char* FaultReason(TMeasurementFault fault) {
    switch (fault) {
        case TMeasurementFault::None:
        case TMeasurementFault::Unreadable:
            return str::MeasurementCannotOpen;
        case TMeasurementFault::Missing:
            return str::MeasurementMissing;
        case TMeasurementFault::NotAFile:
            return str::MeasurementNotAFile;
        case TMeasurementFault::LevelOutOfRange:
            return str::MeasurementLevelOutOfRange;
        case TMeasurementFault::TooLarge:
            return str::MeasurementTooLarge;
        case TMeasurementFault::NotANumber:
            return str::MeasurementNotANumber;
        case TMeasurementFault::TooFewValues:
            return str::MeasurementTooFewValues;
        case TMeasurementFault::BadFrequency:
            return str::MeasurementBadFrequency;
        case TMeasurementFault::NotIncreasing:
            return str::MeasurementNotIncreasing;
        case TMeasurementFault::NoColumns:
            return str::MeasurementNoColumns;
        case TMeasurementFault::NoData:
            return str::MeasurementNoData;
    }
    return str::MeasurementCannotOpen;
}

std::string FaultMessage(const TMeasurementRead& r) {
    std::string text = str::MeasurementUnread;
    text += str::LineBreak;
    if (r.Line > 0) {
        text += std::string(str::MeasurementLine) + std::to_string(r.Line) + ": " + FaultReason(r.Fault) +
                " — " + r.LineText;
    } else {
        text += FaultReason(r.Fault);
        if (r.Fault == TMeasurementFault::Unreadable && r.Error != 0) {
            text += std::string(str::LineBreak) + FileErrorReason(r.Error);
        }
    }
    return text;
}

}  // namespace

TMeasurements::TMeasurements(TForm1& form) : QObject(&form), form_(form) {
    // LoadClick asks through this member and not through AskTarget directly, so replacing it is
    // enough to load without the modal dialog.
    ChooseTarget = [this](int& group, int& mic) { return AskTarget(group, mic); };
    LoadAction = new QAction(Q(str::MenuLoadMeasurement), this);
    LoadAction->setObjectName("ActionLoadMeasurement");
    LoadAction->setToolTip(Q(str::HintLoadMeasurement));
    ListAction = new QAction(Q(str::MenuMeasurements), this);
    ListAction->setObjectName("ActionMeasurements");
    ListAction->setToolTip(Q(str::HintMeasurements));
    FitAction = new QAction(Q(str::MenuFitWalls), this);
    FitAction->setObjectName("ActionFitWalls");
    FitAction->setToolTip(Q(str::HintFitWalls));
    connect(LoadAction, &QAction::triggered, this, [this] { LoadClick(); });
    connect(ListAction, &QAction::triggered, this, [this] { ShowList(); });
    connect(FitAction, &QAction::triggered, this, [this] { FitClick(); });
}

void TMeasurements::AddMenuActions(QMenu& menu) const {
    menu.addActions({LoadAction, ListAction, FitAction});
}

TMeasurements::~TMeasurements() {
    Shutdown();
}

void TMeasurements::Shutdown() {
    // No fit dialog exists until the first FitClick, so there may be nothing to end.
    if (fit_) {
        fit_->EndWorker();
    }
}

bool TMeasurements::DefaultTarget(int& group, int& mic) const {
    // The first shown slot's group and microphone, else the first configured slot's.
    group = 0;
    mic = 0;
    // The first pass takes only ticked slots, the second any configured one: with slot 0
    // configured but unticked and slot 2 configured and ticked, slot 2 wins. Combo index 0 or
    // below counts as not configured, so index 3 means group 2 counted from zero. If both passes
    // fail, the outputs stay 0 and 0, which LoadClick uses as they are.
    for (bool shownOnly : {true, false}) {
        for (int i = 0; i < NumSlots; ++i) {
            const int g = form_.GrLSAFCComboBox[i]->ItemIndex();
            const int m = form_.MicAFCComboBox[i]->ItemIndex();
            if (g >= 1 && m >= 1 && (!shownOnly || form_.OutAFCCheckBox[i]->isChecked())) {
                group = g - 1;
                mic = m - 1;
                return true;
            }
        }
    }
    return false;
}

// The arguments carry the defaults in and the choice out; they are written only after the dialog
// is accepted, so a cancel leaves them as they were.
bool TMeasurements::AskTarget(int& group, int& mic) {
    QDialog dialog(&form_);
    dialog.setWindowTitle(Q(str::MeasurementTargetTitle));
    auto* layout = new QGridLayout(&dialog);
    auto* groups = new QComboBox(&dialog);
    groups->setObjectName("ComboMeasurementGroup");
    groups->setToolTip(Q(str::HintMeasurementGroup));
    for (int g = 1; g <= NumGroups; ++g) {
        groups->addItem(Q(str::GrLSPrefix) + QString::number(g));
    }
    groups->setCurrentIndex(group);
    auto* mics = new QComboBox(&dialog);
    mics->setObjectName("ComboMeasurementMic");
    mics->setToolTip(Q(str::HintMeasurementMic));
    for (int m = 0; m < form_.ListBox2->count(); ++m) {
        mics->addItem(form_.ListBox2->item(m)->text());
    }
    // The default may lie past the end of the list. An empty list gives -1, no selection, and
    // LoadClick then refuses the negative microphone.
    mics->setCurrentIndex(std::min(mic, mics->count() - 1));
    auto* ok = new QPushButton(Q(str::ButtonLoad), &dialog);
    auto* cancel = new QPushButton(Q(str::ButtonCancel), &dialog);
    ok->setDefault(true);
    layout->addWidget(new QLabel(Q(str::LabelMeasurementGroup), &dialog), 0, 0);
    layout->addWidget(groups, 0, 1);
    layout->addWidget(new QLabel(Q(str::LabelMeasurementMic), &dialog), 1, 0);
    layout->addWidget(mics, 1, 1);
    layout->addWidget(ok, 2, 0);
    layout->addWidget(cancel, 2, 1);
    connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    group = groups->currentIndex();
    mic = mics->currentIndex();
    return true;
}

void TMeasurements::LoadClick() {
    TDialogs& dialogs = form_.Dialogs();
    // Besides limiting the overlays, this keeps Changed inside MeasurementColors, which has
    // exactly MaxMeasurements entries.
    if (items_.size() >= MaxMeasurements) {
        dialogs.MessageBox(str::CaptionWarning, str::MeasurementLimit, TMsgIcon::Warning, TMsgButtons::Ok);
        return;
    }
    const auto path = dialogs.OpenFileName(str::OpenMeasurementTitle, str::OpenMeasurementFilter);
    if (!path) {
        return;
    }
    // The file is read before the question, so a bad file asks nothing.
    TMeasurementRead read = ReadMeasurementFile(*path);
    if (!read.Ok()) {
        dialogs.MessageBox(str::CaptionError, FaultMessage(read), TMsgIcon::Error, TMsgButtons::Ok);
        return;
    }
    int group = 0;
    int mic = 0;
    DefaultTarget(group, mic);
    // ChooseTarget can be replaced, so its answer is range-checked before it is stored.
    // DefaultTarget's return value is not needed, as its outputs are set either way.
    if (!ChooseTarget(group, mic) || group < 0 || group >= NumGroups || mic < 0 || mic >= MaxMicrophones) {
        return;
    }
    TLoadedMeasurement m;
    m.Name = std::filesystem::path(*path).filename().string();
    m.Data = std::move(read.Data);
    m.Group = group;
    m.Mic = mic;
    items_.push_back(std::move(m));
    Changed();
    ShowList();
}

// Takes the same steps as LoadClick without asking for the file or the target, and leaves the list
// window alone. The caller must pass a group and microphone counted from zero and within range,
// since they are stored as given.
bool TMeasurements::Load(const std::string& path, int group, int mic) {
    TDialogs& dialogs = form_.Dialogs();
    if (items_.size() >= MaxMeasurements) {
        dialogs.MessageBox(str::CaptionWarning, str::MeasurementLimit, TMsgIcon::Warning, TMsgButtons::Ok);
        return false;
    }
    TMeasurementRead read = ReadMeasurementFile(path);
    if (!read.Ok()) {
        dialogs.MessageBox(str::CaptionError, FaultMessage(read), TMsgIcon::Error, TMsgButtons::Ok);
        return false;
    }
    TLoadedMeasurement m;
    m.Name = std::filesystem::path(path).filename().string();
    m.Data = std::move(read.Data);
    m.Group = group;
    m.Mic = mic;
    items_.push_back(std::move(m));
    Changed();
    return true;
}

void TMeasurements::Remove(int index) {
    // An index of -1 is a normal case: the remove button passes the current row, which is -1 when
    // no row is selected.
    if (index < 0 || index >= static_cast<int>(items_.size())) {
        return;
    }
    items_.erase(items_.begin() + index);
    Changed();
}

void TMeasurements::SetShown(int index, bool shown) {
    // An unchanged state returns before Changed, so it costs no redraw.
    if (index < 0 || index >= static_cast<int>(items_.size()) || items_[index].Shown == shown) {
        return;
    }
    items_[index].Shown = shown;
    Changed();
}

void TMeasurements::SetAlign(bool align) {
    // align_ must be set before the box: setChecked emits toggled, and its handler calls SetAlign
    // again only if the new state differs from align_.
    align_ = align;
    if (alignBox_ && alignBox_->isChecked() != align) {
        alignBox_->setChecked(align);
    }
    Changed();
}

void TMeasurements::Changed() {
    // Colours follow the position in the list, so the four are always different.
    for (std::size_t k = 0; k < items_.size(); ++k) {
        // Removing the first of three measurements moves the other two to positions 0 and 1, so
        // their colours change too.
        items_[k].Color = MeasurementColors[k];
    }
    Overlays();  // brings the offsets up to date even when the plot is not showing
    form_.DrawAfcPlot();
    RefreshList();
}

// Recomputes the offset of every measurement, hidden ones included, but returns overlays for the
// shown ones only. It writes to items_, so a plot redraw can also change what the list says.
std::vector<TAfcPlotOverlay> TMeasurements::Overlays() {
    const TAppState& s = form_.State();
    // A FreqPoints of 100 gives 101 grid values, indices 0 to 100; the clamp bounds n before it is
    // used on the tables.
    const int n = std::clamp(s.FreqPoints, 0, MaxFreqPoints) + 1;
    std::vector<TAfcPlotOverlay> overlays;
    bool offsetsChanged = false;
    for (TLoadedMeasurement& m : items_) {
        // The simulated curve of its group and microphone: the first slot holding a result for them.
        std::optional<double> offset;
        // A null status field ends the search. Combo indices are one above the stored numbers, so
        // Group 0 matches index 1, and a slot counts only while its status reads as done.
        for (int i = 0; i < NumSlots && form_.OutAFCStatusEdit[i]; ++i) {
            if (form_.GrLSAFCComboBox[i]->ItemIndex() == m.Group + 1 &&
                form_.MicAFCComboBox[i]->ItemIndex() == m.Mic + 1 &&
                form_.OutAFCStatusEdit[i]->text() == Q(str::StatusDone)) {
                offset =
                    LevelOffset(s.FreqTable.data(), s.AfcLevel[i].data(), n, m.Data, s.FreqLoHz, s.FreqHiHz);
                break;
            }
        }
        // The optionals are compared whole, so gaining or losing a matching curve counts as a
        // change just as a new value does.
        offsetsChanged = offsetsChanged || offset != m.Offset;
        m.Offset = offset;
        if (!m.Shown) {
            continue;
        }
        // Without a matching curve, or with alignment off, the levels are drawn as measured. With
        // an offset of -3.5 dB a measured 80 dB is drawn at 76.5.
        const double shift = align_ && offset ? *offset : 0.0;
        TAfcPlotOverlay o;
        o.Color = m.Color;
        // Grid frequencies for which InterpolateLevel gives no level stay NaN, so they cannot be
        // taken for a real 0 dB.
        o.Level.assign(static_cast<std::size_t>(n), std::numeric_limits<double>::quiet_NaN());
        for (int j = 0; j < n; ++j) {
            double level = 0.0;
            if (InterpolateLevel(m.Data, s.FreqTable[j], level)) {
                o.Level[static_cast<std::size_t>(j)] = level + shift;
            }
        }
        overlays.push_back(std::move(o));
    }
    // RefreshList is called directly because Changed calls Overlays and would recurse.
    if (offsetsChanged) {
        RefreshList();
    }
    return overlays;
}

void TMeasurements::BuildList() {
    list_ = new QDialog(&form_, Qt::Tool);
    list_->setObjectName("MeasurementList");
    list_->setWindowTitle(Q(str::MeasurementsTitle));
    auto* layout = new QVBoxLayout(list_);
    // Escape closes the window wherever the focus is in it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), list_);
    connect(escape, &QShortcut::activated, list_, &QWidget::close);
    listBox_ = new QListWidget(list_);
    listBox_->setObjectName("ListMeasurements");
    listBox_->setToolTip(Q(str::HintMeasurementList));
    listBox_->setMinimumWidth(380);
    layout->addWidget(listBox_);
    alignBox_ = new QCheckBox(Q(str::CheckAlignLevel), list_);
    alignBox_->setObjectName("CheckBoxAlignMeasurement");
    alignBox_->setToolTip(Q(str::HintAlignLevel));
    alignBox_->setChecked(align_);
    layout->addWidget(alignBox_);
    auto* buttons = new QHBoxLayout;
    auto* load = new QPushButton(Q(str::ButtonLoadMeasurement), list_);
    load->setObjectName("ButtonLoadMeasurement");
    load->setToolTip(Q(str::HintLoadMeasurement));
    removeButton_ = new QPushButton(Q(str::ButtonDelete), list_);
    removeButton_->setObjectName("ButtonRemoveMeasurement");
    removeButton_->setToolTip(Q(str::HintRemoveMeasurement));
    auto* fit = new QPushButton(Q(str::ButtonFitWalls), list_);
    fit->setObjectName("ButtonFitWalls");
    fit->setToolTip(Q(str::HintFitWalls));
    buttons->addWidget(load);
    buttons->addWidget(removeButton_);
    buttons->addWidget(fit);
    layout->addLayout(buttons);

    connect(listBox_, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
        SetShown(listBox_->row(item), item->checkState() == Qt::Checked);
    });
    connect(alignBox_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != align_) {
            SetAlign(on);
        }
    });
    connect(load, &QPushButton::clicked, this, [this] { LoadClick(); });
    connect(removeButton_, &QPushButton::clicked, this, [this] { Remove(listBox_->currentRow()); });
    connect(fit, &QPushButton::clicked, this, [this] { FitClick(); });
}

void TMeasurements::RefreshList() {
    // Changed and Overlays call this whether or not the window has been built.
    if (!listBox_) {
        return;
    }
    // Setting the check states below would emit itemChanged, whose handler calls SetShown and so
    // Changed, in the middle of the refill.
    const QSignalBlocker block(listBox_);
    const int current = listBox_->currentRow();
    listBox_->clear();
    const char sep = DecimalSeparator();
    for (const TLoadedMeasurement& m : items_) {
        QString text = QString::fromStdString(m.Name) + QStringLiteral(" — ") + Q(str::GrLSPrefix) +
                       QString::number(m.Group + 1) + QStringLiteral(", ");
        // The microphone list may be shorter than the stored number; then Mic 4 is shown as the
        // prefix and 5.
        text += m.Mic < form_.ListBox2->count() ? form_.ListBox2->item(m.Mic)->text()
                                                : Q(str::MicPrefix) + QString::number(m.Mic + 1);
        text += QStringLiteral(", ");
        if (align_ && m.Offset) {
            // "+ 0.0" turns a rounded -0 into 0: an offset never shows as "-0".
            const double rounded = std::nearbyint(*m.Offset * 10.0) / 10.0 + 0.0;
            // Only a positive offset needs its sign added: 2.34 rounds to 2.3 and gets a plus,
            // while -1.26 becomes -1.3 and brings its own minus.
            text += Q(str::MeasurementShift) + (rounded > 0 ? QStringLiteral("+") : QString()) +
                    QString::fromStdString(FormatGeneral(rounded, sep)) + Q(str::MeasurementDb);
        } else {
            text += Q(str::MeasurementNoShift);
        }
        auto* item = new QListWidgetItem(text, listBox_);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(m.Shown ? Qt::Checked : Qt::Unchecked);
        item->setForeground(ToQColor(m.Color));
    }
    // If row 2 of three was current and one row is gone, row 1 becomes current. An empty list
    // gives -1, no current row.
    listBox_->setCurrentRow(std::min(current, listBox_->count() - 1));
    removeButton_->setEnabled(!items_.empty());
}

void TMeasurements::ShowList() {
    if (!list_) {
        BuildList();
    }
    RefreshList();
    list_->show();
    list_->raise();
    // The keys go to the list window (Escape closes it), not to the main window behind.
    list_->activateWindow();
    listBox_->setFocus();
}

void TMeasurements::FitClick() {
    if (!fit_) {
        fit_ = std::make_unique<TFitDialog>(&form_, *this, form_);
    }
    // The same dialog object serves every showing, so Prepare has to run each time to pick up
    // measurements loaded or removed since the last one.
    fit_->Prepare();
    // open returns at once, unlike exec, so nothing after this call could rely on the dialog being
    // finished.
    fit_->open();
}

void TMeasurements::WriteWalls(const std::array<double, 6>& walls, bool common) {
    const char sep = DecimalSeparator();
    const bool equal = std::all_of(walls.begin(), walls.end(), [&](double w) { return w == walls[0]; });
    // The comparison is exact. Six times 0.2 goes into the common field once; if one wall differs,
    // all six fields are written even when `common` is set.
    if (common && equal) {
        SetEditText(form_.EditSRReflect, QString::fromStdString(FormatGeneral(walls[0], sep)));
        return;
    }
    for (int w = 0; w < 6; ++w) {
        // The coefficients come in TWall order but the fields are indexed by tag: walls[0] goes to
        // EditSRWall[2] and walls[5] to EditSRWall[1].
        SetEditText(form_.EditSRWall[TagOfWall[w]], QString::fromStdString(FormatGeneral(walls[w], sep)));
    }
}

}  // namespace zv
