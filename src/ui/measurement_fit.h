// The wall fit dialog: which measurements, one common coefficient or six walls, fixed walls, the
// band (shown on a small plot of the checked measurements) and the bound, and whether walls the
// measurements cannot separate share one value; the fit runs on a worker thread with progress and
// stop, and the dialog shows the coefficients before and after with their uncertainty, the figure,
// which walls the measurements cannot separate and what would separate them, with "Применить" and
// "Отменить применение".
// UI thread only, except the worker's Execute.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>

#include "platform/worker_thread.h"
#include "tune/wall_fit.h"
#include "ui/measurement_fit_plot.h"
#include "ui/widgets.h"

namespace zv {

class TForm1;
class TMeasurements;

// Runs one fit. Created and started by the dialog; reports run on the UI thread.
class TFitWorker : public TWorkerThread {
  public:
    TFitWorker(TWallFitInput input, const TTrigTables& trig, std::function<void(int)> onProgress,
               std::function<void(const TWallFitResult&)> onDone)
        : input_(std::move(input)),
          trig_(trig),
          onProgress_(std::move(onProgress)),
          onDone_(std::move(onDone)) {}
    ~TFitWorker() override;

    // Set on the UI thread before the worker is waited for when its reports must not act any more
    // (the dialog is going away).
    bool Silenced = false;

  protected:
    void Execute() override;

  private:
    TWallFitInput input_;
    const TTrigTables& trig_;
    std::function<void(int)> onProgress_;
    std::function<void(const TWallFitResult&)> onDone_;
};

class TFitDialog : public QDialog {
    Q_OBJECT
  public:
    TFitDialog(QWidget* parent, TMeasurements& owner, TForm1& form);
    ~TFitDialog() override;

    // Fills the measurement list and the band from the current state; run before each showing.
    void Prepare();

    void StartClick();
    void StopClick();
    void ApplyClick();
    void UndoClick();
    // Ends a running fit without acting on its result.
    void Shutdown();
    bool Running() const { return worker_ && !worker_->Finished(); }
    const std::optional<TWallFitResult>& Result() const { return result_; }

    QListWidget* Use = nullptr;
    QRadioButton* SixWalls = nullptr;
    QRadioButton* Common = nullptr;
    std::array<QCheckBox*, 6> Fixed{};  // in TWall order
    TEdit* BandLo = nullptr;
    TEdit* BandHi = nullptr;
    QCheckBox* HighBound = nullptr;
    QCheckBox* Tie = nullptr;
    TFitBandPlot* BandPlot = nullptr;
    QLabel* Unresolved = nullptr;
    QProgressBar* Progress = nullptr;
    QLabel* Status = nullptr;
    QTableWidget* Table = nullptr;
    QPushButton* Start = nullptr;
    QPushButton* Stop = nullptr;
    QPushButton* Apply = nullptr;
    QPushButton* Undo = nullptr;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void Done(const TWallFitResult& result);
    void ShowTable();
    void SetRunning(bool running);
    void Refuse(const char* reason);
    // The checked measurements on the band plot; the band fields take the default band of the
    // checked measurements when they still hold the previous default (or `force`).
    void ShowMeasurements(bool force);
    void ShowBand();
    void ShowUnresolved();

    TMeasurements& owner_;
    TForm1& form_;
    std::unique_ptr<TFitWorker> worker_;
    std::optional<TWallFitResult> result_;
    bool common_ = false;              // the mode of the last result
    std::array<double, 6> applied_{};  // what the walls held before "Применить"
    bool appliedCommon_ = false;
    QString defaultLo_, defaultHi_;  // the band fields' texts as last filled with the default band
};

}  // namespace zv
