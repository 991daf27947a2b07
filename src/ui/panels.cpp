// The designed contents of the eight tool panels. Handlers are attached by the window.
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include "painting/qt_text.h"
#include "strings/placement_texts.h"
#include "strings/string_consts.h"
#include "ui/main_window.h"
#include "ui/optimise_dialog.h"
#include "ui/placement_dialog.h"

namespace zv {
namespace {

// Places a label by its top left corner and sizes it to its present text. No layout manages it, so
// a longer text set later needs another adjustSize. The name is needed just for labels that must
// be found again.
QLabel* AddLabel(QWidget* parent, const QString& text, int x, int y, const QString& name = QString()) {
    auto* label = new QLabel(text, parent);
    if (!name.isEmpty()) {
        label->setObjectName(name);
    }
    label->move(x, y);
    label->adjustSize();
    return label;
}

// Positions are fixed pixels relative to the parent, so controls put into the group count from the
// group's corner, not the panel's.
QGroupBox* AddGroup(QWidget* parent, const QString& name, const QString& title, QRect geometry) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(name);
    group->setGeometry(geometry);
    return group;
}

// The tag is a number handed to the field for its handlers. The default 0 is also a real value,
// such as that of the X field, so it does not mean "no tag".
TEdit* AddEdit(QWidget* parent, const QString& name, QRect geometry, int tag = 0) {
    auto* edit = new TEdit(parent, name, tag);
    edit->setGeometry(geometry);
    return edit;
}

// The index is set after the items exist, since it refers to them. An empty list is created with
// -1, for no selection.
TComboBox* AddList(QWidget* parent, const QString& name, QRect geometry,
                   std::initializer_list<const char*> items, int selected) {
    auto* combo = new TComboBox(parent, name);
    combo->setGeometry(geometry);
    for (const char* item : items) {
        combo->addItem(Q(item));
    }
    combo->SetItemIndex(selected);
    return combo;
}

QPushButton* AddButton(QWidget* parent, const QString& name, const QString& caption, QRect geometry) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setGeometry(geometry);
    return button;
}

// The element tabs' value fields: wide enough for "Несколько значений" in full, right of labels
// such as "Задержка, мс:".
constexpr int ElementFieldLeft = 100;
// The right edge falls at 100 + 130 = 230, which leaves 11 px inside the 241 px wide groups.
constexpr int ElementFieldWidth = 130;

// A row of column titles above the slot rows.
void AddSlotHeader(QWidget* panel, const QString& name,
                   std::initializer_list<std::pair<int, const char*>> columns) {
    // The strip is a sibling of the output group and lies over its upper part, so the panels
    // create it after the group: later siblings are stacked on top.
    auto* strip = new QWidget(panel);
    strip->setObjectName(name);
    strip->setGeometry(9, 156, 231, 20);
    for (const auto& [x, text] : columns) {
        // Columns are given in panel coordinates, to line up with what stands below; subtracting
        // the strip's own left edge of 9 converts them, so 13 becomes 4.
        AddLabel(strip, Q(text), x - 9, 3);
    }
}

}  // namespace

// Fills the panel with the project type, the room's size and reflection coefficients, and the file
// buttons. Fields used later are stored in members of the window, while the panel owns the widgets
// through their parents.
void TForm1::BuildRoomPanel(QWidget* panel) {
    auto* type = AddGroup(panel, "GroupBox1", QStringLiteral("1. Тип проекта:"), {4, 4, 241, 62});
    RadioButton1 = new QRadioButton(Q(str::ProjectTypeSimple), type);
    RadioButton1->setObjectName("RadioButton1");
    RadioButton1->setGeometry(6, 18, 234, 18);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(Q(str::ProjectTypeComplex), type);
    RadioButton2->setObjectName("RadioButton2");
    RadioButton2->setGeometry(6, 38, 234, 18);
    // Disabled, so the simple type checked above stays the user's only choice unless other code
    // enables this one.
    RadioButton2->setEnabled(false);

    auto* params = AddGroup(panel, "GroupBox2", Q(str::GroupEnterParams), {4, 72, 241, 300});
    GroupBox2 = params;
    const char* sizeLabels[3] = {str::LabelWidth, str::LabelDepth, str::LabelHeight};
    // Addresses of the members, so that one loop can create the three fields and store them. The
    // three arrays must keep the same order; the position also becomes the tag, 0 to 2.
    TEdit** sizeEdits[3] = {&EditSRX, &EditSRY, &EditSRZ};
    const char* sizeNames[3] = {"EditSRX", "EditSRY", "EditSRZ"};
    for (int i = 0; i < 3; ++i) {
        AddLabel(params, Q(sizeLabels[i]), 10, 24 + 26 * i);
        *sizeEdits[i] = AddEdit(params, sizeNames[i], {130, 20 + 26 * i, 100, 21}, i);
    }
    AddLabel(params, QStringLiteral("Площадь:"), 10, 104);
    // Kept in a member so that the zero can be replaced by a computed area; the label of the
    // volume is kept likewise.
    LabelPlace = AddLabel(params, QStringLiteral("0,00") + Q(str::AreaUnit), 130, 104, "LabelPlace");
    AddLabel(params, QStringLiteral("Объём:"), 10, 122);
    LabelVolume = AddLabel(params, QStringLiteral("0,00") + Q(str::VolumeUnit), 130, 122, "LabelVolume");

    AddLabel(params, QStringLiteral("Коэффициенты отражения:"), 10, 146);
    AddLabel(params, Q(str::LabelReflectGeneral), 10, 170);
    EditSRReflect = AddEdit(params, "EditSRReflect", {130, 166, 100, 21}, 0);
    // Index 0 is the general coefficient and shares its widget with EditSRReflect; 1 to 6 are the
    // single walls. The array is thus indexed by tag and needs seven entries.
    EditSRWall[0] = EditSRReflect;
    struct WallField {
        int tag;
        const char* label;
        const char* name;
    };
    // Two columns in the order the walls face the user.
    const WallField walls[6] = {{2, str::LabelFront, "EditSRFront"}, {3, str::LabelBack, "EditSRBack"},
                                {5, str::LabelLeft, "EditSRLeft"},   {6, str::LabelRight, "EditSRRight"},
                                {4, str::LabelTop, "EditSRTop"},     {1, str::LabelBottom, "EditSRBottom"}};
    // The loop index gives the place on screen, the tag gives the place in EditSRWall. Entry 3,
    // the right wall, goes to column 1, row 1, with its label at (126, 228), but is stored at
    // index 6.
    for (int i = 0; i < 6; ++i) {
        const int col = i % 2;
        const int row = i / 2;
        AddLabel(params, Q(walls[i].label), 10 + 116 * col, 200 + 28 * row);
        EditSRWall[walls[i].tag] =
            AddEdit(params, walls[i].name, {56 + 116 * col, 196 + 28 * row, 58, 21}, walls[i].tag);
    }

    // Takes the same rectangle as GroupBox2 and starts hidden; whoever shows one of the two should
    // hide the other.
    GroupBox6 = AddGroup(panel, "GroupBox6", Q(str::GroupNotAvailable), {4, 72, 241, 300});
    GroupBox6->hide();

    ButtonSave = AddButton(panel, "ButtonSave", Q(str::ButtonSaveProject), {9, 474, 231, 25});
    ButtonLoad = AddButton(panel, "ButtonLoad", Q(str::ButtonLoadProject), {9, 504, 231, 25});
    // The lambda drops the bool that clicked carries. Passing the window as context ends the
    // connection when the window is destroyed.
    connect(ButtonSave, &QPushButton::clicked, this, [this] { ButtonSaveClick(); });
    connect(ButtonLoad, &QPushButton::clicked, this, [this] { ButtonLoadClick(); });
}

// Fills the panel with the choice of group, the list of loudspeakers, the fields of the selected
// one and the buttons of the two searches. The list and the group for a multiple selection occupy
// the same place.
void TForm1::BuildLoudspeakerPanel(QWidget* panel) {
    auto* groups = AddGroup(panel, "GroupBoxGroupLS", Q(str::GroupLSSet), {4, 4, 241, 44});
    for (int g = 0; g < NumGroups; ++g) {
        auto* radio = new QRadioButton(QString::number(g + 1), groups);
        // Object names continue after RadioButton1 and RadioButton2 of the room panel: group 0
        // gets RadioButton3. The caption counts from 1, the Tag from 0.
        radio->setObjectName(QStringLiteral("RadioButton%1").arg(g + 3));
        radio->setProperty("Tag", g);
        radio->setGeometry(12 + 56 * g, 20, 48, 18);
        // Group 0 starts selected; radio buttons with the same parent exclude each other, so
        // exactly one stays checked.
        radio->setChecked(g == 0);
        RadioButtonGroupLS[g] = radio;
    }
    auto* list = AddGroup(panel, "GroupBoxLSList", Q(str::GroupChooseLS), {4, 54, 241, 230});
    GroupBoxLSList = list;
    ListBox1 = new QListWidget(list);
    ListBox1->setObjectName("ListBox1");
    ListBox1->setGeometry(8, 18, 150, 204);
    ListBox1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // ListBox1 carries Tag 0 and ListBox3 carries Tag 1, which tells the panel's two lists apart.
    ListBox1->setProperty("Tag", 0);
    BitBtnNewLS = AddButton(list, "BitBtnNewLS", Q(str::ButtonNew), {164, 18, 70, 25});
    BitBtnCopyLS = AddButton(list, "BitBtnCopyLS", Q(str::ButtonCopy), {164, 48, 70, 25});
    BitBtnDelLS = AddButton(list, "BitBtnDelLS", Q(str::ButtonDelete), {164, 78, 70, 25});

    // Created after the list group at the same geometry, so it covers that group when shown.
    auto* multi = AddGroup(panel, "GroupBoxMultiSelect", Q(str::GroupSelected), {4, 54, 241, 230});
    GroupBoxMultiSelect = multi;
    multi->setAutoFillBackground(true);  // nothing of the list group shows through
    ListBox3 = new QListWidget(multi);
    ListBox3->setObjectName("ListBox3");
    ListBox3->setGeometry(8, 18, 120, 204);
    ListBox3->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox3->setProperty("Tag", 1);
    // Tag 100 keeps clear of the 0 to 6 used by the position and delay fields. The field spans x =
    // 172 to 206, fitting between the left arrow, which ends at 171, and the right one, which
    // starts at 207.
    EditDelta = AddEdit(multi, "EditDelta", {172, 80, 34, 18}, 100);
    EditDelta->setText(QStringLiteral("100"));
    EditDelta->setFrame(false);
    struct Shift {
        const char* name;
        const char* caption;
        QRect geometry;
    };
    const Shift shifts[6] = {
        {"SpeedButtonUp", "↑", {177, 54, 24, 24}},    {"SpeedButtonFar", "↗", {207, 54, 24, 24}},
        {"SpeedButtonRight", "→", {207, 77, 24, 24}}, {"SpeedButtonDown", "↓", {177, 100, 24, 24}},
        {"SpeedButtonNear", "↙", {147, 100, 24, 24}}, {"SpeedButtonLeft", "←", {147, 77, 24, 24}}};
    // The place in the array becomes the Tag, so reordering the entries changes what the buttons
    // report. Opposite directions are three apart: up 0 and down 3, far 1 and near 4, right 2 and
    // left 5.
    for (int i = 0; i < 6; ++i) {
        AddButton(multi, shifts[i].name, Q(shifts[i].caption), shifts[i].geometry)->setProperty("Tag", i);
    }
    multi->hide();

    auto* fields = AddGroup(panel, "GroupBoxLSFields", QStringLiteral("3. Параметры:"), {4, 290, 241, 160});
    const char* labels[5] = {"X, мм:", "Y, мм:", "Z, мм:", str::LabelAmp, "Задержка, мс:"};
    const char* names[5] = {"EditLSX", "EditLSY", "EditLSZ", "EditLSAmp", "EditLSDelay"};
    TEdit** edits[5] = {&EditLSX, &EditLSY, &EditLSZ, &EditLSAmp, &EditLSDelay};
    // The amplitude repeats the 0 of X, so the tag alone does not identify one of these five
    // fields. The gap from 3 to 5 belongs to the microphone coordinates.
    const int tags[5] = {0, 1, 2, 0, 6};  // the position fields' tags: axis, 6 = delay
    for (int i = 0; i < 5; ++i) {
        AddLabel(fields, Q(labels[i]), 10, 24 + 26 * i);
        *edits[i] =
            AddEdit(fields, names[i], {ElementFieldLeft, 20 + 26 * i, ElementFieldWidth, 21}, tags[i]);
    }

    // The seat-to-seat optimiser of the current group.
    auto* optimise = AddButton(panel, "ButtonOptimise", Q(str::ButtonOptimise), {4, 458, 241, 25});
    optimise->setToolTip(Q(str::HintOptimise));
    // The dialog takes the group that is current at the click, so nothing about the group is
    // captured here. It deletes itself when closed, which is why the returned pointer is not kept.
    connect(optimise, &QPushButton::clicked, this, [this] { OpenOptimiseDialog(*this); });
    // The subwoofer placement search of the current group.
    auto* place = AddButton(panel, "ButtonPlace", Q(str::ButtonPlace), {4, 488, 241, 25});
    place->setToolTip(Q(str::HintPlace));
    connect(place, &QPushButton::clicked, this, [this] { OpenPlacementDialog(*this); });
}

// Fills the panel with the list of microphones, the coordinates of the selected one and a form for
// creating a row of them between two points.
void TForm1::BuildMicrophonePanel(QWidget* panel) {
    auto* list =
        AddGroup(panel, "GroupBoxMicList", QStringLiteral("1. Выберите микрофон:"), {4, 4, 241, 170});
    ListBox2 = new QListWidget(list);
    ListBox2->setObjectName("ListBox2");
    ListBox2->setGeometry(8, 18, 150, 144);
    ListBox2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListBox2->setProperty("Tag", 0);
    BitBtn1 = AddButton(list, "BitBtn1", Q(str::ButtonNew), {164, 18, 70, 25});
    BitBtn3 = AddButton(list, "BitBtn3", Q(str::ButtonCopy), {164, 48, 70, 25});
    BitBtn2 = AddButton(list, "BitBtn2", Q(str::ButtonDelete), {164, 78, 70, 25});

    auto* fields = AddGroup(panel, "GroupBoxMicFields", QStringLiteral("2. Параметры:"), {4, 180, 241, 104});
    const char* names[3] = {"EditMicX", "EditMicY", "EditMicZ"};
    TEdit** edits[3] = {&EditMicX, &EditMicY, &EditMicZ};
    for (int i = 0; i < 3; ++i) {
        // Adding i to the letter gives X, Y and Z in turn. The tags 3 to 5 continue the
        // loudspeaker coordinates 0 to 2, so one numbering covers both kinds of element.
        AddLabel(fields, QString("%1, мм:").arg(QChar('X' + i)), 10, 24 + 26 * i);
        *edits[i] = AddEdit(fields, names[i], {ElementFieldLeft, 20 + 26 * i, ElementFieldWidth, 21}, 3 + i);
    }

    auto* line = AddGroup(panel, "GroupBoxMicLine", Q(str::GroupMicLine), {4, 290, 241, 150});
    line->setToolTip(Q(str::MicLineHint));
    const char* lineLabels[6] = {"Xo:", "Yo:", "Zo:", "Xn:", "Yn:", "Zn:"};
    const char* lineNames[6] = {"EditMicX0", "EditMicY0", "EditMicZ0", "EditMicXn", "EditMicYn", "EditMicZn"};
    // The first three fields form the left column and the last three the right: i = 4, Yn, goes to
    // column 1, row 1, with its field at (152, 46). Tags count anew from 0 in this group and
    // overlap those of the coordinate fields above.
    for (int i = 0; i < 6; ++i) {
        const int col = i / 3;
        const int row = i % 3;
        AddLabel(line, Q(lineLabels[i]), 10 + 116 * col, 24 + 26 * row);
        EditMicLine[i] = AddEdit(line, lineNames[i], {36 + 116 * col, 20 + 26 * row, 78, 21}, i);
    }
    AddLabel(line, Q(str::LabelCount), 10, 104);
    EditMicCount = AddEdit(line, "EditMicCount", {60, 100, 54, 21}, 6);
    // The 32 is just text in the hint and limits nothing by itself, so it must follow the real
    // capacity if that changes.
    EditMicCount->setToolTip(Q(str::CapacityHintPrefix) + QStringLiteral("32"));
    // No member keeps this button; code outside this method has to find it by its object name.
    AddButton(line, "ButtonMicLine", Q(str::ButtonCreate), {130, 98, 100, 25});
}

// Fills the panel with the frequency grid, the scale and the titles above the slot rows. The
// highest lower limit is 30 and the lowest upper limit 200, so every combination of the two lists
// gives a rising band. The initial choice is 10..500 Hz with 400 points.
void TForm1::BuildAfcPanel(QWidget* panel) {
    auto* settings = AddGroup(panel, "GroupBoxAfcSettings", Q(str::GroupPlotSettings), {4, 4, 241, 130});
    AddLabel(settings, Q(str::LabelFreqLo), 10, 24);
    ComboBox3 = AddList(settings, "ComboBox3", {160, 20, 72, 21}, {"10", "20", "30"}, 0);
    AddLabel(settings, Q(str::LabelFreqHi), 10, 50);
    ComboBox4 = AddList(settings, "ComboBox4", {160, 46, 72, 21}, {"200", "300", "500"}, 2);
    AddLabel(settings, Q(str::LabelFreqPoints), 10, 76);
    ComboBox5 = AddList(settings, "ComboBox5", {160, 72, 72, 21}, {"100", "200", "400", "600", "1000"}, 2);
    CheckBox2 = new TCheckBox(settings, "CheckBox2", Q(str::CheckLogarithm));
    CheckBox2->setGeometry(10, 100, 120, 20);
    // Checked before OnClick is assigned, so the initial state cannot call the handler.
    CheckBox2->setChecked(true);
    // A callback member, not a Qt connection: assigning it again replaces this handler instead of
    // adding a second one.
    CheckBox2->OnClick = [this](TCheckBox*) { CheckBox1Click(); };
    // One handler serves the three lists, since each changes the same grid. It is attached after
    // their initial selection, which therefore does not trigger it.
    for (TComboBox* grid : {ComboBox3, ComboBox4, ComboBox5}) {
        grid->OnChange = [this](TComboBox*) { ComboBox3Change(); };
    }

    // Only a frame with a title; the header and the button below are children of the panel, not of
    // this group, and use panel coordinates.
    AddGroup(panel, "GroupBoxAfcOutput", Q(str::GroupPlotOutput), {4, 138, 241, 362});
    AddSlotHeader(panel, "AfcHeader",
                  {{13, "+"}, {30, "Набор ГГ"}, {92, "Микрофон"}, {154, "Цвет"}, {192, "Расчет"}});
    Button7 = AddButton(panel, "Button7", Q(str::ButtonRecalcAll), {9, 504, 231, 25});
    connect(Button7, &QPushButton::clicked, this, [this] { ButtonRecalcAFCClick(); });
}

void TForm1::BuildInterferencePanel(QWidget* panel) {
    // Labels above their lists: the captions are too long to stand beside them.
    auto* settings = AddGroup(panel, "GroupBoxAreaSettings", Q(str::GroupPlotSettings), {4, 4, 241, 130});
    AddLabel(settings, Q(str::LabelPalette), 10, 16);
    // The order of the items defines their index, so a new palette in the middle would shift the
    // indexes of those after it. The same holds for the orientations below.
    ComboBox7 =
        AddList(settings, "ComboBox7", {10, 30, 222, 20},
                {str::PaletteContrast, str::PaletteTarnish, str::PaletteHotMetal, str::PaletteGrey}, 0);
    AddLabel(settings, Q(str::OrientationCaption), 10, 54);
    ComboBox8 = AddList(settings, "ComboBox8", {10, 68, 222, 20},
                        {str::OrientationHorizontal, str::OrientationFront, str::OrientationSide}, 0);
    AddLabel(settings, Q(str::LabelPlanePoints), 10, 92);
    // Index 2 starts the list at 4700 points.
    ComboBox9 = AddList(settings, "ComboBox9", {10, 106, 222, 20},
                        {"1000", "2200", "4700", "10000", "22000", "47000", "100000"}, 2);

    AddGroup(panel, "GroupBoxAreaOutput", Q(str::GroupPlotOutput), {4, 138, 241, 362});
    AddSlotHeader(
        panel, "AreaHeader",
        {{13, "+"}, {30, str::ColumnGroup}, {92, str::ColumnFreq}, {142, str::ColumnShift}, {192, "Расчет"}});
    Button8 = AddButton(panel, "Button8", Q(str::ButtonRecalcAll), {9, 504, 231, 25});
}

// Builds either of the two burst panels. The suffix 1 or 2 keeps object names distinct, which
// matters because no control is stored in a member and the names are the way to find them. The
// panels differ in the first two rows: frequency and periods in the first, group and microphone in
// the second.
void TForm1::BuildBurstPanel(QWidget* panel, bool second) {
    const QString n = second ? QStringLiteral("2") : QStringLiteral("1");
    auto* settings = AddGroup(panel, "GroupBoxBurstSettings" + n, QStringLiteral("1. Параметры сигнала:"),
                              {4, 4, 241, 130});
    if (!second) {
        AddLabel(settings, Q(str::LabelBurstFreq), 10, 24);
        // The name ends in a fixed 1 because this field exists in the first panel only; the
        // literal 2 in the other branch has the same reason.
        AddEdit(settings, "EditBurstFreq1", {130, 20, 100, 21})->setText(QStringLiteral("100"));
        AddLabel(settings, Q(str::LabelPeriods), 10, 50);
        AddEdit(settings, "EditBurstPeriods1", {130, 46, 100, 21})->setText(QStringLiteral("10"));
    } else {
        AddLabel(settings, Q(str::LabelBurstGroup), 10, 24);
        // Starts without entries, hence -1 for the selection; code that fills the list also has to
        // choose an entry.
        AddList(settings, "ComboBoxBurstGroup2", {130, 20, 100, 21}, {}, -1);
        AddLabel(settings, Q(str::LabelBurstMic), 10, 50);
        AddList(settings, "ComboBoxBurstMic2", {130, 46, 100, 21}, {}, -1);
    }
    AddLabel(settings, Q(str::LabelWaveform), 10, 76);
    AddList(settings, "ComboBoxWaveform" + n, {130, 72, 100, 21}, {str::WaveSine, str::WaveSquare}, 0);
    AddLabel(settings, Q(str::LabelBurstSamples), 10, 102);
    // Index 0 selects 40 samples, the smallest choice.
    AddList(settings, "ComboBoxBurstSamples" + n, {160, 98, 70, 21}, {"40", "80", "160", "320"}, 0);
    AddGroup(panel, "GroupBoxBurstOutput" + n, Q(str::GroupPlotOutput), {4, 138, 241, 362});
    AddButton(panel, "ButtonBurstRecalc" + n, Q(str::ButtonRecalcAll), {9, 504, 231, 25});
}

// Fills the panel with values that are not tied to a single element or plot: the speed of sound,
// the frequency series and the association switch.
void TForm1::BuildSettingsPanel(QWidget* panel) {
    auto* global = AddGroup(panel, "GroupBoxGlobal", Q(str::GroupGlobalSettings), {4, 4, 241, 130});
    AddLabel(global, Q(str::LabelSpeedSound), 10, 24);
    EditSpeedSound = AddEdit(global, "EditSpeedSound", {160, 20, 72, 21});
    // Only the text shown at the start; the field itself does not pass 343 on to a calculation
    // here.
    EditSpeedSound->setText(QStringLiteral("343"));
    AddLabel(global, Q(str::LabelFreqSeries), 10, 52);
    // The linear series is index 0 and the initial choice; the exponential one is index 1.
    ComboBox13 = AddList(global, "ComboBox13", {124, 48, 108, 21},
                         {str::FreqSeriesLinear, str::FreqSeriesExponential}, 0);
    CheckBoxAssociate = new TCheckBox(global, "CheckBoxAssociate", Q(str::CheckAssociate));
    CheckBoxAssociate->setGeometry(10, 80, 225, 20);
    CheckBoxAssociate->OnClick = [this](TCheckBox*) { CheckBoxAssociateClick(); };
}

}  // namespace zv
