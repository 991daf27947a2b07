/*
 * Builds the main window, brings it to its starting state and takes it down again. The constructor
 * creates the controls, attaches their handlers and makes the helper objects; FormCreate then
 * fills the state, adds the slot rows and loads a project if one was named. Worker threads pass
 * their reports through ReportQueue, which runs them on this thread. FormClose stops the workers
 * before it deletes the controls that their reports touch. It is reached from closeEvent and from
 * the destructor, and only the first call does the work.
 */
#include "ui/main_window.h"

#include <QCloseEvent>
#include <QLocale>
#include <QShortcut>

#include "engine/trig_tables.h"
#include "painting/qt_text.h"
#include "platform/dialogs_qt.h"
#include "platform/numbers.h"
#include "platform/worker_thread.h"
#include "strings/string_consts.h"
#include "ui/burst_panel.h"
#include "ui/export_menu.h"
#include "ui/measurement_list.h"
#include "ui/project_history.h"
#include "ui/unsaved_work.h"

namespace zv {
namespace {

// Empty means that the system's separator applies.
std::optional<char> g_separatorOverride;

}  // namespace

// Asks the system locale on each call unless an override is set; '.' stands in when the locale
// names no separator.
char DecimalSeparator() {
    if (g_separatorOverride) {
        return *g_separatorOverride;
    }
    const QString point = QLocale::system().decimalPoint();
    return point.isEmpty() ? '.' : point.at(0).toLatin1();
}

// Passing nothing removes the override and brings the system's separator back.
void SetDecimalSeparatorOverride(std::optional<char> separator) {
    g_separatorOverride = separator;
}

// Passing dialogs replaces the Qt ones, which are made only when none are given. The order below
// matters: controls, handlers, helpers, then FormCreate.
TForm1::TForm1(std::optional<std::string> projectPath, std::unique_ptr<TDialogs> dialogs)
    : state_(std::make_unique<TAppState>()), dialogs_(std::move(dialogs)) {
    if (!dialogs_) {
        dialogs_ = std::make_unique<TQtDialogs>(this);
    }
    // Reports of the workers run on this thread, from the event loop or inside WaitFor.
    ReportQueue::AdoptCurrentThreadAsUi();
    // The queued call puts the draining into this window's event loop, whichever thread calls the
    // hook. The hook holds a pointer to this window, so the destructor has to remove it.
    ReportQueue::SetWakeHook([this] {
        QMetaObject::invokeMethod(
            this, [] { ReportQueue::DrainReports(); }, Qt::QueuedConnection);
    });

    setObjectName("Form1");
    setWindowTitle(Q(str::AppCaption));
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    resize(ClientWidth, ClientHeight);

    // Comes first because the Attach functions and the export menu's event filter work on controls
    // made here.
    BuildDesignedControls();
    AttachFieldHandlers();
    AttachListHandlers();
    AttachPositionHandlers();
    AttachAreaHandlers();
    AttachPointerHandlers();
    viewExport_ = new TViewExport(*this);
    history_ = new TProjectHistory(*this);
    for (TEdit* e : {EditSRX, EditSRY, EditSRZ, EditLSX, EditLSY, EditLSZ, EditLSAmp, EditLSDelay, EditMicX,
                     EditMicY, EditMicZ, EditSpeedSound}) {
        connect(e, &TEdit::Entered, this, &TForm1::EditEnter);
    }
    for (TEdit* e : EditSRWall) {
        connect(e, &TEdit::Entered, this, &TForm1::EditEnter);
    }
    for (TEdit* e : EditMicLine) {
        connect(e, &TEdit::Entered, this, &TForm1::EditEnter);
    }
    unsavedWork_ = new TUnsavedWork(*this);
    measurements_ = std::make_unique<TMeasurements>(*this);
    FormCreate(projectPath);
    // Started only after FormCreate, when the default entries and the project from the command
    // line are in place.
    unsavedWork_->Start();
}

TForm1::~TForm1() {
    // Comes before the hook is removed and the helpers are deleted, as waiting for the workers
    // still runs their reports. After a normal close it returns at once.
    FormClose();
    ReportQueue::SetWakeHook(nullptr);
    // These two are children of the window, which QWidget would delete only after this object's own
    // members are gone, while the controls they watch are taken down; they go first.
    delete viewExport_;
    viewExport_ = nullptr;
    delete unsavedWork_;
    unsavedWork_ = nullptr;
    delete history_;
    history_ = nullptr;
}

void TForm1::BuildDesignedControls() {
    TabControl1 = new QTabBar(this);
    TabControl1->setObjectName("TabControl1");
    TabControl1->setDrawBase(true);
    // When the eight captions do not fit (the smallest width), shorter ones chosen by hand stand
    // in for them (FitTabCaptions); eliding is the last resort, and every tab stays in sight.
    TabControl1->setUsesScrollButtons(false);
    TabControl1->setElideMode(Qt::ElideRight);
    for (const char* caption : TabCaptions(false)) {
        TabControl1->addTab(Q(caption));
        // The tooltip keeps the full caption, which stays readable when the tab itself shows a
        // shorter or elided one.
        TabControl1->setTabToolTip(TabControl1->count() - 1, Q(caption));
    }
    tabBody_ = new QWidget(this);
    tabBody_->setObjectName("TabControl1Body");

    PanelForAll = new QWidget(tabBody_);
    PanelForAll->setObjectName("PanelForAll");
    // In tab order: the position here is the index into Panels.
    const char* panelNames[TabCount] = {"Panel1_RoomTools", "Panel2_LSTools", "Panel3_MicTools",
                                        "Panel4_StaticAFC", "Panel5_Interf",  "Panel6_Burst1",
                                        "Panel7_Burst2",    "Panel8_Tools"};
    for (int i = 0; i < TabCount; ++i) {
        Panels[i] = new QWidget(PanelForAll);
        Panels[i]->setObjectName(panelNames[i]);
        // All panels lie on the same spot at the same size, so changing the visible one means
        // raising it.
        Panels[i]->setGeometry(0, 0, ToolPanelWidth, ToolPanelHeight);
        Panels[i]->setAutoFillBackground(true);  // the panel in front covers the others
    }
    // The indexes are relied on elsewhere: CreateSlotRows puts its rows on Panels[3] and
    // Panels[4].
    BuildRoomPanel(Panels[0]);
    BuildLoudspeakerPanel(Panels[1]);
    BuildMicrophonePanel(Panels[2]);
    BuildAfcPanel(Panels[3]);
    BuildInterferencePanel(Panels[4]);
    BuildBurstPanel(Panels[5], false);
    BuildBurstPanel(Panels[6], true);
    BuildSettingsPanel(Panels[7]);

    Image1 = new TImageView(tabBody_, "Image1");

    QFont bold = font();
    bold.setBold(true);
    // Made after Image1 and therefore stacked above it under the same parent. The texts 20 and -20
    // match the map range that FormCreate sets.
    EditAreaMaxAmp = new TEdit(tabBody_, "EditAreaMaxAmp", 10);
    EditAreaMaxAmp->setText(QStringLiteral("20"));
    EditAreaMinAmp = new TEdit(tabBody_, "EditAreaMinAmp", 10);
    EditAreaMinAmp->setText(QStringLiteral("-20"));
    for (TEdit* edit : {EditAreaMaxAmp, EditAreaMinAmp}) {
        edit->setFrame(false);
        edit->setFont(bold);
        edit->setFocusPolicy(Qt::ClickFocus);  // outside the tab order
        edit->hide();
    }

    // Connected after the tabs were added: the first addTab already changes the current index, and
    // the handler would then run on a half-built window.
    connect(TabControl1, &QTabBar::currentChanged, this, [this] { TabControl1Change(); });
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { ShowHelp(); });
    // Ctrl+Tab and Ctrl+Shift+Tab step through the tabs, round the ends.
    auto* next = new QShortcut(this);
    next->setKeys(QKeySequence::NextChild);
    connect(next, &QShortcut::activated, this, [this] { StepTab(1); });
    auto* previous = new QShortcut(this);
    // With Shift held, the Tab key can arrive as Backtab, so both forms are registered.
    previous->setKeys({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab),
                       QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab)});
    connect(previous, &QShortcut::activated, this, [this] { StepTab(-1); });
    Image1->OnResize = [this] { FormResize(); };
    LayoutClientArea();
}

// The steps build on each other: the slot rows must exist before the microphone lists are filled,
// and the project is loaded last, into finished controls and state.
void TForm1::FormCreate(const std::optional<std::string>& projectPath) {
    TAppState& s = *state_;
    // 1-2: speed of sound from its field; default plot ranges.
    s.SpeedSound = ParseWithDefault(EditSpeedSound->text().toStdString(), DecimalSeparator(), 343.0);
    s.AfcMax[0] = 5.0;
    s.AfcMin[0] = -5.0;
    areaMap_->MaxAmp[0] = 20.0;
    areaMap_->MinAmp[0] = -20.0;
    // 3: the file association.
    CheckAssociationAtStart();
    // 4: the frequency grid.
    BuildFreqTable();
    // 5: the map palette.
    BuildAreaPaletteFromList();
    // 6: one entry in each list.
    ListBox1->addItem(Q(str::LSPrefix) + QStringLiteral("1"));
    ListBox2->addItem(Q(str::MicPrefix) + QStringLiteral("1"));
    // 7: trig tables.
    FillTrigTables(s.Trig);
    // 8-9: tab control and the first panel.
    Panels[0]->raise();
    // 10: slot rows.
    for (int i = 0; i < NumSlots; ++i) {
        // Marked as holding no result before the row's controls appear.
        s.OutputValid[i] = {false, false, false};
        CreateSlotRows(i);
    }
    // Burst tabs: their slot rows, before the microphone choices are filled.
    burst_ = std::make_unique<TBurstPanel>(*this);
    // 11.
    Button7->raise();
    // 12.
    RefillMicSelectors();
    // 13: the project named on the command line.
    if (projectPath) {
        // Last, so that the loaded values replace the defaults set above and not the other way
        // round.
        LoadProject(*projectPath);
    }
}

// Makes the controls of slot i on the response and map panels. Both rows share the height: slot 0
// lies at 176, slot 2 at 176 + 40 = 216. The columns abut, as in 30 + 62 = 92, so a change of one
// width moves those after it.
void TForm1::CreateSlotRows(int i) {
    const int y = 176 + 20 * i;
    QWidget* afc = Panels[3];
    auto* check = new TCheckBox(afc, QStringLiteral("OutAFCCheckBox_%1").arg(i), QString(), i);
    check->setGeometry(13, y + 2, 15, 17);
    check->OnClick = [this](TCheckBox*) { CheckBox1Click(); };
    OutAFCCheckBox[i] = check;

    auto* group = new TComboBox(afc, QStringLiteral("GrLSAFCComboBox_%1").arg(i), i, true);
    group->setGeometry(30, y, 62, 21);
    group->addItem(Q(str::NoChoice));
    // Entry 0 is "no choice", so group g sits at index g; code that needs a group counted from 0
    // subtracts 1.
    for (int g = 1; g <= NumGroups; ++g) {
        group->addItem(Q(str::GrLSPrefix) + QString::number(g));
    }
    // The first choice is set before OnChange is attached, so setting up the row cannot run the
    // handler. The colour below is treated the same way.
    group->SetItemIndex(0);
    group->OnChange = [this](TComboBox* c) { ComboBoxChange(c); };
    GrLSAFCComboBox[i] = group;

    // Left without entries here, unlike the group list: RefillMicSelectors fills it after all rows
    // exist.
    auto* mic = new TComboBox(afc, QStringLiteral("MicAFCComboBox_%1").arg(i), i, true);
    mic->setGeometry(92, y, 62, 21);
    mic->OnChange = [this](TComboBox* c) { ComboBoxChange(c); };
    MicAFCComboBox[i] = mic;

    auto* color = new TColorBox(afc, QStringLiteral("OutAFCColorBox_%1").arg(i), i, *dialogs_);
    color->setGeometry(154, y, 38, 20);
    color->SetSelected(DefaultSlotColors[i]);
    color->OnChange = [this](TColorBox*) { ColorBox1Change(); };
    OutAFCColorBox[i] = color;

    auto* status = new TEdit(afc, QStringLiteral("OutAFCStatusEdit_%1").arg(i), i);
    status->setGeometry(192, y, 49, 21);
    // Only the program writes this field. Its text is more than display: the export menu compares
    // it with the "done" text to find slots holding a result.
    status->setReadOnly(true);
    status->setFocusPolicy(Qt::NoFocus);
    status->OnChange = [this](TEdit* e) { EditOutStatusChange(e); };
    OutAFCStatusEdit[i] = status;

    QWidget* area = Panels[4];
    OutAreaCheckBox[i] = new TCheckBox(area, QStringLiteral("OutAreaCheckBox_%1").arg(i), QString(), i);
    OutAreaCheckBox[i]->setGeometry(13, y + 2, 15, 17);
    auto* areaGroup = new TComboBox(area, QStringLiteral("GrLSAreaComboBox_%1").arg(i), i, true);
    areaGroup->setGeometry(30, y, 62, 21);
    areaGroup->addItem(Q(str::NoChoice));
    for (int g = 1; g <= NumGroups; ++g) {
        areaGroup->addItem(Q(str::GrLSPrefix) + QString::number(g));
    }
    areaGroup->SetItemIndex(0);
    GrLSAreaComboBox[i] = areaGroup;
    FreqAreaEdit[i] = new TEdit(area, QStringLiteral("FreqAreaEdit_%1").arg(i), i);
    FreqAreaEdit[i]->setGeometry(92, y, 50, 21);
    TransAreaEdit[i] = new TEdit(area, QStringLiteral("TransAreaEdit_%1").arg(i), i);
    TransAreaEdit[i]->setGeometry(142, y, 50, 21);
    OutAreaStatusEdit[i] = new TEdit(area, QStringLiteral("OutAreaStatusEdit_%1").arg(i), i);
    OutAreaStatusEdit[i]->setGeometry(192, y, 49, 21);
    OutAreaStatusEdit[i]->setReadOnly(true);
    OutAreaStatusEdit[i]->setFocusPolicy(Qt::NoFocus);
    // Called once all of the slot's map controls exist.
    AttachAreaSlotHandlers(i);
}

// The question comes before anything is taken down, so a refused close leaves the window fully
// working.
void TForm1::closeEvent(QCloseEvent* event) {
    if (!unsavedWork_->MayDiscard()) {
        event->ignore();  // the user kept the window, or the save did not happen
        return;
    }
    FormClose();
    event->accept();
}

void TForm1::FormClose() {
    if (closed_) {
        return;
    }
    // Set before the waiting below, which runs reports: a second call arriving from there returns
    // at once instead of tearing down twice.
    closed_ = true;
    if (measurements_) {
        measurements_->Shutdown();
    }
    // Ask every worker to stop first so they wind down together, then wait for each while
    // servicing their reports; only then may the controls their reports touch go away.
    for (int i = 0; i < NumSlots; ++i) {
        if (afcWorker_[i]) {
            afcWorker_[i]->Terminate();
        }
        if (areaWorker_[i]) {
            areaWorker_[i]->Terminate();
        }
    }
    for (int i = 0; i < NumSlots; ++i) {
        if (afcWorker_[i]) {
            // The worker object is released only after its thread has ended. Other workers'
            // reports may run during this wait, which is why no control has been deleted yet.
            afcWorker_[i]->WaitFor();
            afcWorker_[i].reset();
        }
        if (areaWorker_[i]) {
            areaWorker_[i]->WaitFor();
            areaWorker_[i].reset();
        }
    }
    if (burst_) {
        burst_->Close();
    }
    // Runs what is still queued while the slot controls exist; after the loop below, those reports
    // would reach deleted controls.
    ReportQueue::DrainReports();
    for (int i = 0; i < NumSlots; ++i) {
        // Deleting a child takes it out of its parent's list, so the panel will not delete it
        // again later.
        delete OutAFCCheckBox[i];
        delete GrLSAFCComboBox[i];
        delete MicAFCComboBox[i];
        delete OutAFCColorBox[i];
        delete OutAFCStatusEdit[i];
        delete OutAreaCheckBox[i];
        delete GrLSAreaComboBox[i];
        delete FreqAreaEdit[i];
        delete TransAreaEdit[i];
        delete OutAreaStatusEdit[i];
        // The pointers are cleared because AfcResults and MapResults test the status fields for
        // null and can still be called after the close.
        OutAFCCheckBox[i] = nullptr;
        GrLSAFCComboBox[i] = nullptr;
        MicAFCComboBox[i] = nullptr;
        OutAFCColorBox[i] = nullptr;
        OutAFCStatusEdit[i] = nullptr;
        OutAreaCheckBox[i] = nullptr;
        GrLSAreaComboBox[i] = nullptr;
        FreqAreaEdit[i] = nullptr;
        TransAreaEdit[i] = nullptr;
        OutAreaStatusEdit[i] = nullptr;
        // Assigning an empty image gives up this slot's hold on its picture data.
        BitMapDiffus[i] = QImage();
    }
}

}  // namespace zv
