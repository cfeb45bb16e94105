// Memory a live run keeps through a measurement page: 10,000 measurements of 32 probes appended
// one by one as a run appends them, the page's models told of each (time and slope charts, 3-D
// model, index list, table of the selected measurement), the time chart and the table shown and
// fed, the 3-D chart too on a platform with OpenGL (xvfb-run, QT_QPA_PLATFORM=xcb). Compared with
// the heap the same dataset takes on its own.
//
// Prints:
//   page memory per probe result / the dataset's own (target <= 2)

#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CMeasurementsOnlyListModel.h"
#include "CSeriesFeeder.h"
#include "CSingleMeasurementListModel.h"

#include "CServices.h"
#include "preferences/CPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "utils/CUtils.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLoggingCategory>

#include "CPageBench.h"
#include "BenchMeasurements.h"
#include "CRatioReporter.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

const int kMeasurements = qEnvironmentVariableIsSet("KVB_BENCH_MEASUREMENTS") ? qEnvironmentVariableIntValue("KVB_BENCH_MEASUREMENTS") : 10000;
constexpr quint64 kStart = 1797552000000ULL;
constexpr int kWindow = 10;
// Measurements appended before the memory is first read, in both runs: the page's one-time costs
// (first frames, glyph caches, the script engine's start) are not the run's.
constexpr int kWarmUp = 200;

double g_DatasetBytes = 0;
double g_PageBytes = 0;

// Heap in use, the blocks malloc took with mmap included.
double heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void appendTo(CDataset& dataset)
{
    dataset.appendMeasurement(makeRunMeasurement(dataset.Measurements()->size(), kStart + static_cast<quint64>(dataset.Measurements()->size()) * 50, kProbes));
    const int count = dataset.Measurements()->size();
    if (count >= kWindow)
        dataset.calculateSlope(kWindow, count);
}

QByteArray pageSource(bool with3D)
{
    QByteArray source = "import QtQuick 2.15\nimport \"qrc:/Resources/Controls\"\n"
                        "import \"qrc:/Resources/Controls/Chart2D\"\n"
                        "import \"qrc:/Resources/Controls/MeasurementsTable\"\n"
                        "Row {\n";
    const QByteArray only = qgetenv("KVB_BENCH_VIEW");
    if (only != "chart")
        source += "  MeasurementsTable3D { width: 400; height: 600; selectorDataModel: Selector; tableDataModel: Single }\n";
    if (only != "table")
        source += "  Chart2D { width: 600; height: 600; dataModel: Chart; useProbeArray: true; timeAxis: true; unit: 1 }\n";
    if (with3D)
        source += "  Chart3D { width: 600; height: 600; dataModel: AllProbes; timeAxis: true; unit: 1 }\n";
    return source + "}\n";
}

void BM_DatasetAlone(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
        for (int i = 0; i < kWarmUp; ++i)
            appendTo(*dataset);
        malloc_trim(0);
        const double before = heapInUse();
        for (int i = 0; i < kMeasurements; ++i)
            appendTo(*dataset);
        g_DatasetBytes = heapInUse() - before;
        state.counters["B_per_result"] = g_DatasetBytes / (double(kMeasurements) * kProbes);
    }
}
BENCHMARK(BM_DatasetAlone)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageRun(benchmark::State& state)
{
    const bool with3D = QGuiApplication::platformName() == QLatin1String("xcb");
    for (auto _ : state)
    {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        const CPreferences* preferences = CApplicationCore::instance()->Services()->Preferences();
        CChart2DData chart(&dataset, kGyroRatio, preferences, false);
        CChart2DData slope(&dataset, kGyroRatio, preferences, true);
        CAllProbeResultsListModel allProbes(&dataset, kGyroRatio, preferences);
        CMeasurementsOnlyListModel selector(&dataset, kGyroRatio, preferences);
        CSingleMeasurementListModel single(&dataset, kGyroRatio, preferences);
        CUtils utils;
        CBenchOperation operation;
        operation.m_Dataset = &dataset;
        QQuickView view;
        QQmlContext* context = CPageBench::pageContext(view, &utils, &operation);
        context->setContextProperty("Chart", &chart);
        context->setContextProperty("AllProbes", &allProbes);
        context->setContextProperty("Selector", &selector);
        context->setContextProperty("Single", &single);
        QQmlComponent component(view.engine());
        if (qEnvironmentVariableIsSet("KVB_BENCH_MODELS_ONLY"))
            component.setData("import QtQuick 2.15\nItem {}\n", QUrl());
        else if (!CPageBench::show(view, component, pageSource(with3D), QUrl(QStringLiteral("qrc:/bench/Page.qml")), context,
                              QSize(with3D ? 1600 : 1000, 600)))
        {
            state.SkipWithError("the page does not build");
            return;
        }
        const auto feedAll = [&view] {
            QQuickItem* root = view.rootObject();
            for (CSeriesFeeder* feeder : root ? root->findChildren<CSeriesFeeder*>() : QList<CSeriesFeeder*>())
                feeder->feed();
            QCoreApplication::processEvents();
            // As a running event loop does: what was released with deleteLater goes.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        const auto measure = [&](int i) {
            appendTo(dataset);
            const int index = dataset.Measurements()->size();
            chart.measurementAdded(index);
            slope.measurementAdded(index);
            allProbes.measurementAdded(index);
            selector.measurementAdded(index);
            single.selectMeasurement(index);
            single.reloadData();
            // The feeds of a run come a few times a second.
            if (i % 5 == 4)
                feedAll();
        };
        for (int i = 0; i < kWarmUp; ++i)
            measure(i);
        CPageBench::processEventsFor(500);
        feedAll();
        view.engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        malloc_trim(0);
        const double before = heapInUse();
        for (int i = kWarmUp; i < kWarmUp + kMeasurements; ++i)
            measure(i);
        feedAll();
        // Kept memory, not the garbage the script engine has yet to collect.
        view.engine()->collectGarbage();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_PageBytes = heapInUse() - before;
        state.counters["B_per_result"] = g_PageBytes / (double(kMeasurements) * kProbes);
        state.counters["with_3D"] = with3D ? 1 : 0;
    }
}
BENCHMARK(BM_PageRun)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    runPageBenchmarks(argc, argv, reporter, true);
    const double results = double(kMeasurements) * kProbes;
    if (g_DatasetBytes > 0 && g_PageBytes > 0)
        std::printf("page memory per probe result %.1f B / the dataset's own %.1f B = %.2f (target <= 2)\n",
                    g_PageBytes / results, g_DatasetBytes / results, g_PageBytes / g_DatasetBytes);
    return 0;
}
