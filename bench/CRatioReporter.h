#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>

#include <map>
#include <string>
#include <vector>

// Keeps the time per iteration, in seconds, of every run that did not fail, so that the ratios
// can be printed after the runs. A run is found by its full name (with iterations, repetitions
// and aggregate: "BM_Load/1000/repeats:5_median") or, a single run or a median, by its function
// and arguments alone ("BM_Load/1000").
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
        {
            if (run.error_occurred)
                continue;
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            m_Seconds[run.benchmark_name()] = seconds;
            if (run.run_type != Run::RT_Aggregate || run.aggregate_name == "median")
                m_Seconds[run.run_name.function_name + "/" + run.run_name.args] = seconds;
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // 0 when no such run was reported.
    double seconds(const std::string& name) const
    {
        const auto it = m_Seconds.find(name);
        return it == m_Seconds.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_Seconds;
};

// Runs the benchmarks the command line selects, reported to `reporter`.
inline void runBenchmarks(int& argc, char** argv, CRatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}

// Prints "<what> = <numerator / denominator> (target <target>)", without the target where it is
// empty; nothing where a side was not measured.
inline void printRatio(const char* what, double numerator, double denominator, const char* target)
{
    if (numerator > 0 && denominator > 0)
        std::printf("%s = %.2f%s%s%s\n", what, numerator / denominator, target[0] ? " (target " : "", target,
                    target[0] ? ")" : "");
}
