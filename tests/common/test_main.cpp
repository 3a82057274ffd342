// Shared main of every test binary: tests run offscreen, so no display is needed at build or
// run time, and a QApplication exists for tests that create widgets.
#include "text/ProcessTuning.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// A suite whose SetUpTestSuite fails has its tests reported as skipped, and CTest counts a skip as
// no failure: such a run must fail loudly instead.
class FailedSuiteSetUp : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override
    {
        const ::testing::TestSuite* suite = ::testing::UnitTest::GetInstance()->current_test_suite();
        if (suite && suite->ad_hoc_test_result().Failed()) {
            std::fprintf(stderr, "the set-up of test suite %s failed\n", suite->name());
            std::fflush(nullptr);
            std::_Exit(1);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    // As every program does, so that the tests run SQLite and the C library as they run there.
    kv::tuneProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FailedSuiteSetUp);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
