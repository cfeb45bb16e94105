// The record file of a 24-hour drift run at one measurement per second with 32 probes (86,400
// measurements): writing it and loading it, against a plain write and read of the same bytes, and
// one recovery batch (11 measurements) inserted into a file that already holds 1,000 or 86,000.
//
// Prints:
//   record write / plain write of the same bytes (target <= 3)
//   record load / plain read of the same bytes (target <= 4), and how much of the load is the
//   construction of the dataset's objects (measured by building them without a file)
//   recovery batch with 86,000 measurements in the file / with 1,000 (target <= 1.2)
// The load's "fast" counter is 1 when the byte scanner read the file (0: QXmlStreamReader did).

#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "results/CRecordFile.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kProbes = 32;
constexpr int kMeasurements = 86400;
constexpr int kBatch = 11;
constexpr quint64 kStart = 1797552000000ULL;  // a 2026 time stamp, ms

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
            measurement->ProbeResults()->reserve(kProbes);
            const double hours = i / 3600.0;
            for (int p = 0; p < kProbes; ++p)
            {
                auto* result = new CProbeResult();
                result->setProbeNumber(p + 1);
                result->setNbValidAcquisitions(10);
                result->setFrequency((42.0 + p * 0.001) * (1.0 + 1e-6 * hours) + (i % 7) * 1.3e-7);
                result->setStdDev(0.05 + (i % 11) * 0.001);
                result->setSlope(0.9 + (p % 5) * 0.01234567);
                measurement->addProbeResult(result);
            }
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
BENCHMARK(BM_WriteRecord)->Iterations(3)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PlainWrite)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_LoadRecord(benchmark::State& state)
{
    sRun& r = run();
    for (auto _ : state)
    {
        auto dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
        QFile file(r.RecordPath);
        CXmlResultsDeserializer reader;
        if (!file.open(QIODevice::ReadOnly) || !reader.deserialize(&file, dataset.get())
            || dataset->Measurements()->size() != kMeasurements)
            state.SkipWithError("record load failed");
        state.counters["fast"] = reader.lastReadWasFast() ? 1 : 0;
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * r.Bytes.size());
}
BENCHMARK(BM_LoadRecord)->Iterations(2)->Unit(benchmark::kMillisecond);

// The objects a load creates, built in memory without any file: the model's own share of a load.
void BM_BuildObjects(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
        for (int i = 0; i < kMeasurements; ++i)
        {
            auto* measurement = new CMeasurement();
            measurement->setIndex(i + 1);
            measurement->setTimestamp(kStart + static_cast<quint64>(i) * 1000);
            for (int p = 0; p < kProbes; ++p)
            {
                auto* result = new CProbeResult();
                result->setProbeNumber(p + 1);
                result->setFrequency(42.0 + p * 0.001);
                result->setStdDev(0.05);
                result->setNbValidAcquisitions(10);
                result->setSlope(0.9);
                measurement->addProbeResult(result);
            }
            dataset->appendMeasurement(measurement);
        }
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BuildObjects)->Iterations(2)->Unit(benchmark::kMillisecond);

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
BENCHMARK(BM_PlainRead)->Iterations(3)->Unit(benchmark::kMillisecond);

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

// Keeps the per-run times so that the ratios can be printed after the runs.
class CRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred)
                m_Times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    double time(const std::string& name) const
    {
        const auto it = m_Times.find(name);
        return it == m_Times.end() ? 0.0 : it->second;
    }

private:
    std::map<std::string, double> m_Times;
};

void printRatio(const char* what, double numerator, double denominator, const char* target)
{
    if (numerator > 0 && denominator > 0)
        std::printf("%s = %.2f (target %s)\n", what, numerator / denominator, target);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("record of %d x %d: %.1f MB\n", kMeasurements, kProbes, run().Bytes.size() / 1e6);
    printRatio("record write / plain write", reporter.time("BM_WriteRecord/iterations:3"),
               reporter.time("BM_PlainWrite/iterations:3"), "<= 3");
    printRatio("record load / plain read", reporter.time("BM_LoadRecord/iterations:2"),
               reporter.time("BM_PlainRead/iterations:3"), "<= 4");
    const double load = reporter.time("BM_LoadRecord/iterations:2");
    const double build = reporter.time("BM_BuildObjects/iterations:2");
    if (load > build && build > 0)
        std::printf("of the load: %.0f ms building the model objects, %.0f ms reading (%.2f x the plain read)\n",
                    build, load - build, (load - build) / reporter.time("BM_PlainRead/iterations:3"));
    printRatio("recovery batch with 86000 / with 1000",
               reporter.time("BM_RecoveryBatch/86000/iterations:200/repeats:5_median"),
               reporter.time("BM_RecoveryBatch/1000/iterations:200/repeats:5_median"), "<= 1.2");
    return 0;
}
