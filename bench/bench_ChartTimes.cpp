// Time stamps on their way into the charts, for a 24-hour drift run at one measurement per second
// with 32 probes (86,400 measurements):
//   - loading its record into the advanced page's models (the table of one measurement, the 3-D
//     chart's, the measurement index's, the time and slope charts'), reloaded in the page's
//     order, and feeding the time chart's 32 series, TZ unset, against a plain read of the file;
//   - opening the time chart (axes, 32 series fed from the chart model, drawn once into an image)
//     on a run of 86,400 measurements and of 1,000, TZ unset;
//   - converting a measurement's time into the instant the chart's date-time axis counts, with TZ
//     unset and with TZ set (to "UTC" and to the system zone file), and, for reference, the same
//     through a local QDateTime.
// TZ is unset for the whole run except where a case sets it.
//
// Prints, each time as the median of its repetitions (this machine is shared and noisy):
//   load into the advanced page's models and feed the time chart / plain read (target <= 4),
//   and the load alone and the models with the feed alone / plain read
//   opening the time chart at 86400 / at 1000 (target <= 1.5)
//   local-time conversion TZ unset / TZ set (target <= 1.2)

#include "BenchMeasurements.h"
#include "CAllProbeResultsListModel.h"
#include "CChart2DData.h"
#include "CMeasurementsOnlyListModel.h"
#include "CSeriesFeeder.h"
#include "CSingleMeasurementListModel.h"

#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"
#include "utils/CLocalTime.h"
#include "utils/CUtils.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QTemporaryDir>
#include <QtCharts/QChart>
#include <QtCharts/QDateTimeAxis>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>

#include "CRatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kDay = 86400;
constexpr int kShortRun = 1000;
// 2026-10-24 12:00:00 as a wall-clock count: the day holds a change of Europe's clocks.
constexpr quint64 kStart = 1792843200000ULL;
constexpr int kRepetitions = 5;

void setZone(const char* zone)
{
    if (zone == nullptr)
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    CLocalTime::recheckZone();
}

// Measurement i of a drift run: one per second, probes drifting apart slowly, with slopes.
CMeasurement* driftMeasurement(int i)
{
    auto* measurement = new CMeasurement();
    measurement->setIndex(i + 1);
    measurement->setTimestamp(kStart + static_cast<quint64>(i) * 1000);
    std::vector<sProbeResultValues> values(kProbes);
    for (int p = 0; p < kProbes; ++p)
    {
        sProbeResultValues& value = values[static_cast<std::size_t>(p)];
        value.ProbeNumber = p + 1;
        value.NbValidAcquisitions = 8 + (i + p) % 3;
        value.Frequency = 42.1 + 0.0002 * p + 1e-9 * i * (p + 1) + ((i * 7 + p) % 13) * 2e-8;
        value.StdDev = 0.04 + ((i + 3 * p) % 9) * 0.002;
        value.Slope = 0.5 + 0.02 * p - ((i + p) % 5) * 0.001;
    }
    measurement->setProbeResultValues(std::move(values));
    return measurement;
}

std::unique_ptr<CDataset> driftRun(int count)
{
    auto dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
    dataset->setScenario(QStringLiteral("Drift"));
    dataset->ProbeParameters()->setUseProbeArray(true);
    dataset->DriftParameters()->setSlopeCalculationSamples(10);
    for (int i = 0; i < count; ++i)
        dataset->appendMeasurement(driftMeasurement(i));
    return dataset;
}

// The record of a 24-hour run, written once.
struct sRecord
{
    sRecord()
    {
        Path = Dir.filePath(QStringLiteral("day.vxr.xml"));
        const std::unique_ptr<CDataset> day = driftRun(kDay);
        CXmlResultsSerializer().saveToFile(day.get(), Path, CXmlResultsSerializer::sourceText());
        Bytes = QFileInfo(Path).size();
    }
    QTemporaryDir Dir;
    QString Path;
    qint64 Bytes = 0;
};

sRecord& record()
{
    static sRecord instance;
    return instance;
}

// The time chart's 32 series fed as Chart2D feeds them: X the date-time column, Y probe p's.
void addTimeSeries(CSeriesFeeder& feeder, QtCharts::QChart* chart, QtCharts::QAbstractAxis* x,
                   QtCharts::QAbstractAxis* y)
{
    for (int p = 0; p < kProbes; ++p)
    {
        auto* series = new QtCharts::QLineSeries();
        series->setPointsVisible(true);
        chart->addSeries(series);
        if (x != nullptr)
            series->attachAxis(x);
        if (y != nullptr)
            series->attachAxis(y);
        feeder.addColumnSeries(series, 1, 2 + p, 1, true);
    }
}

// The models of the advanced page over a dataset, reloaded in the order the page reloads them.
struct sAdvancedPageModels
{
    explicit sAdvancedPageModels(const CDataset* dataset)
        : TableData(dataset, kGyroRatio, nullptr),
          Chart3DData(dataset, kGyroRatio, nullptr),
          TableIndexData(dataset, kGyroRatio, nullptr),
          Chart2DData(dataset, kGyroRatio, nullptr, false),
          Chart2DSlopeData(dataset, kGyroRatio, nullptr, true)
    {
    }
    void reload()
    {
        TableData.reloadData();
        Chart3DData.reloadData();
        TableIndexData.reloadData();
        Chart2DData.reloadData();
        Chart2DSlopeData.reloadData();
    }
    CSingleMeasurementListModel TableData;
    CAllProbeResultsListModel Chart3DData;
    CMeasurementsOnlyListModel TableIndexData;
    CChart2DData Chart2DData;
    CChart2DData Chart2DSlopeData;
};

void BM_PlainRead(benchmark::State& state)
{
    const sRecord& r = record();
    for (auto _ : state)
    {
        QFile file(r.Path);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("plain read failed");
        QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(state.iterations() * r.Bytes);
}
BENCHMARK(BM_PlainRead)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

std::unique_ptr<CDataset> loadRecord(benchmark::State& state)
{
    auto dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
    QFile file(record().Path);
    CXmlResultsDeserializer reader;
    if (!file.open(QIODevice::ReadOnly) || !reader.deserialize(&file, dataset.get()) ||
        dataset->Measurements()->size() != kDay)
        state.SkipWithError("record load failed");
    return dataset;
}

// The page's models over a loaded dataset, and the time chart's series fed (not drawn: opening
// is below).
void showOnAdvancedPage(const CDataset* dataset)
{
    sAdvancedPageModels models(dataset);
    models.reload();
    QtCharts::QChart chart;
    CSeriesFeeder feeder;
    feeder.setModel(&models.Chart2DData);
    addTimeSeries(feeder, &chart, nullptr, nullptr);
    feeder.feed();
}

void BM_LoadIntoAdvancedPage(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<CDataset> dataset = loadRecord(state);
        showOnAdvancedPage(dataset.get());
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * record().Bytes);
}
BENCHMARK(BM_LoadIntoAdvancedPage)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The same without the load: the models and the feed alone, over a dataset loaded beforehand.
void BM_AdvancedPageModels(benchmark::State& state)
{
    std::unique_ptr<CDataset> dataset = loadRecord(state);
    for (auto _ : state)
        showOnAdvancedPage(dataset.get());
}
BENCHMARK(BM_AdvancedPageModels)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// The load alone.
void BM_LoadRecord(benchmark::State& state)
{
    for (auto _ : state)
    {
        std::unique_ptr<CDataset> dataset = loadRecord(state);
        state.PauseTiming();
        dataset.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LoadRecord)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// A run of the given length with its time chart's model, built once.
struct sChartRun
{
    explicit sChartRun(int count) : Dataset(driftRun(count)), Chart(Dataset.get(), kGyroRatio, nullptr, false)
    {
        Chart.reloadData();
    }
    std::unique_ptr<CDataset> Dataset;
    CChart2DData Chart;
};

sChartRun& chartRun(int count)
{
    static std::map<int, std::unique_ptr<sChartRun>> runs;
    std::unique_ptr<sChartRun>& run = runs[count];
    if (!run)
        run = std::make_unique<sChartRun>(count);
    return *run;
}

// Opening the time chart: its axes on the model's ranges, its series fed, one drawing.
void BM_OpenTimeChart(benchmark::State& state)
{
    sChartRun& run = chartRun(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        QGraphicsScene scene;
        auto* chart = new QtCharts::QChart();
        scene.addItem(chart);
        chart->resize(1000, 600);
        chart->legend()->hide();
        auto* x = new QtCharts::QDateTimeAxis();
        x->setFormat(QStringLiteral("'day' d<br>hh:mm:ss.zzz"));
        x->setRange(run.Chart.XminDateTime(), run.Chart.XmaxDateTime());
        chart->addAxis(x, Qt::AlignBottom);
        auto* y = new QtCharts::QValueAxis();
        y->setRange(run.Chart.Ymin(), run.Chart.Ymax());
        chart->addAxis(y, Qt::AlignLeft);
        CSeriesFeeder feeder;
        feeder.setModel(&run.Chart);
        addTimeSeries(feeder, chart, x, y);
        feeder.feed();
        QImage image(1000, 600, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        scene.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_OpenTimeChart)->Arg(kShortRun)->Arg(kDay)->Iterations(3)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

const char* const kSystemZoneFile = ":/etc/localtime";

// A measurement's time as the chart's instant, for every measurement of the day.
void BM_LocalTime(benchmark::State& state, const char* zone)
{
    const CDataset& day = *chartRun(kDay).Dataset;
    setZone(zone);
    for (auto _ : state)
    {
        qint64 sum = 0;
        for (const CMeasurement* measurement : *day.Measurements())
        {
            qint64 msecs = 0;
            if (measurement->epochMsecs(msecs))
                sum += msecs;
        }
        benchmark::DoNotOptimize(sum);
    }
    setZone(nullptr);
    state.SetItemsProcessed(state.iterations() * kDay);
}
BENCHMARK_CAPTURE(BM_LocalTime, unset, nullptr)->Iterations(20)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalTime, utc, "UTC")->Iterations(20)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalTime, system_file, kSystemZoneFile)->Iterations(20)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

// For reference: the same through a local QDateTime (every tenth measurement).
void BM_LocalDateTime(benchmark::State& state, const char* zone)
{
    setZone(zone);
    for (auto _ : state)
    {
        qint64 sum = 0;
        for (int i = 0; i < kDay; i += 10)
        {
            const QDateTime dateTime = CUtils::msecsToDateTime(kStart + static_cast<quint64>(i) * 1000);
            if (dateTime.isValid())
                sum += dateTime.toMSecsSinceEpoch();
        }
        benchmark::DoNotOptimize(sum);
    }
    setZone(nullptr);
    state.SetItemsProcessed(state.iterations() * kDay / 10);
}
BENCHMARK_CAPTURE(BM_LocalDateTime, unset, nullptr)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LocalDateTime, utc, "UTC")->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    setZone(nullptr);
    QApplication application(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    CRatioReporter reporter;
    runBenchmarks(argc, argv, reporter);

    const auto median = [&](const std::string& name, int iterations) {
        return reporter.seconds(name + "/iterations:" + std::to_string(iterations) + "/repeats:" +
                                std::to_string(kRepetitions) + "_median");
    };
    std::printf("record of %d x %d: %.1f MB; medians of %d repetitions; TZ unset unless named\n", kDay, kProbes,
                record().Bytes / 1e6, kRepetitions);
    printRatio("load into the advanced page's models and feed the time chart / plain read",
               median("BM_LoadIntoAdvancedPage", 1), median("BM_PlainRead", 1), "<= 4");
    printRatio("  of which the load alone / plain read", median("BM_LoadRecord", 1), median("BM_PlainRead", 1), "");
    printRatio("  of which the models and the feed alone / plain read", median("BM_AdvancedPageModels", 1),
               median("BM_PlainRead", 1), "");
    printRatio("opening the time chart at 86400 / at 1000", median("BM_OpenTimeChart/" + std::to_string(kDay), 3),
               median("BM_OpenTimeChart/" + std::to_string(kShortRun), 3), "<= 1.5");
    printRatio("local-time conversion TZ unset / TZ=UTC", median("BM_LocalTime/unset", 20),
               median("BM_LocalTime/utc", 20), "<= 1.2");
    printRatio("local-time conversion TZ unset / TZ=:/etc/localtime", median("BM_LocalTime/unset", 20),
               median("BM_LocalTime/system_file", 20), "<= 1.2");
    printRatio("for reference, through a local QDateTime: TZ unset / TZ=UTC", median("BM_LocalDateTime/unset", 1),
               median("BM_LocalDateTime/utc", 1), "");
    const double fast = median("BM_LocalTime/unset", 20) / kDay;
    const double viaQt = median("BM_LocalDateTime/unset", 1) / (kDay / 10);
    if (fast > 0 && viaQt > 0)
        std::printf("per conversion, TZ unset: %.1f ns here, %.1f ns through a local QDateTime\n", fast * 1e9,
                    viaQt * 1e9);
    return 0;
}
