/*
 * Runs the placement search on a worker and shows, applies and undoes its result. RunClick has
 * ReadInput turn the controls into checked inputs, then the worker fills a shared TPlacementRun
 * and posts progress, and Finished takes that run over into run_ and lists its layouts. Selecting
 * a layout redraws the picture; ApplyClick types its values into the main window and UndoClick
 * types the old ones back. Two members carry the state: run_ is the last result shown, and before_
 * is non-empty exactly while an applied layout can be undone, which is why Apply and Undo exclude
 * each other.
 */
#include "ui/placement_dialog.h"

#include <algorithm>
#include <cmath>

#include "painting/qt_text.h"
#include "platform/numbers.h"
#include "strings/placement_texts.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {

namespace {

// Stages of the progress line: the search's, then the crawl map.
constexpr int CrawlStage = 3;

// Rounds to whole millimetres. In the default rounding mode a half goes to the even neighbour, so
// 1200.5 gives 1200 and 1201.5 gives 1202. The 'f' format keeps large values out of exponent
// notation.
QString Mm(double v) {
    return QString::number(std::nearbyint(v), 'f', 0);
}

// Maps each check result to one status text. The switch has no default, so a compiler that warns
// about unhandled enumerators will point here when one is added.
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
        // These four all concern the refinement settings, so they share one message.
        case TPlacementInputError::Top:
        case TPlacementInputError::Refine:
        case TPlacementInputError::Restarts:
        case TPlacementInputError::Refinement:
            return str::PlaceBadRefine;
        // These two have no text of their own and get the fallback after the switch.
        case TPlacementInputError::Group:
        case TPlacementInputError::None:
            break;
    }
    return str::PlaceNoSounding;
}

// Reuses the search's texts where the crawl fails for the same reason; what is left, such as a bad
// step or height, gets the general crawl message.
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

// Takes a plain int because the crawl stage is numbered here and is not a TPlacementStage. A
// number that matches no search stage reads as the crawl.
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

// The group is fixed when the dialog opens, and reading, drawing and applying all use that stored
// index. It counts from zero, so group 0 appears as 1 in the title.
TPlacementDialog::TPlacementDialog(TForm1& form)
    : TComputeDialog(&form, form), group_(form.State().CurrentGrLS) {
    setObjectName("PlacementDialog");
    setWindowTitle(Q(str::PlaceCaption) + QString::number(group_ + 1));
    BuildControls();
    UpdateButtons();
}

void TPlacementDialog::UpdateButtons() {
    const bool running = Running();
    ButtonRun->setEnabled(!running);
    ButtonStop->setEnabled(running);
    // The current row is checked against the run and not just against -1, since the table and run_
    // change at different moments while new results are shown.
    const bool chosen = run_ && LayoutTable->currentRow() >= 0 &&
                        LayoutTable->currentRow() < static_cast<int>(run_->Result.Rows.size());
    // A second Apply is refused until the first is undone or a new result arrives; otherwise
    // before_ would be overwritten with already applied values.
    ButtonApply->setEnabled(!running && chosen && before_.empty());
    ButtonUndo->setEnabled(!running && !before_.empty());
}

// Appends a row that already holds six valid numbers, so the user edits a usable box instead of
// empty cells.
void TPlacementDialog::AddBoxClick() {
    const TRoomProject& p = form_.State().Project;
    const int row = BoxTable->rowCount();
    BoxTable->insertRow(row);
    const double height = ParseWithDefault(EditHeight->text().toStdString(), DecimalSeparator(), 0.0);
    // The box starts as a flat sheet over the whole plan at the ring's height. A room of 5000 by
    // 4000 with height 300 gives 0, 0, 300, 5000, 4000, 300.
    const double values[6] = {0.0, 0.0, height, p.RoomX, p.RoomY, height};
    for (int c = 0; c < 6; ++c) {
        BoxTable->setItem(row, c, new QTableWidgetItem(FieldNumber(values[c])));
    }
    BoxTable->setCurrentCell(row, 0);
    // The table is read only in box mode, so adding a box switches to that mode.
    RadioBoxes->setChecked(true);
}

void TPlacementDialog::RemoveBoxClick() {
    // The current row is -1 when no cell is current, for example in an empty table, and then
    // nothing is removed.
    const int row = BoxTable->currentRow();
    if (row >= 0) {
        BoxTable->removeRow(row);
    }
}

// Fills both inputs, stopping at the first problem with a message in the status line. On false
// they may be partly filled and must be dropped. Boxes are appended, so the caller has to pass
// fresh structures.
bool TPlacementDialog::ReadInput(TPlacementInput& in, TCrawlInput& crawl) {
    const TAppState& s = form_.State();
    in.Project = s.Project;
    in.SpeedSound = s.SpeedSound;
    in.Group = group_;
    in.Seats = CheckedSeats(SeatList, seatMics_);
    for (int row = 0; row < KeepList->count(); ++row) {
        // The row number goes through speakerSlots_ to reach the loudspeaker's own slot. Slots
        // without a row keep the value Keep had by default.
        in.Keep[static_cast<std::size_t>(speakerSlots_[static_cast<std::size_t>(row)])] =
            KeepList->item(row)->checkState() == Qt::Checked;
    }
    in.Band.PointsPerOctave = SpinPoints->value();
    in.Refine = CheckRefine->isChecked() ? SpinRefine->value() : 0;
    // At least ten layouts are asked for, and never fewer than are to be refined: 0 or 4
    // refinements give 10, and 25 give 25.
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
    // The fields are read in table order, and the first unreadable one decides the message. This
    // covers every field, including those of a mode or option that is not chosen.
    for (const auto& f : fields) {
        if (!ReadNumber(f.Edit->text(), *f.Value)) {
            ShowStatus(f.Error, true);
            return false;
        }
    }
    // Boxes have no step field of their own, so they take the ring's step. This has to come after
    // the loop above, which reads it.
    in.Candidates.BoxStepMm = in.Candidates.Ring.StepMm;
    if (RadioBoxes->isChecked()) {
        for (int row = 0; row < BoxTable->rowCount(); ++row) {
            double v[6];
            for (int c = 0; c < 6; ++c) {
                const QTableWidgetItem* item = BoxTable->item(row, c);
                // A cell that was never given an item yields null, so that is tested before its
                // text is read.
                if (!item || !ReadNumber(item->text(), v[c])) {
                    ShowStatus(str::PlaceBadBox, true);
                    return false;
                }
            }
            in.Candidates.Boxes.push_back({v[0], v[1], v[2], v[3], v[4], v[5]});
        }
        // Box mode with an empty table stops here with its own message, before the general check.
        if (in.Candidates.Boxes.empty()) {
            ShowStatus(str::PlaceNoCandidates, true);
            return false;
        }
    }
    // Ranges and combinations are judged here, once every field is known to be a number.
    const TPlacementCheck check = CheckPlacementInput(in);
    if (!check.Ok()) {
        ShowStatus(InputErrorText(check.Error), true);
        return false;
    }

    // The crawl takes over the search's project, seats, band and weight, so both judge the room
    // under the same conditions. Only the step, height and mode are its own.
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
        // Skips silent loudspeakers and those that stay. If slot 0 is kept, slot 1 has Amp 0 and
        // slot 2 sounds and is to be placed, the crawl gets the Amp and Delay of slot 2.
        if (ls.Amp != 0.0 && !in.Keep[static_cast<std::size_t>(j)]) {
            crawl.Amp = ls.Amp;
            crawl.Delay = ls.Delay;
            break;
        }
    }
    // With the crawl switched off its input is not checked, so its values cannot block a search
    // that does not use them.
    if (CheckCrawl->isChecked()) {
        const TCrawlInputError error = CheckCrawlInput(crawl);
        if (error != TCrawlInputError::None) {
            ShowStatus(CrawlErrorText(error), true);
            return false;
        }
    }
    return true;
}

// Reads the input, snapshots the plan's marks and starts the worker. run_ is left alone until
// Finished, so the earlier result stays on screen during the run and survives a run that yields
// nothing.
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
    // Shared ownership lets the worker fill the run and the closing report hand it to the dialog,
    // with neither side having to outlive the other.
    auto run = std::make_shared<TPlacementRun>();
    run->CrawlWanted = CheckCrawl->isChecked();
    // The marks are copied now so that the picture later shows the seats as they were for this
    // search. It must happen before input is moved into the worker below.
    for (int m : input.Seats) {
        run->Seats.push_back({input.Project.Mic[m].X, input.Project.Mic[m].Y});
    }
    for (int j = 0; j < MaxLoudspeakers; ++j) {
        const TLoudspeaker& ls = input.Project.LS[j][group_];
        // The crawl with the others assumes every sounding loudspeaker where it stands.
        const bool stays = (run->CrawlWanted && crawl.WithOthers) || input.Keep[static_cast<std::size_t>(j)];
        // A silent loudspeaker gets no mark. In a crawl with the others, one that is to be placed
        // is marked too, at its present position.
        if (ls.Amp != 0.0 && stays) {
            run->Kept.push_back({ls.X, ls.Y});
        }
    }
    Progress->setValue(0);
    ShowStatus(str::PlaceStageResponses, false);
    // The worker reads its own copy of the tables (1 MB), so it never depends on the window's
    // state, whatever order the window and the dialog are taken down in.
    auto tables = std::make_shared<const TTrigTables>(form_.State().Trig);
    // The inputs are moved into the lambda, so input and crawl must not be used after this
    // statement. The run and the tables are captured as shared pointers.
    worker_.Start([this, run, input = std::move(input), crawl = std::move(crawl),
                   tables](TDialogReports& reports) {
        const TTrigTables& trig = *tables;
        // No real stage or percentage is -1, so the first report always gets through.
        int lastStage = -1;
        int lastPercent = -1;
        auto progress = [&](int stage, int percent) {
            // Drops repeats, so the UI thread gets a report only when the line would change: 12,
            // 12, 13 within one stage posts two.
            if (stage == lastStage && percent == lastPercent) {
                return;
            }
            lastStage = stage;
            lastPercent = percent;
            // The numbers are captured by value because the report runs later on the UI thread,
            // when this call has already returned.
            reports.Post([this, stage, percent] { ShowProgress(stage, percent); });
        };
        run->Outcome = RunPlacement(
            input, trig, run->Result,
            [&](const TPlacementProgress& p) { progress(static_cast<int>(p.Stage), p.Percent); },
            reports.Halt());
        // The crawl map is computed only after a complete search. If the search was stopped,
        // CrawlOutcome keeps its initial Stopped, and Finished and ShowPicture rely on that.
        if (run->CrawlWanted && run->Outcome == TPlacementOutcome::Done) {
            run->CrawlOutcome = ComputeCrawl(
                crawl, trig, run->Crawl, [&](int percent) { progress(CrawlStage, percent); }, reports.Halt());
        }
        // The worker does not touch the dialog's widgets itself; it returns this closure, which
        // delivers the finished run.
        return [this, run] { Finished(run); };
    });
    // Comes after Start so that Running() already tells the buttons about the new run.
    UpdateButtons();
}

void TPlacementDialog::ShowProgress(int stage, int percent) {
    Progress->setValue(percent);
    Status->setText(Q(StageText(stage)) + QString::number(percent) + Q(str::PercentSuffix));
    // Clears the style sheet, so progress text does not keep the look of an earlier message.
    Status->setStyleSheet(QString());
}

// Decides whether the run replaces the shown one. Rejected input or an empty result only sets the
// status, leaving run_, the table and a pending undo as they were.
void TPlacementDialog::Finished(const std::shared_ptr<TPlacementRun>& run) {
    if (run->Outcome == TPlacementOutcome::BadInput) {
        ShowStatus(InputErrorText(run->Result.Check.Error), true);
    } else if (run->Result.Rows.empty()) {
        ShowStatus(str::PlaceStoppedEarly, false);
    } else {
        // Must be set before ShowRows, because that method and the selection handler it triggers
        // both read run_.
        run_ = run;
        // A new result gives up the undo of the previous apply, which makes Apply available again.
        before_.clear();
        // A stopped search that found layouts still shows them, but as stopped. The same holds for
        // a finished search whose requested crawl did not finish.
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
            // Only moved loudspeakers are listed. Index counts from zero, so index 1 at 1200, 350,
            // 300 reads as the prefix and 2, then "1200; 350; 300".
            if (!s.Kept) {
                positions << Q(str::LSPrefix) + QString::number(s.Index + 1) + ": " + Mm(s.X) + "; " +
                                 Mm(s.Y) + "; " + Mm(s.Z);
            }
        }
        // One cell per column, in the header's order. A layout that was not refined has no
        // optimised objective and shows a dash in that column.
        const QString cells[5] = {
            QString::number(r + 1), positions.join(QStringLiteral("  ")), DbText(row.Current.Objective),
            row.Refined ? DbText(row.Optimised.Objective) : "—", DbText(row.Current.SpreadDb)};
        for (int c = 0; c < 5; ++c) {
            LayoutTable->setItem(static_cast<int>(r), c, new QTableWidgetItem(cells[c]));
        }
    }
    LayoutTable->selectRow(0);
    // Draws directly instead of relying on the selection signal, which need not fire after the
    // last cells are filled.
    ShowPicture();
}

// Rebuilds the picture from nothing each time. Without a run it still shows the room and the
// palette; the map, the marks and the chosen positions come from run_.
void TPlacementDialog::ShowPicture() {
    TCrawlPicture picture;
    const TRoomProject& p = form_.State().Project;
    picture.RoomX = p.RoomX;
    picture.RoomY = p.RoomY;
    // The clamp keeps the cast inside the four palette values: an index of -1 becomes 0 and 5
    // becomes 3.
    picture.Palette = static_cast<TAreaPaletteKind>(std::clamp(form_.ComboBox7->ItemIndex(), 0, 3));
    if (run_) {
        picture.Seats = run_->Seats;
        picture.Kept = run_->Kept;
        const TCrawlMap& map = run_->Crawl;
        if (run_->CrawlWanted && run_->CrawlOutcome == TCrawlOutcome::Done) {
            picture.StepMm = map.StepMm;
            for (int j = 0; j < map.Ny; ++j) {
                for (int i = 0; i < map.Nx; ++i) {
                    // The map is stored row by row along X. With Nx = 10, the cell i = 3, j = 2 is
                    // element 23 and lies three steps from X0 and two from Y0.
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
    // Repeats the conditions of the Apply button, because this public method can also be called
    // without a click.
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
    // Finds the entry of a loudspeaker or appends one, so position and settings end up in the same
    // entry. The reference lasts only until the next append to the same list; a and b below belong
    // to different lists.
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
        // The old values come from the project as it is now, not from the run's copy, so an undo
        // restores what was in the fields just before this apply.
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
    // Adds the refined settings to the same lists. A moved and tuned loudspeaker has one entry
    // with X, Y, Z, Amp and Delay; one that is only tuned gets just Amp and Delay filled in.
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
    {
        // The step object lives exactly as long as the typing, so the inner braces group all the
        // changes under one named step and end it before the status changes.
        const TProjectStep step(form_, str::StepPlacementApply);
        TypeLoudspeakerValues(form_, group_, after);
    }
    // From here on Undo is possible and Apply is not; UpdateButtons has to run afterwards to show
    // it.
    before_ = std::move(before);
    ShowStatus(str::PlaceApplied, false);
    UpdateButtons();
}

// Types back what ApplyClick saved, as a project step of its own. Clearing before_ afterwards
// allows the same layout, or another one, to be applied again.
void TPlacementDialog::UndoClick() {
    if (Running() || before_.empty()) {
        return;
    }
    {
        const TProjectStep step(form_, str::StepPlacementRestore);
        TypeLoudspeakerValues(form_, group_, before_);
    }
    before_.clear();
    ShowStatus(str::PlaceRestored, false);
    UpdateButtons();
}

TPlacementDialog* OpenPlacementDialog(TForm1& form) {
    return OpenModal(new TPlacementDialog(form));
}

}  // namespace zv
