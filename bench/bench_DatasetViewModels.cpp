// Cost of keeping the list and chart models of a measurement page in step with a growing 32-probe
// dataset: measurementAdded (with the statistics and axis-range updates it runs) per appended
// measurement at 1,000 and at 100,000 measurements, and reloadData per measurement-probe.
//
// Prints:
//   measurementAdded cost at 100000 / at 1000 per model and for the whole page (target <= 1.2)
//   reloadData cost per measurement-probe at 100000 x 32

#include "BenchMeasurements.h"
#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CMeasurementsOnlyListModel.h"

#include "results/CDataset.h"
#include "results/CMeasurement.h"

#include <QLoggingCategory>

#include "CRatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kSmall = 1000;
constexpr int kLarge = 100000;
constexpr int kAppended = 2000;  // measurements appended per run
constexpr quint64 kStart = 1797552000000ULL;  // a 2026 time stamp, ms

// One measurement per second, every probe drifting by 1 ppm per hour, with a slope.
CMeasurement* makeMeasurement(int position)
{
    auto* measurement = new CMeasurement();
    measurement->setTimestamp(kStart + static_cast<quint64>(position) * 1000);
    measurement->setIndex(position + 1);
    const double hours = position / 3600.0;
    // As the instrument hands them over: the values, no probe result objects.
    std::vector<sProbeResultValues> values(kProbes);
    for (int p = 0; p < kProbes; ++p)
    {
        sProbeResultValues& result = values[static_cast<std::size_t>(p)];
        result.ProbeNumber = p + 1;
        result.NbValidAcquisitions = 10;
        result.Frequency = (42.0 + p * 0.001) * (1.0 + 1e-6 * hours);
        result.StdDev = 0.05;
        result.Slope = 1.0 + p * 0.01;
    }
    measurement->setProbeResultValues(std::move(values));
    return measurement;
}

// The measurements of a run of the given length, built once and shared by the runs' datasets.
const CDataset& baseDataset(int count)
{
    static std::map<int, std::unique_ptr<CDataset>> bases;
    std::unique_ptr<CDataset>& base = bases[count];
    if (!base)
    {
        base = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
        for (int i = 0; i < count; ++i)
            base->appendMeasurement(makeMeasurement(i));
    }
    return *base;
}

enum eModels
{
    KMeasurementsOnly,
    KAllProbeResults,
    KChartFrequency,
    KChartSlope,
    KAdvancedPage  // the four above, in the order the advanced page updates them
};

// The models of one kind over a dataset. The plot unit is only read when a view asks for data,
// so no preferences are needed here.
struct sModels
{
    sModels(const CDataset* dataset, eModels kind)
    {
        const bool all = kind == KAdvancedPage;
        if (all || kind == KAllProbeResults)
            AllProbes = std::make_unique<CAllProbeResultsListModel>(dataset, kGyroRatio, nullptr);
        if (all || kind == KMeasurementsOnly)
            Index = std::make_unique<CMeasurementsOnlyListModel>(dataset, kGyroRatio, nullptr);
        if (all || kind == KChartFrequency)
            Chart = std::make_unique<CChart2DData>(dataset, kGyroRatio, nullptr, false);
        if (all || kind == KChartSlope)
            SlopeChart = std::make_unique<CChart2DData>(dataset, kGyroRatio, nullptr, true);
    }
    void measurementAdded(int index)
    {
        if (AllProbes)
            AllProbes->measurementAdded(index);
        if (Index)
            Index->measurementAdded(index);
        if (Chart)
            Chart->measurementAdded(index);
        if (SlopeChart)
            SlopeChart->measurementAdded(index);
    }
    void reloadData()
    {
        if (AllProbes)
            AllProbes->reloadData();
        if (Index)
            Index->reloadData();
        if (Chart)
            Chart->reloadData();
        if (SlopeChart)
            SlopeChart->reloadData();
    }
    std::unique_ptr<CAllProbeResultsListModel> AllProbes;
    std::unique_ptr<CMeasurementsOnlyListModel> Index;
    std::unique_ptr<CChart2DData> Chart;
    std::unique_ptr<CChart2DData> SlopeChart;
};

// One iteration: a measurement is appended to the dataset (not timed) and announced to the
// models (timed).
void BM_MeasurementAdded(benchmark::State& state, eModels kind)
{
    const int count = static_cast<int>(state.range(0));
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    dataset.copyFrom(&baseDataset(count));
    sModels models(&dataset, kind);
    models.reloadData();
    std::vector<CMeasurement*> pending;
    pending.reserve(kAppended);
    for (int i = 0; i < kAppended; ++i)
        pending.push_back(makeMeasurement(count + i));
    int next = 0;
    for (auto _ : state)
    {
        dataset.appendMeasurement(pending.at(next++));
        const int index = dataset.Measurements()->size();
        const auto start = std::chrono::steady_clock::now();
        models.measurementAdded(index);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    }
}

void BM_ReloadData(benchmark::State& state, eModels kind)
{
    const int count = static_cast<int>(state.range(0));
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    dataset.copyFrom(&baseDataset(count));
    sModels models(&dataset, kind);
    for (auto _ : state)
        models.reloadData();
}

#define KVB_MEASUREMENT_ADDED(name, kind)                                                          \
    BENCHMARK_CAPTURE(BM_MeasurementAdded, name, kind)                                             \
        ->Arg(kSmall)                                                                              \
        ->Arg(kLarge)                                                                              \
        ->Iterations(kAppended)                                                                    \
        ->Repetitions(15)                                                                          \
        ->ReportAggregatesOnly(true)                                                               \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMicrosecond)
#define KVB_RELOAD_DATA(name, kind)                                                                \
    BENCHMARK_CAPTURE(BM_ReloadData, name, kind)->Arg(kLarge)->Iterations(3)->Unit(benchmark::kMillisecond)

KVB_MEASUREMENT_ADDED(measurements_only, KMeasurementsOnly);
KVB_MEASUREMENT_ADDED(all_probe_results, KAllProbeResults);
KVB_MEASUREMENT_ADDED(chart_frequency, KChartFrequency);
KVB_MEASUREMENT_ADDED(chart_slope, KChartSlope);
KVB_MEASUREMENT_ADDED(advanced_page, KAdvancedPage);
KVB_RELOAD_DATA(measurements_only, KMeasurementsOnly);
KVB_RELOAD_DATA(all_probe_results, KAllProbeResults);
KVB_RELOAD_DATA(chart_frequency, KChartFrequency);
KVB_RELOAD_DATA(chart_slope, KChartSlope);
KVB_RELOAD_DATA(advanced_page, KAdvancedPage);

} // namespace

int main(int argc, char** argv)
{
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const char* names[] = {"measurements_only", "all_probe_results", "chart_frequency", "chart_slope",
                           "advanced_page"};
    for (const char* name : names)
    {
        const std::string added = std::string("BM_MeasurementAdded/") + name + "/";
        const double small = reporter.seconds(added + std::to_string(kSmall));
        const double large = reporter.seconds(added + std::to_string(kLarge));
        if (small > 0 && large > 0)
            std::printf("measurementAdded %s: cost at %d / at %d = %.3f (target <= 1.2)\n", name, kLarge,
                        kSmall, large / small);
    }
    for (const char* name : names)
    {
        const double reload =
            reporter.seconds(std::string("BM_ReloadData/") + name + "/" + std::to_string(kLarge));
        if (reload > 0)
            std::printf("reloadData %s: %.1f ns per measurement-probe at %d x %d\n", name,
                        reload * 1e9 / (static_cast<double>(kLarge) * kProbes), kLarge, kProbes);
    }
    return 0;
}
