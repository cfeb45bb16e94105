// Bytes the log file leaves on disk after a 24-hour run at debug level: 86,400 measurements of 32
// probes, each logging what a drift run logs per measurement (the slope update's traces, a
// 32-line record of the probes' results, two status lines of level Info), every message through
// a message handler into the program's CLogger, as the application's handler writes them.
//
// Prints:
//   log files after 86400 measurements: <MB on disk> (target <= 200 MB)

#include "CLogger.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include "BenchMeasurements.h"
#include "CRatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcBenchRecord, "KVBGUI.Model.Instrument.CInstrument")

constexpr int kWindow = 10;
constexpr int kMeasurements = 86400;
constexpr quint64 kStart = 1797552000000ULL;

CLogger* g_Logger = nullptr;
double g_DiskBytes = 0;
double g_WrittenBytes = 0;
double g_MostDiskBytes = 0;

void toLogger(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_Logger->write(type, context, message);
}

qint64 folderBytes(const QString& folder)
{
    qint64 bytes = 0;
    for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
        bytes += info.size();
    return bytes;
}

void BM_LogFile24h(benchmark::State& state)
{
    for (auto _ : state)
    {
        QTemporaryDir folder;
        auto logger = std::make_unique<CLogger>(folder.path(), QStringLiteral("bench"));
        g_Logger = logger.get();
        const QtMessageHandler previous = qInstallMessageHandler(toLogger);
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        qint64 written = 0;
        qint64 lastSize = 0;
        for (int i = 0; i < kMeasurements; ++i)
        {
            dataset.appendMeasurement(makeRunMeasurement(i, kStart + static_cast<quint64>(i) * 50, kProbes));
            qCInfo(lcBenchRecord).noquote() << QStringLiteral("New instrument status: Measuring");
            const CMeasurement* measurement = dataset.Measurements()->last();
            for (int p = 0; p < kProbes; ++p)
                qCDebug(lcBenchRecord).noquote() << QStringLiteral("  probe %1: t=%2 ms").arg(p + 1).arg(measurement->Timestamp());
            const int count = dataset.Measurements()->size();
            if (count >= kWindow)
                dataset.calculateSlope(kWindow, count);
            qCInfo(lcBenchRecord).noquote() << QStringLiteral("New instrument status: Idle");
            // Bytes written, whatever the rotation did with them.
            const qint64 size = QFileInfo(logger->filePath()).size();
            written += size >= lastSize ? size - lastSize : size;
            lastSize = size;
            if (i % 500 == 0)
                g_MostDiskBytes = std::max(g_MostDiskBytes, static_cast<double>(folderBytes(folder.path())));
        }
        qInstallMessageHandler(previous);
        g_Logger = nullptr;
        logger.reset();
        g_DiskBytes = static_cast<double>(folderBytes(folder.path()));
        g_MostDiskBytes = std::max(g_MostDiskBytes, g_DiskBytes);
        g_WrittenBytes = static_cast<double>(written);
        state.counters["disk_MB"] = g_DiskBytes / 1e6;
        state.counters["written_MB"] = g_WrittenBytes / 1e6;
    }
}
BENCHMARK(BM_LogFile24h)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true"));
    CRatioReporter reporter;
    runBenchmarks(argc, argv, reporter);
    std::printf("log files after %d measurements: %.1f MB on disk (at most %.1f MB during the run) of %.1f MB"
                " written, %.0f B per measurement (target <= 200 MB)\n",
                kMeasurements, g_DiskBytes / 1e6, g_MostDiskBytes / 1e6, g_WrittenBytes / 1e6,
                g_WrittenBytes / kMeasurements);
    return 0;
}
