/*
 * Lets the user fit the walls' reflection values to loaded measurements and write the outcome into
 * the project. Prepare lists the measurements, and ShowMeasurements and ShowBand keep the plot and
 * the frequency band in step with the ticks and typed text. RunClick checks the entries, gathers
 * them into one input and hands it to a worker, whose progress and result come back as closures
 * that touch the widgets. Done keeps a usable result for the table, the notes on unresolved walls
 * and ApplyClick. ApplyClick stores the walls it replaces, so UndoClick depends on an earlier
 * apply.
 */
#include "ui/measurement_fit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <string>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/checks_texts.h"
#include "strings/fit_texts.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "ui/main_window.h"
#include "ui/measurement_list.h"
#include "ui/project_history.h"

namespace zv {
namespace {

// Wall labels in TWall order.
constexpr const char* WallLabels[6] = {str::LabelFront, str::LabelBack, str::LabelRight,
                                       str::LabelLeft,  str::LabelTop,  str::LabelBottom};

// Rounds by scaling to a whole number and back, then formats with the window's decimal separator.
// With 4 decimals, 0.123456 becomes 1234.56, then 1235, then 0.1235.
QString Number(double v, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return QString::fromStdString(FormatGeneral(std::nearbyint(v * scale) / scale, DecimalSeparator()));
}

}  // namespace

// Builds the controls from top to bottom and leaves the list and the band empty; Prepare fills
// them. Most signals are connected before any text or items exist, so the first fill already
// updates the plot.
TFitDialog::TFitDialog(QWidget* parent, TMeasurements& owner, TForm1& form)
    : TComputeDialog(parent, form), owner_(owner) {
    setObjectName("FitDialog");
    setWindowTitle(Q(str::FitTitle));
    // While the dialog is open the other windows take no input, so the project cannot be edited
    // there during a fit.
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
    // Both radio buttons have the dialog as parent, so Qt makes them exclusive and RunClick needs
    // to read only Common.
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
        // Column 0 of the first row holds the caption, so the boxes start at column 1, three to a
        // row: wall 4 lands in row 1, column 2.
        fixed->addWidget(Fixed[w], w / 3, 1 + w % 3);
    }
    layout->addLayout(fixed);

    auto* band = new QHBoxLayout;
    BandLo = new TEdit(this, "EditFitBandLo");
    BandHi = new TEdit(this, "EditFitBandHi");
    for (TEdit* e : {BandLo, BandHi}) {
        e->setToolTip(Q(str::HintFitBand));
        e->setMaximumWidth(70);
        // Turns a typed point or comma into the separator that ShowBand and RunClick parse with;
        // otherwise the wrong one of the two would make the field unreadable.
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
    // Created here but added to the layout only after the note on the higher bound, so it stands
    // below the plot and that note.
    Tie = new QCheckBox(Q(str::FitTie), this);
    Tie->setObjectName("CheckFitTie");
    Tie->setToolTip(Q(str::HintFitTie));
    Tie->setChecked(true);
    BandPlot = new TFitBandPlot(this);
    BandPlot->setToolTip(Q(str::HintFitBandPlot));
    layout->addWidget(BandPlot);
    // Passing false keeps a band the user has typed when a tick changes. The signal also fires for
    // each item change while Prepare fills the list, so the handler has to cope with a partly
    // filled list.
    connect(Use, &QListWidget::itemChanged, this, [this] { ShowMeasurements(false); });
    connect(BandLo, &QLineEdit::textChanged, this, [this] { ShowBand(); });
    connect(BandHi, &QLineEdit::textChanged, this, [this] { ShowBand(); });
    auto* note = new QLabel(Q(str::FitHighBoundNote), this);
    note->setObjectName("LabelFitHighBoundNote");
    // HighBound starts unticked, so the note starts hidden; from then on the toggled signal alone
    // shows and hides it.
    note->setVisible(false);
    connect(HighBound, &QCheckBox::toggled, note, &QLabel::setVisible);
    layout->addWidget(note);
    layout->addWidget(Tie);

    Progress = new QProgressBar(this);
    Progress->setObjectName("ProgressFit");
    Progress->setRange(0, 100);
    Progress->setValue(0);
    layout->addWidget(Progress);
    Status = new QLabel(this);
    Status->setObjectName("LabelFitStatus");
    layout->addWidget(Status);

    // Rows 0 to 5 are the walls in TWall order and row 6 is the overall figure; ShowTable writes
    // by these same indices.
    Table = new QTableWidget(7, 3, this);
    Table->setObjectName("TableFit");
    Table->setToolTip(Q(str::HintFitTable));
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setHorizontalHeaderLabels(
        {Q(str::FitColumnBefore), Q(str::FitColumnAfter), Q(str::FitColumnUncertainty)});
    QStringList rows;
    for (const char* label : WallLabels) {
        rows << Q(label);
    }
    rows << Q(str::FitRowFigure);
    Table->setVerticalHeaderLabels(rows);
    Table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    layout->addWidget(Table);
    Unresolved = new QLabel(this);
    Unresolved->setObjectName("LabelFitUnresolved");
    Unresolved->setToolTip(Q(str::HintFitUnresolved));
    Unresolved->setWordWrap(true);
    layout->addWidget(Unresolved);

    auto* buttons = new QHBoxLayout;
    ButtonRun = MakeButton(this, str::FitStart, QStringLiteral("ButtonFitStart"), str::HintFitStart);
    ButtonStop = MakeButton(this, str::FitStop, QStringLiteral("ButtonFitStop"), str::HintFitStop);
    ButtonApply = MakeButton(this, str::FitApply, QStringLiteral("ButtonFitApply"), str::HintFitApply);
    ButtonUndo = MakeButton(this, str::FitUndo, QStringLiteral("ButtonFitUndo"), str::HintFitUndo);
    auto* close = new QPushButton(Q(str::FitClose), this);
    close->setObjectName("ButtonFitClose");
    for (QPushButton* b : {ButtonRun, ButtonStop, ButtonApply, ButtonUndo, close}) {
        // Buttons in a dialog are auto-default in Qt, so Enter pressed in a band field would
        // otherwise click one of them.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    ConnectButtons(close);
    // Sets the idle state of the inputs, Start and Stop. SetRunning(false) leaves Apply and Undo
    // alone, so they are switched off separately: there is no result and nothing applied yet.
    SetRunning(false);
    ButtonApply->setEnabled(false);
    ButtonUndo->setEnabled(false);
}

// Refills the list from the loaded measurements and resets the band to its default, dropping a
// typed one. Does nothing during a run. Items are added in the owner's order because
// ShowMeasurements and RunClick match list row k to measurement k.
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
    ShowMeasurements(true);
}

// Passes the ticked measurements to the plot and works out the default band from them. The band
// fields are overwritten only when `force` is set or when both still show the last default.
void TFitDialog::ShowMeasurements(bool force) {
    const TAppState& s = form_.State();
    const auto& items = owner_.Items();
    std::vector<TFitBandPlot::TCurve> curves;
    std::vector<const TMeasurement*> checked;
    // Both limits matter: during a refill the list is shorter than the measurements, and the
    // second limit keeps the index valid if the list is the longer one.
    for (int k = 0; k < Use->count() && k < static_cast<int>(items.size()); ++k) {
        if (Use->item(k)->checkState() == Qt::Checked) {
            curves.push_back(
                {items[static_cast<std::size_t>(k)].Data, items[static_cast<std::size_t>(k)].Color});
            checked.push_back(&items[static_cast<std::size_t>(k)].Data);
        }
    }
    BandPlot->SetCurves(std::move(curves), s.FreqLoHz, s.FreqHiHz);
    // The default band: where the checked measurements are trustworthy, cut to the grid.
    const std::vector<double> grid(s.FreqTable.begin(),
                                   s.FreqTable.begin() + std::clamp(s.FreqPoints, 0, MaxFreqPoints) + 1);
    // Without a default band from the ticked measurements, the state's whole frequency range is
    // used.
    const auto band = DefaultFitBand(grid, checked).value_or(std::pair{s.FreqLoHz, s.FreqHiHz});
    // The comparison is on text, not value, so retyping the same number in another form counts as
    // the user's own band. Editing one field protects both.
    if (force || (BandLo->text() == defaultLo_ && BandHi->text() == defaultHi_)) {
        const char sep = DecimalSeparator();
        defaultLo_ = QString::fromStdString(FormatGeneral(band.first, sep));
        defaultHi_ = QString::fromStdString(FormatGeneral(band.second, sep));
        BandLo->setText(defaultLo_);
        BandHi->setText(defaultHi_);
    }
    // Needed even after the setText calls: setting an unchanged text emits no signal, and a band
    // kept from the user is not set at all.
    ShowBand();
}

void TFitDialog::ShowBand() {
    const char sep = DecimalSeparator();
    const auto lo = ParseNumber(BandLo->text().toStdString(), sep);
    const auto hi = ParseNumber(BandHi->text().toStdString(), sep);
    // The zeros only stand in for a field that does not parse. The last argument tells the plot
    // whether the band is valid, by the same test RunClick uses: 500 to 200 is not, nor is 200 to
    // 200.
    BandPlot->SetBand(lo.value_or(0.0), hi.value_or(0.0), lo && hi && *lo < *hi);
}

// Switches the controls between running and idle. Apply and Undo are only ever switched off here;
// Done, ApplyClick and UndoClick decide when they come back, since that depends on the result.
void TFitDialog::SetRunning(bool running) {
    ButtonRun->setEnabled(!running);
    ButtonStop->setEnabled(running);
    for (QWidget* w :
         std::initializer_list<QWidget*>{Use, SixWalls, Common, BandLo, BandHi, HighBound, Tie}) {
        w->setEnabled(!running);
    }
    for (QCheckBox* c : Fixed) {
        c->setEnabled(!running);
    }
    if (running) {
        ButtonApply->setEnabled(false);
        ButtonUndo->setEnabled(false);
    }
}

void TFitDialog::Refuse(const char* reason) {
    form_.Dialogs().MessageBox(str::CaptionWarning, reason, TMsgIcon::Warning, TMsgButtons::Ok);
}

// Checks the entries in turn, refusing with a message and leaving the previous result in place,
// and starts the worker only once all of them hold.
void TFitDialog::RunClick() {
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
        // Microphone numbers count from 0, so with 4 listed microphones the numbers 0 to 3 pass
        // and 4 is refused.
        if (m.Mic >= form_.ListBox2->count()) {
            Refuse((std::string(str::FitRefused) + str::FitMicrophoneGone).c_str());
            return;
        }
    }
    const char sep = DecimalSeparator();
    const auto lo = ParseNumber(BandLo->text().toStdString(), sep);
    const auto hi = ParseNumber(BandHi->text().toStdString(), sep);
    // Written as a negated "less than" so that equal limits are refused too.
    if (!lo || !hi || !(*lo < *hi)) {
        Refuse(str::FitBadBand);
        return;
    }
    in.Project = s.Project;
    in.SpeedSound = s.SpeedSound;
    in.Microphones = form_.ListBox2->count();
    // The table is used from index 0 through FreqPoints, hence the + 1: 200 points give 201
    // entries. The clamp keeps the last index within 0 to MaxFreqPoints.
    in.Grid.assign(s.FreqTable.begin(), s.FreqTable.begin() + std::clamp(s.FreqPoints, 0, MaxFreqPoints) + 1);
    in.LoHz = *lo;
    in.HiHz = *hi;
    in.Common = Common->isChecked();
    for (int w = 0; w < 6; ++w) {
        in.Fixed[w] = Fixed[w]->isChecked();
    }
    in.UpperBound = HighBound->isChecked() ? FitHighestUpperBound : FitDefaultUpperBound;
    in.TieUnresolved = Tie->isChecked();
    // Remembers the mode of this run, because the radio buttons can be changed after it ends and
    // before Apply.
    common_ = in.Common;

    // Dropped before the start, so a run that ends in a refusal leaves no older result to apply.
    result_.reset();
    Unresolved->clear();
    Progress->setValue(0);
    Status->setText(Q(str::FitRunning));
    SetRunning(true);
    // The worker owns the input moved into it, but reads the trig tables through a pointer into
    // the state, so these must stay alive and unchanged during the run. It must not touch widgets
    // itself: progress goes through Post, and the result reaches Done in the returned closure.
    worker_.Start([this, in = std::move(in), trig = &s.Trig](TDialogReports& reports) {
        auto result = std::make_shared<const TWallFitResult>(FitWalls(
            in, *trig, [&](int percent) { reports.Post([this, percent] { Progress->setValue(percent); }); },
            reports.Halt()));
        return [this, result] { Done(*result); };
    });
}

// Ends a run. A finished or stopped fit gives a result that can be shown and applied; the other
// outcomes only give a message and leave result_ empty.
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
    // A stopped fit keeps the last percentage reported.
    Progress->setValue(r.Outcome == TWallFitOutcome::Done ? 100 : Progress->value());
    Status->setText(Q(r.Outcome == TWallFitOutcome::Done ? str::FitDone : str::FitStopped));
    ShowTable();
    // A fit that moved no wall offers nothing to apply.
    ButtonApply->setEnabled(r.After != r.Before);
    ButtonUndo->setEnabled(false);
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
    // The uncertainty of each fitted wall; fixed walls have none, walls of an unresolved pair
    // fitted apart an unknown one.
    for (int w = 0; w < 6; ++w) {
        const double u = result_->Uncertainty[static_cast<std::size_t>(w)];
        // A negative Shared entry marks a wall that was not fitted, and its cell stays empty. For
        // a fitted wall, a value that is not finite is shown as unknown.
        if (result_->Shared[static_cast<std::size_t>(w)] >= 0) {
            Table->setItem(w, 2, new QTableWidgetItem(std::isfinite(u) ? Number(u, 4) : Q(str::FitUnknown)));
        }
    }
    ShowUnresolved();
}

// Writes two lines for each wall combination the fit could not separate: the walls with how they
// were treated, then advice chosen by axis. A stopped fit gets no such text.
void TFitDialog::ShowUnresolved() {
    if (!result_ || result_->Outcome != TWallFitOutcome::Done) {
        Unresolved->clear();
        return;
    }
    QStringList lines;
    for (const TWallCombination& c : result_->Unresolved) {
        QString walls;
        for (int w : c.Walls) {
            QString label = Q(WallLabels[w]);
            label.chop(1);  // without the colon
            walls += (walls.isEmpty() ? QString() : Q(str::FitWallsJoin)) + label;
        }
        const int axis = CombinationAxis(c);
        const char* advice = axis == 0   ? str::FitSeparateX
                             : axis == 1 ? str::FitSeparateY
                             : axis == 2 ? str::FitSeparateZ
                                         : str::FitSeparateOther;
        lines << Q(str::FitUnresolved) + walls + Q(c.Tied ? str::FitTied : str::FitApart) + "." << Q(advice);
    }
    // With nothing unresolved, a common fit shows no text, while a fit of six walls says that all
    // were resolved.
    Unresolved->setText(lines.isEmpty() ? Q(common_ ? "" : str::FitAllResolved) : lines.join('\n'));
}

// Writes the fitted walls into the project, first saving the present ones for UndoClick. They are
// read from the project as it now stands rather than from the result's Before values.
void TFitDialog::ApplyClick() {
    if (!result_ || Running()) {
        return;
    }
    const TRoomProject& p = form_.State().Project;
    std::copy(std::begin(p.ReflW), std::end(p.ReflW), applied_.begin());
    // Recovers the mode to restore from the values: six equal walls count as common, while a
    // single differing one, such as 0.8 among 0.9, makes them separate.
    appliedCommon_ =
        std::all_of(applied_.begin(), applied_.end(), [&](double w) { return w == applied_[0]; });
    {
        // The step object lives until the closing brace, so the wall change and the recompute both
        // happen within it, and it has ended before the buttons change.
        const TProjectStep step(form_, str::StepFitApply);
        owner_.WriteWalls(result_->After, common_);
        form_.RecomputeShownSlots();  // the shown curves follow the new walls, as after the optimiser
    }
    ButtonApply->setEnabled(false);
    ButtonUndo->setEnabled(true);
}

// Puts back the walls saved by ApplyClick as a further project step of its own, with the same
// recompute.
void TFitDialog::UndoClick() {
    if (Running()) {
        return;
    }
    {
        const TProjectStep step(form_, str::StepFitRestore);
        owner_.WriteWalls(applied_, appliedCommon_);
        form_.RecomputeShownSlots();
    }
    ButtonUndo->setEnabled(false);
    // The result outlives the undo, so the same fit can be applied again without a new run.
    ButtonApply->setEnabled(result_.has_value());
}

}  // namespace zv
