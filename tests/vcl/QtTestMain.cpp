// Test entry point for everything that needs the application object: Qt runs
// offscreen, so the tests need no display.
#include <gtest/gtest.h>

#include <QtGlobal>

#include "platform/vcl/Forms.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    ::testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    application.Initialize();
    return RUN_ALL_TESTS();
}
