// The windowed program.
#include <QApplication>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    std::optional<std::string> project;
    if (args.size() > 1) {
        project = args.at(1).toStdString();
    }
    zv::TForm1 form(project);
    form.show();
    return QApplication::exec();
}
