// What a user of a desktop program expects of the window: Qt's own texts in Russian, the element
// fields wide enough for their texts, Escape and Ctrl+Tab, a help that names every feature, tab
// captions that stay readable at the smallest width, and export names that say what a file holds.
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>

#include "platform/dialogs_qt.h"
#include "strings/help_text.h"
#include "strings/string_consts.h"
#include "tests/ui/ui_fixture.h"
#include "tests/wait_until.h"
#include "ui/export_names.h"
#include "ui/measurement_list.h"
#include "ui/qt_translation.h"

namespace zv::testing {
namespace {

// Strips the accelerator mark and the shortcut of a menu entry: "&Undo\tCtrl+Z" -> "Undo".
QString Plain(QString text) {
    text = text.section(QLatin1Char('\t'), 0, 0);
    return text.remove(QLatin1Char('&'));
}

bool HasCyrillic(const QString& text) {
    for (const QChar c : text) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF) {
            return true;
        }
    }
    return false;
}

// The width a line edit has for its text: its contents rectangle less its text margins and the
// two pixels Qt keeps free on either side.
int TextRoom(QLineEdit* edit) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.rect = edit->rect();
    option.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    QRect r = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    r = r.marginsRemoved(edit->textMargins());
    return r.width() - 2 * 2;
}

// Makes the window the active one, so that its shortcuts take keys.
void Activate(QWidget* window) {
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

class QtTexts : public ::testing::Test {
  protected:
    void SetUp() override {
        translator_ = InstallQtTranslation(*QCoreApplication::instance());
        ASSERT_NE(translator_, nullptr) << "Qt's Russian translation (qt6-translations-l10n) is missing";
    }
    void TearDown() override {
        if (translator_) {
            QCoreApplication::removeTranslator(translator_);
            delete translator_;
        }
    }
    QTranslator* translator_ = nullptr;
};

// The text fields' own context menu: no entry keeps its English text.
TEST_F(QtTexts, TheTextFieldsMenuSpeaksRussian) {
    QLineEdit edit;
    edit.setText(QStringLiteral("12"));
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QStringList english = {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"};
    int entries = 0;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        ++entries;
        const QString text = Plain(action->text());
        EXPECT_FALSE(english.contains(text)) << text.toStdString();
        EXPECT_TRUE(HasCyrillic(text)) << text.toStdString();
    }
    EXPECT_GT(entries, 0);
}

// Qt's file dialog (the one the window uses under a plain window manager) and standard buttons.
TEST_F(QtTexts, FileDialogsAndStandardButtonsSpeakRussian) {
    QFileDialog dialog(nullptr, QStringLiteral("x"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const struct {
        const char* Label;
        const char* English;
    } labels[] = {
        {"lookInLabel", "Look in:"}, {"fileNameLabel", "File &name:"}, {"fileTypeLabel", "Files of type:"}};
    for (const auto& l : labels) {
        auto* label = dialog.findChild<QLabel*>(QString::fromLatin1(l.Label));
        ASSERT_NE(label, nullptr) << l.Label;
        EXPECT_NE(label->text(), QString::fromLatin1(l.English));
        EXPECT_TRUE(HasCyrillic(label->text())) << label->text().toStdString();
    }
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
    for (const auto& [button, english] :
         {std::pair{QDialogButtonBox::Cancel, "Cancel"}, std::pair{QDialogButtonBox::Save, "Save"}}) {
        const QString text = Plain(box.button(button)->text());
        EXPECT_NE(text, QString::fromLatin1(english));
        EXPECT_TRUE(HasCyrillic(text)) << text.toStdString();
    }
}

using Review = WindowTest;

// "Несколько значений" fits every value field of both element tabs, chosen as the user does:
// Ctrl+clicks on the second entry of the list.
TEST_F(Review, SeveralValuesShowInFullInTheElementFields) {
    TRoomProject& p = form->State().Project;
    p.RoomX = p.RoomY = p.RoomZ = 5000;
    p.LS[0][0] = {100, 200, 300, 1, 0};
    p.LS[1][0] = {150, 250, 350, 2, 1};
    Activate(form.get());
    form->TabControl1->setCurrentIndex(MicrophoneTab);
    QTest::mouseClick(form->BitBtn1, Qt::LeftButton);  // a second microphone
    p.Mic[0] = {100, 200, 300};
    p.Mic[1] = {150, 250, 350};
    const struct {
        int Tab;
        QListWidget* List;
        std::vector<TEdit*> Fields;
    } cases[] = {
        {LoudspeakerTab,
         form->ListBox1,
         {form->EditLSX, form->EditLSY, form->EditLSZ, form->EditLSAmp, form->EditLSDelay}},
        {MicrophoneTab, form->ListBox2, {form->EditMicX, form->EditMicY, form->EditMicZ}},
    };
    for (const auto& c : cases) {
        form->TabControl1->setCurrentIndex(c.Tab);
        if (c.Tab == LoudspeakerTab) {
            form->RadioButtonGroupLSClick(0);
        }
        ASSERT_EQ(c.List->count(), 2);
        QTest::mouseClick(c.List->viewport(), Qt::LeftButton, {},
                          c.List->visualItemRect(c.List->item(0)).center());
        QTest::mouseClick(c.List->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          c.List->visualItemRect(c.List->item(1)).center());
        ASSERT_EQ(c.List->selectedItems().size(), 2);
        for (TEdit* field : c.Fields) {
            SCOPED_TRACE(field->objectName().toStdString());
            EXPECT_EQ(field->text(), Q(str::SeveralValues));
            EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), TextRoom(field));
        }
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab step through the eight tabs and round the ends, wherever the focus is.
TEST_F(Review, CtrlTabStepsThroughTheTabs) {
    Activate(form.get());
    const struct {
        int From;
        Qt::KeyboardModifiers Modifiers;
        int Key;
        int To;
    } cases[] = {
        {0, Qt::ControlModifier, Qt::Key_Tab, 1},
        {3, Qt::ControlModifier, Qt::Key_Tab, 4},
        {7, Qt::ControlModifier, Qt::Key_Tab, 0},
        {4, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab, 3},
        {0, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Tab, 7},
        {2, Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_Backtab, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.From) + " -> " + std::to_string(c.To));
        form->TabControl1->setCurrentIndex(c.From);
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form.get();
        QTest::keyClick(target, static_cast<Qt::Key>(c.Key), c.Modifiers);
        EXPECT_EQ(form->TabControl1->currentIndex(), c.To);
        EXPECT_TRUE(form->Panels[static_cast<std::size_t>(c.To)]->isVisible());
    }
    // From inside a typed field too.
    form->TabControl1->setCurrentIndex(0);
    form->EditSRX->setFocus();
    QTest::keyClick(form->EditSRX, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->TabControl1->currentIndex(), 1);
}

// Escape closes the help window (the real one) and the measurements window.
TEST_F(Review, EscapeClosesTheHelpAndTheMeasurements) {
    Activate(form.get());
    TQtDialogs real(form.get());
    real.ShowHelp(str::HelpTitle, str::HelpText);
    QPointer<QTextBrowser> help;
    for (auto* w : form->findChildren<QTextBrowser*>()) {
        if (w->isWindow() && w->isVisible()) {
            help = w;
        }
    }
    ASSERT_TRUE(help);
    QApplication::setActiveWindow(help);
    ASSERT_TRUE(QTest::qWaitForWindowActive(help));
    QTest::keyClick(help, Qt::Key_Escape);
    EXPECT_TRUE(!help || !help->isVisible());

    TMeasurements& m = form->Measurements();
    m.ShowList();
    ASSERT_TRUE(m.ListWindow()->isVisible());
    QApplication::setActiveWindow(m.ListWindow());  // as the window manager does on the request
    ASSERT_TRUE(QTest::qWaitForWindowActive(m.ListWindow()));
    QTest::keyClick(m.List(), Qt::Key_Escape);
    EXPECT_FALSE(m.ListWindow()->isVisible());
}

// F1 opens a help that names every feature of the window by the words its controls use.
TEST_F(Review, TheHelpNamesEveryFeature) {
    Activate(form.get());
    QTest::keyClick(form.get(), Qt::Key_F1);
    ASSERT_FALSE(dialogs->Calls.empty());
    const QString help = QString::fromStdString(dialogs->Calls.back().Text);
    const char* features[] = {"Ctrl+Z",
                              "Ctrl+Shift+Z",
                              "Ctrl+Y",
                              "Ctrl+Tab",
                              "Escape",
                              str::ButtonOptimise,
                              "Подобрать расстановку…",
                              str::MenuLoadMeasurement,
                              str::MenuMeasurements,
                              str::MenuFitWalls,
                              "Бурст-тон",
                              "WAV",
                              "CSV",
                              "PNG",
                              "Ctrl+S",
                              "/0.5"};
    for (const char* feature : features) {
        EXPECT_TRUE(help.contains(Q(feature))) << feature;
    }
}

// The tab captions are never cut: full ones where they fit, the short ones chosen by hand at the
// smallest width; the full caption stays as the tab's hint.
TEST_F(Review, TabCaptionsStayReadableAtEveryWidth) {
    Activate(form.get());
    const struct {
        int Width;
        bool Short;
    } cases[] = {{MinOuterWidth, true}, {ClientWidth, false}, {MinOuterWidth, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Width);
        form->resize(c.Width, ClientHeight);
        ASSERT_TRUE(test::WaitUntil([&] { return form->width() == c.Width; },
                                    [] { QCoreApplication::processEvents(); }));
        QTabBar* bar = form->TabControl1;
        EXPECT_LE(bar->sizeHint().width(), bar->width()) << "some caption would be elided";
        const auto captions = TForm1::TabCaptions(c.Short);
        const auto full = TForm1::TabCaptions(false);
        for (int i = 0; i < TabCount; ++i) {
            EXPECT_EQ(bar->tabText(i), Q(captions[static_cast<std::size_t>(i)]));
            EXPECT_EQ(bar->tabToolTip(i), Q(full[static_cast<std::size_t>(i)]));
            EXPECT_GE(bar->tabRect(i).width(), bar->fontMetrics().horizontalAdvance(bar->tabText(i)) + 4);
        }
    }
}

TEST(ExportNames, NameTheProjectAndWhatTheFileHolds) {
    const struct {
        std::string Project;
        std::vector<std::string> Parts;
        std::string Suffix;
        std::string Name;
    } cases[] = {
        {"", {"afc"}, "png", "zelvaton_afc.png"},
        {"/home/u/Мой зал.zvproj",
         {"afc", "slot3", "GrLS1", "Mic_2"},
         "txt",
         "Мой_зал_afc_slot3_GrLS1_Mic_2.txt"},
        {"/a/b.v2.zvproj", {"map", "slot1", "GrLS 2", "31.5Hz"}, "csv", "b.v2_map_slot1_GrLS_2_31.5Hz.csv"},
        {"hall.zvproj", {"burst1", "", "a/b:c*?", " x "}, "wav", "hall_burst1_a_b_c_x.wav"},
        {"/dir/.zvproj", {"room"}, "png", "zelvaton_room.png"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SuggestedExportName(c.Project, c.Parts, c.Suffix), c.Name) << c.Project;
    }
}

}  // namespace
}  // namespace zv::testing
