/*
 * Builds a proposed file name by cleaning the project's base name and each part, then joining what
 * is left with '_'.
 */
#include "ui/export_names.h"

#include <QFile>
#include <QFileInfo>

namespace zv {
namespace {

// A run of unsuitable characters becomes one '_', and none stays at either end: "Mic 1: left"
// gives "Mic_1_left". A part made only of such characters comes out empty.
std::string Clean(const QString& part) {
    QString out;
    for (const QChar c : part) {
        const bool bad = c.isSpace() || QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20;
        if (!bad) {
            out += c;
        } else if (!out.endsWith(QLatin1Char('_'))) {
            out += QLatin1Char('_');
        }
    }
    while (out.startsWith(QLatin1Char('_'))) {
        out.remove(0, 1);
    }
    while (out.endsWith(QLatin1Char('_'))) {
        out.chop(1);
    }
    return out.toStdString();
}

}  // namespace

std::string SuggestedExportName(const std::string& projectPath, const std::vector<std::string>& parts,
                                const std::string& suffix) {
    std::string name =
        projectPath.empty()
            ? std::string()
            : Clean(QFileInfo(QFile::decodeName(QByteArray::fromStdString(projectPath))).completeBaseName());
    // Also reached when cleaning leaves nothing of the project's name, so the result never starts
    // with the joining '_'.
    if (name.empty()) {
        name = "zelvaton";
    }
    for (const std::string& part : parts) {
        const std::string clean = Clean(QString::fromStdString(part));
        if (!clean.empty()) {
            name += '_' + clean;
        }
    }
    return name + '.' + suffix;
}

}  // namespace zv
