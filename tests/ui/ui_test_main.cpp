// Window tests: one QApplication on the offscreen platform. `--decimal=comma|dot` runs the whole
// suite under that decimal separator (CTest runs it with both).
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <cstring>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Every window checks the file association at start; keep the user's own folders out of it.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath("data").toUtf8());
    ::testing::InitGoogleTest(&argc, argv);
    char separator = ',';
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--decimal=dot") == 0) {
            separator = '.';
        }
    }
    zv::SetDecimalSeparatorOverride(separator);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
