// Results out of the window: the context menu of the drawing surface with its exports (pictures,
// curves, map levels) and the room-mode marks of the frequency-response plot.
//
// Owned by the main window; UI thread only. It reads the window's controls and state and never
// changes the project.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QPoint>

#include "painting/afc_plot.h"

class QImage;
class QMenu;
class QWidget;

namespace zv {

class TForm1;
class TDecayWindow;

class TViewExport : public QObject {
    Q_OBJECT
  public:
    explicit TViewExport(TForm1& form);

    // The menu of the current tab, owned by `parent`; nothing on tabs whose view shows no picture.
    // Its actions are named (ActionSaveImage, ActionExportCurves, ActionExportRew_<slot>,
    // ActionExportLevels_<slot>, ActionShowModes) so that tests can trigger them.
    QMenu* BuildMenu(QWidget* parent);

    void SaveImage();
    // The AFC slots whose curve is shown and holds a result; their CSV.
    std::vector<int> ShownAfcResults() const;
    void ExportCurves();
    // Slots with a result: the AFC slots for the measurement-program text, the map slots for CSV.
    std::vector<int> AfcResults() const;
    std::vector<int> MapResults() const;
    void ExportRew(int slot);
    void ExportLevels(int slot);
    // The decay window of an AFC slot with a result (owned by the main window, deleted on close).
    TDecayWindow* OpenDecay(int slot);

    // The room-mode marks on the frequency-response plot: off at start, kept while the window lives.
    bool ModesShown() const { return modesShown_; }
    void SetModesShown(bool shown);
    // Called by the plot's redraw, after the plot itself.
    void DrawModeMarks(QImage& picture);

    // The folder of the last file chosen in an export dialog (empty before the first).
    const std::string& LastFolder() const { return lastFolder_; }

    // Writes `bytes` to `path` whole or not at all; a failure is reported with its reason.
    bool WriteWhole(const std::string& path, const QByteArray& bytes);

    // The save dialog of every export, opened in the last export folder with `suggestedName`.
    std::optional<std::string> AskPath(const char* title, const char* filter, const char* suffix,
                                       const std::string& suggestedName);
    // The name proposed for a file of this project holding `parts` (ui/export_names.h).
    std::string ProposedName(const std::vector<std::string>& parts, const char* suffix) const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // "afc", the slot, its group and microphone.
    std::vector<std::string> AfcSlotParts(int slot) const;
    std::string AfcSlotName(int slot) const;
    void AddDecayMenu(QMenu* menu);
    void OpenMenuAt(QPoint global);

    TForm1& form_;
    std::string lastFolder_;
    bool modesShown_ = false;
    QPoint rightPress_;
    // Marks of the last room they were worked out for: X, Y, Z, speed, top of the grid.
    std::optional<std::array<double, 5>> marksKey_;
    std::vector<TAfcModeMark> marks_;
};

}  // namespace zv
