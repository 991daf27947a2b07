// The dialog of the seat-to-seat optimiser for the current loudspeaker group: the seats, the band,
// the bounds and which loudspeakers may change; a worker that runs the optimiser at the lowest
// priority with progress and "Стоп"; the settings, figures and seat levels before and after; and
// "Применить" / "Отменить применение", which write the values through the loudspeaker fields as
// if the user had typed them.
//
// Opened modal over the main window; UI thread only. The worker reads a copy of the project and
// the read-only trig tables; its reports run on the UI thread and do nothing once it was told to
// end (closing the dialog).
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <memory>
#include <vector>

#include "tune/optimiser.h"
#include "ui/optimise_plot.h"

namespace zv {

class TForm1;
class TOptimiseThread;

class TOptimiseDialog : public QDialog {
    Q_OBJECT
  public:
    explicit TOptimiseDialog(TForm1& form);
    ~TOptimiseDialog() override;

    // Handlers of the buttons.
    void RunClick();
    void StopClick();
    void ApplyClick();
    void UndoClick();

    // Whether an optimisation runs (its completion report has not run yet).
    bool Running() const;
    // The last result shown, or null.
    const TOptimiseResult* Result() const { return result_.get(); }
    // UI thread: waits until a running optimisation has ended and its last report has run.
    void WaitForWorker();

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
    QPushButton* ButtonRun = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonUndo = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Status = nullptr;
    QTableWidget* SpeakerTable = nullptr;
    QTableWidget* FigureTable = nullptr;
    QTableWidget* SeatTable = nullptr;
    TSeatPlot* PlotBefore = nullptr;
    TSeatPlot* PlotAfter = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void BuildControls();
    // The optimiser's input from the controls; false (with the reason shown) when one is unusable.
    bool ReadInput(TOptimiseInput& input);
    void ShowProgress(const TOptimiseProgress& progress);
    void Finished(TOptimiseOutcome outcome, std::unique_ptr<TOptimiseResult> result);
    void ShowResult();
    void ShowStatus(const char* text, bool error);
    // Types the amplitudes and delays after (or before) into the loudspeaker fields.
    void WriteSettings(bool before);
    void UpdateButtons();
    void EndWorker();

    TForm1& form_;
    int group_;
    std::vector<int> seatMics_;      // microphone of each row of SeatList
    std::vector<int> speakerSlots_;  // loudspeaker of each row of SpeakerList
    std::unique_ptr<TOptimiseThread> worker_;
    std::unique_ptr<TOptimiseResult> result_;
    bool busy_ = false;  // from the start of a run to its completion report
    bool applied_ = false;
};

// Opens the dialog for the window's current group (modal; it deletes itself when closed).
TOptimiseDialog* OpenOptimiseDialog(TForm1& form);

}  // namespace zv
