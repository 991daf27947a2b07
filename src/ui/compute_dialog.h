// The frame of a dialog that runs one long computation (the optimiser, the wall fit, the placement
// search): its worker (ui/dialog_worker.h), the run and stop buttons, the progress bar, the status
// line, "Применить" and "Отменить применение", and the ending of the worker when the dialog
// closes. Below it, the pieces the seat dialogs (optimiser, placement) build their controls from.
//
// UI thread only. A computation's reports run on the UI thread and never after the worker ended.
#pragma once

#include <QDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QString>
#include <vector>

#include "tune/seat_responses.h"
#include "ui/dialog_worker.h"

namespace zv {

class TForm1;

class TComputeDialog : public QDialog {
    Q_OBJECT
  public:
    // Ends a running computation (EndWorker).
    ~TComputeDialog() override;

    // Handlers of the buttons.
    virtual void RunClick() = 0;
    void StopClick() { worker_.Stop(); }
    virtual void ApplyClick() = 0;
    virtual void UndoClick() = 0;

    // Whether a computation runs (its completion report has not run yet).
    bool Running() const { return worker_.Running(); }
    // Waits until a running computation has ended and its last report has run.
    void WaitForWorker();
    // Ends a running computation without acting on anything it still reports.
    void EndWorker();

    // Controls, for the handlers and the tests; the dialog creates them, then ConnectButtons.
    QPushButton* ButtonRun = nullptr;
    QPushButton* ButtonStop = nullptr;
    QPushButton* ButtonApply = nullptr;
    QPushButton* ButtonUndo = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Status = nullptr;

  protected:
    TComputeDialog(QWidget* parent, TForm1& form);

    // Enables the controls for the current state; runs after the worker was waited for or ended.
    virtual void UpdateButtons() = 0;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

    // Runs the handlers from the buttons; `close` closes the dialog.
    void ConnectButtons(QPushButton* close);
    // The status line in black, or red for an error.
    void ShowStatus(const char* text, bool error);

    // The seat dialogs' rows. Object names are `prefix` + "Run", "Stop", "Progress", "Status",
    // "Apply", "Undo", "Close". The run row holds the run and stop buttons and the progress bar
    // (the status line is created, not placed); the apply row ends with the close button.
    QHBoxLayout* BuildRunRow(const QString& prefix, const char* runHint, const char* stopHint);
    QHBoxLayout* BuildApplyRow(const QString& prefix, const char* applyHint, const char* undoHint,
                               const char* closeHint);

    TForm1& form_;
    TDialogWorker worker_;
};

// A push button with its object name and tool tip.
QPushButton* MakeButton(QWidget* parent, const char* text, const QString& name, const char* hint);

// A number field as a row of `form`, with its object name, tool tip and first value.
QLineEdit* AddField(QFormLayout* form, QWidget* parent, const QString& name, const char* label,
                    const char* hint, double value);

// The band's rows: the lowest and highest frequency and the points per octave, named `prefix` +
// "LoHz", "HiHz", "Points".
struct TBandFields {
    QLineEdit* Lo;
    QLineEdit* Hi;
    QSpinBox* Points;
};
TBandFields AddBandRows(QFormLayout* form, QWidget* parent, const QString& prefix, const char* hint,
                        const TBand& band);

// The seat dialogs' check lists: one checked row per microphone of the window's list, and one row
// per loudspeaker that sounds in `group` (checked when `checked`). Each returns the microphone or
// loudspeaker of each row.
std::vector<int> FillSeatList(QListWidget* list, TForm1& form);
std::vector<int> FillSpeakerList(QListWidget* list, TForm1& form, int group, bool checked);
// The microphones of the checked rows, in list order.
std::vector<int> CheckedSeats(const QListWidget* list, const std::vector<int>& mics);

// A field's number under the current decimal separator; false when it is not one.
bool ReadNumber(const QString& text, double& value);
// A value as a field shows it, and a level in dB with two decimals.
QString FieldNumber(double v);
QString DbText(double v);

// Shows `dialog` modal over its window; it deletes itself when closed.
template <class TDialog>
TDialog* OpenModal(TDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
    return dialog;
}

}  // namespace zv
