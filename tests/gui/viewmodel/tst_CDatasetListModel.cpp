/*
 * Checks the four list models that present a dataset as rows, each through the common
 * CDatasetListModel interface. A test builds a dataset, creates a model on it and calls
 * reloadData(); later measurements are appended to the dataset first and then announced with
 * measurementAdded(). The models read values from the dataset when asked, so the tests compare row
 * counts, row mappings and signals as well as values. The all-probe model also keeps running
 * statistics, which must come out the same whether measurements arrive one by one or are loaded
 * together.
 */
#include "ViewModelTestData.h"

#include "CAllProbeResultsListModel.h"
#include "CDatasetListModel.h"
#include "CMeasurementsOnlyListModel.h"
#include "CSingleMeasurementListModel.h"
#include "CSingleProbeListModel.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <functional>

namespace {

using ModelFactory = std::function<CDatasetListModel*(const CDataset*, double)>;

// Lets the data-driven tests name a model as text. A name not matched by the three comparisons
// gives the all-probe model. The factory returns a new object that the caller owns.
ModelFactory factoryOf(const QString& name)
{
    if (name == "MeasurementsOnly")
        return [](const CDataset* d, double r) { return new CMeasurementsOnlyListModel(d, r, testPreferences()); };
    if (name == "SingleProbe")
        return [](const CDataset* d, double r) { return new CSingleProbeListModel(d, r, testPreferences()); };
    if (name == "SingleMeasurement")
        return [](const CDataset* d, double r) { return new CSingleMeasurementListModel(d, r, testPreferences()); };
    return [](const CDataset* d, double r) { return new CAllProbeResultsListModel(d, r, testPreferences()); };
}

// The names factoryOf() is called with; the last one is served by its final return.
const QStringList kModels = {"MeasurementsOnly", "SingleProbe", "SingleMeasurement", "AllProbeResults"};

// Goes through index(), so a row past the end yields an invalid index and, from data(), an invalid
// value.
QVariant roleAt(const QAbstractItemModel& model, int row, int role)
{
    return model.data(model.index(row, 0), role);
}

// An invalid value converts to 0.0 here, so tests about missing values use roleAt() with isNaN()
// or isValid() instead.
double frequencyAt(const QAbstractItemModel& model, int row)
{
    return roleAt(model, row, CDatasetListModel::FrequencyRole).toDouble();
}

// The type check separates a NaN the model returned on purpose from an invalid value, which holds
// no double.
bool isNaN(const QVariant& value)
{
    return value.userType() == QMetaType::Double && std::isnan(value.toDouble());
}

} // namespace

// The tests declare the dataset before the model and the tester after it, so destruction runs
// tester, model, dataset. datasetDestroyedFirstReadsAsEmpty() deliberately breaks that order.
class tst_CDatasetListModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { initModelTestEnvironment(); }
    // The plot unit affects the frequencies the models return and is shared by the tests. In MHz a
    // model returns the stored number, which most comparisons here rely on.
    void init() { testUserPreferences()->setPlotUnit(CUnit::MHZ); }

    void addModels()
    {
        QTest::addColumn<QString>("model");
        for (const QString& name : kModels)
            QTest::newRow(qPrintable(name)) << name;
    }

    void emptyDatasetHasNoRows_data() { addModels(); }
    void emptyDatasetHasNoRows()
    {
        QFETCH(QString, model);
        // No measurement at all, and measurements without probe results: neither has data.
        auto empty = makeDataset();
        auto noProbes = makeDataset();
        // An empty frequency list makes a measurement that holds no probe result.
        appendMeasurement(*noProbes, {});
        appendMeasurement(*noProbes, {});
        for (CDataset* dataset : {empty.get(), noProbes.get()})
        {
            std::unique_ptr<CDatasetListModel> list(factoryOf(model)(dataset, 42.0));
            auto tester = testModel(list.get());
            QSignalSpy reloaded(list.get(), &CDatasetListModel::dataReloaded);
            QSignalSpy inserted(list.get(), &QAbstractItemModel::rowsInserted);
            list->reloadData();
            // The announcement must add nothing: in the first dataset the measurement does not
            // exist, and in the second it has no probe to show.
            list->measurementAdded(1);
            QCOMPARE(list->rowCount(), 0);
            QCOMPARE(inserted.count(), 0);
            QCOMPARE(list->measurementIndex(0), -1);
            QCOMPARE(list->probeIndex(0), -1);
            // The all-probe model only clears itself when there is nothing to show.
            QCOMPARE(reloaded.count(), model == "AllProbeResults" ? 0 : 1);
        }
        CAllProbeResultsListModel allProbes(empty.get(), 42.0, testPreferences());
        // Without a measurement there is nothing to fall back on, so the timestamp is 0.0 at the
        // first position and beyond.
        QCOMPARE(allProbes.getTimestampAt(0), 0.0);
        QCOMPARE(allProbes.getTimestampAt(5), 0.0);
    }

    // Tesla is the stored frequency divided by the ratio given to the constructor: 84.0 / 42.0 =
    // 2.0. Standard deviation and slope are returned as stored, whatever the plot unit.
    void roleValuesInTesla()
    {
        auto dataset = makeDataset();
        CMeasurement* measurement = appendMeasurement(*dataset, {84.0, 21.0}, {0.5, -1.5});
        CMeasurementsOnlyListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        list.reloadData();
        QCOMPARE(list.rowCount(), 1);

        testUserPreferences()->setPlotUnit(CUnit::TESLA);
        QCOMPARE(frequencyAt(list, 0), 2.0);
        QCOMPARE(roleAt(list, 0, CDatasetListModel::StdDevRole).toDouble(), 0.1);
        QCOMPARE(roleAt(list, 0, CDatasetListModel::SlopeRole).toDouble(), 0.5);
        QCOMPARE(roleAt(list, 0, CDatasetListModel::ProbeNumberRole).toInt(), 11);
        QCOMPARE(roleAt(list, 0, CDatasetListModel::NbValidAcquisitionsRole).toInt(), 100);
        QCOMPARE(roleAt(list, 0, CDatasetListModel::IndexRole).toInt(), 1);
        QCOMPARE(roleAt(list, 0, CDatasetListModel::TimestampRole).value<quint64>(), kNoon);
        QCOMPARE(roleAt(list, 0, CDatasetListModel::DateTimeRole).toDateTime(), *measurement->DateTime());
        QCOMPARE(roleAt(list, 0, CDatasetListModel::DateTimeRole).toDateTime(), CUtils::msecsToDateTime(kNoon));

        // The plot unit is read at every call; MHz shows the stored value.
        testUserPreferences()->setPlotUnit(CUnit::MHZ);
        QCOMPARE(frequencyAt(list, 0), 84.0);

        // The model keeps the ratio it was built with.
        testUserPreferences()->setPlotUnit(CUnit::TESLA);
        CAllProbeResultsListModel other(dataset.get(), 21.0, testPreferences());
        auto otherTester = testModel(&other);
        other.reloadData();
        // With ratio 21.0 the same two probes read 84.0 / 21.0 = 4.0 and 21.0 / 21.0 = 1.0. The
        // first model, with its own ratio, is unaffected.
        QCOMPARE(frequencyAt(other, 0), 4.0);
        QCOMPARE(frequencyAt(other, 1), 1.0);
        QCOMPARE(roleAt(other, 1, CDatasetListModel::SlopeRole).toDouble(), -1.5);
        // Row 1 is the second probe, whose deviation is 0.1 * 2.
        QCOMPARE(roleAt(other, 1, CDatasetListModel::StdDevRole).toDouble(), 0.2);
    }

    void roleNamesAndForeignRoles()
    {
        auto dataset = makeGrid(1, 1);
        CSingleProbeListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        const QHash<int, QByteArray> names = list.roleNames();
        // The numbers run from Qt::UserRole + 1 to + 8 without a gap. The names are what a QML
        // delegate binds to, so a renamed or moved role has to be changed here too.
        const QHash<int, QByteArray> expected = {{257, "ProbeNumber"}, {258, "NbValidAcquisitions"},
                                                 {259, "Frequency"},   {260, "StdDev"},
                                                 {261, "Index"},       {262, "Slope"},
                                                 {263, "Timestamp"},   {264, "DateTime"}};
        QCOMPARE(names, expected);
        list.reloadData();
        // Roles that are not the model's, and rows it does not have, give no value.
        QVERIFY(!roleAt(list, 0, Qt::DisplayRole).isValid());
        QVERIFY(!roleAt(list, 0, Qt::UserRole + 100).isValid());
        QVERIFY(!list.data(QModelIndex(), CDatasetListModel::FrequencyRole).isValid());
        // index() gives no index past the rows, so a row the model no longer has is reached through
        // an index kept from before the rows were removed, while the measurement still exists.
        const QModelIndex kept = list.index(0, 0);
        QVERIFY(kept.isValid());
        // A plain QModelIndex is not updated when rows go, so `kept` still claims row 0. data()
        // therefore has to compare the row with its own count before it looks into the dataset.
        list.clearData();
        QVERIFY(!list.data(kept, CDatasetListModel::FrequencyRole).isValid());
    }

    // The last two columns give, for each row, the measurement and the probe it stands for, both
    // from 0. `select` is a measurement number from 1, and 0 where the model has no selection.
    void rowMappings_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("select");
        QTest::addColumn<QVector<int>>("measurements");
        QTest::addColumn<QVector<int>>("probes");
        // 3 measurements x 2 probes.
        QTest::newRow("measurements only") << "MeasurementsOnly" << 0 << QVector<int>{0, 1, 2} << QVector<int>{0, 0, 0};
        QTest::newRow("single probe") << "SingleProbe" << 0 << QVector<int>{0, 1, 2} << QVector<int>{0, 0, 0};
        QTest::newRow("single measurement 1") << "SingleMeasurement" << 1 << QVector<int>{0, 0} << QVector<int>{0, 1};
        QTest::newRow("single measurement 3") << "SingleMeasurement" << 3 << QVector<int>{2, 2} << QVector<int>{0, 1};
        // Rows run through the probes of one measurement before the next: with 2 probes, row 3 is
        // measurement 1, probe 1.
        QTest::newRow("all probe results") << "AllProbeResults" << 0 << QVector<int>{0, 0, 1, 1, 2, 2}
                                           << QVector<int>{0, 1, 0, 1, 0, 1};
    }
    void rowMappings()
    {
        QFETCH(QString, model);
        QFETCH(int, select);
        QFETCH(QVector<int>, measurements);
        QFETCH(QVector<int>, probes);
        auto dataset = makeGrid(3, 2);
        std::unique_ptr<CDatasetListModel> list(factoryOf(model)(dataset.get(), 42.0));
        auto tester = testModel(list.get());
        // The cast gives null for the other three models. The selection is made before
        // reloadData(), so the load already uses it.
        if (auto* single = qobject_cast<CSingleMeasurementListModel*>(list.get()))
            single->selectMeasurement(select);
        QSignalSpy reloaded(list.get(), &CDatasetListModel::dataReloaded);
        list->reloadData();
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(list->rowCount(), measurements.size());
        for (int row = 0; row < measurements.size(); ++row)
        {
            QCOMPARE(list->measurementIndex(row), measurements.at(row));
            QCOMPARE(list->probeIndex(row), probes.at(row));
            // Worked for row 3 of the all-probe model: 42 + 1 + 0.001 = 43.001, measurement number
            // 2 and probe number 12. The numbers start at 1 and 11, so a position returned in
            // their place would be noticed.
            QCOMPARE(frequencyAt(*list, row), testFrequency(measurements.at(row), probes.at(row)));
            QCOMPARE(roleAt(*list, row, CDatasetListModel::IndexRole).toInt(), measurements.at(row) + 1);
            QCOMPARE(roleAt(*list, row, CDatasetListModel::ProbeNumberRole).toInt(), 11 + probes.at(row));
        }
    }

    // `first` and `last` are the rows the third measurement adds to a grid of 2 x 2. The all-probe
    // model already has rows 0 to 3 and gains 4 and 5; the other two have one row per measurement
    // and gain row 2. The single-measurement model is absent because its rows are the probes of
    // one chosen measurement.
    void measurementAddedAnnouncesTheNewRows_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("measurements only") << "MeasurementsOnly" << 2 << 2;
        QTest::newRow("single probe") << "SingleProbe" << 2 << 2;
        QTest::newRow("all probe results") << "AllProbeResults" << 4 << 5;
    }
    void measurementAddedAnnouncesTheNewRows()
    {
        QFETCH(QString, model);
        QFETCH(int, first);
        QFETCH(int, last);
        auto dataset = makeGrid(2, 2);
        std::unique_ptr<CDatasetListModel> list(factoryOf(model)(dataset.get(), 42.0));
        auto tester = testModel(list.get());
        list->reloadData();
        // Created after the load, so the count covers just the announcements that follow.
        QSignalSpy inserted(list.get(), &QAbstractItemModel::rowsInserted);

        // Announced before the measurement exists: nothing.
        list->measurementAdded(3);
        QCOMPARE(inserted.count(), 0);

        // The order matters: the measurement enters the dataset first and is announced afterwards,
        // as the model can show only what the dataset holds.
        appendMeasurement(*dataset, {testFrequency(2, 0), testFrequency(2, 1)});
        list->measurementAdded(3);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted.at(0).at(1).toInt(), first);
        QCOMPARE(inserted.at(0).at(2).toInt(), last);
        QCOMPARE(list->rowCount(), last + 1);
        // `last - first` is the probe of the last new row: 1 for the all-probe model, which gives
        // 44.001, and 0 for the others.
        QCOMPARE(frequencyAt(*list, last), testFrequency(2, last - first));

        // A repeated or impossible index announces no row that does not exist.
        list->measurementAdded(3);
        list->measurementAdded(4);
        list->measurementAdded(0);
        list->measurementAdded(-7);
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(list->rowCount(), last + 1);

        // Two measurements appended before one announcement: both appear, in order.
        appendMeasurement(*dataset, {testFrequency(3, 0), testFrequency(3, 1)});
        appendMeasurement(*dataset, {testFrequency(4, 0), testFrequency(4, 1)});
        list->measurementAdded(5);
        // The model catches up to what the dataset holds and does not add one measurement per
        // call: 5 rows, or 10 in the all-probe model.
        QCOMPARE(list->rowCount(), list->datasetRowCount());
        QCOMPARE(list->measurementIndex(list->rowCount() - 1), 4);
    }

    // Besides the insertion, this model reports the inserted rows as changed. With 2 probes the
    // third measurement takes rows 4 and 5, and the report must cover exactly those.
    void allProbeResultsReportsTheNewRowsChanged()
    {
        auto dataset = makeGrid(2, 2);
        CAllProbeResultsListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        list.reloadData();
        QCOMPARE(list.MeasurementsCount(), 2);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        appendMeasurement(*dataset, {50.0, 50.5});
        list.measurementAdded(3);
        QCOMPARE(list.MeasurementsCount(), 3);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex().row(), 4);
        QCOMPARE(changed.at(0).at(1).toModelIndex().row(), 5);
    }

    void datasetChangedUnderTheModelIsReloaded()
    {
        // The dataset was emptied and refilled without a reload: the rows are re-read as a whole.
        auto dataset = makeGrid(4, 2);
        CAllProbeResultsListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        list.reloadData();
        QCOMPARE(list.rowCount(), 8);
        // The model still counts 8 rows while the dataset now has 2. Inserting cannot describe
        // that, so the next announcement has to lead to a full reload.
        dataset->clear();
        appendMeasurement(*dataset, {60.0, 61.0});
        QSignalSpy reloaded(&list, &CDatasetListModel::dataReloaded);
        list.measurementAdded(1);
        QCOMPARE(reloaded.count(), 1);
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(frequencyAt(list, 1), 61.0);
        // The frequencies before the refill lay between 42.0 and 45.001. A minimum of 60.0 shows
        // that the statistics were started again and not extended.
        QCOMPARE(list.Ymin(), 60.0);
        QCOMPARE(list.Ymax(), 61.0);
    }

    void selectMeasurement()
    {
        auto dataset = makeGrid(3, 2);
        CSingleMeasurementListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        // Measurement number 1, the first, is selected from the start, so the model can be loaded
        // without a choice.
        QCOMPARE(list.selectedMeasurement(), 1);
        list.reloadData();
        QCOMPARE(frequencyAt(list, 1), testFrequency(0, 1));

        QSignalSpy reset(&list, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        list.selectMeasurement(2);
        // Selecting alone announces nothing, so reloadData() has to follow before attached views
        // fetch the values of the new measurement.
        QCOMPARE(reset.count() + inserted.count() + removed.count(), 0);
        list.reloadData();
        QCOMPARE(list.rowCount(), 2);
        QCOMPARE(frequencyAt(list, 0), testFrequency(1, 0));
        QCOMPARE(frequencyAt(list, 1), testFrequency(1, 1));

        // A number beyond the dataset: the rows stay, every value is NaN.
        list.selectMeasurement(4);
        list.reloadData();
        QCOMPARE(list.rowCount(), 2);
        // The loop relies on the role numbers being consecutive. The date and the integer roles
        // also give a double NaN here, not an invalid value.
        for (int role = CDatasetListModel::ProbeNumberRole; role <= CDatasetListModel::DateTimeRole; ++role)
            QVERIFY2(isNaN(roleAt(list, 1, role)), qPrintable(QString::number(role)));
        // Numbers start at 1, so 0 names no measurement and is treated like one past the end.
        list.selectMeasurement(0);
        QVERIFY(isNaN(roleAt(list, 0, CDatasetListModel::FrequencyRole)));
    }

    void probeResultMissingInALaterMeasurementIsNaN()
    {
        auto dataset = makeDataset();
        appendMeasurement(*dataset, {50.0, 51.0});
        appendMeasurement(*dataset, {52.0});
        CAllProbeResultsListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        list.reloadData();
        // The first measurement's 2 probes fix the rows per measurement, so 2 measurements make 4
        // rows although only 3 results exist. Row 3 keeps its place and reads as NaN; dropping it
        // would shift the rows of later measurements.
        QCOMPARE(list.rowCount(), 4);
        QCOMPARE(frequencyAt(list, 2), 52.0);
        QVERIFY(isNaN(roleAt(list, 3, CDatasetListModel::FrequencyRole)));
        QVERIFY(isNaN(roleAt(list, 3, CDatasetListModel::ProbeNumberRole)));
    }

    void statistics_data()
    {
        QTest::addColumn<QVector<QVector<double>>>("measurements");
        QTest::addColumn<double>("ymin");
        QTest::addColumn<double>("ymax");
        // A single value has no spread, so the limits are set 1.0 below and above it: 49.0 and
        // 51.0. Several equal values are handled the same way.
        QTest::newRow("one value") << QVector<QVector<double>>{{50.0}} << 49.0 << 51.0;
        QTest::newRow("equal values") << QVector<QVector<double>>{{50.0, 50.0}, {50.0, 50.0}} << 49.0 << 51.0;
        // As soon as two values differ, the true limits are used without widening, however close
        // they are.
        QTest::newRow("second below") << QVector<QVector<double>>{{50.0, 50.0, 49.9}} << 49.9 << 50.0;
        QTest::newRow("second above") << QVector<QVector<double>>{{50.0, 50.3}} << 50.0 << 50.3;
        QTest::newRow("example") << QVector<QVector<double>>{{50.0, 50.0, 49.9, 50.2}} << 49.9 << 50.2;
        // The lowest value comes in the third measurement and the highest in the fourth, so the
        // limits have to grow on both sides as the run goes on.
        QTest::newRow("grows over measurements")
            << QVector<QVector<double>>{{50.0, 50.1}, {50.05, 50.02}, {49.5, 50.0}, {50.0, 50.7}} << 49.5 << 50.7;
        QTest::newRow("NaN skipped") << QVector<QVector<double>>{{kNaN, 50.0}, {kNaN, kNaN}, {50.4, kNaN}}
                                     << 50.0 << 50.4;
        QTest::newRow("infinite skipped") << QVector<QVector<double>>{{kInf, 50.0}, {-kInf, 50.4}} << 50.0 << 50.4;
        // With no finite value the limits stay at 0.1 and 99.9.
        QTest::newRow("nothing finite") << QVector<QVector<double>>{{kNaN, kInf}} << 0.1 << 99.9;
    }
    void statistics()
    {
        QFETCH(QVector<QVector<double>>, measurements);
        QFETCH(double, ymin);
        QFETCH(double, ymax);
        auto dataset = makeDataset();
        // Created while the dataset is empty and fed one measurement at a time, like a model
        // during a run. `reloaded` below sees the same data in one go.
        CAllProbeResultsListModel live(dataset.get(), 42.0, testPreferences());
        auto liveTester = testModel(&live);
        for (const QVector<double>& frequencies : measurements)
        {
            appendMeasurement(*dataset, frequencies);
            const int index = dataset->Measurements()->size();
            // The run announces its first measurement as a loaded dataset.
            if (index == 1)
                live.reloadData();
            else
                live.measurementAdded(index);
        }
        // Reloaded from scratch the statistics come out the same.
        CAllProbeResultsListModel reloaded(dataset.get(), 42.0, testPreferences());
        auto reloadedTester = testModel(&reloaded);
        reloaded.reloadData();
        // The second reload must start the statistics afresh; it would show if the first pass were
        // carried over into the count or the limits.
        reloaded.reloadData();
        for (CAllProbeResultsListModel* model : {&live, &reloaded})
        {
            QCOMPARE(model->Ymin(), ymin);
            QCOMPARE(model->Ymax(), ymax);
            // The range is a difference of two doubles, so it is compared with a tolerance: 50.3 -
            // 50.0 is not exactly 0.3.
            QVERIFY(qFuzzyCompare(model->Range(), ymax - ymin));
            // Measurements are one second apart, so three of them end at kNoon + 2000. Timestamps
            // and the count include measurements without a finite value: "nothing finite" still
            // reports kNoon and one measurement.
            QCOMPARE(model->LatestTimestamp(), double(kNoon + (measurements.size() - 1) * 1000));
            QCOMPARE(model->FirstTimestamp(), double(kNoon));
            QCOMPARE(model->MeasurementsCount(), measurements.size());
        }
    }

    // The first measurement sets the limits to 42.0 and 42.001. The signals are then counted
    // against values inside and outside them.
    void statisticsNotifyOnlyOnChange()
    {
        auto dataset = makeGrid(1, 2);
        CAllProbeResultsListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        list.reloadData();
        QSignalSpy ymin(&list, &CAllProbeResultsListModel::YminChanged);
        QSignalSpy ymax(&list, &CAllProbeResultsListModel::YmaxChanged);
        QSignalSpy range(&list, &CAllProbeResultsListModel::RangeChanged);
        QSignalSpy latest(&list, &CAllProbeResultsListModel::LatestTimestampChanged);
        QSignalSpy first(&list, &CAllProbeResultsListModel::FirstTimestampChanged);
        // Inside the range seen so far.
        appendMeasurement(*dataset, {testFrequency(0, 0), testFrequency(0, 1)});
        list.measurementAdded(2);
        QCOMPARE(ymin.count() + ymax.count() + range.count(), 0);
        // The newer timestamp is reported even though the limits did not move.
        QCOMPARE(latest.count(), 1);
        appendMeasurement(*dataset, {testFrequency(0, 1) + 1.0, testFrequency(0, 0)});
        list.measurementAdded(3);
        // The new value 43.001 raises the maximum, and with it the range, once each. The other
        // probe's 42.0 equals the minimum, so that signal stays silent.
        QCOMPARE(ymax.count(), 1);
        QCOMPARE(ymax.at(0).at(0).toDouble(), testFrequency(0, 1) + 1.0);
        QCOMPARE(ymin.count(), 0);
        QCOMPARE(range.count(), 1);
        QCOMPARE(first.count(), 0);
    }

    // The timestamps are available without reloadData(), so they come from the dataset and not
    // from the rows. A position past the end gives the last timestamp, here kNoon + 2000 for 3 and
    // for 1000, while a negative one gives 0.0.
    void getTimestampAt()
    {
        auto dataset = makeGrid(3, 1);
        CAllProbeResultsListModel list(dataset.get(), 42.0, testPreferences());
        QCOMPARE(list.getTimestampAt(0), double(kNoon));
        QCOMPARE(list.getTimestampAt(2), double(kNoon + 2000));
        QCOMPARE(list.getTimestampAt(3), double(kNoon + 2000));
        QCOMPARE(list.getTimestampAt(1000), double(kNoon + 2000));
        QCOMPARE(list.getTimestampAt(-1), 0.0);
    }

    void clearDataAndDestructionRemoveTheRows()
    {
        auto dataset = makeGrid(3, 2);
        CAllProbeResultsListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        list.reloadData();
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        list.clearData();
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(removed.count(), 1);
        // 3 x 2 rows leave as one block, so the last removed row is 5.
        QCOMPARE(removed.at(0).at(2).toInt(), 5);
        // A second clear has no rows to remove and must stay silent: announcing an empty range
        // would be an invalid removal.
        list.clearData();
        QCOMPARE(removed.count(), 1);
        // Clearing forgets the statistics: the next values start them afresh.
        dataset->clear();
        appendMeasurement(*dataset, {70.0});
        list.reloadData();
        // One value of 70.0 is widened by 1.0 on both sides. Had the earlier minimum of 42.0
        // survived, it would show here.
        QCOMPARE(list.Ymin(), 69.0);
        QCOMPARE(list.Ymax(), 71.0);
        QCOMPARE(list.FirstTimestamp(), list.getTimestampAt(0));

        // Held by a plain pointer so that the test chooses the moment of deletion while the spy is
        // still there to record it.
        auto* owned = new CMeasurementsOnlyListModel(dataset.get(), 42.0, testPreferences());
        auto ownedTester = testModel(owned);
        owned->reloadData();
        QSignalSpy aboutToRemove(owned, &QAbstractItemModel::rowsAboutToBeRemoved);
        delete owned;
        QCOMPARE(aboutToRemove.count(), 1);
        // The destructor announces the removal of its single row, 0 to 0, so attached views can
        // let go of it before the model is gone.
        QCOMPARE(aboutToRemove.at(0).at(1).toInt(), 0);
        QCOMPARE(aboutToRemove.at(0).at(2).toInt(), 0);
    }

    void datasetDestroyedFirstReadsAsEmpty()
    {
        auto dataset = makeGrid(2, 2);
        CAllProbeResultsListModel list(dataset.get(), 42.0, testPreferences());
        auto tester = testModel(&list);
        list.reloadData();
        // The model still has its rows when the dataset goes. Reading one must give NaN and not
        // reach into the destroyed dataset.
        dataset.reset();
        QVERIFY(isNaN(roleAt(list, 0, CDatasetListModel::FrequencyRole)));
        QCOMPARE(list.getTimestampAt(0), 0.0);
        // Neither an announcement nor a reload may use the lost dataset; after the reload the
        // model is empty and its first timestamp is back at 0.0.
        list.measurementAdded(3);
        list.reloadData();
        QCOMPARE(list.rowCount(), 0);
        QCOMPARE(list.FirstTimestamp(), 0.0);
    }
};

QTEST_MAIN(tst_CDatasetListModel)
#include "tst_CDatasetListModel.moc"
