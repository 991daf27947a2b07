// Measured responses on the AFC plot: import from a file (tied to a loudspeaker group and a
// microphone), up to four dashed overlays with their level offsets, their list window with show,
// hide and remove, and the way into the wall fit. Owned by the main window; UI thread only.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QListWidget>
#include <QMenu>
#include <QObject>
#include <QPushButton>

#include "painting/afc_plot.h"
#include "tune/measurement.h"

namespace zv {

class TForm1;
class TFitDialog;

inline constexpr int MaxMeasurements = 4;
inline constexpr std::array<TColor, MaxMeasurements> MeasurementColors = {0x000000, 0x8B4513, 0xFF1493,
                                                                          0x2E8B57};

struct TLoadedMeasurement {
    std::string Name;  // the file's name, without its folder
    TMeasurement Data;
    int Group = 0;  // 0..3
    int Mic = 0;    // 0..31
    TColor Color = 0;
    bool Shown = true;
    std::optional<double> Offset;  // dB added to the measured levels; none without a matching curve
};

class TMeasurements : public QObject {
    Q_OBJECT
  public:
    // Adds the context menu of the AFC view to `form`'s drawing surface.
    explicit TMeasurements(TForm1& form);
    ~TMeasurements() override;

    // Chooses the group and microphone of a new measurement, starting from the defaults; false
    // when the user cancels. Tests replace it; by default a small modal dialog asks.
    std::function<bool(int& group, int& mic)> ChooseTarget;

    // "Загрузить измерение…": the file dialog, the reader, the choice of group and microphone.
    void LoadClick();
    // Reads `path` and adds it for `group`/`mic`; on a bad file reports the line and changes
    // nothing. Returns whether it was added.
    bool Load(const std::string& path, int group, int mic);
    void Remove(int index);
    void SetShown(int index, bool shown);
    void SetAlign(bool align);
    bool Align() const { return align_; }
    const std::vector<TLoadedMeasurement>& Items() const { return items_; }

    // The overlays of the shown measurements on the current grid, with their offsets brought up to
    // date (the list shows them).
    std::vector<TAfcPlotOverlay> Overlays();

    // The list window and the fit dialog (created on first use).
    void ShowList();
    QDialog* ListWindow() const { return list_; }
    QListWidget* List() const { return listBox_; }
    void FitClick();
    TFitDialog* FitDialog() const { return fit_.get(); }

    // Writes the six coefficients into the wall fields as typing does (through the common field
    // when they are all equal and `common`).
    void WriteWalls(const std::array<double, 6>& walls, bool common);

    // Ends a running fit; the window calls this when it closes.
    void Shutdown();

    // Adds the three actions below to a context menu of the AFC view.
    void AddMenuActions(QMenu& menu) const;

    QAction* LoadAction = nullptr;
    QAction* ListAction = nullptr;
    QAction* FitAction = nullptr;

  private:
    void BuildList();
    void RefreshList();
    void Changed();  // redraws the plot and the list
    bool DefaultTarget(int& group, int& mic) const;
    bool AskTarget(int& group, int& mic);

    TForm1& form_;
    std::vector<TLoadedMeasurement> items_;
    bool align_ = true;
    QDialog* list_ = nullptr;
    QListWidget* listBox_ = nullptr;
    QCheckBox* alignBox_ = nullptr;
    QPushButton* removeButton_ = nullptr;
    std::unique_ptr<TFitDialog> fit_;
};

}  // namespace zv
