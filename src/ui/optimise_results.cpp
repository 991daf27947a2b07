// The optimiser dialog's results: the loudspeakers' settings, the figures and the seats' levels
// before and after in tables, and the seats' curves before and after on two plots.
#include <QGroupBox>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

#include "painting/qt_text.h"
#include "strings/string_consts.h"
#include "strings/window_texts.h"
#include "ui/optimise_dialog.h"

namespace zv {

namespace {

// An amplitude's gain in dB (of its magnitude; the sign is the polarity), "—" for silence.
QString GainDb(double amp) {
    // Silence is handled first because the logarithm of zero is minus infinity. Amplitudes 0.5 and
    // -0.5 both give about -6.02 dB.
    return amp == 0.0 ? QStringLiteral("—") : DbText(20.0 * std::log10(std::fabs(amp)));
}

QString BeforeAfter(double before, double after) {
    return DbText(before) + " / " + DbText(after);
}

// Makes a read-only table with its columns but no rows; ShowResult sets the row count once there
// is a result. The parent owns the table.
QTableWidget* AddTable(QWidget* parent, const char* name, const QStringList& columns) {
    auto* table = new QTableWidget(0, static_cast<int>(columns.size()), parent);
    table->setObjectName(name);
    table->setHorizontalHeaderLabels(columns);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->setVisible(false);
    // Row height follows the font; the minimum stays 2 px below the default, so it does not
    // override it.
    table->verticalHeader()->setMinimumSectionSize(table->fontMetrics().height() + 4);
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table->setToolTip(Q(str::OptHintTables));
    // As tall and wide as its rows and columns: the dialog's own scroll area scrolls instead.
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    // The fixed height keeps the layout from stretching a table beyond its rows, which leaves
    // spare height to the plots.
    table->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return table;
}

// The row must exist already, so setRowCount comes first. The table owns its items and deletes the
// one a new item replaces, so showing another result over the old one leaks nothing.
void SetRow(QTableWidget* table, int row, const QStringList& cells) {
    for (int c = 0; c < cells.size(); ++c) {
        table->setItem(row, c, new QTableWidgetItem(cells[c]));
    }
}

}  // namespace

// Creates the tables and plots that ShowResult fills, so it has to run before the first result is
// shown. The column order here must match the order of the cells there.
QWidget* TOptimiseDialog::BuildResults() {
    auto* result = new QGroupBox(Q(str::OptGroupResult), this);
    // The loudspeakers' table across the width, the seats' and the figures' below side by side,
    // then the two plots side by side: the dialog stays low enough for small screens.
    auto* resultRows = new QVBoxLayout(result);
    SpeakerTable = AddTable(
        result, "OptimiseSpeakerTable",
        {Q(str::OptColSpeaker), Q(str::OptColAmpBefore), Q(str::OptColGainBefore), Q(str::OptColAmpAfter),
         Q(str::OptColGainAfter), Q(str::OptColDelayBefore), Q(str::OptColDelayAfter)});
    // The two gain columns, before and after. Their header items exist only once AddTable has set
    // the labels.
    for (int column : {2, 4}) {
        SpeakerTable->horizontalHeaderItem(column)->setToolTip(Q(str::OptHintGainDb));
    }
    // The first title is empty because that column holds the names of the figures.
    FigureTable =
        AddTable(result, "OptimiseFigureTable", {QString(), Q(str::OptColBefore), Q(str::OptColAfter)});
    SeatTable = AddTable(
        result, "OptimiseSeatTable",
        {Q(str::OptColSeat), Q(str::OptColSeatMean), Q(str::OptColSeatUneven), Q(str::OptColSeatDev)});
    resultRows->addWidget(SpeakerTable);
    auto* small = new QHBoxLayout;
    small->addWidget(SeatTable);
    small->addWidget(FigureTable, 0, Qt::AlignTop);
    small->addStretch(1);
    resultRows->addLayout(small);
    auto* plots = new QHBoxLayout;
    PlotBefore = new TSeatPlot(result, "OptimisePlotBefore", Q(str::OptColBefore));
    PlotAfter = new TSeatPlot(result, "OptimisePlotAfter", Q(str::OptColAfter));
    PlotBefore->setToolTip(Q(str::OptHintPlots));
    PlotAfter->setToolTip(Q(str::OptHintPlots));
    plots->addWidget(PlotBefore);
    plots->addWidget(PlotAfter);
    resultRows->addLayout(plots, 1);
    return result;
}

// Needs a result in result_, which it reads without a check. Row counts are set anew for each
// result, so rows left from a longer one disappear.
void TOptimiseDialog::ShowResult() {
    const TOptimiseResult& r = *result_;
    SpeakerTable->setRowCount(static_cast<int>(r.Speakers.size()));
    for (std::size_t j = 0; j < r.Speakers.size(); ++j) {
        const TSpeakerSetting& s = r.Speakers[j];
        // The number shown comes from the loudspeaker's zero-based index, not from the table row:
        // Index 4 in the first row is shown as 5.
        SetRow(SpeakerTable, static_cast<int>(j),
               {Q(str::LSPrefix) + QString::number(s.Index + 1), FieldNumber(s.AmpBefore),
                GainDb(s.AmpBefore), FieldNumber(s.AmpAfter), GainDb(s.AmpAfter), FieldNumber(s.DelayBefore),
                FieldNumber(s.DelayAfter)});
    }
    FigureTable->setRowCount(3);
    SetRow(FigureTable, 0, {Q(str::OptRowSpread), DbText(r.Before.SpreadDb), DbText(r.After.SpreadDb)});
    SetRow(FigureTable, 1,
           {Q(str::OptRowUneven), DbText(r.Before.UnevennessDb), DbText(r.After.UnevennessDb)});
    SetRow(FigureTable, 2, {Q(str::OptRowMean), DbText(r.Before.MeanLevelDb), DbText(r.After.MeanLevelDb)});
    SeatTable->setRowCount(static_cast<int>(r.Before.Seats.size()));
    // Counts checked seats only, because the figures are paired with them in list order: if rows 0
    // and 2 are checked, row 2 takes the figures at index 1. The bound on row stops surplus
    // checked seats from reading past the figures.
    int row = 0;
    QStringList seatNames;
    for (int i = 0; i < SeatList->count(); ++i) {
        if (SeatList->item(i)->checkState() != Qt::Checked || row >= SeatTable->rowCount()) {
            continue;
        }
        const TSeatFigures& b = r.Before.Seats[static_cast<std::size_t>(row)];
        const TSeatFigures& a = r.After.Seats[static_cast<std::size_t>(row)];
        SetRow(SeatTable, row,
               {SeatList->item(i)->text(), BeforeAfter(b.MeanLevelDb, a.MeanLevelDb),
                BeforeAfter(b.UnevennessDb, a.UnevennessDb), BeforeAfter(b.DeviationDb, a.DeviationDb)});
        seatNames << SeatList->item(i)->text();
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
    // Rounded outwards to multiples of 5 dB: levels of 71.3..88.2 give 70..90. If all levels equal
    // 80, both ends stay 80 and SetCurves widens the range.
    lo = std::floor(lo / 5.0) * 5.0;
    hi = std::ceil(hi / 5.0) * 5.0;
    PlotBefore->SetCurves(r.Freq, r.LevelsBefore, lo, hi, seatNames);
    PlotAfter->SetCurves(r.Freq, r.LevelsAfter, lo, hi, seatNames);
    // The tables' size hints depend on their contents, so the layout is told to ask for them
    // again; with the scroll bars off, rows beyond an outdated height could not be reached.
    for (QTableWidget* table : {SpeakerTable, FigureTable, SeatTable}) {
        table->updateGeometry();
    }
}

}  // namespace zv
