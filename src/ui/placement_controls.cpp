// The placement dialog's controls: the settings row, the run row, the results and the buttons.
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
#include "ui/placement_dialog.h"

namespace zv {

namespace {

QString Q(const char* text) {
    return QString::fromUtf8(text);
}

QString Number(double v) {
    return QString::fromStdString(FormatGeneral(v, DecimalSeparator()));
}

QLineEdit* AddField(QFormLayout* form, QWidget* parent, const char* name, const char* label, const char* hint,
                    double value) {
    auto* edit = new QLineEdit(Number(value), parent);
    edit->setObjectName(name);
    edit->setToolTip(Q(hint));
    edit->setMinimumWidth(52);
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
}  // namespace

QWidget* TPlacementDialog::BuildCandidates() {
    const TCandidateSource defaults;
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
    BoxTable->setMinimumWidth(170);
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

}  // namespace zv
