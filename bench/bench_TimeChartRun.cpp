// GUI-thread CPU time of a live run at 20 measurements per second with the 2-D time chart shown:
// a 32-probe run grows by one measurement every 50 ms for 10 seconds, the models are told as the
// page's view-model tells them, the chart's feeder feeds and the window draws what changed.
// Measured after 1,000 and after 10,000 measurements already in the run. Runs on the offscreen
// platform with the software scene graph (set here unless the environment names a platform), as
// on a desktop without OpenGL: the chart view paints with QPainter.
//
// Prints:
//   time chart run <n>: GUI-thread CPU s per s of the run (target <= 0.10 s)

#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CDate3DAxisFormatter.h"
#include "CMeasurementsOnlyListModel.h"
#include "CPageDialogs.h"
#include "CSeriesFeeder.h"

#include "CApplicationCore.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqml.h>

#include "CPageBench.h"
#include "BenchMeasurements.h"
#include "CRatioReporter.h"

#include <benchmark/benchmark.h>

#include <time.h>

#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

constexpr int kIntervalMs = 50;
constexpr int kRunMs = 10000;
constexpr int kWindow = 10;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::map<int, double> g_CpuPerSecond;

// A run of `count` measurements taken at 20 per second up to now, the time chart shown.
struct sRun
{
    explicit sRun(int count)
    {
        const quint64 now = static_cast<quint64>(QDateTime::currentMSecsSinceEpoch());
        m_Start = now - static_cast<quint64>(count) * kIntervalMs;
        for (int i = 0; i < count; ++i)
            Dataset.appendMeasurement(makeRunMeasurement(i, m_Start + static_cast<quint64>(i) * kIntervalMs, kProbes));
        Dataset.calculateSlope(kWindow, kWindow);
        const CPreferences* preferences = CApplicationCore::instance()->Services()->Preferences();
        Chart = std::make_unique<CChart2DData>(&Dataset, kGyroRatio, preferences, false);
        Slope = std::make_unique<CChart2DData>(&Dataset, kGyroRatio, preferences, true);
        AllProbes = std::make_unique<CAllProbeResultsListModel>(&Dataset, kGyroRatio, preferences);
        Index = std::make_unique<CMeasurementsOnlyListModel>(&Dataset, kGyroRatio, preferences);
        Chart->reloadData();
        Slope->reloadData();
        AllProbes->reloadData();
        Index->reloadData();

        QQmlContext* context = CPageBench::pageContext(View, &Utils, &Operation);
        context->setContextProperty("Chart", Chart.get());
        Component = std::make_unique<QQmlComponent>(View.engine());
        auto* root = CPageBench::show(View, *Component,
                                      "import QtQuick 2.15\nimport \"qrc:/Resources/Controls/Chart2D\"\n"
                                      "Chart2D { width: 800; height: 600; dataModel: Chart; useProbeArray: true;"
                                      " timeAxis: true; unit: 1; verticalAxisLabel: \"NMR f.\" }\n",
                                      QUrl(QStringLiteral("qrc:/bench/TimeChart.qml")), context, QSize(1000, 700));
        if (!root)
            return;
        if (auto* feeder = root->findChild<CSeriesFeeder*>())
        {
            if (qEnvironmentVariableIsSet("KVB_BENCH_FEED_MS"))
                feeder->setInterval(qEnvironmentVariableIntValue("KVB_BENCH_FEED_MS"));
            CPageBench::limitFeeder(feeder);
            feeder->feed();
        }
        // Shown and settled before the run is measured.
        CPageBench::processEventsFor(1000);
    }

    void append()
    {
        const int position = Dataset.Measurements()->size();
        Dataset.appendMeasurement(makeRunMeasurement(position, m_Start + static_cast<quint64>(position) * kIntervalMs, kProbes));
        const int index = position + 1;
        Dataset.calculateSlope(kWindow, index);
        Chart->measurementAdded(index);
        Slope->measurementAdded(index);
        AllProbes->measurementAdded(index);
        Index->measurementAdded(index);
    }

    // GUI-thread CPU seconds per second of a run of kRunMs.
    double run()
    {
        QTimer timer;
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(kIntervalMs);
        QObject::connect(&timer, &QTimer::timeout, [this] { append(); });
        QElapsedTimer wall;
        const double cpuStart = threadCpuSeconds();
        wall.start();
        timer.start();
        CPageBench::processEventsFor(kRunMs);
        timer.stop();
        const double cpu = threadCpuSeconds() - cpuStart;
        return cpu / (static_cast<double>(wall.elapsed()) / 1000.0);
    }

    quint64 m_Start = 0;
    CDataset Dataset{VQL::CInstrumentCatalog::kRQ7310};
    CUtils Utils;
    CBenchOperation Operation;
    std::unique_ptr<CChart2DData> Chart;
    std::unique_ptr<CChart2DData> Slope;
    std::unique_ptr<CAllProbeResultsListModel> AllProbes;
    std::unique_ptr<CMeasurementsOnlyListModel> Index;
    QQuickView View;
    std::unique_ptr<QQmlComponent> Component;
};

void BM_TimeChartRun(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state)
    {
        sRun run(count);
        const double perSecond = run.run();
        g_CpuPerSecond[count] = perSecond;
        state.counters["gui_cpu_s_per_s"] = perSecond;
    }
}
BENCHMARK(BM_TimeChartRun)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    runPageBenchmarks(argc, argv, reporter, true);
    for (const auto& entry : g_CpuPerSecond)
        std::printf("time chart run at %d measurements, 20/s: GUI-thread CPU %.3f s per s of the run"
                    " (target <= 0.10 s)\n",
                    entry.first, entry.second);
    return 0;
}

