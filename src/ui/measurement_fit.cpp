#include "ui/measurement_fit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/numbers.h"
#include "strings/checks_texts.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"
#include "ui/measurement_list.h"

namespace zv {
namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

// Wall labels in TWall order.
constexpr const char* WallLabels[6] = {str::LabelFront, str::LabelBack, str::LabelRight,
                                       str::LabelLeft,  str::LabelTop,  str::LabelBottom};

QString Number(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return QString::fromStdString(FormatGeneral(std::nearbyint(v * scale) / scale, DecimalSeparator()));
}

}  // namespace

TFitWorker::~TFitWorker() {
    Terminate();
    WaitFor();
}

void TFitWorker::Execute() {
    const TWallFitResult result = FitWalls(
        input_, trig_,
        [this](int percent) {
            Synchronize([&] {
                if (!Silenced) {
                    onProgress_(percent);
                }
            });
        },
        TerminatedFlag());
    Synchronize([&] {
        if (!Silenced) {
            onDone_(result);
        }
    });
}

TFitDialog::TFitDialog(QWidget* parent, TMeasurements& owner, TForm1& form)
    : QDialog(parent), owner_(owner), form_(form) {
    setObjectName("FitDialog");
    setWindowTitle(Q(str::FitTitle));
    setModal(true);
    auto* layout = new QVBoxLayout(this);

    layout->addWidget(new QLabel(Q(str::FitUse), this));
    Use = new QListWidget(this);
    Use->setObjectName("ListFitMeasurements");
    Use->setToolTip(Q(str::HintFitUse));
    Use->setMaximumHeight(90);
    layout->addWidget(Use);

    auto* mode = new QHBoxLayout;
    SixWalls = new QRadioButton(Q(str::FitSixWalls), this);
    SixWalls->setObjectName("RadioFitSixWalls");
    SixWalls->setToolTip(Q(str::HintFitSixWalls));
    SixWalls->setChecked(true);
    Common = new QRadioButton(Q(str::FitCommon), this);
    Common->setObjectName("RadioFitCommon");
    Common->setToolTip(Q(str::HintFitCommon));
    mode->addWidget(SixWalls);
    mode->addWidget(Common);
    layout->addLayout(mode);

    auto* fixed = new QGridLayout;
    fixed->addWidget(new QLabel(Q(str::FitFixed), this), 0, 0);
    for (int w = 0; w < 6; ++w) {
        QString label = Q(WallLabels[w]);
        label.chop(1);  // without the colon
        Fixed[w] = new QCheckBox(label, this);
        Fixed[w]->setObjectName(QStringLiteral("CheckFitFixed_%1").arg(w));
        Fixed[w]->setToolTip(Q(str::HintFitFixed));
        fixed->addWidget(Fixed[w], w / 3, 1 + w % 3);
    }
    layout->addLayout(fixed);

    auto* band = new QHBoxLayout;
    BandLo = new TEdit(this, "EditFitBandLo");
    BandHi = new TEdit(this, "EditFitBandHi");
    for (TEdit* e : {BandLo, BandHi}) {
        e->setToolTip(Q(str::HintFitBand));
        e->setMaximumWidth(70);
        e->OnKeyPress = [&form](TEdit* s, QKeyEvent* k) { return form.EditDecimalSeparatorKeyPress(s, k); };
    }
    band->addWidget(new QLabel(Q(str::FitBandLo), this));
    band->addWidget(BandLo);
    band->addWidget(new QLabel(Q(str::FitBandHi), this));
    band->addWidget(BandHi);
    band->addStretch();
    layout->addLayout(band);

    const char sep = DecimalSeparator();
    HighBound = new QCheckBox(
        Q(str::FitHighBound) + QString::fromStdString(FormatGeneral(FitHighestUpperBound, sep)), this);
    HighBound->setObjectName("CheckFitHighBound");
    HighBound->setToolTip(Q(str::HintFitHighBound) +
                          QString::fromStdString(FormatGeneral(FitDefaultUpperBound, sep)));
    layout->addWidget(HighBound);
    auto* note = new QLabel(Q(str::FitHighBoundNote), this);
    note->setObjectName("LabelFitHighBoundNote");
    note->setVisible(false);
    connect(HighBound, &QCheckBox::toggled, note, &QLabel::setVisible);
    layout->addWidget(note);

    Progress = new QProgressBar(this);
    Progress->setObjectName("ProgressFit");
    Progress->setRange(0, 100);
    Progress->setValue(0);
    layout->addWidget(Progress);
    Status = new QLabel(this);
    Status->setObjectName("LabelFitStatus");
    layout->addWidget(Status);

    Table = new QTableWidget(7, 2, this);
    Table->setObjectName("TableFit");
    Table->setToolTip(Q(str::HintFitTable));
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setHorizontalHeaderLabels({Q(str::FitColumnBefore), Q(str::FitColumnAfter)});
    QStringList rows;
    for (const char* label : WallLabels) {
        rows << Q(label);
    }
    rows << Q(str::FitRowFigure);
    Table->setVerticalHeaderLabels(rows);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(Table);

    auto* buttons = new QHBoxLayout;
    Start = new QPushButton(Q(str::FitStart), this);
    Start->setObjectName("ButtonFitStart");
    Start->setToolTip(Q(str::HintFitStart));
    Stop = new QPushButton(Q(str::FitStop), this);
    Stop->setObjectName("ButtonFitStop");
    Stop->setToolTip(Q(str::HintFitStop));
    Apply = new QPushButton(Q(str::FitApply), this);
    Apply->setObjectName("ButtonFitApply");
    Apply->setToolTip(Q(str::HintFitApply));
    Undo = new QPushButton(Q(str::FitUndo), this);
    Undo->setObjectName("ButtonFitUndo");
    Undo->setToolTip(Q(str::HintFitUndo));
    auto* close = new QPushButton(Q(str::FitClose), this);
    close->setObjectName("ButtonFitClose");
    for (QPushButton* b : {Start, Stop, Apply, Undo, close}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    connect(Start, &QPushButton::clicked, this, [this] { StartClick(); });
    connect(Stop, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(Apply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(Undo, &QPushButton::clicked, this, [this] { UndoClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    SetRunning(false);
    Apply->setEnabled(false);
    Undo->setEnabled(false);
}

TFitDialog::~TFitDialog() {
    Shutdown();
}

void TFitDialog::Prepare() {
    if (Running()) {
        return;
    }
    Use->clear();
    for (const TLoadedMeasurement& m : owner_.Items()) {
        auto* item = new QListWidgetItem(QString::fromStdString(m.Name), Use);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(m.Shown ? Qt::Checked : Qt::Unchecked);
        item->setForeground(ToQColor(m.Color));
    }
    const TAppState& s = form_.State();
    const char sep = DecimalSeparator();
    BandLo->setText(QString::fromStdString(FormatGeneral(s.FreqLoHz, sep)));
    BandHi->setText(QString::fromStdString(FormatGeneral(s.FreqHiHz, sep)));
}

void TFitDialog::SetRunning(bool running) {
    Start->setEnabled(!running);
    Stop->setEnabled(running);
    for (QWidget* w : std::initializer_list<QWidget*>{Use, SixWalls, Common, BandLo, BandHi, HighBound}) {
        w->setEnabled(!running);
    }
    for (QCheckBox* c : Fixed) {
        c->setEnabled(!running);
    }
    if (running) {
        Apply->setEnabled(false);
        Undo->setEnabled(false);
    }
}

void TFitDialog::Refuse(const char* reason) {
    form_.Dialogs().MessageBox(str::CaptionWarning, reason, TMsgIcon::Warning, TMsgButtons::Ok);
}

void TFitDialog::StartClick() {
    if (Running()) {
        return;
    }
    const TAppState& s = form_.State();
    TWallFitInput in;
    const auto& items = owner_.Items();
    for (int k = 0; k < Use->count() && k < static_cast<int>(items.size()); ++k) {
        if (Use->item(k)->checkState() == Qt::Checked) {
            in.Measurements.push_back({items[k].Group, items[k].Mic, items[k].Data});
        }
    }
    if (in.Measurements.empty()) {
        Refuse(str::FitNoMeasurement);
        return;
    }
    // A measurement keeps its microphone's number when that microphone is deleted; it is then
    // none of the project's microphones.
    for (const TFitMeasurement& m : in.Measurements) {
        if (m.Mic >= form_.ListBox2->count()) {
            Refuse((std::string(str::FitRefused) + str::FitMicrophoneGone).c_str());
            return;
        }
    }
    const char sep = DecimalSeparator();
    const auto lo = ParseNumber(BandLo->text().toStdString(), sep);
    const auto hi = ParseNumber(BandHi->text().toStdString(), sep);
    if (!lo || !hi || !(*lo < *hi)) {
        Refuse(str::FitBadBand);
        return;
    }
    in.Project = s.Project;
    in.SpeedSound = s.SpeedSound;
    in.Microphones = form_.ListBox2->count();
    in.Grid.assign(s.FreqTable.begin(), s.FreqTable.begin() + std::clamp(s.FreqPoints, 0, MaxFreqPoints) + 1);
    in.LoHz = *lo;
    in.HiHz = *hi;
    in.Common = Common->isChecked();
    for (int w = 0; w < 6; ++w) {
        in.Fixed[w] = Fixed[w]->isChecked();
    }
    in.UpperBound = HighBound->isChecked() ? FitHighestUpperBound : FitDefaultUpperBound;
    common_ = in.Common;

    if (worker_) {
        worker_->WaitFor();
        worker_.reset();
    }
    result_.reset();
    Progress->setValue(0);
    Status->setText(Q(str::FitRunning));
    SetRunning(true);
    worker_ = std::make_unique<TFitWorker>(
        std::move(in), s.Trig, [this](int percent) { Progress->setValue(percent); },
        [this](const TWallFitResult& r) { Done(r); });
    worker_->SetLowestPriority(true);
    worker_->Start();
}

void TFitDialog::StopClick() {
    if (worker_) {
        worker_->Terminate();
    }
}

void TFitDialog::Done(const TWallFitResult& r) {
    SetRunning(false);
    switch (r.Outcome) {
        case TWallFitOutcome::Done:
        case TWallFitOutcome::Stopped:
            break;
        case TWallFitOutcome::NoRoom:
        case TWallFitOutcome::NoLoudspeakers:
        case TWallFitOutcome::NoOverlap:
        case TWallFitOutcome::NothingFree:
        case TWallFitOutcome::BadInput: {
            const char* reason = r.Outcome == TWallFitOutcome::NoRoom           ? str::FitNoRoom
                                 : r.Outcome == TWallFitOutcome::NoLoudspeakers ? str::FitNoLoudspeakers
                                 : r.Outcome == TWallFitOutcome::NoOverlap      ? str::FitNoOverlap
                                 : r.Outcome == TWallFitOutcome::NothingFree    ? str::FitNothingFree
                                                                                : str::FitBadWalls;
            Status->clear();
            Progress->setValue(0);
            Refuse((std::string(str::FitRefused) + reason).c_str());
            return;
        }
    }
    result_ = r;
    Progress->setValue(r.Outcome == TWallFitOutcome::Done ? 100 : Progress->value());
    Status->setText(Q(r.Outcome == TWallFitOutcome::Done ? str::FitDone : str::FitStopped));
    ShowTable();
    Apply->setEnabled(r.After != r.Before);
    Undo->setEnabled(false);
}

void TFitDialog::ShowTable() {
    Table->clearContents();
    if (!result_) {
        return;
    }
    for (int w = 0; w < 6; ++w) {
        Table->setItem(w, 0, new QTableWidgetItem(Number(result_->Before[w], 4)));
        Table->setItem(w, 1, new QTableWidgetItem(Number(result_->After[w], 4)));
    }
    Table->setItem(6, 0, new QTableWidgetItem(Number(result_->RmsBefore, 2)));
    Table->setItem(6, 1, new QTableWidgetItem(Number(result_->RmsAfter, 2)));
}

void TFitDialog::ApplyClick() {
    if (!result_ || Running()) {
        return;
    }
    const TRoomProject& p = form_.State().Project;
    std::copy(std::begin(p.ReflW), std::end(p.ReflW), applied_.begin());
    appliedCommon_ =
        std::all_of(applied_.begin(), applied_.end(), [&](double w) { return w == applied_[0]; });
    owner_.WriteWalls(result_->After, common_);
    Apply->setEnabled(false);
    Undo->setEnabled(true);
}

void TFitDialog::UndoClick() {
    if (Running()) {
        return;
    }
    owner_.WriteWalls(applied_, appliedCommon_);
    Undo->setEnabled(false);
    Apply->setEnabled(result_.has_value());
}

void TFitDialog::Shutdown() {
    if (worker_) {
        worker_->Silenced = true;
        worker_->Terminate();
        worker_->WaitFor();
        worker_.reset();
        SetRunning(false);
    }
}

void TFitDialog::closeEvent(QCloseEvent* event) {
    Shutdown();
    QDialog::closeEvent(event);
}

void TFitDialog::reject() {
    Shutdown();
    QDialog::reject();
}

}  // namespace zv
