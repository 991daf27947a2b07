#include "platform/dialogs_qt.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace zv {
namespace {

QString Display(const std::string& text) {
    QString s = QString::fromStdString(text);
    s.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    return s;
}

}  // namespace

std::string QtFilterFromPairs(const std::string& filter) {
    const QStringList parts = QString::fromStdString(filter).split(QLatin1Char('|'));
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        out << QStringLiteral("%1 (%2)").arg(
            parts[i], QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
    }
    return out.join(QStringLiteral(";;")).toStdString();
}

TMsgAnswer TQtDialogs::MessageBox(const std::string& caption, const std::string& text, TMsgIcon icon,
                                  TMsgButtons buttons) {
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
    if (buttons == TMsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? TMsgAnswer::Yes : TMsgAnswer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return TMsgAnswer::Ok;
}

std::optional<std::string> TQtDialogs::OpenFileName(const std::string& title, const std::string& filter) {
    const QString name = QFileDialog::getOpenFileName(owner_, Display(title), QString(),
                                                      QString::fromStdString(QtFilterFromPairs(filter)));
    if (name.isEmpty()) {
        return std::nullopt;
    }
    return name.toStdString();
}

std::optional<std::string> TQtDialogs::SaveFileName(const std::string& title, const std::string& filter,
                                                    const std::string& defaultSuffix) {
    QFileDialog dialog(owner_, Display(title), QString(), QString::fromStdString(QtFilterFromPairs(filter)));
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
    return static_cast<std::uint32_t>(c.rgb() & 0xFFFFFF);
}

}  // namespace zv
