// The two tone-burst tabs: their signal fields, 16 slot rows each with their job control, the
// burst plot on the drawing surface and its context menu. Tab 0 ("Бурст-тон [ 1 ]") plays one
// signal (the panel's frequency, periods and waveform) for every slot, each slot choosing a group
// and a microphone; tab 1 ("[ 2 ]") has one group, microphone and waveform, each slot choosing a
// frequency and a number of periods. Slots start, restart, stop, and turn stale as the AFC slots
// do. Everything here runs on the UI thread; workers reach it only through their reports.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>

#include <QMenu>
#include <QObject>
#include <QPushButton>

#include "engine/burst_thread.h"
#include "ui/widgets.h"

namespace zv {

class TForm1;
enum TStaleKind : int;

inline constexpr int BurstTabs = 2;
inline constexpr int FirstBurstTab = 5;  // the window's tab index of burst tab 0

// One slot row and what belongs to it.
struct TBurstSlot {
    TCheckBox* Check = nullptr;
    TComboBox* Group = nullptr;  // tab 0
    TComboBox* Mic = nullptr;    // tab 0
    TEdit* Freq = nullptr;       // tab 1
    TEdit* Periods = nullptr;    // tab 1
    TColorBox* Color = nullptr;
    TEdit* Status = nullptr;
    std::unique_ptr<TBurstThread> Worker;
    std::optional<TBurstResult> Result;
    bool Valid = false;         // the result is up to date
    std::string PendingSignal;  // the signal of the running worker, and of the result
    std::string ResultSignal;
};

// The signal controls of one tab.
struct TBurstTabControls {
    TEdit* Freq = nullptr;       // tab 0
    TEdit* Periods = nullptr;    // tab 0
    TComboBox* Group = nullptr;  // tab 1
    TComboBox* Mic = nullptr;    // tab 1
    TComboBox* Wave = nullptr;
    TComboBox* Samples = nullptr;  // samples per period: 40, 80, 160 or 320
    QPushButton* Recalc = nullptr;
};

// A frequency in Hz within the grid's limits, or nothing.
std::optional<double> ParseBurstFreq(const QString& text, char decimalSeparator);
// A whole number of periods within 1..200, or nothing.
std::optional<int> ParseBurstPeriods(const QString& text, char decimalSeparator);

class TBurstPanel : public QObject, public TBurstSink {
    Q_OBJECT
  public:
    // Creates the slot rows on the window's two burst panels and attaches every handler.
    explicit TBurstPanel(TForm1& form);
    ~TBurstPanel() override;

    TBurstSlot& Slot(int tab, int slot) { return slots_[tab][slot]; }
    TBurstTabControls& Controls(int tab) { return controls_[tab]; }

    // (Re)starts one slot: ends its running worker, then starts a new one when the slot is
    // configured, else only unticks it.
    void StartBurstWorker(int tab, int slot);
    // Restarts every slot of a tab after its signal changed (all running ones are stopped first).
    void RestartTab(int tab);
    // Whether a slot's worker runs (its completion report has not run and no stop was asked).
    bool SlotRunning(int tab, int slot) const;
    // Stops a running slot: its status says "Стоп" and its result is not current, so
    // "Пересчитать все графики" starts it again. Nothing for a slot that does not run.
    void StopBurstSlot(int tab, int slot);
    // The status field's menu (stop, recompute), owned by `parent`.
    QMenu* BuildStatusMenu(int tab, int slot, QWidget* parent);
    // Restarts the slots of `tab` whose result is not up to date.
    void RecalcStale(int tab);
    // Marks slots stale as the AFC slots are marked.
    void MarkStale(TStaleKind kind, int mic);
    // The microphone choices follow the microphone list.
    void RefillMicSelectors();
    void MicAdded(const QString& name);
    void MicDeleted(int index);
    // Whether window tab `tab` is a burst tab with a result to show; the plot then replaces the
    // room view there.
    bool ShowsPlot(int windowTab) const;
    // Redraws the plot of the current tab if it shows one.
    void DrawPlot();
    // Ends and frees every worker; nothing starts afterwards. Idempotent.
    void Close();

    // The plot's context menu at `global`; empty menus are not shown.
    void ShowPlotMenu(const QPoint& global);
    // That menu, owned by `parent` (null off the burst tabs).
    QMenu* BuildPlotMenu(QWidget* parent);
    void SavePicture();
    void SaveCsv();
    void SaveWav(int slot);
    // "Слот N: GrLS1 Mic_2" (and on tab 1 the slot's frequency), as the other views' menus name slots.
    QString SlotCaption(int tab, int slot) const;
    // The proposed file name of an export of `tab`: the project, "burst1"/"burst2", then the slot
    // with its group and microphone when the file holds one slot (slot < 0: the whole tab).
    std::string BurstExportName(int tab, int slot, const char* suffix) const;

    // TBurstSink.
    void SetBurstStatusText(int tab, int slot, const std::string& text) override;
    void StoreBurstResult(int tab, int slot, TBurstResult&& result) override;

  private:
    void BuildRows(int tab);
    void AttachControls(int tab);
    // The signal of a slot, or nothing when it is not configured.
    std::optional<TBurstInput> SlotInput(int tab, int slot) const;
    void StatusChanged(TEdit* status, int tab);
    // Judges a typed field: red while it holds no valid value; true when valid.
    bool JudgeField(TEdit* field, bool valid);
    // On leaving a field with an invalid value: the field returns to the text it had when the
    // user entered it (the value the slots use), and the message says so.
    void ReportField(TEdit* field, bool valid, const char* rule);
    // Remembers where the edit of a signal field starts.
    void FieldEntered(TEdit* field);
    int CurrentBurstTab() const;
    bool eventFilter(QObject* watched, QEvent* event) override;

    TForm1& form_;
    std::array<std::array<TBurstSlot, NumSlots>, BurstTabs> slots_{};
    std::array<TBurstTabControls, BurstTabs> controls_{};
    bool closed_ = false;
    TEdit* entryField_ = nullptr;  // the signal field last entered, and its text then
    QString entryText_;
};

}  // namespace zv
