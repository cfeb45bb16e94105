#include "LocalZoneForTests.h"
#include "ViewModelTestData.h"

#include "CChart2DData.h"
#include "CSeriesFeeder.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QtCharts/QLineSeries>
#include <QtTest>


using QtCharts::QLineSeries;

namespace {

// A table of `rows` rows (row 0 a header) that counts the reads of its date-time column: column
// 0 the row number, column 1 a date-time (one second per row), column 2 the value row * 2.
class CCountingTable : public QAbstractTableModel
{
public:
    explicit CCountingTable(int rows) : m_Rows(rows) {}
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_Rows; }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : 3; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole || index.row() == 0)
            return QVariant();
        switch (index.column())
        {
        case 0:
            return index.row();
        case 1:
            ++DateTimeReads;
            return QDateTime::fromMSecsSinceEpoch(kStart + index.row() * 1000LL, Qt::UTC);
        default:
            return index.row() * 2.0;
        }
    }
    void appendRow()
    {
        beginInsertRows(QModelIndex(), m_Rows, m_Rows);
        ++m_Rows;
        endInsertRows();
    }
    static constexpr qint64 kStart = 1797552000000LL;
    mutable int DateTimeReads = 0;

private:
    int m_Rows = 0;
};

// The chart model, counting the date-times its display role makes.
class CCountingChart : public CChart2DData
{
public:
    using CChart2DData::CChart2DData;
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == 1)
            ++DateTimeReads;
        return CChart2DData::data(index, role);
    }
    mutable int DateTimeReads = 0;
};

} // namespace

class tst_CSeriesFeeder : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { useZone(QByteArray()); }

    void aLongRunIsThinnedBeforeItIsRead_data()
    {
        QTest::addColumn<int>("measurements");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<int>("stride");
        QTest::newRow("below the limit") << 300 << 300 << 1;
        QTest::newRow("just above") << 301 << 300 << 2;
        QTest::newRow("1,000") << 1000 << 300 << 4;
        QTest::newRow("24 hours at 1/s") << 86400 << 300 << 512;
        QTest::newRow("no limit") << 5000 << 0 << 1;
    }
    // A rebuilt series reads the date-times of the rows it shows and of the latest row, no more.
    void aLongRunIsThinnedBeforeItIsRead()
    {
        QFETCH(int, measurements);
        QFETCH(int, maxPoints);
        QFETCH(int, stride);
        CCountingTable table(measurements + 1);
        QLineSeries series;
        CSeriesFeeder feeder;
        feeder.setMaxPoints(maxPoints);
        feeder.setModel(&table);
        feeder.addColumnSeries(&series, 1, 2, 1, true);
        feeder.feed();

        const int onStride = (measurements + stride - 1) / stride;
        const bool latestOffStride = (measurements - 1) % stride != 0;
        QCOMPARE(series.count(), onStride + (latestOffStride ? 1 : 0));
        QCOMPARE(table.DateTimeReads, series.count());
        for (int i = 0; i < onStride; ++i)
            QCOMPARE(series.at(i).y(), 2.0 * (1 + i * stride));
        QCOMPARE(series.at(series.count() - 1).y(), 2.0 * measurements);
        QCOMPARE(series.at(0).x(), double(CCountingTable::kStart + 1000));
    }

    // While a run grows, each feed reads the new row (and the latest) only, also when the stride
    // doubles: the rows kept are not read again.
    void aGrowingRunReadsOnlyItsNewRows()
    {
        CCountingTable table(2);
        QLineSeries series;
        CSeriesFeeder feeder;
        feeder.setMaxPoints(50);
        feeder.setModel(&table);
        feeder.addColumnSeries(&series, 1, 2, 1, true);
        feeder.feed();
        const int appended = 2000;
        for (int i = 0; i < appended; ++i)
        {
            table.appendRow();
            feeder.feed();
            QVERIFY(series.count() <= 51);
            QCOMPARE(series.at(series.count() - 1).y(), 2.0 * (table.rowCount() - 1));
        }
        QVERIFY2(table.DateTimeReads <= 2 * (appended + 1), qPrintable(QString::number(table.DateTimeReads)));
    }

    void chartTimesAreTheDateTimesInstants_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::newRow("Berlin") << QByteArray("Europe/Berlin");
        QTest::newRow("TZ unset") << QByteArray();
    }
    // Through the chart model's "epochMsecs" role the points get the instants that the
    // measurements' date-times give, across both clock changes of a year; a reading the clocks
    // skip is left out, as its date-time is not valid. No date-time is made for it.
    void chartTimesAreTheDateTimesInstants()
    {
        QFETCH(QByteArray, zone);
        useZone(zone);
        auto dataset = makeDataset();
        // Every 10 minutes from 00:05 to 03:55 on the days Berlin's clocks change in 2026.
        QVector<quint64> readings;
        const auto at = [](int month, int day) { return static_cast<quint64>(reading(2026, month, day, 0, 5)); };
        for (const quint64 day : {at(3, 29), at(10, 25)})
            for (int i = 0; i < 24; ++i)
                readings << day + static_cast<quint64>(i) * 600000ULL;
        for (int i = 0; i < readings.size(); ++i)
            dataset->appendMeasurement(makeMeasurement(i + 1, readings.at(i), {42.0 + i * 0.001}));
        CCountingChart chart(dataset.get(), 42.0, nullptr, false);
        chart.reloadData();
        QLineSeries series;
        CSeriesFeeder feeder;
        feeder.setModel(&chart);
        feeder.addColumnSeries(&series, 1, 2, 1, true);
        feeder.feed();
        QCOMPARE(chart.DateTimeReads, 0);

        QVector<QPointF> expected;
        for (int i = 0; i < readings.size(); ++i)
        {
            QDateTime* dateTime = dataset->Measurements()->at(i)->DateTime();
            if (dateTime->isValid())
                expected << QPointF(double(dateTime->toMSecsSinceEpoch()), 42.0 + i * 0.001);
        }
        if (zone == "Europe/Berlin")
            QCOMPARE(expected.size(), readings.size() - 6);
        QCOMPARE(series.pointsVector(), expected);
    }
};

QTEST_MAIN(tst_CSeriesFeeder)
#include "tst_CSeriesFeeder.moc"
