#include "ui/placement_dialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/numbers.h"
#include "strings/placement_texts.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"

namespace zv {

namespace {

// Stages of the progress line: the search's, then the crawl map.
constexpr int CrawlStage = 3;

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

QString Number(double v) {
    return QString::fromStdString(FormatGeneral(v, DecimalSeparator()));
}

QString Db(double v) {
    return QString::number(v, 'f', 2).replace('.', QChar(DecimalSeparator()));
}

QString Mm(double v) {
    return QString::number(std::nearbyint(v), 'f', 0);
}

QLineEdit* AddField(QFormLayout* form, QWidget* parent, const char* name, const char* label, const char* hint,
                    double value) {
    auto* edit = new QLineEdit(Number(value), parent);
    edit->setObjectName(name);
    edit->setToolTip(Q(hint));
    edit->setMaximumWidth(64);
    form->addRow(Q(label), edit);
    return edit;
}

QListWidget* AddCheckList(QGroupBox* box, const char* name, const char* hint) {
    auto* list = new QListWidget(box);
    list->setObjectName(name);
    list->setToolTip(Q(hint));
    list->setMinimumWidth(90);
    (new QVBoxLayout(box))->addWidget(list);
    return list;
}

void AddCheckItem(QListWidget* list, const QString& text, bool checked) {
    auto* item = new QListWidgetItem(text, list);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

const char* InputErrorText(TPlacementInputError error) {
    switch (error) {
        case TPlacementInputError::NoRoom:
            return str::PlaceNoRoom;
        case TPlacementInputError::Seats:
            return str::PlaceBadSeats;
        case TPlacementInputError::Band:
            return str::PlaceBadBand;
        case TPlacementInputError::Weight:
            return str::PlaceBadWeight;
        case TPlacementInputError::NoSounding:
            return str::PlaceNoSounding;
        case TPlacementInputError::NothingToPlace:
            return str::PlaceNothingToPlace;
        case TPlacementInputError::TooManySpeakers:
            return str::PlaceTooManySpeakers;
        case TPlacementInputError::Ring:
            return str::PlaceBadRing;
        case TPlacementInputError::BoxOutsideRoom:
            return str::PlaceBadBox;
        case TPlacementInputError::BoxStep:
            return str::PlaceBadBoxStep;
        case TPlacementInputError::NoCandidates:
            return str::PlaceNoCandidates;
        case TPlacementInputError::TooManyCandidates:
            return str::PlaceTooManyCandidates;
        case TPlacementInputError::TooManyLayouts:
            return str::PlaceTooManyLayouts;
        case TPlacementInputError::Top:
        case TPlacementInputError::Refine:
        case TPlacementInputError::Restarts:
        case TPlacementInputError::Refinement:
            return str::PlaceBadRefine;
        case TPlacementInputError::Group:
        case TPlacementInputError::None:
            break;
    }
    return str::PlaceNoSounding;
}

const char* CrawlErrorText(TCrawlInputError error) {
    switch (error) {
        case TCrawlInputError::NoRoom:
            return str::PlaceNoRoom;
        case TCrawlInputError::Seats:
            return str::PlaceBadSeats;
        case TCrawlInputError::Band:
            return str::PlaceBadBand;
        case TCrawlInputError::Weight:
            return str::PlaceBadWeight;
        case TCrawlInputError::NoSounding:
            return str::PlaceNoSounding;
        case TCrawlInputError::Step:
        case TCrawlInputError::Height:
        case TCrawlInputError::Amp:
        case TCrawlInputError::Group:
        case TCrawlInputError::None:
            break;
    }
    return str::PlaceBadCrawl;
}

const char* StageText(int stage) {
    switch (stage) {
        case static_cast<int>(TPlacementStage::Responses):
            return str::PlaceStageResponses;
        case static_cast<int>(TPlacementStage::Layouts):
            return str::PlaceStageLayouts;
        case static_cast<int>(TPlacementStage::Refinement):
            return str::PlaceStageRefinement;
        default:
            break;
    }
    return str::PlaceStageCrawl;
}

}  // namespace

TPlacementDialog::TPlacementDialog(TForm1& form)
    : QDialog(&form), form_(form), group_(form.State().CurrentGrLS) {
    setObjectName("PlacementDialog");
    setWindowTitle(Q(str::PlaceCaption) + QString::number(group_ + 1));
    BuildControls();
    UpdateButtons();
}

TPlacementDialog::~TPlacementDialog() {
    worker_.End();
}

QWidget* TPlacementDialog::BuildCandidates() {
    const TCandidateSpec defaults;
    auto* box = new QGroupBox(Q(str::PlaceGroupCandidates), this);
    auto* grid = new QGridLayout(box);
    RadioRing = new QRadioButton(Q(str::PlaceRing), box);
    RadioRing->setObjectName("PlaceRing");
    RadioRing->setToolTip(Q(str::PlaceHintRing));
    RadioRing->setChecked(true);
    RadioBoxes = new QRadioButton(Q(str::PlaceBoxes), box);
    RadioBoxes->setObjectName("PlaceBoxes");
    RadioBoxes->setToolTip(Q(str::PlaceHintBoxes));
    grid->addWidget(RadioRing, 0, 0);
    grid->addWidget(RadioBoxes, 0, 1);
    auto* fields = new QFormLayout;
    EditDistance = AddField(fields, box, "PlaceDistance", str::PlaceLabelDistance, str::PlaceHintDistance,
                            defaults.Ring.DistanceMm);
    EditStep =
        AddField(fields, box, "PlaceStep", str::PlaceLabelStep, str::PlaceHintStep, defaults.Ring.StepMm);
    EditHeight = AddField(fields, box, "PlaceHeight", str::PlaceLabelHeight, str::PlaceHintHeight,
                          defaults.Ring.HeightMm);
    grid->addLayout(fields, 1, 0);

    auto* boxes = new QVBoxLayout;
    BoxTable = new QTableWidget(0, 6, box);
    BoxTable->setObjectName("PlaceBoxTable");
    BoxTable->setToolTip(Q(str::PlaceHintBoxTable));
    BoxTable->setHorizontalHeaderLabels({"X0", "Y0", "Z0", "X1", "Y1", "Z1"});
    BoxTable->verticalHeader()->setVisible(false);
    BoxTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    BoxTable->setMinimumWidth(180);
    BoxTable->setMaximumHeight(86);
    boxes->addWidget(BoxTable);
    auto* buttons = new QHBoxLayout;
    ButtonAddBox = new QPushButton(Q(str::PlaceAddBox), box);
    ButtonAddBox->setObjectName("PlaceAddBox");
    ButtonAddBox->setToolTip(Q(str::PlaceHintAddBox));
    ButtonRemoveBox = new QPushButton(Q(str::PlaceRemoveBox), box);
    ButtonRemoveBox->setObjectName("PlaceRemoveBox");
    ButtonRemoveBox->setToolTip(Q(str::PlaceHintRemoveBox));
    buttons->addWidget(ButtonAddBox);
    buttons->addWidget(ButtonRemoveBox);
    boxes->addLayout(buttons);
    grid->addLayout(boxes, 1, 1);
    connect(ButtonAddBox, &QPushButton::clicked, this, [this] { AddBoxClick(); });
    connect(ButtonRemoveBox, &QPushButton::clicked, this, [this] { RemoveBoxClick(); });
    return box;
}

QWidget* TPlacementDialog::BuildSettings() {
    const TPlacementInput defaults;
    const TCrawlInput crawl;
    const TAppState& s = form_.State();
    auto* row = new QWidget(this);
    auto* settings = new QHBoxLayout(row);
    settings->setContentsMargins(0, 0, 0, 0);

    auto* seats = new QGroupBox(Q(str::PlaceGroupSeats), row);
    SeatList = AddCheckList(seats, "PlaceSeatList", str::PlaceHintSeats);
    for (int m = 0; m < form_.ListBox2->count(); ++m) {
        AddCheckItem(SeatList, form_.ListBox2->item(m)->text(), true);
        seatMics_.push_back(m);
    }

    auto* keep = new QGroupBox(Q(str::PlaceGroupKeep), row);
    KeepList = AddCheckList(keep, "PlaceKeepList", str::PlaceHintKeep);
    for (int j = 0; j < form_.ListBox1->count() && j < MaxLoudspeakers; ++j) {
        if (s.Project.LS[j][group_].Amp == 0.0) {
            continue;
        }
        AddCheckItem(KeepList, form_.ListBox1->item(j)->text(), false);
        speakerSlots_.push_back(j);
    }
    // The two lists share a column.
    auto* lists = new QVBoxLayout;
    lists->addWidget(seats, 1);
    lists->addWidget(keep, 1);
    settings->addLayout(lists, 1);

    auto* band = new QGroupBox(Q(str::PlaceGroupBand), row);
    auto* fields = new QFormLayout(band);
    EditLoHz = AddField(fields, band, "PlaceLoHz", str::OptLabelLo, str::PlaceHintBand, defaults.Band.LoHz);
    EditHiHz = AddField(fields, band, "PlaceHiHz", str::OptLabelHi, str::PlaceHintBand, defaults.Band.HiHz);
    SpinPoints = new QSpinBox(band);
    SpinPoints->setObjectName("PlacePoints");
    SpinPoints->setRange(1, 96);
    SpinPoints->setValue(defaults.Band.PointsPerOctave);
    SpinPoints->setToolTip(Q(str::OptHintPoints));
    fields->addRow(Q(str::OptLabelPoints), SpinPoints);
    EditWeight =
        AddField(fields, band, "PlaceWeight", str::OptLabelWeight, str::OptHintWeight, defaults.Weight);
    settings->addWidget(band);

    settings->addWidget(BuildCandidates(), 2);

    auto* options = new QGroupBox(Q(str::PlaceGroupOptions), row);
    auto* form = new QFormLayout(options);
    CheckRefine = new QCheckBox(Q(str::PlaceRefine), options);
    CheckRefine->setObjectName("PlaceRefine");
    CheckRefine->setToolTip(Q(str::PlaceHintRefine));
    CheckRefine->setChecked(defaults.Refine > 0);
    SpinRefine = new QSpinBox(options);
    SpinRefine->setObjectName("PlaceRefineCount");
    SpinRefine->setRange(1, 50);
    SpinRefine->setValue(std::max(1, defaults.Refine));
    SpinRefine->setToolTip(Q(str::PlaceHintRefine));
    form->addRow(CheckRefine);
    form->addRow(Q(str::PlaceLabelBest), SpinRefine);
    CheckCrawl = new QCheckBox(Q(str::PlaceCrawl), options);
    CheckCrawl->setObjectName("PlaceCrawl");
    CheckCrawl->setToolTip(Q(str::PlaceHintCrawl));
    CheckCrawl->setChecked(true);
    EditCrawlStep = new QLineEdit(Number(crawl.StepMm), options);
    EditCrawlStep->setObjectName("PlaceCrawlStep");
    EditCrawlStep->setToolTip(Q(str::PlaceHintCrawl));
    EditCrawlStep->setMaximumWidth(64);
    form->addRow(CheckCrawl);
    form->addRow(Q(str::PlaceLabelStep), EditCrawlStep);
    EditCrawlHeight = AddField(form, options, "PlaceCrawlHeight", str::PlaceLabelHeight, str::PlaceHintHeight,
                               crawl.HeightMm);
    ComboCrawlMode = new QComboBox(options);
    ComboCrawlMode->setObjectName("PlaceCrawlMode");
    ComboCrawlMode->addItems({Q(str::PlaceCrawlAlone), Q(str::PlaceCrawlWithOthers)});
    ComboCrawlMode->setToolTip(Q(str::PlaceHintCrawlMode));
    form->addRow(ComboCrawlMode);
    settings->addWidget(options);
    return row;
}

void TPlacementDialog::BuildControls() {
    auto* top = new QVBoxLayout(this);
    top->setSpacing(4);
    top->addWidget(BuildSettings());

    auto* run = new QHBoxLayout;
    ButtonRun = new QPushButton(Q(str::OptRun), this);
    ButtonRun->setObjectName("PlaceRun");
    ButtonRun->setToolTip(Q(str::PlaceHintRun));
    ButtonStop = new QPushButton(Q(str::OptStop), this);
    ButtonStop->setObjectName("PlaceStop");
    ButtonStop->setToolTip(Q(str::PlaceHintStop));
    Progress = new QProgressBar(this);
    Progress->setObjectName("PlaceProgress");
    Progress->setRange(0, 100);
    Progress->setValue(0);
    Status = new QLabel(this);
    Status->setObjectName("PlaceStatus");
    run->addWidget(ButtonRun);
    run->addWidget(ButtonStop);
    run->addWidget(Progress, 1);
    run->addWidget(Status, 2);
    top->addLayout(run);

    auto* result = new QGroupBox(Q(str::PlaceGroupResult), this);
    auto* resultRow = new QHBoxLayout(result);
    LayoutTable = new QTableWidget(0, 5, result);
    LayoutTable->setObjectName("PlaceLayoutTable");
    LayoutTable->setHorizontalHeaderLabels({Q(str::PlaceColRank), Q(str::PlaceColPositions),
                                            Q(str::PlaceColCurrent), Q(str::PlaceColRefined),
                                            Q(str::PlaceColSpread)});
    LayoutTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LayoutTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    LayoutTable->setSelectionMode(QAbstractItemView::SingleSelection);
    LayoutTable->verticalHeader()->setVisible(false);
    LayoutTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    LayoutTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    LayoutTable->setToolTip(Q(str::PlaceHintTable));
    CrawlView = new TCrawlView(result, "PlaceCrawlView");
    CrawlView->setToolTip(Q(str::PlaceHintMap));
    resultRow->addWidget(LayoutTable, 3);
    resultRow->addWidget(CrawlView, 2);
    top->addWidget(result, 1);

    auto* apply = new QHBoxLayout;
    ButtonApply = new QPushButton(Q(str::OptApply), this);
    ButtonApply->setObjectName("PlaceApply");
    ButtonApply->setToolTip(Q(str::PlaceHintApply));
    ButtonUndo = new QPushButton(Q(str::OptUndo), this);
    ButtonUndo->setObjectName("PlaceUndo");
    ButtonUndo->setToolTip(Q(str::PlaceHintUndo));
    auto* close = new QPushButton(Q(str::OptClose), this);
    close->setObjectName("PlaceClose");
    close->setToolTip(Q(str::PlaceHintClose));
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
    connect(LayoutTable, &QTableWidget::itemSelectionChanged, this, [this] {
        ShowPicture();
        UpdateButtons();
    });
    resize(1000, 560);
}

void TPlacementDialog::UpdateButtons() {
    const bool running = Running();
    ButtonRun->setEnabled(!running);
    ButtonStop->setEnabled(running);
    const bool chosen = run_ && LayoutTable->currentRow() >= 0 &&
                        LayoutTable->currentRow() < static_cast<int>(run_->Result.Rows.size());
    ButtonApply->setEnabled(!running && chosen && before_.empty());
    ButtonUndo->setEnabled(!running && !before_.empty());
}

void TPlacementDialog::ShowStatus(const char* text, bool error) {
    Status->setText(Q(text));
    Status->setStyleSheet(error ? QStringLiteral("color: red") : QString());
}

void TPlacementDialog::AddBoxClick() {
    const TRoomProject& p = form_.State().Project;
    const int row = BoxTable->rowCount();
    BoxTable->insertRow(row);
    const double height = ParseWithDefault(EditHeight->text().toStdString(), DecimalSeparator(), 0.0);
    const double values[6] = {0.0, 0.0, height, p.RoomX, p.RoomY, height};
    for (int c = 0; c < 6; ++c) {
        BoxTable->setItem(row, c, new QTableWidgetItem(Number(values[c])));
    }
    BoxTable->setCurrentCell(row, 0);
    RadioBoxes->setChecked(true);
}

void TPlacementDialog::RemoveBoxClick() {
    const int row = BoxTable->currentRow();
    if (row >= 0) {
        BoxTable->removeRow(row);
    }
}

bool TPlacementDialog::ReadInput(TPlacementInput& in, TCrawlInput& crawl) {
    const TAppState& s = form_.State();
    in.Project = s.Project;
    in.SpeedSound = s.SpeedSound;
    in.Group = group_;
    const char sep = DecimalSeparator();
    auto read = [&](const QString& text, double& out) {
        const auto v = ParseNumber(text.toStdString(), sep);
        if (v) {
            out = *v;
        }
        return v.has_value();
    };
    for (int row = 0; row < SeatList->count(); ++row) {
        if (SeatList->item(row)->checkState() == Qt::Checked) {
            in.Seats.push_back(seatMics_[static_cast<std::size_t>(row)]);
        }
    }
    for (int row = 0; row < KeepList->count(); ++row) {
        in.Keep[static_cast<std::size_t>(speakerSlots_[static_cast<std::size_t>(row)])] =
            KeepList->item(row)->checkState() == Qt::Checked;
    }
    in.Band.PointsPerOctave = SpinPoints->value();
    in.Refine = CheckRefine->isChecked() ? SpinRefine->value() : 0;
    in.Top = std::max(10, in.Refine);
    // A field that is not a number is reported like a value out of range.
    const struct {
        QLineEdit* Edit;
        double* Value;
        const char* Error;
    } fields[] = {{EditLoHz, &in.Band.LoHz, str::PlaceBadBand},
                  {EditHiHz, &in.Band.HiHz, str::PlaceBadBand},
                  {EditWeight, &in.Weight, str::PlaceBadWeight},
                  {EditDistance, &in.Candidates.Ring.DistanceMm, str::PlaceBadRing},
                  {EditStep, &in.Candidates.Ring.StepMm, str::PlaceBadRing},
                  {EditHeight, &in.Candidates.Ring.HeightMm, str::PlaceBadRing},
                  {EditCrawlStep, &crawl.StepMm, str::PlaceBadCrawl},
                  {EditCrawlHeight, &crawl.HeightMm, str::PlaceBadCrawl}};
    for (const auto& f : fields) {
        if (!read(f.Edit->text(), *f.Value)) {
            ShowStatus(f.Error, true);
            return false;
        }
    }
    in.Candidates.BoxStepMm = in.Candidates.Ring.StepMm;
    if (RadioBoxes->isChecked()) {
        for (int row = 0; row < BoxTable->rowCount(); ++row) {
            double v[6];
            for (int c = 0; c < 6; ++c) {
                const QTableWidgetItem* item = BoxTable->item(row, c);
                if (!item || !read(item->text(), v[c])) {
                    ShowStatus(str::PlaceBadBox, true);
                    return false;
                }
            }
            in.Candidates.Boxes.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
        }
        if (in.Candidates.Boxes.empty()) {
            ShowStatus(str::PlaceNoCandidates, true);
            return false;
        }
    }
    const TPlacementCheck check = CheckPlacementInput(in);
    if (!check.Ok()) {
        ShowStatus(InputErrorText(check.Error), true);
        return false;
    }

    crawl.Project = in.Project;
    crawl.SpeedSound = in.SpeedSound;
    crawl.Group = in.Group;
    crawl.Seats = in.Seats;
    crawl.Band = in.Band;
    crawl.Weight = in.Weight;
    crawl.WithOthers = ComboCrawlMode->currentIndex() == 1;
    // The crawling subwoofer has the settings of the first loudspeaker to place.
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        const TLoudspeaker& ls = in.Project.LS[j][group_];
        if (ls.Amp != 0.0 && !in.Keep[static_cast<std::size_t>(j)]) {
            crawl.Amp = ls.Amp;
            crawl.Delay = ls.Delay;
            break;
        }
    }
    if (CheckCrawl->isChecked()) {
        const TCrawlInputError error = CheckCrawlInput(crawl);
        if (error != TCrawlInputError::None) {
            ShowStatus(CrawlErrorText(error), true);
            return false;
        }
    }
    return true;
}

void TPlacementDialog::RunClick() {
    if (Running()) {
        return;
    }
    worker_.End();
    TPlacementInput input;
    TCrawlInput crawl;
    if (!ReadInput(input, crawl)) {
        return;
    }
    auto run = std::make_shared<TPlacementRun>();
    run->CrawlWanted = CheckCrawl->isChecked();
    for (int m : input.Seats) {
        run->Seats.push_back({input.Project.Mic[m].X, input.Project.Mic[m].Y});
    }
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        const TLoudspeaker& ls = input.Project.LS[j][group_];
        // The crawl with the others assumes every sounding loudspeaker where it stands.
        const bool stays = (run->CrawlWanted && crawl.WithOthers) || input.Keep[static_cast<std::size_t>(j)];
        if (ls.Amp != 0.0 && stays) {
            run->Kept.push_back({ls.X, ls.Y});
        }
    }
    Progress->setValue(0);
    ShowStatus(str::PlaceStageResponses, false);
    const TTrigTables& trig = form_.State().Trig;
    worker_.Start([this, run, input = std::move(input), crawl = std::move(crawl),
                   &trig](TDialogReports& reports) {
        int lastStage = -1;
        int lastPercent = -1;
        auto progress = [&](int stage, int percent) {
            if (stage == lastStage && percent == lastPercent) {
                return;
            }
            lastStage = stage;
            lastPercent = percent;
            reports.Post([this, stage, percent] { ShowProgress(stage, percent); });
        };
        run->Outcome = RunPlacement(
            input, trig, run->Result,
            [&](const TPlacementProgress& p) { progress(static_cast<int>(p.Stage), p.Percent); },
            reports.Halt());
        if (run->CrawlWanted && run->Outcome == TPlacementOutcome::Done) {
            run->CrawlOutcome = ComputeCrawl(
                crawl, trig, run->Crawl, [&](int percent) { progress(CrawlStage, percent); }, reports.Halt());
        }
        return [this, run] { Finished(run); };
    });
    UpdateButtons();
}

void TPlacementDialog::StopClick() {
    worker_.Stop();
}

void TPlacementDialog::ShowProgress(int stage, int percent) {
    Progress->setValue(percent);
    Status->setText(Q(StageText(stage)) + QString::number(percent) + Q(str::PercentSuffix));
    Status->setStyleSheet(QString());
}

void TPlacementDialog::Finished(const std::shared_ptr<TPlacementRun>& run) {
    if (run->Outcome == TPlacementOutcome::BadInput) {
        ShowStatus(InputErrorText(run->Result.Check.Error), true);
    } else if (run->Result.Rows.empty()) {
        ShowStatus(str::PlaceStoppedEarly, false);
    } else {
        run_ = run;
        before_.clear();
        const bool whole = run->Outcome == TPlacementOutcome::Done &&
                           (!run->CrawlWanted || run->CrawlOutcome == TCrawlOutcome::Done);
        Progress->setValue(100);
        ShowStatus(whole ? str::PlaceDone : str::PlaceStopped, false);
        ShowRows();
    }
    UpdateButtons();
}

void TPlacementDialog::ShowRows() {
    const std::vector<TPlacementRow>& rows = run_->Result.Rows;
    LayoutTable->clearSelection();
    LayoutTable->setRowCount(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const TPlacementRow& row = rows[r];
        QStringList positions;
        for (const TPlacedSpeaker& s : row.Speakers) {
            if (!s.Kept) {
                positions << Q(str::LSPrefix) + QString::number(s.Index + 1) + ": " + Mm(s.X) + "; " +
                                 Mm(s.Y) + "; " + Mm(s.Z);
            }
        }
        const QString cells[5] = {QString::number(r + 1), positions.join(QStringLiteral("  ")),
                                  Db(row.Current.Objective), row.Refined ? Db(row.Optimised.Objective) : "—",
                                  Db(row.Current.SpreadDb)};
        for (int c = 0; c < 5; ++c) {
            LayoutTable->setItem(static_cast<int>(r), c, new QTableWidgetItem(cells[c]));
        }
    }
    LayoutTable->selectRow(0);
    ShowPicture();
}

void TPlacementDialog::ShowPicture() {
    TCrawlPicture picture;
    const TRoomProject& p = form_.State().Project;
    picture.RoomX = p.RoomX;
    picture.RoomY = p.RoomY;
    picture.Palette = static_cast<TAreaPaletteKind>(std::clamp(form_.ComboBox7->ItemIndex(), 0, 3));
    if (run_) {
        picture.Seats = run_->Seats;
        picture.Kept = run_->Kept;
        const TCrawlMap& map = run_->Crawl;
        if (run_->CrawlWanted && run_->CrawlOutcome == TCrawlOutcome::Done) {
            picture.StepMm = map.StepMm;
            for (int j = 0; j < map.Ny; ++j) {
                for (int i = 0; i < map.Nx; ++i) {
                    picture.Cells.push_back({map.X0 + i * map.StepMm, map.Y0 + j * map.StepMm,
                                             map.Objective[static_cast<std::size_t>(j * map.Nx + i)]});
                }
            }
        }
        const int chosen = LayoutTable->currentRow();
        if (chosen >= 0 && chosen < static_cast<int>(run_->Result.Rows.size())) {
            for (const TPlacedSpeaker& s : run_->Result.Rows[static_cast<std::size_t>(chosen)].Speakers) {
                if (!s.Kept) {
                    picture.Found.push_back({s.X, s.Y});
                }
            }
        }
    }
    CrawlView->SetPicture(std::move(picture));
}

void TPlacementDialog::ApplyClick() {
    if (Running() || !run_ || !before_.empty()) {
        return;
    }
    const int chosen = LayoutTable->currentRow();
    if (chosen < 0 || chosen >= static_cast<int>(run_->Result.Rows.size())) {
        return;
    }
    const TPlacementRow& row = run_->Result.Rows[static_cast<std::size_t>(chosen)];
    const TRoomProject& p = form_.State().Project;
    std::vector<TTypedLoudspeaker> after;
    std::vector<TTypedLoudspeaker> before;
    auto entry = [](std::vector<TTypedLoudspeaker>& list, int index) -> TTypedLoudspeaker& {
        for (TTypedLoudspeaker& e : list) {
            if (e.Index == index) {
                return e;
            }
        }
        list.push_back({});
        list.back().Index = index;
        return list.back();
    };
    for (const TPlacedSpeaker& s : row.Speakers) {
        if (s.Kept) {
            continue;
        }
        const TLoudspeaker& ls = p.LS[s.Index][group_];
        TTypedLoudspeaker& a = entry(after, s.Index);
        a.X = s.X;
        a.Y = s.Y;
        a.Z = s.Z;
        TTypedLoudspeaker& b = entry(before, s.Index);
        b.X = ls.X;
        b.Y = ls.Y;
        b.Z = ls.Z;
    }
    if (row.Refined) {
        for (const TSpeakerSetting& s : row.Settings) {
            if (s.Fixed) {
                continue;
            }
            const TLoudspeaker& ls = p.LS[s.Index][group_];
            TTypedLoudspeaker& a = entry(after, s.Index);
            a.Amp = s.AmpAfter;
            a.Delay = s.DelayAfter;
            TTypedLoudspeaker& b = entry(before, s.Index);
            b.Amp = ls.Amp;
            b.Delay = ls.Delay;
        }
    }
    TypeLoudspeakerValues(form_, group_, after);
    before_ = std::move(before);
    ShowStatus(str::PlaceApplied, false);
    UpdateButtons();
}

void TPlacementDialog::UndoClick() {
    if (Running() || before_.empty()) {
        return;
    }
    TypeLoudspeakerValues(form_, group_, before_);
    before_.clear();
    ShowStatus(str::PlaceRestored, false);
    UpdateButtons();
}

void TPlacementDialog::WaitForWorker() {
    worker_.WaitFor();
    UpdateButtons();
}

void TPlacementDialog::closeEvent(QCloseEvent* event) {
    worker_.End();
    UpdateButtons();
    QDialog::closeEvent(event);
}

void TPlacementDialog::reject() {
    worker_.End();
    QDialog::reject();
}

TPlacementDialog* OpenPlacementDialog(TForm1& form) {
    auto* dialog = new TPlacementDialog(form);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    return dialog;
}

}  // namespace zv
