/*
 * Shows the program's dialogs through Qt, translating between the std::string and enum types of
 * TDialogs and Qt's own. Text goes in as UTF-8, passing through Display or QtFilterFromPairs where
 * needed, and the user's choice comes back as an enum value, a path or a colour. Message, file and
 * colour dialogs block in a nested event loop until answered, and a dismissed file or colour
 * dialog gives nullopt. ShowHelp instead opens a window and returns at once; MessageBox reuses it
 * for its help button.
 */
#include "platform/dialogs_qt.h"

#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QShortcut>
#include <QStringList>
#include <QTextBrowser>

#include "strings/string_consts.h"

namespace zv {
namespace {

// Turns a line feed followed by a carriage return, in that order, into one line feed: "a\n\rb"
// becomes "a\nb".
QString Display(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return s;
}

}  // namespace

std::string QtFilterFromPairs(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    // Takes name and pattern two at a time. A last part without a partner is dropped, and an empty
    // filter splits into a single part and so gives an empty result.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        // Qt separates patterns with spaces, so "Images|*.png;*.jpg" becomes "Images (*.png
        // *.jpg)". Passing both strings to one arg() call keeps a "%2" inside the name from being
        // replaced.
        out << QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;")).toStdString();
}

TMsgAnswer TQtDialogs::MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon,
                                  TMsgButtons buttons, const std::string& help) {
    QMessageBox box(owner_);
    box.setWindowTitle(Display(caption));
    box.setTextFormat(Qt::PlainText);  // texts may carry file paths, never markup
    box.setText(Display(text));
    switch (icon) {
        case TMsgIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case TMsgIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case TMsgIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case TMsgIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
    }
    switch (buttons) {
        case TMsgButtons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case TMsgButtons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case TMsgButtons::YesNoCancel:
            // Escape and the window's close button answer Cancel.
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            // The buttons exist only once setStandardButtons has run; before that, button() would
            // return null here.
            box.button(QMessageBox::Yes)->setText(QString::fromUtf8(str::ButtonYes));
            box.button(QMessageBox::No)->setText(QString::fromUtf8(str::ButtonNo));
            box.button(QMessageBox::Cancel)->setText(QString::fromUtf8(str::ButtonCancel));
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::Cancel);
            break;
    }
    if (!help.empty()) {
        // The help button shows the help beside the message, which stays open.
        QPushButton* button = box.addButton(QStringLiteral("Справка"), QMessageBox::HelpRole);
        // QMessageBox wires an added button to close the box. Dropping that connection is what
        // lets a click on this one leave exec() running.
        QObject::disconnect(button, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(button, &QAbstractButton::clicked, &box,
                         [this, help] { ShowHelp("Справка", help); });
    }
    const int answer = box.exec();
    // Anything but Yes, a closed window included, counts as No.
    if (buttons == TMsgButtons::YesNo) {
        return answer == QMessageBox::Yes ? TMsgAnswer::Yes : TMsgAnswer::No;
    }
    if (buttons == TMsgButtons::YesNoCancel) {
        return answer == QMessageBox::Yes  ? TMsgAnswer::Yes
               : answer == QMessageBox::No ? TMsgAnswer::No
                                           : TMsgAnswer::Cancel;
    }
    return TMsgAnswer::Ok;
}

void TQtDialogs::ShowHelp(const std::string& title, const std::string& text) {
    // Without the Window flag a widget with a parent would be drawn inside that parent. No pointer
    // is kept: the view is deleted when it closes, or with its owner if that goes first.
    auto* view = new QTextBrowser(owner_);
    view->setWindowFlag(Qt::Window);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowTitle(QString::fromStdString(title));
    // Read as HTML, unlike the plain text of MessageBox, so callers must escape characters that
    // are special there.
    view->setHtml(QString::fromStdString(text));
    view->resize(640, 560);
    // Escape closes the help as it closes a dialog.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), view);
    QObject::connect(escape, &QShortcut::activated, view, &QWidget::close);
    view->show();
}

std::optional<std::string> TQtDialogs::OpenFileName(const std::string& title, const std::string& filter) {
    const QString name = QFileDialog::getOpenFileName(owner_, Display(title), QString(),
                                                      QString::fromStdString(QtFilterFromPairs(filter)));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(name).toStdString();  // the name's bytes as the file system holds them
}

std::optional<std::string> TQtDialogs::SaveFileName(const std::string& title, const std::string& filter,
                                                    const std::string& defaultSuffix) {
    // Uses a dialog object because the static getSaveFileName takes no default suffix. With the
    // suffix "txt", a typed name "plan" comes back as "plan.txt".
    QFileDialog dialog(owner_, Display(title), QString(), QString::fromStdString(QtFilterFromPairs(filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().front()).toStdString();
}

std::optional<std::string> TQtDialogs::ExportFileName(const std::string& title, const std::string& filter,
                                                      const std::string& defaultSuffix,
                                                      const std::string& startPath) {
    // Opens at startPath, where SaveFileName leaves the starting folder to Qt.
    QFileDialog dialog(owner_, Display(title), QString::fromStdString(startPath),
                       QString::fromStdString(QtFilterFromPairs(filter)));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QString::fromStdString(defaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().front().toStdString();
}

std::optional<std::uint32_t> TQtDialogs::ChooseColor(std::uint32_t initial) {
    const QColor c = QColorDialog::getColor(QColor::fromRgb(initial), owner_);
    if (!c.isValid()) {
        return std::nullopt;
    }
    // rgb() carries an alpha byte of 0xFF; the mask removes it, so red, 0xFFFF0000, is returned as
    // 0xFF0000.
    return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF);
}

}  // namespace zv
