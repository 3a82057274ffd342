#pragma once
// Google Benchmark's console table followed by chosen pairs of benchmarks as ratios of their
// wall-clock times, which is how the benchmarks here are read.
#include "text/ProcessTuning.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

struct Ratio {
    std::string what;           // "Select of 10 000 lines"
    std::string measured;       // benchmark function names
    std::string baseline;
    std::string baselineName;   // how the baseline is described in the output
    double baselineScale = 1;   // the baseline's time is multiplied by this (per-row comparisons)
    // CPU time instead of wall-clock time: for small differences on a loaded machine, with
    // benchmarks that measure the whole process (MeasureProcessCPUTime: the in-process server too).
    bool byCpuTime = false;
};

class RatioReporter : public benchmark::ConsoleReporter {
public:
    explicit RatioReporter(std::vector<Ratio> ratios) : m_ratios(std::move(ratios)) {}

    // With repetitions the median stands for a benchmark; without, its one run.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string& name = run.run_name.function_name;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                m_medians[name] = run.GetAdjustedRealTime();
                m_cpuMedians[name] = run.GetAdjustedCPUTime();
            } else if (run.run_type == Run::RT_Iteration) {
                m_times[name] = run.GetAdjustedRealTime();
                m_cpuTimes[name] = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Pairs of which a benchmark did not run (filtered out, failed) are left out.
    void printRatios(const char* title) const
    {
        std::printf("\n%s:\n", title);
        for (const Ratio& ratio : m_ratios) {
            const double measured = timeOf(ratio.measured, ratio.byCpuTime);
            const double baseline = timeOf(ratio.baseline, ratio.byCpuTime) * ratio.baselineScale;
            if (measured <= 0 || baseline <= 0)
                continue;
            std::printf("  %-30s %10.3f vs %10.3f (%s%s): %.3fx\n", ratio.what.c_str(), measured, baseline,
                        ratio.baselineName.c_str(), ratio.byCpuTime ? ", CPU time" : "", measured / baseline);
        }
    }

private:
    // 0 when the benchmark did not run.
    double timeOf(const std::string& name, bool cpu) const
    {
        const Times& medians = cpu ? m_cpuMedians : m_medians;
        const Times& single = cpu ? m_cpuTimes : m_times;
        for (const Times* times : {&medians, &single}) {
            if (const auto found = times->find(name); found != times->end())
                return found->second;
        }
        return 0;
    }

    using Times = std::map<std::string, double>;
    std::vector<Ratio> m_ratios;
    // In each benchmark's own time unit.
    Times m_times;
    Times m_medians;
    Times m_cpuTimes;
    Times m_cpuMedians;
};

// Reads the benchmark options, makes the fixture the benchmarks share, runs the chosen benchmarks
// and prints the ratios after the table. Returns main's exit code.
template <typename Fixture>
int runWithRatios(int argc, char** argv, Fixture*& shared, std::vector<Ratio> ratios, const char* title)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    Fixture fixture;
    shared = &fixture;
    RatioReporter reporter(std::move(ratios));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios(title);
    benchmark::Shutdown();
    shared = nullptr;
    return 0;
}

// runWithRatios for a benchmark without windows: the process tuned as the programs tune it and a
// core application first, so that the figures are the programs'.
template <typename Fixture>
int runCoreWithRatios(int argc, char** argv, Fixture*& shared, std::vector<Ratio> ratios, const char* title)
{
    kv::tuneProcess();
    QCoreApplication application(argc, argv);
    return runWithRatios(argc, argv, shared, std::move(ratios), title);
}

} // namespace kv::bench
