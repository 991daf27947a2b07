// Window tests: one QApplication on the offscreen platform. `--decimal=comma|dot` runs the whole
// suite under that decimal separator (CTest runs it with both).
#include <gtest/gtest.h>

#include <QApplication>
#include <cstring>

#include "ui/main_window.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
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
