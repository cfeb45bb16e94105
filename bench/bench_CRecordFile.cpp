// The record file of a 24-hour drift run at one measurement per second with 32 probes (86,400
// measurements): writing it and loading it, against a plain write and read of the same bytes, and
// one recovery batch (11 measurements) inserted into a file that already holds 1,000 or 86,000.
//
// Prints, each time as the median of its repetitions (this machine is shared and noisy):
//   record write / plain write of the same bytes, both through QSaveFile (synced) (target <= 3)
//   record load / plain read of the same bytes (target <= 4), with the reader's thread count
//   destroying the loaded dataset / plain read (target <= 1)
//   heap kept per probe result after the load (target <= 80 B), and the peak of the load
//   (resident memory above the start) / (heap kept + file size) (target <= 1.2)
//   recovery batch with 86,000 measurements in the file / with 1,000 (target <= 1.2)
// The load's "fast" counter is 1 when the byte scanner read the file (0: QXmlStreamReader did).

#include "BenchMeasurements.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CRecordFile.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include "CRatioReporter.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kMeasurements = 86400;
constexpr int kBatch = 11;
constexpr quint64 kStart = 1797552000000ULL;  // a 2026 time stamp, ms
constexpr int kRepetitions = 5;

std::size_t heapInUse()
{
    return mallinfo2().uordblks;
}

// A line of /proc/self/status in kB ("VmRSS", "VmHWM"), as bytes.
std::size_t statusBytes(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0)
            return static_cast<std::size_t>(std::stoull(line.substr(prefix.size()))) * 1024;
    return 0;
}

// Starts the resident peak (VmHWM) afresh at the current resident size.
void resetResidentPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

std::unique_ptr<CDataset> loadRecord(const QString& path, bool* fast = nullptr)
{
    auto dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
    QFile file(path);
    CXmlResultsDeserializer reader;
    if (!file.open(QIODevice::ReadOnly) || !reader.deserialize(&file, dataset.get())
        || dataset->Measurements()->size() != kMeasurements)
        return nullptr;
    if (fast)
        *fast = reader.lastReadWasFast();
    return dataset;
}

// The probe results of measurement i, as the instrument hands them over.
std::vector<sProbeResultValues> probeValues(int i)
{
    std::vector<sProbeResultValues> values(kProbes);
    const double hours = i / 3600.0;
    for (int p = 0; p < kProbes; ++p)
    {
        sProbeResultValues& result = values[static_cast<std::size_t>(p)];
        result.ProbeNumber = p + 1;
        result.NbValidAcquisitions = 10;
        result.Frequency = (42.0 + p * 0.001) * (1.0 + 1e-6 * hours) + (i % 7) * 1.3e-7;
        result.StdDev = 0.05 + (i % 11) * 0.001;
        result.Slope = 0.9 + (p % 5) * 0.01234567;
    }
    return values;
}

struct sRun
{
    sRun() : Dataset(VQL::CInstrumentCatalog::kRQ7310)
    {
        Dataset.setScenario(QStringLiteral("Drift"));
        Dataset.DriftParameters()->setSlopeCalculationSamples(10);
        Dataset.RangeParameters()->setFcentral(42.0);
        Dataset.RangeParameters()->setRelativeRange(1000.0);
        for (int i = 0; i < kMeasurements + 2000 * kBatch; ++i)
        {
            auto* measurement = new CMeasurement();
            measurement->setTimestamp(kStart + static_cast<quint64>(i) * 1000);
            measurement->setIndex(i + 1);
            measurement->setProbeResultValues(probeValues(i));
            if (i < kMeasurements)
                Dataset.appendMeasurement(measurement);
            else
                Extra.appendMeasurement(measurement);
        }
        RecordPath = Dir.filePath(QStringLiteral("drift.vxr.xml"));
        CXmlResultsSerializer().saveToFile(&Dataset, RecordPath, CXmlResultsSerializer::sourceText());
        QFile file(RecordPath);
        if (file.open(QIODevice::ReadOnly))
            Bytes = file.readAll();
    }

    QTemporaryDir Dir;
    CDataset Dataset;
    // Measurements for the recovery batches, beyond the 24 hours.
    CDataset Extra{VQL::CInstrumentCatalog::kRQ7310};
    QString RecordPath;
    QByteArray Bytes;
};

sRun& run()
{
    static sRun instance;
    return instance;
}

void BM_WriteRecord(benchmark::State& state)
{
    sRun& r = run();
    const QString path = r.Dir.filePath(QStringLiteral("write.vxr.xml"));
    CXmlResultsSerializer serializer;
    for (auto _ : state)
    {
        CRecordFile file(path);
        if (!file.open() || !serializer.serialize(&r.Dataset, &file, CXmlResultsSerializer::sourceText()) || !file.close())
            state.SkipWithError("record write failed");
    }
    state.SetBytesProcessed(state.iterations() * r.Bytes.size());
}
BENCHMARK(BM_WriteRecord)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The same bytes through the same kind of file (written beside the old one, put in place at the end).
void BM_PlainWrite(benchmark::State& state)
{
    sRun& r = run();
    const QString path = r.Dir.filePath(QStringLiteral("plain.vxr.xml"));
    for (auto _ : state)
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(r.Bytes) != r.Bytes.size() || !file.commit())
            state.SkipWithError("plain write failed");
    }
    state.SetBytesProcessed(state.iterations() * r.Bytes.size());
}
BENCHMARK(BM_PlainWrite)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

void BM_LoadRecord(benchmark::State& state)
{
    sRun& r = run();
    for (auto _ : state)
    {
        bool fast = false;
        std::unique_ptr<CDataset> dataset = loadRecord(r.RecordPath, &fast);
        if (!dataset)
            state.SkipWithError("record load failed");
        state.counters["fast"] = fast ? 1 : 0;
        state.counters["threads"] = QThread::idealThreadCount();
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * r.Bytes.size());
}
BENCHMARK(BM_LoadRecord)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// Destroying a loaded dataset with its measurements.
void BM_DestroyLoaded(benchmark::State& state)
{
    sRun& r = run();
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<CDataset> dataset = loadRecord(r.RecordPath);
        if (!dataset)
            state.SkipWithError("record load failed");
        state.ResumeTiming();
        dataset.reset();
    }
}
BENCHMARK(BM_DestroyLoaded)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

double g_KeptPerProbeResult = 0.0;
double g_PeakRatio = 0.0;

// The heap a loaded dataset keeps, and the resident peak during the load.
void BM_LoadMemory(benchmark::State& state)
{
    sRun& r = run();
    for (auto _ : state)
    {
        malloc_trim(0);
        const std::size_t heapBefore = heapInUse();
        const std::size_t residentBefore = statusBytes("VmRSS");
        resetResidentPeak();
        std::unique_ptr<CDataset> dataset = loadRecord(r.RecordPath);
        const std::size_t peak = statusBytes("VmHWM");
        const std::size_t kept = heapInUse() - heapBefore;
        if (!dataset)
            state.SkipWithError("record load failed");
        g_KeptPerProbeResult = static_cast<double>(kept) / (static_cast<double>(kMeasurements) * kProbes);
        if (peak > residentBefore)
            g_PeakRatio = static_cast<double>(peak - residentBefore) / static_cast<double>(kept + r.Bytes.size());
        state.counters["kept_per_probe_result"] = g_KeptPerProbeResult;
        state.counters["peak_MB"] = static_cast<double>(peak - residentBefore) / 1e6;
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// Loading the same record a second time, as an operation does it: the new dataset takes the
// place of the first, which is released (with the freed heap handed back to the system, or not).
// Resident memory after the second load against after the first.
std::map<int, double> g_SecondLoadGrowthMB;
double g_FirstLoadMB = 0.0;

void BM_LoadTwice(benchmark::State& state)
{
    sRun& r = run();
    const bool returnFreed = state.range(0) != 0;
    for (auto _ : state)
    {
        malloc_trim(0);
        const std::size_t start = statusBytes("VmRSS");
        std::unique_ptr<CDataset> current = loadRecord(r.RecordPath);
        const std::size_t first = statusBytes("VmRSS");
        {
            std::unique_ptr<CDataset> loaded = loadRecord(r.RecordPath);
            current->clear();
            current->copyFrom(loaded.get());
        }
        if (returnFreed)
            CDataset::returnFreedMemory();
        const std::size_t second = statusBytes("VmRSS");
        if (!current || current->Measurements()->size() != kMeasurements)
            state.SkipWithError("record load failed");
        g_FirstLoadMB = (static_cast<double>(first) - static_cast<double>(start)) / 1e6;
        g_SecondLoadGrowthMB[state.range(0)] = (static_cast<double>(second) - static_cast<double>(first)) / 1e6;
        state.counters["first_MB"] = g_FirstLoadMB;
        state.counters["second_growth_MB"] = g_SecondLoadGrowthMB[state.range(0)];
        state.PauseTiming();
        current.reset();
        malloc_trim(0);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadTwice)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state)
{
    sRun& r = run();
    for (auto _ : state)
    {
        QFile file(r.RecordPath);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("plain read failed");
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * r.Bytes.size());
}
BENCHMARK(BM_PlainRead)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// One batch as the recovery file writes it: reopen, insert 11 measurements, close.
void BM_RecoveryBatch(benchmark::State& state)
{
    sRun& r = run();
    const int already = static_cast<int>(state.range(0));
    CDataset part(VQL::CInstrumentCatalog::kRQ7310);
    part.DriftParameters()->setSlopeCalculationSamples(10);
    for (int i = 0; i < already; ++i)
        part.appendMeasurement(r.Dataset.Measurements()->at(i));
    CRecordFile file(r.Dir.filePath(QStringLiteral("recovery%1.vxr.xml").arg(already)));
    CXmlResultsSerializer serializer;
    if (!file.open() || !serializer.serialize(&part, &file, CXmlResultsSerializer::sourceText()) || !file.close())
        state.SkipWithError("recovery file failed");
    int next = 0;
    for (auto _ : state)
    {
        QVector<CMeasurement*> batch;
        for (int i = 0; i < kBatch; ++i)
            batch.append(r.Extra.Measurements()->at(next++ % r.Extra.Measurements()->size()));
        bool ok = file.reopenForInsert() && serializer.appendMeasurements(batch, 0, &file, true);
        ok = file.close() && ok;
        if (!ok)
            state.SkipWithError("recovery batch failed");
    }
}
BENCHMARK(BM_RecoveryBatch)->Arg(1000)->Arg(86000)->Iterations(200)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    CRatioReporter reporter;
    runBenchmarks(argc, argv, reporter);

    const auto median = [&](const char* name) { return reporter.seconds(std::string(name) + "/iterations:1/repeats:5_median"); };
    std::printf("record of %d x %d: %.1f MB; medians of %d repetitions; reader threads: %d\n", kMeasurements, kProbes,
                run().Bytes.size() / 1e6, kRepetitions, QThread::idealThreadCount());
    const double plainRead = median("BM_PlainRead");
    printRatio("record write / plain write", median("BM_WriteRecord"), median("BM_PlainWrite"), "<= 3");
    printRatio("record load / plain read", median("BM_LoadRecord"), plainRead, "<= 4");
    printRatio("destroying the loaded dataset / plain read", median("BM_DestroyLoaded"), plainRead, "<= 1");
    if (g_KeptPerProbeResult > 0)
        std::printf("heap kept per probe result after the load = %.1f B (target <= 80)\n", g_KeptPerProbeResult);
    if (g_PeakRatio > 0)
        std::printf("peak of the load / (kept + file size) = %.2f (target <= 1.2)\n", g_PeakRatio);
    for (const auto& growth : g_SecondLoadGrowthMB)
        std::printf("second load of the record %s: resident memory %+.1f MB over the first load (%.1f MB)\n",
                    growth.first ? "with the freed heap handed back" : "without handing the freed heap back",
                    growth.second, g_FirstLoadMB);
    printRatio("recovery batch with 86000 / with 1000",
               reporter.seconds("BM_RecoveryBatch/86000/iterations:200/repeats:5_median"),
               reporter.seconds("BM_RecoveryBatch/1000/iterations:200/repeats:5_median"), "<= 1.2");
    return 0;
}
