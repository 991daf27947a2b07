// The windowed program.
#include <QApplication>

#include "ui/main_window.h"
#include "ui/qt_translation.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);  // takes out the arguments that are Qt's own
    zv::InstallQtTranslation(app);
    // The project path as the bytes the shell passed, so a name that is not UTF-8 still opens.
    std::optional<std::string> project;
    if (argc > 1) {
        project = argv[1];
    }
    zv::TForm1 form(project);
    form.show();
    return QApplication::exec();
}
