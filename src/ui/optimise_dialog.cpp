/*
 * Searches for better settings for one loudspeaker group on a worker and writes them into the main
 * form on request. RunClick turns the fields into a TOptimiseInput and starts the worker, which
 * posts progress and hands back a closure that calls Finished. Finished keeps a usable result in
 * result_ and shows it. ApplyClick and UndoClick both go through WriteSettings, with the values
 * after or before the search, and applied_ decides which of the two is allowed.
 */
#include "ui/optimise_dialog.h"

#include <utility>

#include "painting/qt_text.h"
#include "strings/string_consts.h"
#include "strings/undo_texts.h"
#include "strings/window_texts.h"
#include "ui/main_window.h"
#include "ui/project_history.h"

namespace zv {

namespace {

// Group and Budget have no text of their own and, like None, fall through to the band message.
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

// group_ is taken once, so switching groups in the main form later does not retarget an open
// dialog. BuildControls must come before UpdateButtons, which dereferences the buttons.
TOptimiseDialog::TOptimiseDialog(TForm1& form)
    : TComputeDialog(&form, form), group_(form.State().CurrentGrLS) {
    setObjectName("OptimiseDialog");
    setWindowTitle(Q(str::OptCaption) + QString::number(group_ + 1));
    BuildControls();
    UpdateButtons();
}

void TOptimiseDialog::UpdateButtons() {
    const bool running = Running();
    ButtonRun->setEnabled(!running);
    ButtonStop->setEnabled(running);
    // A result can be applied once; undoing clears applied_ and makes it available again.
    ButtonApply->setEnabled(!running && result_ && result_->Searched && !applied_);
    ButtonUndo->setEnabled(!running && applied_);
}

// On the first problem it shows a status message and returns false, with `in` possibly half
// filled, so the caller must drop it.
bool TOptimiseDialog::ReadInput(TOptimiseInput& in) {
    const TAppState& s = form_.State();
    in.Project = s.Project;
    in.SpeedSound = s.SpeedSound;
    in.Group = group_;
    in.Microphones = form_.ListBox2->count();
    in.Seats = CheckedSeats(SeatList, seatMics_);
    for (int row = 0; row < SpeakerList->count(); ++row) {
        // A loudspeaker without a tick is held fixed. If speakerSlots_ is {0, 2}, clearing row 1
        // sets Fixed[2].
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
        if (!ReadNumber(f.Edit->text(), *f.Value)) {
            ShowStatus(InputErrorText(f.Error), true);
            return false;
        }
    }
    // Fields that parse as numbers can still be refused here, so this check has to follow the loop
    // that fills the values.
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
    worker_.End();
    TOptimiseInput input;
    if (!ReadInput(input)) {
        return;
    }
    Progress->setValue(0);
    Progress->resetFormat();
    ShowStatus(str::OptStageResponses, false);
    // The input is moved into the closure, so later edits to the fields do not reach the running
    // search. Trig is passed by address and must stay alive and in place until the worker ends.
    worker_.Start([this, input = std::move(input), trig = &form_.State().Trig](TDialogReports& reports) {
        auto result = std::make_shared<TOptimiseResult>();
        // No real progress has -1 percent, so the first report always gets through.
        TOptimiseProgress last{TOptimiseStage::Responses, -1, 0.0};
        const TOptimiseOutcome outcome = Optimise(
            input, *trig, *result,
            [&](const TOptimiseProgress& p) {
                // Reports of 41, 41 and 42 percent within one stage post only two updates to the
                // dialog.
                if (p.Stage == last.Stage && p.Percent == last.Percent) {
                    return;
                }
                last = p;
                reports.Post([this, p] { ShowProgress(p); });
            },
            reports.Halt());
        // The shared pointer keeps the result alive after the worker function returns, until
        // Finished has taken it.
        return [this, outcome, result] { Finished(outcome, result); };
    });
    UpdateButtons();
}

void TOptimiseDialog::ShowProgress(const TOptimiseProgress& p) {
    Progress->setValue(p.Percent);
    const char* stage = p.Stage == TOptimiseStage::Responses ? str::OptStageResponses : str::OptStageSearch;
    Status->setText(Q(stage) + QString::number(p.Percent) + Q(str::PercentSuffix));
    Status->setStyleSheet(QString());
}

void TOptimiseDialog::Finished(TOptimiseOutcome outcome, std::shared_ptr<const TOptimiseResult> result) {
    switch (outcome) {
        case TOptimiseOutcome::Done:
        case TOptimiseOutcome::Stopped:
            // A stop before the search began leaves result_ and applied_ alone, so an earlier
            // result can still be applied or undone.
            if (!result->Searched) {
                Progress->setFormat(Q(str::OptStoppedProgress));
                ShowStatus(str::OptStoppedEarly, false);
                break;
            }
            result_ = std::move(result);
            // From here on, applying and undoing refer to the new result and its own before
            // values.
            applied_ = false;
            // A stopped search did not get through: the bar stays where it was and says so.
            if (outcome == TOptimiseOutcome::Done) {
                Progress->setValue(100);
            } else {
                Progress->setFormat(Q(str::OptStoppedProgress));
            }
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
    UpdateButtons();
}

// Writes through the form's own list and fields, one loudspeaker at a time, and then puts the
// user's selection back.
void TOptimiseDialog::WriteSettings(bool before) {
    if (!result_) {
        return;
    }
    // The indices in the result belong to group_, so that group must be current before ListBox1 is
    // used.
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
        // Skips loudspeakers the list no longer holds, and fixed ones.
        if (s.Index >= list->count() || s.Fixed) {
            continue;
        }
        list->clearSelection();
        list->item(s.Index)->setSelected(true);
        // Has to run between selecting the loudspeaker and typing, so that the fields stand for
        // this one when the values arrive.
        form_.ListBox1Click();
        SetEditText(form_.EditLSAmp, FieldNumber(before ? s.AmpBefore : s.AmpAfter));
        SetEditText(form_.EditLSDelay, FieldNumber(before ? s.DelayBefore : s.DelayAfter));
    }
    list->clearSelection();
    for (int i : selected) {
        list->item(i)->setSelected(true);
    }
    form_.ListBox1Click();
    // The shown outputs that the new values made stale are computed again.
    form_.RecomputeShownSlots();
}

void TOptimiseDialog::ApplyClick() {
    if (Running() || !result_ || applied_) {
        return;
    }
    // The step object lives until the function returns and so spans all the field writes made by
    // WriteSettings.
    const TProjectStep step(form_, str::StepOptimiseApply);
    WriteSettings(false);
    applied_ = true;
    ShowStatus(str::OptApplied, false);
    UpdateButtons();
}

void TOptimiseDialog::UndoClick() {
    if (Running() || !applied_) {
        return;
    }
    const TProjectStep step(form_, str::StepOptimiseRestore);
    // The values come from result_, which is kept, so the same result can be applied again
    // afterwards.
    WriteSettings(true);
    applied_ = false;
    ShowStatus(str::OptRestored, false);
    UpdateButtons();
}

TOptimiseDialog* OpenOptimiseDialog(TForm1& form) {
    return OpenModal(new TOptimiseDialog(form));
}

}  // namespace zv
