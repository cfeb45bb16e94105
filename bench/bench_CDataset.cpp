// Memory and time per kept measurement of a long run, and the cost of the slope update after each
// new measurement as the dataset grows.
//
// Prints:
//   bytes per probe result at 100,000 x 32 (target <= 80 B)
//   slope update cost at 100,000 measurements / at 1,000 (target <= 1.2)

#include "BenchMeasurements.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"

#include <QLoggingCategory>

#include "CRatioReporter.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kWindow = 10;
constexpr quint64 kStart = 1797552000000ULL;  // a 2026 time stamp, ms

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// One measurement per second, every probe drifting by 1 ppm per hour.
CMeasurement* makeMeasurement(int index)
{
    auto* measurement = new CMeasurement();
    measurement->setTimestamp(kStart + static_cast<quint64>(index) * 1000);
    measurement->setIndex(index + 1);
    const double hours = index / 3600.0;
    // As the instrument hands them over: the values, no probe result objects.
    std::vector<sProbeResultValues> values(kProbes);
    for (int p = 0; p < kProbes; ++p)
    {
        sProbeResultValues& result = values[static_cast<std::size_t>(p)];
        result.ProbeNumber = p + 1;
        result.NbValidAcquisitions = 10;
        result.Frequency = (42.0 + p * 0.001) * (1.0 + 1e-6 * hours);
        result.StdDev = 0.05;
    }
    measurement->setProbeResultValues(std::move(values));
    return measurement;
}

// As the drift operation does it: append, then the slope of the new measurement alone.
void keepMeasurement(CDataset& dataset, int index)
{
    dataset.appendMeasurement(makeMeasurement(index));
    const int count = dataset.Measurements()->size();
    if (count >= kWindow)
        dataset.calculateSlope(kWindow, count);
}

std::map<int, double> g_BytesPerProbeResult;

void BM_KeepMeasurements(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        const std::size_t before = heapInUse();
        auto dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < count; ++i)
            keepMeasurement(*dataset, i);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        const std::size_t after = heapInUse();

        const double bytes = static_cast<double>(after - before) / (static_cast<double>(count) * kProbes);
        g_BytesPerProbeResult[count] = bytes;
        state.counters["bytes_per_probe_result"] = bytes;
        state.counters["us_per_measurement"] =
            std::chrono::duration<double, std::micro>(elapsed).count() / count;

        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_KeepMeasurements)->Arg(10000)->Arg(50000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The slope update of the newest measurement of a dataset already holding `count` measurements.
void BM_SlopeUpdate(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    for (int i = 0; i < count; ++i)
        dataset.appendMeasurement(makeMeasurement(i));
    for (auto _ : state)
        dataset.calculateSlope(kWindow, count);
    state.counters["slope"] = dataset.Measurements()->last()->probeResultValuesAt(0)->Slope;
}
BENCHMARK(BM_SlopeUpdate)->Arg(1000)->Arg(10000)->Arg(100000)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // The slope code traces every value at debug level.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto bytes = g_BytesPerProbeResult.find(100000);
    if (bytes != g_BytesPerProbeResult.end())
        std::printf("memory of a kept measurement: %.1f bytes per probe result at 100000 x %d (target <= 80)\n",
                    bytes->second, kProbes);
    // Medians of five repetitions: one run on a shared machine is too noisy for a ratio near 1.
    const double small = reporter.seconds("BM_SlopeUpdate/1000/repeats:5_median");
    const double large = reporter.seconds("BM_SlopeUpdate/100000/repeats:5_median");
    if (small > 0 && large > 0)
        std::printf("slope update: cost at 100000 / at 1000 = %.3f (target <= 1.2)\n", large / small);
    return 0;
}
