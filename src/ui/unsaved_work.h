// Unsaved work: which project file the window holds, whether the project changed since it was
// loaded or saved, the caption that shows both, the keys Ctrl+S, Ctrl+Shift+S and Ctrl+O, and the
// question before work would be thrown away.
//
// The project counts as changed when a save would now write something other than what the last
// load or save left (the plot's level range aside, which every redraw works out again), or when
// the microphone list changed its length. Owned by the main window; UI thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QObject>

namespace zv {

class TForm1;

class TUnsavedWork : public QObject {
    Q_OBJECT
  public:
    // Installs the keys; the caption and the comparison start with Start().
    explicit TUnsavedWork(TForm1& form);

    // After start-up: the project as it now stands is the unchanged one.
    void Start();
    // Hooks of the project file code after a successful save or load of `path`.
    void ProjectSaved(const std::string& path);
    void ProjectLoaded(const std::string& path);

    bool Modified();
    // The file last loaded or saved; empty before the first.
    const std::string& FilePath() const { return path_; }
    void RefreshCaption();

    // Ctrl+S: to the file last loaded or saved, else under a name the user chooses.
    void Save();
    // Ctrl+Shift+S: under a name the user chooses.
    void SaveAs();
    // Ctrl+O: load a project (the load asks first when work would be lost).
    void Open();
    // Before a load or closing: when the project changed, asks whether to save it. True when
    // the caller may go on (saved, or the user declined); false on Cancel or a save that did not
    // happen.
    bool MayDiscard();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<std::uint8_t> Fingerprint();
    void MarkClean();
    void ScheduleRefresh();

    TForm1& form_;
    bool started_ = false;
    bool refreshPending_ = false;
    std::string path_;
    std::vector<std::uint8_t> clean_;
};

}  // namespace zv
