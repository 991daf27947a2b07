// The wall fit dialog: which measurements, one common coefficient or six walls, fixed walls, the
// band (shown on a small plot of the checked measurements) and the bound, and whether walls the
// measurements cannot separate share one value; the fit runs on a worker thread with progress and
// stop, and the dialog shows the coefficients before and after with their uncertainty, the figure,
// which walls the measurements cannot separate and what would separate them, with "Применить" and
// "Отменить применение".
// UI thread only; the fit runs on the dialog's worker (ui/compute_dialog.h).
#pragma once

#include <array>
#include <memory>
#include <optional>

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QTableWidget>

#include "tune/wall_fit.h"
#include "ui/compute_dialog.h"
#include "ui/measurement_fit_plot.h"
#include "ui/widgets.h"

namespace zv {

class TMeasurements;

class TFitDialog : public TComputeDialog {
    Q_OBJECT
  public:
    TFitDialog(QWidget* parent, TMeasurements& owner, TForm1& form);

    // Fills the measurement list and the band from the current state; run before each showing.
    void Prepare();

    void RunClick() override;
    void ApplyClick() override;
    void UndoClick() override;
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
    QTableWidget* Table = nullptr;

  protected:
    void UpdateButtons() override { SetRunning(Running()); }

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
    std::optional<TWallFitResult> result_;
    bool common_ = false;              // the mode of the last result
    std::array<double, 6> applied_{};  // what the walls held before "Применить"
    bool appliedCommon_ = false;
    QString defaultLo_, defaultHi_;  // the band fields' texts as last filled with the default band
};

}  // namespace zv
