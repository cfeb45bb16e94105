/*
 * Checks the axis formatter that turns milliseconds since 1970, in UTC, into date labels. A label
 * is built from the origin plus the axis value, so the tests without an origin pass absolute
 * times. Values that cannot be expressed as a time give an empty label.
 */
#include "CDate3DAxisFormatter.h"

#include "utils/CUtils.h"

#include <QtTest>

#include <limits>
#include <memory>

// The formatter's labels are computed without rendering, so no OpenGL context is needed.
class tst_CDate3DAxisFormatter : public QObject
{
    Q_OBJECT

private slots:
    void labels_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("label");
        const QString full = QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz");
        QTest::newRow("zero") << 0.0 << full << "1970-01-01 00:00:00.000";
        // The part below a millisecond is cut off, not rounded: 1500.9 becomes 1500 ms, that is
        // 1.500 s.
        QTest::newRow("fraction dropped") << 1500.9 << full << "1970-01-01 00:00:01.500";
        QTest::newRow("2026") << 1768478645123.75 << full << "2026-01-15 12:04:05.123";
        QTest::newRow("chart format") << 1768478645123.0 << "'day' d, hh:mm:ss.zzz" << "day 15, 12:04:05.123";
        // Cutting goes towards zero, so -1000.5 becomes -1000. Rounding down would give -1001 and
        // a label ending in 58.999.
        QTest::newRow("before 1970") << -1000.5 << full << "1969-12-31 23:59:59.000";
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << full << "";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << full << "";
        // 1e19 exceeds the largest signed 64-bit integer, about 9.22e18. Converting such a double
        // is undefined in C++, so the formatter has to test the range first, as it does for NaN
        // and infinity.
        QTest::newRow("beyond 64 bits") << 1e19 << full << "";
    }
    void labels()
    {
        QFETCH(double, value);
        QFETCH(QString, format);
        QFETCH(QString, label);
        CDate3DAxisFormatter formatter;
        QCOMPARE(formatter.stringForValue(value, format), label);
    }

    void copiesAreDateFormatters()
    {
        CDate3DAxisFormatter formatter;
        // createNewInstance() passes ownership to the caller. It has to return the derived type,
        // since a plain value formatter would print numbers instead of dates.
        std::unique_ptr<QtDataVisualization::QValue3DAxisFormatter> copy(formatter.createNewInstance());
        auto* date = qobject_cast<CDate3DAxisFormatter*>(copy.get());
        QVERIFY(date != nullptr);
        QCOMPARE(date->stringForValue(0.0, "yyyy-MM-dd"), QStringLiteral("1970-01-01"));
    }

    // Values are plotted relative to the run's first time stamp, which the label adds back.
    void originIsAddedToTheValue()
    {
        CDate3DAxisFormatter formatter;
        QSignalSpy spy(&formatter, &CDate3DAxisFormatter::originChanged);
        // One day plus 500 ms. Adding the value 250 gives 750 ms into 2 January, and setting the
        // same origin twice signals once.
        formatter.setOrigin(86400000.0 + 500.0);
        formatter.setOrigin(86400000.0 + 500.0);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(formatter.stringForValue(250.0, "yyyy-MM-dd hh:mm:ss.zzz"), QStringLiteral("1970-01-02 00:00:00.750"));
    }
};

QTEST_MAIN(tst_CDate3DAxisFormatter)
#include "tst_CDate3DAxisFormatter.moc"
