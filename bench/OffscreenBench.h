#pragma once
// The start of a benchmark of windows: the process tuned as the programs tune it, Qt offscreen
// (unless a platform is named), then the shared ratio runner.
#include "BenchRatios.h"

#include "text/ProcessTuning.h"

#include <QApplication>

namespace kv::bench {

template <typename Fixture>
int runOffscreenWithRatios(int argc, char** argv, Fixture*& shared, std::vector<Ratio> ratios, const char* title)
{
    kv::tuneProcess();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return runWithRatios(argc, argv, shared, std::move(ratios), title);
}

} // namespace kv::bench
