#include "ui/optimise_dialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>

#include "platform/numbers.h"
#include "platform/worker_thread.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"

namespace zv {

// Runs one optimisation on a copy of its input. Its reports run on the UI thread and do nothing
// once termination was requested; Halt (the "Стоп" button) only ends the search early, and the
// completion report then shows the best result so far.
class TOptimiseThread : public TWorkerThread {
  public:
    using TProgressReport = std::function<void(const TOptimiseProgress&)>;
    using TDoneReport = std::function<void(TOptimiseOutcome, std::unique_ptr<TOptimiseResult>)>;

    TOptimiseThread(TOptimiseInput input, const TTrigTables& trig, TProgressReport onProgress,
                    TDoneReport onDone)
        : input_(std::move(input)),
          trig_(trig),
          onProgress_(std::move(onProgress)),
          onDone_(std::move(onDone)) {}
    // UI thread: ends the thread before the members it reads go.
    ~TOptimiseThread() override {
        Halt();
        Terminate();
        WaitFor();
    }

    void Halt() { halt_.store(true, std::memory_order_relaxed); }

  protected:
    void Execute() override {
        auto result = std::make_unique<TOptimiseResult>();
        TOptimiseProgress last{TOptimiseStage::Responses, -1, 0.0};
        const TOptimiseOutcome outcome = Optimise(
            input_, trig_, *result,
            [&](const TOptimiseProgress& p) {
                if (p.Stage == last.Stage && p.Percent == last.Percent) {
                    return;
                }
                last = p;
                Synchronize([&] {
                    if (!Terminated()) {
                        onProgress_(p);
                    }
                });
            },
            halt_);
        Synchronize([&] {
            if (!Terminated()) {
                onDone_(outcome, std::move(result));
            }
        });
    }

  private:
    TOptimiseInput input_;
    const TTrigTables& trig_;
    TProgressReport onProgress_;
    TDoneReport onDone_;
    std::atomic<bool> halt_{false};
};

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

QString Number(double v) {
    return QString::fromStdString(FormatGeneral(v, DecimalSeparator()));
}

QString Db(double v) {
    return QString::number(v, 'f', 2).replace('.', QChar(DecimalSeparator()));
}

QString BeforeAfter(double before, double after) {
    return Db(before) + " / " + Db(after);
}

QLineEdit* AddField(QFormLayout* form, QWidget* parent, const char* name, const char* label, const char* hint,
                    double value) {
    auto* edit = new QLineEdit(Number(value), parent);
    edit->setObjectName(name);
    edit->setToolTip(Q(hint));
    form->addRow(Q(label), edit);
    return edit;
}

QTableWidget* AddTable(QWidget* parent, const char* name, const QStringList& columns) {
    auto* table = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setToolTip(Q(str::OptHintTables));
    return table;
}

void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) {
        table->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

const char* InputErrorText(TOptimiseInputError error) {
    switch (error) {
        case TOptimiseInputError::Seats:
            return str::OptBadSeats;
        case TOptimiseInputError::Band:
            return str::OptBadBand;
        case TOptimiseInputError::GainBounds:
            return str::OptBadGain;
        case TOptimiseInputError::DelayBound:
            return str::OptBadDelay;
        case TOptimiseInputError::Weight:
            return str::OptBadWeight;
        case TOptimiseInputError::LevelDrop:
            return str::OptBadDrop;
        case TOptimiseInputError::None:
        case TOptimiseInputError::Group:
        case TOptimiseInputError::Budget:
            break;
    }
    return str::OptBadBand;
}

}  // namespace

TOptimiseDialog::TOptimiseDialog(TForm1& form)
    : QDialog(&form), form_(form), group_(form.State().CurrentGrLS) {
    setObjectName("OptimiseDialog");
    setWindowTitle(Q(str::OptCaption) + QString::number(group_ + 1));
    BuildControls();
    UpdateButtons();
}

TOptimiseDialog::~TOptimiseDialog() {
    EndWorker();
}

void TOptimiseDialog::BuildControls() {
    const TOptimiseInput defaults;
    const TAppState& s = form_.State();
    auto* top = new QVBoxLayout(this);
    auto* settings = new QHBoxLayout;
    top->addLayout(settings);

    auto* seats = new QGroupBox(Q(str::OptGroupSeats), this);
    SeatList = new QListWidget(seats);
    SeatList->setObjectName("OptimiseSeatList");
    SeatList->setToolTip(Q(str::OptHintSeats));
    for (int m = 0; m < form_.ListBox2->count(); ++m) {
        auto* item = new QListWidgetItem(form_.ListBox2->item(m)->text(), SeatList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        seatMics_.push_back(m);
    }
    (new QVBoxLayout(seats))->addWidget(SeatList);
    settings->addWidget(seats);

    auto* speakers = new QGroupBox(Q(str::OptGroupSpeakers), this);
    SpeakerList = new QListWidget(speakers);
    SpeakerList->setObjectName("OptimiseSpeakerList");
    SpeakerList->setToolTip(Q(str::OptHintSpeakers));
    for (int j = 0; j < form_.ListBox1->count() && j < MaxLoudspeakers; ++j) {
        if (s.Project.LS[j][group_].Amp == 0.0) {
            continue;
        }
        auto* item = new QListWidgetItem(form_.ListBox1->item(j)->text(), SpeakerList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        speakerSlots_.push_back(j);
    }
    (new QVBoxLayout(speakers))->addWidget(SpeakerList);
    settings->addWidget(speakers);

    auto* band = new QGroupBox(Q(str::OptGroupBand), this);
    auto* fields = new QFormLayout(band);
    EditLoHz = AddField(fields, band, "OptimiseLoHz", str::OptLabelLo, str::OptHintBand, defaults.Band.LoHz);
    EditHiHz = AddField(fields, band, "OptimiseHiHz", str::OptLabelHi, str::OptHintBand, defaults.Band.HiHz);
    SpinPoints = new QSpinBox(band);
    SpinPoints->setObjectName("OptimisePoints");
    SpinPoints->setRange(1, 96);
    SpinPoints->setValue(defaults.Band.PointsPerOctave);
    SpinPoints->setToolTip(Q(str::OptHintPoints));
    fields->addRow(Q(str::OptLabelPoints), SpinPoints);
    EditGainLo = AddField(fields, band, "OptimiseGainLo", str::OptLabelGainLo, str::OptHintGain,
                          defaults.Bounds.GainLoDb);
    EditGainHi = AddField(fields, band, "OptimiseGainHi", str::OptLabelGainHi, str::OptHintGain,
                          defaults.Bounds.GainHiDb);
    EditMaxDelay = AddField(fields, band, "OptimiseMaxDelay", str::OptLabelDelay, str::OptHintDelay,
                            defaults.Bounds.MaxDelayMs);
    CheckPolarity = new QCheckBox(Q(str::OptPolarity), band);
    CheckPolarity->setObjectName("OptimisePolarity");
    CheckPolarity->setChecked(defaults.Bounds.AllowPolarity);
    CheckPolarity->setToolTip(Q(str::OptHintPolarity));
    fields->addRow(CheckPolarity);
    EditWeight =
        AddField(fields, band, "OptimiseWeight", str::OptLabelWeight, str::OptHintWeight, defaults.Weight);
    EditDrop =
        AddField(fields, band, "OptimiseDrop", str::OptLabelDrop, str::OptHintDrop, defaults.MaxLevelDropDb);
    settings->addWidget(band);

    auto* run = new QHBoxLayout;
    ButtonRun = new QPushButton(Q(str::OptRun), this);
    ButtonRun->setObjectName("OptimiseRun");
    ButtonRun->setToolTip(Q(str::OptHintRun));
    ButtonStop = new QPushButton(Q(str::OptStop), this);
    ButtonStop->setObjectName("OptimiseStop");
    ButtonStop->setToolTip(Q(str::OptHintStop));
    Progress = new QProgressBar(this);
    Progress->setObjectName("OptimiseProgress");
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Status = new QLabel(this);
    Status->setObjectName("OptimiseStatus");
    run->addWidget(ButtonRun);
    run->addWidget(ButtonStop);
    run->addWidget(Progress, 1);
    top->addLayout(run);
    top->addWidget(Status);

    auto* result = new QGroupBox(Q(str::OptGroupResult), this);
    auto* resultRow = new QHBoxLayout(result);
    auto* tables = new QVBoxLayout;
    SpeakerTable = AddTable(result, "OptimiseSpeakerTable",
                            {Q(str::OptColSpeaker), Q(str::OptColAmpBefore), Q(str::OptColAmpAfter),
                             Q(str::OptColDelayBefore), Q(str::OptColDelayAfter)});
    FigureTable =
        AddTable(result, "OptimiseFigureTable", {QString(), Q(str::OptColBefore), Q(str::OptColAfter)});
    SeatTable = AddTable(
        result, "OptimiseSeatTable",
        {Q(str::OptColSeat), Q(str::OptColSeatMean), Q(str::OptColSeatUneven), Q(str::OptColSeatDev)});
    tables->addWidget(SpeakerTable);
    tables->addWidget(FigureTable);
    tables->addWidget(SeatTable);
    auto* plots = new QVBoxLayout;
    PlotBefore = new TSeatPlot(result, "OptimisePlotBefore", Q(str::OptColBefore));
    PlotAfter = new TSeatPlot(result, "OptimisePlotAfter", Q(str::OptColAfter));
    PlotBefore->setToolTip(Q(str::OptHintPlots));
    PlotAfter->setToolTip(Q(str::OptHintPlots));
    plots->addWidget(PlotBefore);
    plots->addWidget(PlotAfter);
    resultRow->addLayout(tables, 3);
    resultRow->addLayout(plots, 2);
    top->addWidget(result, 1);

    auto* apply = new QHBoxLayout;
    ButtonApply = new QPushButton(Q(str::OptApply), this);
    ButtonApply->setObjectName("OptimiseApply");
    ButtonApply->setToolTip(Q(str::OptHintApply));
    ButtonUndo = new QPushButton(Q(str::OptUndo), this);
    ButtonUndo->setObjectName("OptimiseUndo");
    ButtonUndo->setToolTip(Q(str::OptHintUndo));
    auto* close = new QPushButton(Q(str::OptClose), this);
    close->setObjectName("OptimiseClose");
    close->setToolTip(Q(str::OptHintClose));
    apply->addWidget(ButtonApply);
    apply->addWidget(ButtonUndo);
    apply->addStretch(1);
    apply->addWidget(close);
    top->addLayout(apply);

    connect(ButtonRun, &QPushButton::clicked, this, [this] { RunClick(); });
    connect(ButtonStop, &QPushButton::clicked, this, [this] { StopClick(); });
    connect(ButtonApply, &QPushButton::clicked, this, [this] { ApplyClick(); });
    connect(ButtonUndo, &QPushButton::clicked, this, [this] { UndoClick(); });
    connect(close, &QPushButton::clicked, this, [this] { this->close(); });
    resize(1000, 700);
}

bool TOptimiseDialog::Running() const {
    return busy_;
}

void TOptimiseDialog::UpdateButtons() {
    const bool running = Running();
    ButtonRun->setEnabled(!running);
    ButtonStop->setEnabled(running);
    ButtonApply->setEnabled(!running && result_ && result_->Searched && !applied_);
    ButtonUndo->setEnabled(!running && applied_);
}

void TOptimiseDialog::ShowStatus(const char* text, bool error) {
    Status->setText(Q(text));
    Status->setStyleSheet(error ? QStringLiteral("color: red") : QString());
}

bool TOptimiseDialog::ReadInput(TOptimiseInput& in) {
    const TAppState& s = form_.State();
    in.Project = s.Project;
    in.SpeedSound = s.SpeedSound;
    in.Group = group_;
    const char sep = DecimalSeparator();
    auto read = [&](QLineEdit* edit, double& out) {
        const auto v = ParseNumber(edit->text().toStdString(), sep);
        if (v) {
            out = *v;
        }
        return v.has_value();
    };
    in.Microphones = form_.ListBox2->count();
    for (int row = 0; row < SeatList->count(); ++row) {
        if (SeatList->item(row)->checkState() == Qt::Checked) {
            in.Seats.push_back(seatMics_[static_cast<std::size_t>(row)]);
        }
    }
    for (int row = 0; row < SpeakerList->count(); ++row) {
        in.Fixed[static_cast<std::size_t>(speakerSlots_[static_cast<std::size_t>(row)])] =
            SpeakerList->item(row)->checkState() != Qt::Checked;
    }
    in.Band.PointsPerOctave = SpinPoints->value();
    in.Bounds.AllowPolarity = CheckPolarity->isChecked();
    // A field that is not a number is reported like a value out of range.
    const struct {
        QLineEdit* Edit;
        double* Value;
        TOptimiseInputError Error;
    } fields[] = {{EditLoHz, &in.Band.LoHz, TOptimiseInputError::Band},
                  {EditHiHz, &in.Band.HiHz, TOptimiseInputError::Band},
                  {EditGainLo, &in.Bounds.GainLoDb, TOptimiseInputError::GainBounds},
                  {EditGainHi, &in.Bounds.GainHiDb, TOptimiseInputError::GainBounds},
                  {EditMaxDelay, &in.Bounds.MaxDelayMs, TOptimiseInputError::DelayBound},
                  {EditWeight, &in.Weight, TOptimiseInputError::Weight},
                  {EditDrop, &in.MaxLevelDropDb, TOptimiseInputError::LevelDrop}};
    for (const auto& f : fields) {
        if (!read(f.Edit, *f.Value)) {
            ShowStatus(InputErrorText(f.Error), true);
            return false;
        }
    }
    const TOptimiseInputError error = CheckOptimiseInput(in);
    if (error != TOptimiseInputError::None) {
        ShowStatus(InputErrorText(error), true);
        return false;
    }
    return true;
}

void TOptimiseDialog::RunClick() {
    if (Running()) {
        return;
    }
    EndWorker();
    TOptimiseInput input;
    if (!ReadInput(input)) {
        return;
    }
    Progress->setValue(0);
    ShowStatus(str::OptStageResponses, false);
    worker_ = std::make_unique<TOptimiseThread>(
        std::move(input), form_.State().Trig, [this](const TOptimiseProgress& p) { ShowProgress(p); },
        [this](TOptimiseOutcome outcome, std::unique_ptr<TOptimiseResult> r) {
            Finished(outcome, std::move(r));
        });
    busy_ = true;
    worker_->Start();
    UpdateButtons();
}

void TOptimiseDialog::StopClick() {
    if (worker_) {
        worker_->Halt();
    }
}

void TOptimiseDialog::ShowProgress(const TOptimiseProgress& p) {
    Progress->setValue(p.Percent);
    const char* stage = p.Stage == TOptimiseStage::Responses ? str::OptStageResponses : str::OptStageSearch;
    Status->setText(Q(stage) + QString::number(p.Percent) + Q(str::PercentSuffix));
    Status->setStyleSheet(QString());
}

void TOptimiseDialog::Finished(TOptimiseOutcome outcome, std::unique_ptr<TOptimiseResult> result) {
    switch (outcome) {
        case TOptimiseOutcome::Done:
        case TOptimiseOutcome::Stopped:
            if (!result->Searched) {
                ShowStatus(str::OptStoppedEarly, false);
                break;
            }
            result_ = std::move(result);
            applied_ = false;
            Progress->setValue(100);
            ShowStatus(outcome == TOptimiseOutcome::Done ? str::OptDone : str::OptStopped, false);
            ShowResult();
            break;
        case TOptimiseOutcome::NoRoom:
            ShowStatus(str::OptNoRoom, true);
            break;
        case TOptimiseOutcome::NoLoudspeakers:
            ShowStatus(str::OptNoLoudspeakers, true);
            break;
        case TOptimiseOutcome::NothingToChange:
            ShowStatus(str::OptNothingToChange, true);
            break;
        case TOptimiseOutcome::BadInput:
            ShowStatus(str::OptBadBand, true);
            break;
    }
    busy_ = false;
    UpdateButtons();
}

void TOptimiseDialog::ShowResult() {
    const TOptimiseResult& r = *result_;
    SpeakerTable->setRowCount(static_cast<int>(r.Speakers.size()));
    for (std::size_t j = 0; j < r.Speakers.size(); ++j) {
        const TSpeakerSetting& s = r.Speakers[j];
        SetRow(SpeakerTable, static_cast<int>(j),
               {Q(str::LSPrefix) + QString::number(s.Index + 1), Number(s.AmpBefore), Number(s.AmpAfter),
                Number(s.DelayBefore), Number(s.DelayAfter)});
    }
    FigureTable->setRowCount(3);
    SetRow(FigureTable, 0, {Q(str::OptRowSpread), Db(r.Before.SpreadDb), Db(r.After.SpreadDb)});
    SetRow(FigureTable, 1, {Q(str::OptRowUneven), Db(r.Before.UnevennessDb), Db(r.After.UnevennessDb)});
    SetRow(FigureTable, 2, {Q(str::OptRowMean), Db(r.Before.MeanLevelDb), Db(r.After.MeanLevelDb)});
    SeatTable->setRowCount(static_cast<int>(r.Before.Seats.size()));
    int row = 0;
    for (int i = 0; i < SeatList->count(); ++i) {
        if (SeatList->item(i)->checkState() != Qt::Checked || row >= SeatTable->rowCount()) {
            continue;
        }
        const TSeatFigures& b = r.Before.Seats[static_cast<std::size_t>(row)];
        const TSeatFigures& a = r.After.Seats[static_cast<std::size_t>(row)];
        SetRow(SeatTable, row,
               {SeatList->item(i)->text(), BeforeAfter(b.MeanLevelDb, a.MeanLevelDb),
                BeforeAfter(b.UnevennessDb, a.UnevennessDb), BeforeAfter(b.DeviationDb, a.DeviationDb)});
        ++row;
    }
    // One vertical range for both plots, a little wider than the levels.
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (const std::vector<double>* levels : {&r.LevelsBefore, &r.LevelsAfter}) {
        for (double v : *levels) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    lo = std::floor(lo / 5.0) * 5.0;
    hi = std::ceil(hi / 5.0) * 5.0;
    PlotBefore->SetCurves(r.Freq, r.LevelsBefore, lo, hi);
    PlotAfter->SetCurves(r.Freq, r.LevelsAfter, lo, hi);
}

void TOptimiseDialog::WriteSettings(bool before) {
    if (!result_) {
        return;
    }
    if (form_.State().CurrentGrLS != group_) {
        form_.RadioButtonGroupLS[static_cast<std::size_t>(group_)]->click();
    }
    QListWidget* list = form_.ListBox1;
    std::vector<int> selected;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->isSelected()) {
            selected.push_back(i);
        }
    }
    // Each loudspeaker alone in the list, its values typed into its fields.
    for (const TSpeakerSetting& s : result_->Speakers) {
        if (s.Index >= list->count() || s.Fixed) {
            continue;
        }
        list->clearSelection();
        list->item(s.Index)->setSelected(true);
        form_.ListBox1Click();
        SetEditText(form_.EditLSAmp, Number(before ? s.AmpBefore : s.AmpAfter));
        SetEditText(form_.EditLSDelay, Number(before ? s.DelayBefore : s.DelayAfter));
    }
    list->clearSelection();
    for (int i : selected) {
        list->item(i)->setSelected(true);
    }
    form_.ListBox1Click();
    // The shown outputs that the new values made stale are computed again.
    const TAppState& st = form_.State();
    for (int slot = 0; slot < NumSlots; ++slot) {
        if (form_.OutAFCCheckBox[static_cast<std::size_t>(slot)]->isChecked() &&
            !st.OutputValid[slot][OutAfc]) {
            form_.StartAfcWorker(slot);
        }
        if (form_.OutAreaCheckBox[static_cast<std::size_t>(slot)]->isChecked() &&
            !st.OutputValid[slot][OutArea]) {
            form_.StartAreaSlot(slot);
        }
    }
}

void TOptimiseDialog::ApplyClick() {
    if (Running() || !result_ || applied_) {
        return;
    }
    WriteSettings(false);
    applied_ = true;
    ShowStatus(str::OptApplied, false);
    UpdateButtons();
}

void TOptimiseDialog::UndoClick() {
    if (Running() || !applied_) {
        return;
    }
    WriteSettings(true);
    applied_ = false;
    ShowStatus(str::OptRestored, false);
    UpdateButtons();
}

void TOptimiseDialog::WaitForWorker() {
    if (worker_) {
        worker_->WaitFor();
    }
    UpdateButtons();
}

void TOptimiseDialog::EndWorker() {
    if (!worker_) {
        return;
    }
    worker_->Terminate();
    worker_->Halt();
    worker_->WaitFor();
    worker_.reset();
    busy_ = false;
}

void TOptimiseDialog::closeEvent(QCloseEvent* event) {
    EndWorker();
    UpdateButtons();
    QDialog::closeEvent(event);
}

void TOptimiseDialog::reject() {
    EndWorker();
    QDialog::reject();
}

TOptimiseDialog* OpenOptimiseDialog(TForm1& form) {
    auto* dialog = new TOptimiseDialog(form);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    return dialog;
}

}  // namespace zv
