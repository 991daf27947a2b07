// The dialog of the seat-to-seat optimiser for the current loudspeaker group: the seats, the band,
// the bounds and which loudspeakers may change; a worker that runs the optimiser at the lowest
// priority with progress and "Стоп"; the settings, figures and seat levels before and after; and
// "Применить" / "Отменить применение", which write the values through the loudspeaker fields as
// if the user had typed them.
//
// Opened modal over the main window; UI thread only. The worker (ui/compute_dialog.h) reads a copy
// of the project and the read-only trig tables; its reports run on the UI thread and do nothing
// once it was ended (closing the dialog).
//
// optimise_dialog.cpp runs and applies, optimise_controls.cpp builds the settings and the rows of
// buttons, optimise_results.cpp the tables and plots of a result.
#pragma once

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QTableWidget>
#include <memory>
#include <vector>

#include "tune/optimiser.h"
#include "ui/compute_dialog.h"
#include "ui/optimise_plot.h"

namespace zv {

class TOptimiseDialog : public TComputeDialog {
    Q_OBJECT
  public:
    explicit TOptimiseDialog(TForm1& form);

    void RunClick() override;
    void ApplyClick() override;
    void UndoClick() override;

    // The last result shown, or null.
    const TOptimiseResult* Result() const { return result_.get(); }

    // Controls, for the handlers and the tests.
    QListWidget* SeatList = nullptr;     // one checkable row per microphone of the list
    QListWidget* SpeakerList = nullptr;  // one checkable row per sounding loudspeaker: may change
    QLineEdit* EditLoHz = nullptr;
    QLineEdit* EditHiHz = nullptr;
    QSpinBox* SpinPoints = nullptr;
    QLineEdit* EditGainLo = nullptr;
    QLineEdit* EditGainHi = nullptr;
    QLineEdit* EditMaxDelay = nullptr;
    QCheckBox* CheckPolarity = nullptr;
    QLineEdit* EditWeight = nullptr;
    QLineEdit* EditDrop = nullptr;
    QTableWidget* SpeakerTable = nullptr;
    QTableWidget* FigureTable = nullptr;
    QTableWidget* SeatTable = nullptr;
    TSeatPlot* PlotBefore = nullptr;
    TSeatPlot* PlotAfter = nullptr;

  protected:
    void UpdateButtons() override;

  private:
    void BuildControls();
    QLayout* BuildSettings();
    QWidget* BuildResults();
    // The optimiser's input from the controls; false (with the reason shown) when one is unusable.
    bool ReadInput(TOptimiseInput& input);
    void ShowProgress(const TOptimiseProgress& progress);
    void Finished(TOptimiseOutcome outcome, std::shared_ptr<const TOptimiseResult> result);
    void ShowResult();
    // Types the amplitudes and delays after (or before) into the loudspeaker fields.
    void WriteSettings(bool before);

    int group_;
    std::vector<int> seatMics_;      // microphone of each row of SeatList
    std::vector<int> speakerSlots_;  // loudspeaker of each row of SpeakerList
    std::shared_ptr<const TOptimiseResult> result_;
    bool applied_ = false;
};

// Opens the dialog for the window's current group (modal; it deletes itself when closed).
TOptimiseDialog* OpenOptimiseDialog(TForm1& form);

}  // namespace zv
