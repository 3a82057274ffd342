// Shared main of every test binary: tests run offscreen, so no display is needed at build or
// run time, and a QApplication exists for tests that create widgets.
#include "text/ProcessTuning.h"

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // As every program does, so that the tests run SQLite and the C library as they run there.
    kv::tuneProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
