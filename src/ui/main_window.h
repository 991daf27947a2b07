// The main window: tabs, tool panels, the output slot rows and the handlers that join the model,
// the engine and the drawings. Everything here runs on the UI thread; workers reach it only
// through their reports.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QWidget>

#include "engine/afc_thread.h"
#include "engine/area_thread.h"
#include "model/app_state.h"
#include "model/area_map.h"
#include "painting/afc_plot.h"
#include "painting/area_image.h"
#include "painting/area_view.h"
#include "painting/room_view.h"
#include "platform/dialogs.h"
#include "service/project_file.h"
#include "ui/widgets.h"

namespace zv {

class TBurstPanel;
class TMeasurements;

enum TStaleKind : int { StaleAll = 0, StaleGroup = 1, StaleMic = 2 };

// Indices of the window's tabs (TabControl1).
inline constexpr int LoudspeakerTab = 1;
inline constexpr int MicrophoneTab = 2;
inline constexpr int AfcTab = 3;
inline constexpr int AreaTab = 4;

inline constexpr int ClientWidth = 1407;
inline constexpr int ClientHeight = 562;
inline constexpr int MinOuterWidth = 1024;
inline constexpr int MinOuterHeight = 600;
inline constexpr int ToolPanelWidth = 249;
inline constexpr int ToolPanelHeight = 534;
inline constexpr int TabCount = 8;

// The decimal separator the window parses and formats numbers with: the system locale's, unless
// overridden (tests run with both).
char DecimalSeparator();
void SetDecimalSeparatorOverride(std::optional<char> separator);

// The reason after a failed open, create or save (an errno value), in the window's words where it
// has them; project files and exports report it alike.
std::string FileErrorReason(int error);

// The last line of a refused entry's message: the text its field shows again.
std::string EntryRestoredNote(const QString& restored);

// Exports from the views and the unsaved-work tracking (ui/export_menu.h, ui/unsaved_work.h).
class TViewExport;
class TUnsavedWork;
// The project's undo history and the state it holds (ui/project_history.h).
class TProjectHistory;
struct TProjectState;

class TForm1 : public QWidget, public TAfcStatusSink, public TAreaStatusSink {
    Q_OBJECT
  public:
    // Builds the window and runs the start-up sequence, which ends by loading `projectPath` (the
    // first command-line argument) when given. `dialogs` replaces the real message boxes and file
    // dialogs (tests).
    explicit TForm1(std::optional<std::string> projectPath = std::nullopt,
                    std::unique_ptr<TDialogs> dialogs = nullptr);
    ~TForm1() override;

    TAppState& State() { return *state_; }
    TDialogs& Dialogs() { return *dialogs_; }

    // --- Window frame ------------------------------------------------------------------
    void TabControl1Change();
    // Ctrl+Tab (+1) and Ctrl+Shift+Tab (-1): the next or previous tab, round the ends.
    void StepTab(int step);
    // The tabs' captions, full or the short ones used when the full ones do not fit the bar.
    static std::array<const char*, TabCount> TabCaptions(bool shortened);
    // F1: the help on scripts, pointer actions and shortcuts.
    void ShowHelp();
    void ShowToolPanel(int index);
    QSize FormCanResize(QSize proposedOuter) const;
    void FormResize();
    // Ends and frees every worker, then releases the slot rows. Idempotent.
    void FormClose();

    // --- AFC panel ---------------------------------------------------------------------
    void BuildFreqTable();
    void StartAfcWorker(int slot);
    void MarkOutputsStale(TStaleKind kind, int mic = -1);
    void RefillMicSelectors();
    void DrawAfcPlot();
    void ComboBoxChange(TComboBox* sender);
    void EditOutStatusChange(TEdit* sender);
    void CheckBox1Click();
    void ColorBox1Change();
    void ComboBox3Change();
    void ButtonRecalcAFCClick();

    // --- Room view ------------------------------------------------------------------------
    // Redraws the room on tabs 0-2 and clears the surface on tabs 3-7.
    void DrawRoomView();
    // The projection of the last room drawing, for pointer hit-testing.
    const TRoomProjection& RoomProjection() const { return roomView_; }

    // --- Numeric fields ------------------------------------------------------------------
    void EditSRDimentionChange(TEdit* sender);
    void EditSRReflectChange(TEdit* sender);
    void EditLSAmpChange(TEdit* sender);
    void EditSpeedSoundChange(TEdit* sender);
    // Key filter of the decimal fields: "." and "," type the locale's separator. Returns true
    // when it typed the key itself.
    bool EditDecimalSeparatorKeyPress(TEdit* sender, QKeyEvent* event);
    void EditClickSelectAll(TEdit* sender);
    void EditSRReflWEnter(TEdit* sender);
    void EditSRReflWExit();
    void RadioButton2Click();
    void UpdateRoomLabels();

    // --- Element lists -------------------------------------------------------------------
    void RadioButtonGroupLSClick(int group);
    void ListBox1Click();
    void ListBox2Click();
    void ListBox1KeyDown(QListWidget* sender, QKeyEvent* event);
    void BitBtnNewLSClick();
    void BitBtnCopyLSClick();
    void BitBtnDelLSClick();
    int MicCapacity();
    void ShowMultiselect();

    // --- Position fields and the microphone line ------------------------------------------
    void EditPositionLSMicChange(TEdit* sender);
    void EditPositionLSMicExit(TEdit* sender);
    void EditMicLineChange(TEdit* sender);
    void EditMicLineEnter();
    void EditMicLineExit(TEdit* sender);
    // Whether the count field accepts the typed key.
    bool EditMicCountKeyPress(TEdit* sender, QKeyEvent* event);
    void ButtonMicLineClick();

    // --- Pointer selection and moving -------------------------------------------------------
    void Image1MouseDown(QPoint at);
    void Image1MouseMove(QPoint at);
    void Image1MouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint at);
    void SpeedButtonShiftClick(int tag);
    TBandShape* Shape1 = nullptr;

    // --- Interference panel ----------------------------------------------------------------
    void StartAreaSlot(int slot);
    void EditFreqAreaChange(TEdit* sender);
    // Leaving a slot's frequency or shift field with a refused value: the field returns to the
    // value from before the edit, and the message says so.
    void EditFreqAreaExit(TEdit* sender);
    void EditOutStatusAreaChange(TEdit* sender);
    void ComboBox7Change();
    void ButtonRecalcAreaClick();
    void DrawAreaView();
    void EditAreaMaxAmpChange(TEdit* sender);
    void EditAreaMaxAmpExit();
    // Whether a scale field (or the shift step) accepts the typed key.
    bool EditAreaMaxAmpKeyPress(TEdit* sender, QKeyEvent* event);
    // TAreaStatusSink: a map worker's report sets its slot's status text.
    void SetAreaStatusText(int slot, const std::string& text) override;
    bool AreaWorkerExists(int slot) const { return areaWorker_[slot] != nullptr; }
    TSimpleAreaThread* AreaWorker(int slot) const { return areaWorker_[slot].get(); }
    TAreaMap& AreaMap() { return *areaMap_; }

    std::array<QImage, NumSlots> BitMapDiffus;  // the map slots' images
    TAreaPalette AreaPalette{};

    // --- File association ----------------------------------------------------------------
    // Start-up: ticks, unticks or greys the check box after the association found, asking
    // before taking over another copy's association.
    void CheckAssociationAtStart();
    void CheckBoxAssociateClick();

    // --- Project files ----------------------------------------------------------------------
    void ButtonSaveClick();
    void ButtonLoadClick();
    void SaveProject(const std::string& path);
    // Reads a project file into the project, the panels and the AFC slots, asking and reporting
    // as the file requires.
    void LoadProject(const std::string& path);

    // TAfcStatusSink: a worker's report sets its slot's status text.
    void SetAfcStatusText(int slot, const std::string& text) override;

    // --- Measurements on the AFC plot and the wall fit (ui/measurement_*.cpp) ------------------
    TMeasurements& Measurements() { return *measurements_; }

    // Whether AFC slot `slot` has a worker object (running or ended, not yet freed).
    bool AfcWorkerExists(int slot) const { return afcWorker_[slot] != nullptr; }
    TSimpleAfcThread* AfcWorker(int slot) const { return afcWorker_[slot].get(); }

    // --- Exports, room modes and unsaved work -------------------------------------------------
    TViewExport& ViewExport() { return *viewExport_; }
    TUnsavedWork& UnsavedWork() { return *unsavedWork_; }
    // The project file a save would write now, gathered from the state and the controls.
    TProjectFile ProjectFileFromWindow();
    // --- Undo and redo (ui/project_history.h, ui/project_state.cpp) --------------------------
    TProjectHistory& History();
    // One step of the history named `stepName` that replaces the project record, as a dialog's
    // "Применить" does: stale marking, refilled fields, new elements listed, shown slots
    // recomputed; Ctrl+Z puts the record back the same way.
    void ApplyProjectChange(const TRoomProject& project, const QString& stepName);
    // Starts the ticked AFC and map slots whose results are stale.
    void RecomputeShownSlots();
    // The state the history takes and puts back; `recompute` also runs RecomputeShownSlots.
    TProjectState CaptureProjectState();
    void RestoreProjectState(const TProjectState& target, bool recompute);
    // Entry handler of the value fields: an edit starts from the project as it now stands.
    void EditEnter(TEdit* sender);
    // --- Burst tabs (5 and 6) -----------------------------------------------------------------
    TBurstPanel* BurstPanel() const { return burst_.get(); }

    // --- Controls, by their names in the handlers ------------------------------------------
    QTabBar* TabControl1 = nullptr;
    QWidget* PanelForAll = nullptr;
    std::array<QWidget*, TabCount> Panels{};
    TImageView* Image1 = nullptr;
    TEdit* EditAreaMaxAmp = nullptr;
    TEdit* EditAreaMinAmp = nullptr;

    // Room panel.
    QRadioButton* RadioButton1 = nullptr;
    QRadioButton* RadioButton2 = nullptr;
    QWidget* GroupBox2 = nullptr;
    QWidget* GroupBox6 = nullptr;
    TEdit* EditSRX = nullptr;
    TEdit* EditSRY = nullptr;
    TEdit* EditSRZ = nullptr;
    TEdit* EditSRReflect = nullptr;
    // The reflection fields by tag: 0 EditSRReflect, then bottom, front, back, top, left, right.
    std::array<TEdit*, 7> EditSRWall{};
    QLabel* LabelPlace = nullptr;
    QLabel* LabelVolume = nullptr;

    QPushButton* ButtonSave = nullptr;
    QPushButton* ButtonLoad = nullptr;

    // Settings panel.
    TEdit* EditSpeedSound = nullptr;
    TComboBox* ComboBox13 = nullptr;
    TCheckBox* CheckBoxAssociate = nullptr;

    // AFC panel.
    TComboBox* ComboBox3 = nullptr;
    TComboBox* ComboBox4 = nullptr;
    TComboBox* ComboBox5 = nullptr;
    TCheckBox* CheckBox2 = nullptr;
    QPushButton* Button7 = nullptr;
    std::array<TCheckBox*, NumSlots> OutAFCCheckBox{};
    std::array<TComboBox*, NumSlots> GrLSAFCComboBox{};
    std::array<TComboBox*, NumSlots> MicAFCComboBox{};
    std::array<TColorBox*, NumSlots> OutAFCColorBox{};
    std::array<TEdit*, NumSlots> OutAFCStatusEdit{};

    // Interference panel.
    TComboBox* ComboBox7 = nullptr;
    TComboBox* ComboBox8 = nullptr;
    TComboBox* ComboBox9 = nullptr;
    QPushButton* Button8 = nullptr;
    std::array<TCheckBox*, NumSlots> OutAreaCheckBox{};
    std::array<TComboBox*, NumSlots> GrLSAreaComboBox{};
    std::array<TEdit*, NumSlots> FreqAreaEdit{};
    std::array<TEdit*, NumSlots> TransAreaEdit{};
    std::array<TEdit*, NumSlots> OutAreaStatusEdit{};

    // Loudspeaker and microphone panels.
    std::array<QRadioButton*, NumGroups> RadioButtonGroupLS{};  // RadioButton3..6, Tag = group
    QListWidget* ListBox1 = nullptr;                            // loudspeakers of the current group
    QListWidget* ListBox2 = nullptr;                            // microphones
    QListWidget* ListBox3 = nullptr;  // the selected elements in multi-selection mode
    QWidget* GroupBoxMultiSelect = nullptr;
    QPushButton* BitBtnNewLS = nullptr;
    QPushButton* BitBtnCopyLS = nullptr;
    QPushButton* BitBtnDelLS = nullptr;
    QPushButton* BitBtn1 = nullptr;  // microphones: new, delete, copy
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    TEdit* EditLSX = nullptr;
    TEdit* EditLSY = nullptr;
    TEdit* EditLSZ = nullptr;
    TEdit* EditLSAmp = nullptr;
    TEdit* EditLSDelay = nullptr;
    TEdit* EditMicX = nullptr;
    TEdit* EditMicY = nullptr;
    TEdit* EditMicZ = nullptr;
    TEdit* EditMicCount = nullptr;
    std::array<TEdit*, 6> EditMicLine{};  // EditMicX0, Y0, Z0, Xn, Yn, Zn (Tag 0..5)
    TEdit* EditDelta = nullptr;

    // The box of selected elements: the list group it stands in for, and whether it is shown.
    QWidget* GroupBoxLSList = nullptr;
    bool MultiSelectBoxShown() const;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void BuildDesignedControls();
    void BuildRoomPanel(QWidget* panel);
    void BuildLoudspeakerPanel(QWidget* panel);
    void BuildMicrophonePanel(QWidget* panel);
    void BuildAfcPanel(QWidget* panel);
    void BuildInterferencePanel(QWidget* panel);
    void BuildBurstPanel(QWidget* panel, bool second);
    void BuildSettingsPanel(QWidget* panel);
    void FormCreate(const std::optional<std::string>& projectPath);
    void CreateSlotRows(int slot);
    void LayoutClientArea();
    void FitTabCaptions();
    void AttachFieldHandlers();
    void ApplyProject(const TProjectFile& file, bool wallsStored);
    void AttachListHandlers();
    void AttachPositionHandlers();
    void AttachAreaHandlers();
    void AttachPointerHandlers();
    void AttachAreaSlotHandlers(int slot);
    void RenderArea(int slot);
    void BuildAreaPaletteFromList();
    // The seven position and delay fields, in Tag order (the delay field is Tag 6).
    std::array<TEdit*, 7> PositionFields() const;
    void ReportScriptError(TEdit* field);
    // New on the given list (the microphone list's New is also the line generator's).
    void NewElement(QListWidget* list);
    // Rejected input: red text, the message, then the click action of the field.
    void RejectField(TEdit* field, const char* secondLine);
    // Rebuilds ListBox1 from the current group's column by the presence rule.
    void RebuildLoudspeakerList();
    // How many entries the presence rule lists for `record`: ListBox1 for the current group, or
    // ListBox2.
    int ListedCount(const QListWidget* list, const TRoomProject& record) const;
    // The box of selected elements: deletes the elements of the entries selected in it; shows the
    // selected loudspeakers' values without touching the box's own selection.
    void DeleteBoxEntries();
    void ShowSelectedLoudspeakers();
    // Delete on the given list, without the final refresh.
    void DeleteSelected(QListWidget* list);
    // Lists every selected loudspeaker, then every selected microphone, in the box.
    void FillMultiselectBox();
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::array<TAfcPlotSlot, NumSlots> AfcPlotSlots() const;

    std::unique_ptr<TAppState> state_;
    std::unique_ptr<TDialogs> dialogs_;
    QWidget* tabBody_ = nullptr;
    std::unique_ptr<TAreaMap> areaMap_ = std::make_unique<TAreaMap>();
    std::array<std::unique_ptr<TSimpleAfcThread>, NumSlots> afcWorker_{};
    std::array<std::unique_ptr<TSimpleAreaThread>, NumSlots> areaWorker_{};
    TRoomProjection roomView_;
    QPoint bandStart_;
    bool closed_ = false;
    bool forwardingListEvent_ = false;  // a list event is being handed on to the list itself

    // The outer size: the minimum and the first size hold for the window with its frame, which
    // the window manager adds after the window is shown.
    void ApplyOuterSize();
    void moveEvent(QMoveEvent* event) override;
    QSize appliedFrame_{-1, -1};
    QSize firstSize_{ClientWidth, ClientHeight};  // the size set by the program, until the user's own

    // Exports and unsaved work; children of the window, alive from before start-up to its end.
    TViewExport* viewExport_ = nullptr;
    TUnsavedWork* unsavedWork_ = nullptr;
    TProjectHistory* history_ = nullptr;
    // Burst tabs: their slot rows, workers and plot.
    std::unique_ptr<TBurstPanel> burst_;
    // Measurements: destroyed first, so a running fit ends before anything else goes.
    std::unique_ptr<TMeasurements> measurements_;
};

}  // namespace zv
