// Cost of one appended measurement on a page that shows a 32-probe run, with the table, the 2-D
// time chart or the 3-D chart visible in turn: the dataset grows by one measurement, the models
// are told, the visible chart's feeder hands the new points over and the window processes the
// resulting events (layout, polish, one frame). Measured at 100 and at 10,000 measurements.
// Needs OpenGL for the 3-D chart: run under xvfb-run with QT_QPA_PLATFORM=xcb. The charts thin a
// long run (CSeriesFeeder::maxPoints); KVB_BENCH_MAXPOINTS sets another limit (0: none). The
// wall time of the charts is mostly Mesa's software rendering, so it varies with the machine's load.
//
// Prints:
//   page append <view>: cost at 10000 / at 100 (target <= 1.5)

#include "BenchMeasurements.h"
#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CDate3DAxisFormatter.h"
#include "CMeasurementsOnlyListModel.h"
#include "CPageDialogs.h"
#include "CSeriesFeeder.h"
#include "CSingleMeasurementListModel.h"

#include "CApplicationCore.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSettings>
#include <QQmlComponent>
#include <QTemporaryDir>
#include <QtQml/qqml.h>
#include <QtDataVisualization/QScatter3DSeries>
#include <QtDataVisualization/QScatterDataProxy>

#include "CPageBench.h"
#include "CRatioReporter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kSmall = 100;
constexpr int kLarge = 10000;
constexpr quint64 kStart = 1797552000000ULL;

// Measurements are one second apart and numbered from 1. Position 3600 gets index 3601, a time
// stamp 3,600,000 ms after the start and, with hours = 1, frequencies raised by 1 ppm. The cast
// comes before the multiplication, so the product is computed in 64 bits.
CMeasurement* makeMeasurement(int position)
{
    auto* measurement = new CMeasurement();
    measurement->setTimestamp(kStart + static_cast<quint64>(position) * 1000);
    measurement->setIndex(position + 1);
    const double hours = position / 3600.0;
    for (int p = 0; p < kProbes; ++p)
    {
        auto* result = new CProbeResult();
        result->setProbeNumber(p + 1);
        result->setNbValidAcquisitions(10);
        result->setFrequency((63.8 + p * 0.0001) * (1.0 + 1e-6 * hours));
        result->setStdDev(0.05);
        result->setSlope(1.0);
        measurement->addProbeResult(result);
    }
    return measurement;
}

// Stands for the active operation: what the components read.
const char* const kViews[] = {"table", "chart2d", "chart3d"};

// Selector, Single, Chart and AllProbes in these sources are context properties; the names must
// match those set in sPage. Numbers other than 0 and 1 give the 3-D chart.
QByteArray viewSource(int view)
{
    switch (view)
    {
    case 0:
        return "import QtQuick 2.15\nimport \"qrc:/Resources/Controls/MeasurementsTable\"\n"
               "MeasurementsTable3D { width: 800; height: 600; selectorDataModel: Selector; tableDataModel: Single }\n";
    case 1:
        return "import QtQuick 2.15\nimport \"qrc:/Resources/Controls/Chart2D\"\n"
               "Chart2D { width: 800; height: 600; dataModel: Chart; useProbeArray: true; timeAxis: true; unit: 1 }\n";
    default:
        return "import QtQuick 2.15\nimport \"qrc:/Resources/Controls\"\n"
               "Chart3D { width: 800; height: 600; dataModel: AllProbes; timeAxis: true; unit: 1 }\n";
    }
}

// One page view over a run of `count` measurements.
struct sPage
{
    sPage(int count, int view)
    {
        for (int i = 0; i < count; ++i)
            Dataset.appendMeasurement(makeMeasurement(i));
        const CPreferences* preferences = CApplicationCore::instance()->Services()->Preferences();
        Chart = std::make_unique<CChart2DData>(&Dataset, kGyroRatio, preferences, false);
        AllProbes = std::make_unique<CAllProbeResultsListModel>(&Dataset, kGyroRatio, preferences);
        Selector = std::make_unique<CMeasurementsOnlyListModel>(&Dataset, kGyroRatio, preferences);
        Single = std::make_unique<CSingleMeasurementListModel>(&Dataset, kGyroRatio, preferences);
        Single->selectMeasurement(count);
        Chart->reloadData();
        AllProbes->reloadData();
        Selector->reloadData();
        Single->reloadData();
        Operation.m_Dataset = &Dataset;

        QQmlContext* context = CPageBench::pageContext(View, &Utils, &Operation);
        context->setContextProperty("Chart", Chart.get());
        context->setContextProperty("AllProbes", AllProbes.get());
        context->setContextProperty("Selector", Selector.get());
        context->setContextProperty("Single", Single.get());
        Component = std::make_unique<QQmlComponent>(View.engine());
        auto* root = CPageBench::show(View, *Component, viewSource(view), QUrl(QStringLiteral("qrc:/bench/View.qml")),
                                      context, QSize(800, 600));
        if (!root)
            return;
        Feeder = root->findChild<CSeriesFeeder*>();
        CPageBench::limitFeeder(Feeder);
        settle();
        if (auto* series = root->findChild<QtDataVisualization::QScatter3DSeries*>())
            std::fprintf(stderr, "3-D items shown at %d measurements: %d\n", count, series->dataProxy()->itemCount());
    }

    // Feeds first, so that the events the new points cause are handled in the same call and count
    // towards the same append.
    void settle()
    {
        if (Feeder)
            Feeder->feed();
        QCoreApplication::processEvents();
    }

    // One measurement of a live run.
    void append()
    {
        // The size before the append is the zero-based position of the new measurement, the size
        // after it its number: a run of 100 gets position 100 and number 101. The dataset must
        // hold the measurement before the models are told.
        Dataset.appendMeasurement(makeMeasurement(Dataset.Measurements()->size()));
        const int index = Dataset.Measurements()->size();
        Chart->measurementAdded(index);
        AllProbes->measurementAdded(index);
        Selector->measurementAdded(index);
        Single->selectMeasurement(index);
        Single->reloadData();
        settle();
    }

    CDataset Dataset{VQL::CInstrumentCatalog::kRQ7310};
    CUtils Utils;
    CBenchOperation Operation;
    std::unique_ptr<CChart2DData> Chart;
    std::unique_ptr<CAllProbeResultsListModel> AllProbes;
    std::unique_ptr<CMeasurementsOnlyListModel> Selector;
    std::unique_ptr<CSingleMeasurementListModel> Single;
    // Declared after the models and the operation, so the view and its engine go before the
    // objects the bindings read. The component below is destroyed earlier still, while its engine
    // exists.
    QQuickView View;
    std::unique_ptr<QQmlComponent> Component;
    // Not owned; it belongs to the item tree shown in View.
    CSeriesFeeder* Feeder = nullptr;
};

// The page is built outside the loop and isn't timed. It keeps growing during the run: 50
// iterations take it from 100 to 150 measurements, or from 10,000 to 10,050.
void BM_PageAppend(benchmark::State& state, int view)
{
    sPage page(static_cast<int>(state.range(0)), view);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        page.append();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

// The last argument of each capture is the view number. The iteration count and manual timing
// appear in the reported name, so changing either means changing the suffix in main() too.
BENCHMARK_CAPTURE(BM_PageAppend, table, 0)->Arg(kSmall)->Arg(kLarge)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageAppend, chart2d, 1)->Arg(kSmall)->Arg(kLarge)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PageAppend, chart3d, 2)->Arg(kSmall)->Arg(kLarge)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    runPageBenchmarks(argc, argv, reporter, false);
    for (const char* view : kViews)
    {
        const std::string name = std::string("BM_PageAppend/") + view + "/";
        const double small = reporter.seconds(name + std::to_string(kSmall) + "/iterations:50/manual_time");
        const double large = reporter.seconds(name + std::to_string(kLarge) + "/iterations:50/manual_time");
        if (small > 0 && large > 0)
            std::printf("page append %s: cost at %d / at %d = %.3f (target <= 1.5)\n", view, kLarge, kSmall,
                        large / small);
    }
    return 0;
}

