// The dialog of the subwoofer placement search for the current loudspeaker group: the seats, which
// loudspeakers stay, the band, where to search (a ring along the walls or boxes), refinement of
// the best layouts and the crawl map; a worker that runs the search at the lowest priority with
// progress in stages and "Стоп"; the ranked layouts and the crawl picture; and "Применить" /
// "Отменить применение", which type the positions (and refined settings) into the loudspeaker
// fields as if the user had typed them.
//
// Opened modal over the main window; UI thread only. The worker (ui/compute_dialog.h) reads a copy
// of the project and the read-only trig tables; its reports run on the UI thread and do nothing
// once the dialog ended it (closing).
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <memory>
#include <vector>

#include "tune/crawl.h"
#include "tune/placement.h"
#include "ui/compute_dialog.h"
#include "ui/crawl_view.h"
#include "ui/typed_values.h"

namespace zv {

// What one run of the dialog's worker produced.
struct TPlacementRun {
    TPlacementOutcome Outcome = TPlacementOutcome::Stopped;
    TPlacementResult Result;
    bool CrawlWanted = false;
    TCrawlOutcome CrawlOutcome = TCrawlOutcome::Stopped;
    TCrawlMap Crawl;
    // The plan's marks as they stood when the run started.
    std::vector<TPlanPoint> Seats;
    std::vector<TPlanPoint> Kept;
};

class TPlacementDialog : public TComputeDialog {
    Q_OBJECT
  public:
    explicit TPlacementDialog(TForm1& form);

    void RunClick() override;
    void ApplyClick() override;
    void UndoClick() override;
    void AddBoxClick();
    void RemoveBoxClick();

    // The last run shown, or null.
    const TPlacementRun* Run() const { return run_.get(); }
    // The search's input from the controls, or the reason shown in the status line (false).
    bool ReadInput(TPlacementInput& input, TCrawlInput& crawl);

    // Controls, for the handlers and the tests.
    QListWidget* SeatList = nullptr;  // one checkable row per microphone
    QListWidget* KeepList = nullptr;  // one checkable row per sounding loudspeaker: stays
    QLineEdit* EditLoHz = nullptr;
    QLineEdit* EditHiHz = nullptr;
    QSpinBox* SpinPoints = nullptr;
    QLineEdit* EditWeight = nullptr;
    QRadioButton* RadioRing = nullptr;
    QRadioButton* RadioBoxes = nullptr;
    QLineEdit* EditDistance = nullptr;
    QLineEdit* EditStep = nullptr;
    QLineEdit* EditHeight = nullptr;
    QTableWidget* BoxTable = nullptr;  // X0, Y0, Z0, X1, Y1, Z1 per row, mm
    QPushButton* ButtonAddBox = nullptr;
    QPushButton* ButtonRemoveBox = nullptr;
    QCheckBox* CheckRefine = nullptr;
    QSpinBox* SpinRefine = nullptr;
    QCheckBox* CheckCrawl = nullptr;
    QLineEdit* EditCrawlStep = nullptr;
    QLineEdit* EditCrawlHeight = nullptr;
    QComboBox* ComboCrawlMode = nullptr;  // 0 alone, 1 with the sounding loudspeakers
    QTableWidget* LayoutTable = nullptr;  // one row per ranked layout, best first
    TCrawlView* CrawlView = nullptr;

  protected:
    void UpdateButtons() override;

  private:
    void BuildControls();
    QWidget* BuildSettings();
    QWidget* BuildCandidates();
    void ShowProgress(int stage, int percent);
    void Finished(const std::shared_ptr<TPlacementRun>& run);
    void ShowRows();
    // The crawl picture with the chosen row's positions marked.
    void ShowPicture();

    int group_;
    std::vector<int> seatMics_;      // microphone of each row of SeatList
    std::vector<int> speakerSlots_;  // loudspeaker of each row of KeepList
    std::shared_ptr<TPlacementRun> run_;
    // What "Отменить применение" types back; empty while nothing is applied.
    std::vector<TTypedLoudspeaker> before_;
};

// Opens the dialog for the window's current group (modal; it deletes itself when closed).
TPlacementDialog* OpenPlacementDialog(TForm1& form);

}  // namespace zv
