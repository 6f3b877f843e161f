// Test entry point: every test program gets an offscreen QApplication, so widget
// tests and the event pump work without a display, and the program's drivers.
#include "platform/drivers/builtin.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    drivers::registerBuiltinDrivers();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
