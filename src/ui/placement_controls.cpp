// The placement dialog's controls: the settings row, the run row, the results and the buttons.
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

#include "painting/qt_text.h"
#include "strings/placement_texts.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"
#include "ui/placement_dialog.h"

namespace zv {

namespace {

// The dialog's number fields are narrow: its settings stand side by side in one row.
QLineEdit* Narrow(QLineEdit* edit) {
    // The bounds leave a field between 52 and 64 pixels wide, so the settings groups can share one
    // row without a field collapsing or taking the space of the lists.
    edit->setMinimumWidth(52);
    edit->setMaximumWidth(64);
    return edit;
}

// Passes its arguments to AddField and narrows the edit it gets back. The returned pointer goes
// into a dialog member, which ReadInput later reads by that member and not by the object name.
QLineEdit* AddNarrowField(QFormLayout* form, QWidget* parent, const char* name, const char* label,
                          const char* hint, double value) {
    return Narrow(AddField(form, parent, name, label, hint, value));
}

// The list comes back empty; BuildSettings fills it right afterwards. The layout created here
// becomes the box's own, so the box must not have a layout yet.
QListWidget* AddCheckList(QGroupBox* box, const char* name, const char* hint) {
    auto* list = new QListWidget(box);
    list->setObjectName(name);
    list->setToolTip(Q(hint));
    list->setMinimumWidth(90);
    (new QVBoxLayout(box))->addWidget(list);
    return list;
}

}  // namespace

// Builds the group that says where to search: ring fields on the left, box table on the right. The
// group starts as a child of the dialog and moves under the settings row when BuildSettings adds
// it to that row's layout.
QWidget* TPlacementDialog::BuildCandidates() {
    // A default-constructed source supplies the starting numbers, so the fields open with the same
    // values the search structure itself carries.
    const TCandidateSource defaults;
    auto* box = new QGroupBox(Q(str::PlaceGroupCandidates), this);
    auto* grid = new QGridLayout(box);
    RadioRing = new QRadioButton(Q(str::PlaceRing), box);
    RadioRing->setObjectName("PlaceRing");
    RadioRing->setToolTip(Q(str::PlaceHintRing));
    // Both radio buttons have the same parent, so Qt keeps them exclusive. ReadInput therefore
    // asks only RadioBoxes; unchecked means the ring.
    RadioRing->setChecked(true);
    RadioBoxes = new QRadioButton(Q(str::PlaceBoxes), box);
    RadioBoxes->setObjectName("PlaceBoxes");
    RadioBoxes->setToolTip(Q(str::PlaceHintBoxes));
    grid->addWidget(RadioRing, 0, 0);
    grid->addWidget(RadioBoxes, 0, 1);
    auto* fields = new QFormLayout;
    EditDistance = AddNarrowField(fields, box, "PlaceDistance", str::PlaceLabelDistance,
                                  str::PlaceHintDistance, defaults.Ring.DistanceMm);
    // This step serves both kinds of search: ReadInput copies it to the box step as well.
    EditStep = AddNarrowField(fields, box, "PlaceStep", str::PlaceLabelStep, str::PlaceHintStep,
                              defaults.Ring.StepMm);
    // AddBoxClick also reads this height, as the starting Z0 and Z1 of a new box.
    EditHeight = AddNarrowField(fields, box, "PlaceHeight", str::PlaceLabelHeight, str::PlaceHintHeight,
                                defaults.Ring.HeightMm);
    grid->addLayout(fields, 1, 0);

    auto* boxes = new QVBoxLayout;
    // The column order is a contract with AddBoxClick, which writes the six values, and ReadInput,
    // which reads them back by index: first corner X, Y, Z, then second corner X, Y, Z.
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
    ButtonAddBox = MakeButton(box, str::PlaceAddBox, QStringLiteral("PlaceAddBox"), str::PlaceHintAddBox);
    ButtonRemoveBox =
        MakeButton(box, str::PlaceRemoveBox, QStringLiteral("PlaceRemoveBox"), str::PlaceHintRemoveBox);
    buttons->addWidget(ButtonAddBox);
    buttons->addWidget(ButtonRemoveBox);
    boxes->addLayout(buttons);
    grid->addLayout(boxes, 1, 1);
    connect(ButtonAddBox, &QPushButton::clicked, this, [this] { AddBoxClick(); });
    connect(ButtonRemoveBox, &QPushButton::clicked, this, [this] { RemoveBoxClick(); });
    return box;
}

// Creates the whole settings row and fills the two check lists. It needs form_ and group_ to be
// set already, since both decide which rows the lists get.
QWidget* TPlacementDialog::BuildSettings() {
    const TPlacementInput defaults;
    const TCrawlInput crawl;
    auto* row = new QWidget(this);
    auto* settings = new QHBoxLayout(row);
    settings->setContentsMargins(0, 0, 0, 0);

    auto* seats = new QGroupBox(Q(str::PlaceGroupSeats), row);
    SeatList = AddCheckList(seats, "PlaceSeatList", str::PlaceHintSeats);
    // Keeps the microphone behind each row, in row order. ReadInput hands this vector to
    // CheckedSeats along with the list, so adding, removing or sorting rows later would break the
    // pairing.
    seatMics_ = FillSeatList(SeatList, form_);

    auto* keep = new QGroupBox(Q(str::PlaceGroupKeep), row);
    KeepList = AddCheckList(keep, "PlaceKeepList", str::PlaceHintKeep);
    // Works the same way for loudspeakers: with slots 0 and 3 listed, row 1 stands for slot 3, and
    // ReadInput writes its check state to Keep[3].
    speakerSlots_ = FillSpeakerList(KeepList, form_, group_, false);
    // The two lists share a column.
    auto* lists = new QVBoxLayout;
    lists->addWidget(seats, 1);
    lists->addWidget(keep, 1);
    settings->addLayout(lists, 1);

    auto* band = new QGroupBox(Q(str::PlaceGroupBand), row);
    auto* fields = new QFormLayout(band);
    // AddBandRows creates three controls at once. The two frequency edits are narrowed afterwards,
    // while the points spin box keeps its own width.
    const TBandFields bandFields = AddBandRows(fields, band, "Place", str::PlaceHintBand, defaults.Band);
    EditLoHz = Narrow(bandFields.Lo);
    EditHiHz = Narrow(bandFields.Hi);
    SpinPoints = bandFields.Points;
    EditWeight =
        AddNarrowField(fields, band, "PlaceWeight", str::OptLabelWeight, str::OptHintWeight, defaults.Weight);
    settings->addWidget(band);

    settings->addWidget(BuildCandidates(), 2);

    auto* options = new QGroupBox(Q(str::PlaceGroupOptions), row);
    auto* form = new QFormLayout(options);
    CheckRefine = new QCheckBox(Q(str::PlaceRefine), options);
    CheckRefine->setObjectName("PlaceRefine");
    CheckRefine->setToolTip(Q(str::PlaceHintRefine));
    // Zero refinements is expressed by this check box alone, because the spin box below starts at
    // 1. ReadInput turns an unchecked box back into 0.
    CheckRefine->setChecked(defaults.Refine > 0);
    SpinRefine = new QSpinBox(options);
    SpinRefine->setObjectName("PlaceRefineCount");
    SpinRefine->setRange(1, 50);
    // A default of 0 would lie outside the range, so it shows as 1 beside an unchecked box; a
    // default of 5 shows as 5 beside a checked one.
    SpinRefine->setValue(std::max(1, defaults.Refine));
    SpinRefine->setToolTip(Q(str::PlaceHintRefine));
    form->addRow(CheckRefine);
    form->addRow(Q(str::PlaceLabelBest), SpinRefine);
    CheckCrawl = new QCheckBox(Q(str::PlaceCrawl), options);
    CheckCrawl->setObjectName("PlaceCrawl");
    CheckCrawl->setToolTip(Q(str::PlaceHintCrawl));
    CheckCrawl->setChecked(true);
    EditCrawlStep = new QLineEdit(FieldNumber(crawl.StepMm), options);
    EditCrawlStep->setObjectName("PlaceCrawlStep");
    EditCrawlStep->setToolTip(Q(str::PlaceHintCrawl));
    EditCrawlStep->setMaximumWidth(64);
    form->addRow(CheckCrawl);
    form->addRow(Q(str::PlaceLabelStep), EditCrawlStep);
    EditCrawlHeight = AddNarrowField(form, options, "PlaceCrawlHeight", str::PlaceLabelHeight,
                                     str::PlaceHintHeight, crawl.HeightMm);
    ComboCrawlMode = new QComboBox(options);
    ComboCrawlMode->setObjectName("PlaceCrawlMode");
    // The order of the items matters: ReadInput takes index 1 to mean a crawl with the other
    // loudspeakers sounding.
    ComboCrawlMode->addItems({Q(str::PlaceCrawlAlone), Q(str::PlaceCrawlWithOthers)});
    ComboCrawlMode->setToolTip(Q(str::PlaceHintCrawlMode));
    form->addRow(ComboCrawlMode);
    settings->addWidget(options);
    return row;
}

// Stacks the settings, the run row, the results and the closing buttons. The constructor calls it
// before UpdateButtons, which dereferences the buttons and the layout table.
void TPlacementDialog::BuildControls() {
    auto* top = new QVBoxLayout(this);
    top->setSpacing(4);
    top->addWidget(BuildSettings());

    QHBoxLayout* run = BuildRunRow(QStringLiteral("Place"), str::PlaceHintRun, str::PlaceHintStop);
    run->addWidget(Status, 2);
    top->addLayout(run);

    auto* result = new QGroupBox(Q(str::PlaceGroupResult), this);
    auto* resultRow = new QHBoxLayout(result);
    // The five columns match the five cells ShowRows writes for a layout. Sorting stays off,
    // because a table row number is used directly as an index into the run's rows.
    LayoutTable = new QTableWidget(0, 5, result);
    LayoutTable->setObjectName("PlaceLayoutTable");
    LayoutTable->setHorizontalHeaderLabels({Q(str::PlaceColRank), Q(str::PlaceColPositions),
                                            Q(str::PlaceColCurrent), Q(str::PlaceColRefined),
                                            Q(str::PlaceColSpread)});
    LayoutTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LayoutTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // One whole row at a time can be selected, so the current row names the single layout that is
    // drawn and applied.
    LayoutTable->setSelectionMode(QAbstractItemView::SingleSelection);
    LayoutTable->verticalHeader()->setVisible(false);
    LayoutTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // This must follow the call for all columns, which would otherwise reset column 1. The
    // positions text takes the spare width and the other columns fit their contents.
    LayoutTable->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    LayoutTable->setToolTip(Q(str::PlaceHintTable));
    CrawlView = new TCrawlView(result, "PlaceCrawlView");
    CrawlView->setToolTip(Q(str::PlaceHintMap));
    resultRow->addWidget(LayoutTable, 3);
    resultRow->addWidget(CrawlView, 2);
    top->addWidget(result, 1);

    top->addLayout(
        BuildApplyRow(QStringLiteral("Place"), str::PlaceHintApply, str::PlaceHintUndo, str::PlaceHintClose));

    // The signal also fires while ShowRows refills the table, so both calls must cope with a row
    // number outside the current results, and with no run at all.
    connect(LayoutTable, &QTableWidget::itemSelectionChanged, this, [this] {
        ShowPicture();
        UpdateButtons();
    });
    resize(1000, 560);
}

}  // namespace zv
