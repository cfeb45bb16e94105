/*
 * Drives CChart2DData as a chart table and as the source of axis ranges, with frequencies or
 * slopes as values. The tests build a CDataset with the helpers, attach a model to it, then bring
 * the data in either through reloadData for the whole dataset or through measurementAdded for one
 * measurement. The dataset must hold the measurement before the model is told of it, because the
 * call passes just a 1-based index. Several tests follow both paths and require equal results.
 * Signal spies check which changes are announced, while a QAbstractItemModelTester watches the row
 * and column signals.
 */
#include "ViewModelTestData.h"

#include "CChart2DData.h"

#include <QSignalSpy>
#include <QtTest>

#include <cmath>

namespace {

// An index outside the table comes back from index() as an invalid one, so this also probes
// positions beyond the last row or column.
QVariant cell(const QAbstractItemModel& model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role);
}

// The tolerance is absolute below 1 and relative above it. For b = 50 it is 5e-8, a tenth of the
// smallest frequency margin checked here (5e-7), and for 1.2e300 it grows along. A NaN on either
// side makes the comparison false, so a NaN range fails the test.
bool near(double a, double b)
{
    return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(b));
}

// Runs a live run into the model: the first measurement as a loaded dataset, the others appended.
void feedRun(CChart2DData& chart, CDataset& dataset, const QVector<QVector<double>>& measurements, bool slopes)
{
    for (const QVector<double>& values : measurements)
    {
        // In slope mode the values become the slopes and each probe gets the same frequency, 50.0,
        // so the expected range can come from the slopes alone.
        if (slopes)
            appendMeasurement(dataset, QVector<double>(values.size(), 50.0), values);
        else
            appendMeasurement(dataset, values);
        // The dataset size after the append is the 1-based index of the new measurement. A second
        // feedRun on the same dataset therefore carries on with the next index instead of starting
        // at 1 again.
        chart.measurementAdded(dataset.Measurements()->size());
    }
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot named with the suffix _data
// supplies the rows that its partner reads with QFETCH. The local order inside the tests matters
// too: dataset, then chart, then tester, so that they are destroyed in reverse and the chart goes
// before the data it reads.
class tst_CChart2DData : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the tests, which take their preferences from the services of the
    // application instance.
    void initTestCase() { initModelTestEnvironment(); }
    // Runs before each test function and each data row. The preferences are shared, so without
    // this the tesla unit set in tableLayout would carry over into the tests that expect MHz.
    void init() { testUserPreferences()->setPlotUnit(CUnit::MHZ); }

    void freshModel_data()
    {
        QTest::addColumn<bool>("slopeMode");
        QTest::addColumn<double>("ymin");
        QTest::addColumn<double>("ymax");
        QTest::newRow("frequency") << false << 0.1 << 99.9;
        QTest::newRow("slope") << true << 0.01 << 9.99;
    }
    void freshModel()
    {
        QFETCH(bool, slopeMode);
        QFETCH(double, ymin);
        QFETCH(double, ymax);
        auto dataset = makeDataset();
        CChart2DData chart(dataset.get(), 42.0, testPreferences(), slopeMode);
        auto tester = testModel(&chart);
        QVERIFY(chart.Visible());
        QVERIFY(near(chart.Ymin(), ymin));
        QVERIFY(near(chart.Ymax(), ymax));
        QCOMPARE(chart.Xmin(), 1.0);
        QCOMPARE(chart.Xmax(), 2.0);
        // Range starts at 1.0 and not at Ymax - Ymin, which would be 99.8 or 9.98 here. It equals
        // that difference once a measurement has been taken in, as valueRanges checks.
        QCOMPARE(chart.Range(), 1.0);
        QCOMPARE(chart.MeasurementsCount(), 0);
        QCOMPARE(chart.ProbeArraySize(), 1);
        QCOMPARE(chart.XminDateTime(), CUtils::msecsToDateTime(0));
        QCOMPARE(chart.XmaxDateTime(), CUtils::msecsToDateTime(2000));
        QCOMPARE(chart.rowCount(), 0);
        QCOMPARE(chart.columnCount(), 0);

        // An empty dataset stays without rows and columns.
        QSignalSpy reset(&chart, &QAbstractItemModel::modelReset);
        // The table is already empty, so reloading an empty dataset must not emit modelReset. The
        // index 1 that follows names no measurement and must leave the default range alone.
        chart.reloadData();
        chart.measurementAdded(1);
        QCOMPARE(chart.rowCount(), 0);
        QCOMPARE(chart.columnCount(), 0);
        QCOMPARE(reset.count(), 0);
        QVERIFY(near(chart.Ymax(), ymax));
    }

    void tableLayout()
    {
        auto dataset = makeDataset();
        // The three probes cover a plain value, a second one for the conversion, and a non-finite
        // one: NaN as a frequency, infinity as a slope. The table has to hand these out unchanged
        // even though the ranges ignore them.
        CMeasurement* first = appendMeasurement(*dataset, {84.0, 21.0, kNaN}, {0.5, -1.5, kInf});
        CChart2DData frequencies(dataset.get(), 42.0, testPreferences(), false);
        CChart2DData slopes(dataset.get(), 42.0, testPreferences(), true);
        auto frequencyTester = testModel(&frequencies);
        auto slopeTester = testModel(&slopes);
        frequencies.reloadData();
        slopes.reloadData();
        // One header row plus one measurement gives 2 rows; the index and date columns plus three
        // probes give 5 columns.
        QCOMPARE(frequencies.rowCount(), 2);
        QCOMPARE(frequencies.columnCount(), 5);
        QCOMPARE(frequencies.ProbeArraySize(), 3);
        QCOMPARE(frequencies.MeasurementsCount(), 1);

        // Header row: probe numbers from column 2 on, nothing over the index and date columns.
        QVERIFY(!cell(frequencies, 0, 0).isValid());
        QVERIFY(!cell(frequencies, 0, 1).isValid());
        QCOMPARE(cell(frequencies, 0, 2).toInt(), 11);
        QCOMPARE(cell(frequencies, 0, 4).toInt(), 13);
        QCOMPARE(cell(frequencies, 1, 0).toInt(), 1);
        QCOMPARE(cell(frequencies, 1, 1).toDateTime(), *first->DateTime());

        // The unit changes after reloadData and no reload follows, so cells have to be converted
        // when they are read. The 42.0 given to the constructor is the divisor: 84.0 MHz reads as
        // 2.0 and 21.0 MHz as 0.5.
        testUserPreferences()->setPlotUnit(CUnit::TESLA);
        QCOMPARE(cell(frequencies, 1, 2).toDouble(), 2.0);
        QCOMPARE(cell(frequencies, 1, 3).toDouble(), 0.5);
        QVERIFY(std::isnan(cell(frequencies, 1, 4).toDouble()));
        // Slopes are never converted.
        QCOMPARE(cell(slopes, 1, 2).toDouble(), 0.5);
        QCOMPARE(cell(slopes, 1, 3).toDouble(), -1.5);
        QCOMPARE(cell(slopes, 1, 4).toDouble(), kInf);

        // Only the display role, only cells inside the table.
        QVERIFY(!cell(frequencies, 1, 2, Qt::UserRole + 3).isValid());
        QVERIFY(!cell(frequencies, 2, 2).isValid());
        QVERIFY(!cell(frequencies, 1, 5).isValid());
    }

    void firstMeasurementAppendedToAnEmptyTable()
    {
        auto dataset = makeDataset();
        CChart2DData chart(dataset.get(), 42.0, testPreferences(), false);
        auto tester = testModel(&chart);
        QSignalSpy columns(&chart, &QAbstractItemModel::columnsInserted);
        QSignalSpy rows(&chart, &QAbstractItemModel::rowsInserted);
        appendMeasurement(*dataset, {50.0, 50.5});
        chart.measurementAdded(1);
        // The columns, then the header row with the measurement.
        QCOMPARE(columns.count(), 1);
        // Argument 2 of columnsInserted is the last inserted column: two fixed columns and two
        // probes make columns 0 to 3.
        QCOMPARE(columns.at(0).at(2).toInt(), 3);
        QCOMPARE(rows.count(), 1);
        QCOMPARE(rows.at(0).at(1).toInt(), 0);
        QCOMPARE(rows.at(0).at(2).toInt(), 1);
        QCOMPARE(chart.rowCount(), 2);
        QCOMPARE(chart.columnCount(), 4);

        appendMeasurement(*dataset, {50.0, 50.5});
        chart.measurementAdded(2);
        QCOMPARE(rows.count(), 2);
        // The header takes row 0, so measurement n sits in row n. Later measurements add a single
        // row, here row 2, and no second header.
        QCOMPARE(rows.at(1).at(1).toInt(), 2);
        QCOMPARE(rows.at(1).at(2).toInt(), 2);
        QCOMPARE(chart.rowCount(), 3);
        // Xmax is one more than the number of measurements: 2 measurements give 3.0.
        QCOMPARE(chart.Xmax(), 3.0);
        QCOMPARE(chart.MeasurementsCount(), 2);

        // Indexes naming no measurement: no row, no range change.
        QSignalSpy ymax(&chart, &CChart2DData::YmaxChanged);
        chart.measurementAdded(5);
        chart.measurementAdded(0);
        QCOMPARE(rows.count(), 2);
        QCOMPARE(chart.rowCount(), 3);
        QCOMPARE(ymax.count(), 0);

        // The dataset emptied and refilled with another probe count: re-read as a whole.
        dataset->clear();
        // The index starts at 1 again while the model still shows two measurements and four
        // columns. Appending a row would leave the old rows in place, so one modelReset and a
        // table of 2 rows and 5 columns are expected.
        appendMeasurement(*dataset, {51.0, 51.0, 51.0});
        QSignalSpy reset(&chart, &QAbstractItemModel::modelReset);
        chart.measurementAdded(1);
        QCOMPARE(reset.count(), 1);
        QCOMPARE(chart.rowCount(), 2);
        QCOMPARE(chart.columnCount(), 5);
    }

    void valueRanges_data()
    {
        QTest::addColumn<bool>("slopeMode");
        QTest::addColumn<QVector<QVector<double>>>("measurements");
        QTest::addColumn<double>("ymin");
        QTest::addColumn<double>("ymax");
        // The expected limits match values rounded to 1e-6 with a margin of 5e-6: 63.8630004
        // becomes 63.863000 and then 63.862995, and 63.8630106 becomes 63.863011 and then
        // 63.863016.
        QTest::newRow("frequency example")
            << false << QVector<QVector<double>>{{63.8630004, 63.8630106}} << 63.862995 << 63.863016;
        // With no spread the margin is 5e-7: 50.0000004 rounds to 50.000000, which gives
        // 49.9999995 to 50.0000005.
        QTest::newRow("equal frequencies: reduced margin")
            << false << QVector<QVector<double>>{{50.0000004, 50.0000004}, {50.0000004}} << 49.9999995 << 50.0000005;
        // The first row gives 49.999995 to 50.001005 and 50.0004 lies inside it. 50.01 lies
        // outside, and the range then grows past the new value on both sides, by about a tenth of
        // its new width.
        QTest::newRow("grow only, then widened")
            << false << QVector<QVector<double>>{{50.0, 50.001}, {50.0004}, {50.01}} << 49.998994 << 50.0110015;
        QTest::newRow("frequency NaN") << false << QVector<QVector<double>>{{kNaN, kNaN}} << 0.1 << 99.9;
        QTest::newRow("NaN then values")
            << false << QVector<QVector<double>>{{kNaN, kNaN}, {kNaN, 50.0, 50.001}} << 49.999995 << 50.001005;
        QTest::newRow("negative slopes") << true << QVector<QVector<double>>{{-3.0, -2.0}} << -3.5 << -1.5;
        // The first row gives -0.5 to 1.5. The value 10.0 with the reduced margin of 0.05 reaches
        // 10.05, and both ends then move out by 1.1, to -1.6 and 11.15.
        QTest::newRow("slopes widened") << true << QVector<QVector<double>>{{0.0, 1.0}, {10.0}} << -1.6 << 11.15;
        QTest::newRow("slope grow only")
            << true << QVector<QVector<double>>{{1.0, 2.0}, {1.5}, {kNaN}} << 0.5 << 2.5;
        QTest::newRow("infinite slope ignored") << true << QVector<QVector<double>>{{kInf, 1.0, 1.2, -kInf}} << 0.95 << 1.25;
        QTest::newRow("only infinite slopes") << true << QVector<QVector<double>>{{kInf, -kInf}} << 0.01 << 9.99;
        // The spread of 2e300 is still finite, and a tenth of it, 0.2e300, is added at each end.
        // Larger slopes could overflow the subtraction, which is why the test also requires Range
        // to be finite.
        QTest::newRow("huge slope")
            << true << QVector<QVector<double>>{{1e300, -1e300}} << -1.2e300 << 1.2e300;
    }
    void valueRanges()
    {
        QFETCH(bool, slopeMode);
        QFETCH(QVector<QVector<double>>, measurements);
        QFETCH(double, ymin);
        QFETCH(double, ymax);
        auto dataset = makeDataset();
        CChart2DData live(dataset.get(), 42.0, testPreferences(), slopeMode);
        auto liveTester = testModel(&live);
        feedRun(live, *dataset, measurements, slopeMode);
        // A fresh model reloaded over the whole dataset comes to the same ranges.
        CChart2DData reloaded(dataset.get(), 42.0, testPreferences(), slopeMode);
        auto reloadedTester = testModel(&reloaded);
        reloaded.reloadData();
        for (CChart2DData* chart : {&live, &reloaded})
        {
            // On failure the value is printed with 17 significant digits, enough to tell
            // neighbouring doubles apart.
            QVERIFY2(near(chart->Ymin(), ymin), qPrintable(QString::number(chart->Ymin(), 'g', 17)));
            QVERIFY2(near(chart->Ymax(), ymax), qPrintable(QString::number(chart->Ymax(), 'g', 17)));
            QVERIFY(std::isfinite(chart->Range()));
            QVERIFY(near(chart->Range(), chart->Ymax() - chart->Ymin()));
            // Measurements holding nothing but NaN or infinite values still count for the X axis
            // and still get a row, although they leave the Y range as it was.
            QCOMPARE(chart->Xmax(), double(measurements.size() + 1));
            QCOMPARE(chart->rowCount(), measurements.size() + 1);
        }
    }

    void timeRange_data()
    {
        QTest::addColumn<QVector<qint64>>("offsets");  // ms after 12:00:00.000
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::newRow("first") << QVector<qint64>{400} << qint64(0) << qint64(1000);
        QTest::newRow("first on a whole second") << QVector<qint64>{0} << qint64(0) << qint64(1000);
        // The start is the first timestamp cut to its whole second. The end is the second after
        // the newest measurement: 5000 and 5001 both give 6000.
        QTest::newRow("second later") << QVector<qint64>{400, 5000} << qint64(0) << qint64(6000);
        QTest::newRow("second with milliseconds") << QVector<qint64>{400, 5001} << qint64(0) << qint64(6000);
        // A second measurement that is not later than the start cannot set the end that way, so
        // the end is expected two seconds after the start.
        QTest::newRow("second before the first") << QVector<qint64>{400, -3000} << qint64(0) << qint64(2000);
        QTest::newRow("second on the base") << QVector<qint64>{0, 0} << qint64(0) << qint64(2000);
        // The end follows the newest measurement and not the latest time, so it may move back:
        // 9500 would give 10000, then 3200 gives 4000.
        QTest::newRow("third earlier than second")
            << QVector<qint64>{0, 9500, 3200} << qint64(0) << qint64(4000);
    }
    void timeRange()
    {
        QFETCH(QVector<qint64>, offsets);
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        auto dataset = makeDataset();
        CChart2DData chart(dataset.get(), 42.0, testPreferences(), false);
        auto tester = testModel(&chart);
        for (int i = 0; i < offsets.size(); ++i)
        {
            // appendMeasurement would force timestamps one second apart, so the measurement is
            // made directly with its own offset. The sum is done in signed numbers because offsets
            // can be negative.
            dataset->appendMeasurement(makeMeasurement(i + 1, quint64(qint64(kNoon) + offsets.at(i)), {50.0}));
            chart.measurementAdded(i + 1);
        }
        QCOMPARE(chart.XminDateTime(), CUtils::msecsToDateTime(quint64(qint64(kNoon) + from)));
        QCOMPARE(chart.XmaxDateTime(), CUtils::msecsToDateTime(quint64(qint64(kNoon) + to)));
        QCOMPARE(chart.XminDateTime().time().toString("hh:mm:ss.zzz"), QStringLiteral("12:00:00.000"));

        // Reloaded, the range comes out the same and each end is announced once.
        CChart2DData reloaded(dataset.get(), 42.0, testPreferences(), false);
        auto reloadedTester = testModel(&reloaded);
        QSignalSpy fromChanged(&reloaded, &CChart2DData::XminDateTimeChanged);
        QSignalSpy toChanged(&reloaded, &CChart2DData::XmaxDateTimeChanged);
        reloaded.reloadData();
        QCOMPARE(reloaded.XminDateTime(), chart.XminDateTime());
        QCOMPARE(reloaded.XmaxDateTime(), chart.XmaxDateTime());
        // The start may already have the right value, so no signal is allowed as well. For the end
        // exactly one is required: ends passed on the way, such as 10000 in the last row, must not
        // be announced.
        QVERIFY(fromChanged.count() <= 1);
        QCOMPARE(toChanged.count(), 1);
        QCOMPARE(toChanged.at(0).at(0).toDateTime(), chart.XmaxDateTime());
    }

    void resetRanges_data()
    {
        QTest::addColumn<bool>("slopeMode");
        QTest::newRow("frequency") << false;
        QTest::newRow("slope") << true;
    }
    void resetRanges()
    {
        QFETCH(bool, slopeMode);
        auto dataset = makeGrid(3, 2);
        CChart2DData chart(dataset.get(), 42.0, testPreferences(), slopeMode);
        CChart2DData fresh(dataset.get(), 42.0, testPreferences(), slopeMode);
        auto tester = testModel(&chart);
        auto freshTester = testModel(&fresh);
        chart.reloadData();
        const QDateTime from = chart.XminDateTime();
        const QDateTime to = chart.XmaxDateTime();
        QCOMPARE(chart.Xmax(), 4.0);
        // The three measurements are one second apart, so the time range is wider than that of a
        // single measurement. This makes the later check that resetRanges keeps it meaningful.
        QVERIFY(to > from.addSecs(1));

        QSignalSpy reset(&chart, &QAbstractItemModel::modelReset);
        chart.resetRanges();
        QCOMPARE(reset.count(), 1);
        QCOMPARE(chart.Ymin(), fresh.Ymin());
        QCOMPARE(chart.Ymax(), fresh.Ymax());
        QCOMPARE(chart.Xmin(), 1.0);
        QCOMPARE(chart.Xmax(), 2.0);
        QCOMPARE(chart.Range(), 1.0);
        QCOMPARE(chart.MeasurementsCount(), 0);
        QCOMPARE(chart.ProbeArraySize(), 1);
        // Unlike the Y range, the X range and the counts, the two date limits survive resetRanges.
        QCOMPARE(chart.XminDateTime(), from);
        QCOMPARE(chart.XmaxDateTime(), to);

        // The next value takes the range as a fresh model would.
        appendMeasurement(*dataset, {50.0, 50.001}, {1.0, 2.0});
        chart.measurementAdded(4);
        // The comparison model sits on the same dataset but was never loaded, so it supplies the
        // expected Y range without fixed numbers. Limits left over from the grid's values in the
        // first model would show up as a difference.
        fresh.measurementAdded(4);
        QCOMPARE(chart.Ymin(), fresh.Ymin());
        QCOMPARE(chart.Ymax(), fresh.Ymax());
    }

    void propertiesNotifyOnlyOnChange()
    {
        auto dataset = makeDataset();
        CChart2DData chart(dataset.get(), 42.0, testPreferences(), false);
        auto tester = testModel(&chart);
        feedRun(chart, *dataset, {{50.0, 50.001}}, false);
        QSignalSpy ymin(&chart, &CChart2DData::YminChanged);
        QSignalSpy ymax(&chart, &CChart2DData::YmaxChanged);
        QSignalSpy range(&chart, &CChart2DData::RangeChanged);
        QSignalSpy xmax(&chart, &CChart2DData::XmaxChanged);
        QSignalSpy xmin(&chart, &CChart2DData::XminChanged);
        // 50.0005 lies within 49.999995 to 50.001005, so the Y limits stay silent, while the
        // second measurement moves Xmax from 2.0 to 3.0.
        feedRun(chart, *dataset, {{50.0005}}, false);
        QCOMPARE(ymin.count() + ymax.count() + range.count() + xmin.count(), 0);
        QCOMPARE(xmax.count(), 1);
        QCOMPARE(xmax.at(0).at(0).toDouble(), 3.0);
        QSignalSpy visible(&chart, &CChart2DData::VisibleChanged);
        // A new model is already visible, so setting true must emit nothing and the single signal
        // comes from setting false.
        chart.setVisible(true);
        chart.setVisible(false);
        QCOMPARE(visible.count(), 1);
    }

    void datasetDestroyedFirstReadsAsEmpty()
    {
        auto dataset = makeGrid(2, 2);
        CChart2DData chart(dataset.get(), 42.0, testPreferences(), false);
        auto tester = testModel(&chart);
        chart.reloadData();
        // The model does not own the dataset and must notice that it is gone. Reading a cell that
        // existed before has to give an invalid value even before reloadData empties the table.
        dataset.reset();
        QVERIFY(!cell(chart, 1, 2).isValid());
        chart.reloadData();
        QCOMPARE(chart.rowCount(), 0);
        QCOMPARE(chart.columnCount(), 0);
    }
};

// Generates main() with the application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_CChart2DData)
#include "tst_CChart2DData.moc"
