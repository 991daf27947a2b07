/*
 * Gives dialogs that run a background job their common frame: rows of buttons with a progress bar,
 * a status line, and an orderly end of the worker when the dialog is closed, rejected or
 * destroyed. BuildRunRow has to be called before BuildApplyRow, since the latter connects the
 * buttons of both rows. The free functions build input fields and tickable lists. Each list filler
 * returns a map from row to project index, which CheckedSeats uses to turn ticks back into
 * indexes.
 */
#include "ui/compute_dialog.h"

#include <QCloseEvent>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"

namespace zv {

TComputeDialog::TComputeDialog(QWidget* parent, TForm1& form) : QDialog(parent), form_(form) {}

TComputeDialog::~TComputeDialog() {
    worker_.End();
}

void TComputeDialog::WaitForWorker() {
    worker_.WaitFor();
    UpdateButtons();
}

void TComputeDialog::EndWorker() {
    worker_.End();
    UpdateButtons();
}

// QDialog::closeEvent calls reject() on a visible dialog, so EndWorker runs twice on this path and
// must stand being repeated.
void TComputeDialog::closeEvent(QCloseEvent* event) {
    EndWorker();
    QDialog::closeEvent(event);
}

// Escape arrives here without a close event, so the worker has to be ended here as well.
void TComputeDialog::reject() {
    EndWorker();
    QDialog::reject();
}

void TComputeDialog::ConnectButtons(QPushButton* close) {
    connect(ButtonRun, &QPushButton::clicked, this, [this] { RunClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(ButtonUndo, &QPushButton::clicked, this, [this] { UndoClick(); });
    // The parameter hides the method of the same name, hence the explicit this.
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
}

void TComputeDialog::ShowStatus(const char* text, bool error) {
    Status->setText(Q(text));
    // The empty style sheet takes away the red that an earlier error left.
    Status->setStyleSheet(error ? QStringLiteral("color: red") : QString());
}

QHBoxLayout* TComputeDialog::BuildRunRow(const QString& prefix, const char* runHint, const char* stopHint) {
    auto* run = new QHBoxLayout;
    ButtonRun = MakeButton(this, str::OptRun, prefix + "Run", runHint);
    ButtonStop = MakeButton(this, str::OptStop, prefix + "Stop", stopHint);
    Progress = new QProgressBar(this);
    Progress->setObjectName(prefix + "Progress");
    Progress->setRange(0, 100);
    Progress->setValue(0);
    // The label is not added to the returned row; placing it is left to the caller.
    Status = new QLabel(this);
    Status->setObjectName(prefix + "Status");
    run->addWidget(ButtonRun);
    run->addWidget(ButtonStop);
    // The stretch of 1 gives the spare width to the bar, and the buttons keep theirs.
    run->addWidget(Progress, 1);
    return run;
}

QHBoxLayout* TComputeDialog::BuildApplyRow(const QString& prefix, const char* applyHint, const char* undoHint,
                                           const char* closeHint) {
    auto* apply = new QHBoxLayout;
    ButtonApply = MakeButton(this, str::OptApply, prefix + "Apply", applyHint);
    ButtonUndo = MakeButton(this, str::OptUndo, prefix + "Undo", undoHint);
    QPushButton* close = MakeButton(this, str::OptClose, prefix + "Close", closeHint);
    apply->addWidget(ButtonApply);
    apply->addWidget(ButtonUndo);
    apply->addStretch(1);
    apply->addWidget(close);
    ConnectButtons(close);
    return apply;
}

QPushButton* MakeButton(QWidget* parent, const char* text, const QString& name, const char* hint) {
    auto* button = new QPushButton(Q(text), parent);
    button->setObjectName(name);
    button->setToolTip(Q(hint));
    return button;
}

QLineEdit* AddField(QFormLayout* form, QWidget* parent, const QString& name, const char* label,
                    const char* hint, double value) {
    // The text is written with the same decimal separator that ReadNumber expects.
    auto* edit = new QLineEdit(FieldNumber(value), parent);
    edit->setObjectName(name);
    edit->setToolTip(Q(hint));
    form->addRow(Q(label), edit);
    return edit;
}

TBandFields AddBandRows(QFormLayout* form, QWidget* parent, const QString& prefix, const char* hint,
                        const TBand& band) {
    TBandFields fields{};
    fields.Lo = AddField(form, parent, prefix + "LoHz", str::OptLabelLo, hint, band.LoHz);
    fields.Hi = AddField(form, parent, prefix + "HiHz", str::OptLabelHi, hint, band.HiHz);
    fields.Points = new QSpinBox(parent);
    fields.Points->setObjectName(prefix + "Points");
    // The spin box clamps to this range, so a band with 0 points per octave shows 1, and one with
    // 120 shows 96.
    fields.Points->setRange(1, 96);
    fields.Points->setValue(band.PointsPerOctave);
    fields.Points->setToolTip(Q(str::OptHintPoints));
    form->addRow(Q(str::OptLabelPoints), fields.Points);
    return fields;
}

namespace {

void AddCheckItem(QListWidget* list, const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A list item shows a box only once it has a check state, so unticked items need theirs set
    // too.
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

}  // namespace

// Here row and microphone index are equal; the map exists so that CheckedSeats can treat both
// lists alike. The list is not cleared first, so it must come in empty for the rows to match.
std::vector<int> FillSeatList(QListWidget* list, TForm1& form) {
    std::vector<int> mics;
    for (int m = 0; m < form.ListBox2->count(); ++m) {
        AddCheckItem(list, form.ListBox2->item(m)->text(), true);
        mics.push_back(m);
    }
    return mics;
}

std::vector<int> FillSpeakerList(QListWidget* list, TForm1& form, int group, bool checked) {
    std::vector<int> slots;
    const TRoomProject& p = form.State().Project;
    for (int j = 0; j < form.ListBox1->count() && j < MaxLoudspeakers; ++j) {
        // Loudspeakers with zero amplitude in this group get no row, so rows and indexes drift
        // apart: amplitudes 1, 0, 1 give two rows and the map {0, 2}.
        if (p.LS[j][group].Amp == 0.0) {
            continue;
        }
        AddCheckItem(list, form.ListBox1->item(j)->text(), checked);
        slots.push_back(j);
    }
    return slots;
}

std::vector<int> CheckedSeats(const QListWidget* list, const std::vector<int>& mics) {
    std::vector<int> seats;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->checkState() == Qt::Checked) {
            // The map must come from the call that filled this list, as its size is not checked.
            // With {0, 2, 5} and rows 0 and 2 ticked the result is {0, 5}; no ticks give an empty
            // vector.
            seats.push_back(mics[static_cast<std::size_t>(row)]);
        }
    }
    return seats;
}

// When the text is no number, value keeps what it held, so a caller's default survives.
bool ReadNumber(const QString& text, double& value) {
    const auto v = ParseNumber(text.toStdString(), DecimalSeparator());
    if (v) {
        value = *v;
    }
    return v.has_value();
}

QString FieldNumber(double v) {
    return QString::fromStdString(FormatGeneral(v, DecimalSeparator()));
}

QString DbText(double v) {
    // QString::number writes a point whatever the locale, so it is replaced afterwards: 3.14159
    // becomes 3,14 where the separator is a comma.
    return QString::number(v, 'f', 2).replace('.', QChar(DecimalSeparator()));
}

}  // namespace zv
