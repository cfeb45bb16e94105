/*
 * Compares the conversion between local wall-clock readings and instants with what a local
 * QDateTime answers, across zones, clock changes and threads. A reading is a wall-clock time
 * counted in milliseconds as if it were UTC, so the same reading() helper also writes down the
 * expected UTC instants. The tests set the zone first, then convert, and cleanup() resets it,
 * since the zone belongs to the whole process. The measurement tests check that the same rules
 * hold for a time stamp and for a date-time written into a measurement.
 */
#include "LocalZoneForTests.h"

#include "results/CMeasurement.h"
#include "utils/CLocalTime.h"
#include "utils/CUtils.h"

#include <QDateTime>
#include <QtTest>

#include <thread>

namespace {

// What a local date-time of the reading says, the way the charts used to read it.
struct sQtAnswer
{
    bool Valid = false;
    qint64 Epoch = 0;
};
// An invalid date-time gives Epoch 0, which is also a real instant, so Valid has to be compared
// before Epoch means anything.
sQtAnswer qtAnswer(qint64 wallClock)
{
    const QDateTime dateTime = CUtils::msecsToDateTime(static_cast<quint64>(wallClock));
    return {dateTime.isValid(), dateTime.isValid() ? dateTime.toMSecsSinceEpoch() : 0};
}

// The reading of an instant, as the chart's date-time axis shows it.
qint64 readingOf(qint64 epoch)
{
    // The way back from an instant to a reading. In a repeated hour two instants give the same
    // reading, which is why the tests compare readings where QDateTime may choose either one.
    return CLocalTime::wallClockMsecs(QDateTime::fromMSecsSinceEpoch(epoch, Qt::LocalTime));
}

} // namespace

class tst_CLocalTime : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void sameInstantsAsALocalDateTime_data();
    void sameInstantsAsALocalDateTime();
    void changedClocksAtTheirSecond_data();
    void changedClocksAtTheirSecond();
    void wallClockOfADateTime();
    void aMeasurementsInstantIsItsDateTimes_data();
    void aMeasurementsInstantIsItsDateTimes();
    void aZoneChangeIsFollowed();
    void aZoneChangeIsFoundWithoutBeingTold();
    void otherThreadsConvertTheSame();
};

void tst_CLocalTime::cleanup()
{
    // The zone stays set for the process, so each test and each data row hands on the unset zone,
    // whether it passed or failed.
    useZone(QByteArray());
}

void tst_CLocalTime::sameInstantsAsALocalDateTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("from");
    QTest::addColumn<qint64>("to");
    QTest::addColumn<qint64>("step");

    // These are qint64 so that the products and the step column have the type that QFETCH asks
    // for; a plain int in the column would not match.
    const qint64 minute = 60 * 1000;
    const qint64 hour = 60 * minute;
    // Around the changes every 7 minutes and 13.5 seconds, over a year every 97 minutes.
    QTest::newRow("Berlin, spring 2021") << QByteArray("Europe/Berlin") << reading(2021, 3, 27, 12, 0)
                                         << reading(2021, 3, 29, 0, 0) << 433500LL;
    QTest::newRow("Berlin, autumn 2021") << QByteArray("Europe/Berlin") << reading(2021, 10, 30, 12, 0)
                                         << reading(2021, 11, 1, 0, 0) << 433500LL;
    // 97 minutes shares no factor with a day's 1440, so the samples wander through all times of
    // day instead of hitting the same ones: 525600 minutes give 5419 readings.
    QTest::newRow("Berlin, a year") << QByteArray("Europe/Berlin") << reading(2026, 1, 1, 0, 0)
                                    << reading(2027, 1, 1, 0, 0) << 97 * minute;
    QTest::newRow("New York, spring 2026") << QByteArray("America/New_York") << reading(2026, 3, 7, 12, 0)
                                           << reading(2026, 3, 9, 0, 0) << 433500LL;
    QTest::newRow("New York, autumn 2026") << QByteArray("America/New_York") << reading(2026, 10, 31, 12, 0)
                                           << reading(2026, 11, 2, 0, 0) << 433500LL;
    // Half an hour of daylight-saving time, and an offset of 5:45.
    QTest::newRow("Lord Howe, a year") << QByteArray("Australia/Lord_Howe") << reading(2025, 1, 1, 0, 0)
                                       << reading(2026, 1, 1, 0, 0) << 97 * minute;
    QTest::newRow("Kathmandu, a day") << QByteArray("Asia/Kathmandu") << reading(2026, 5, 1, 0, 0)
                                      << reading(2026, 5, 2, 0, 0) << 7 * minute;
    // The leading colon makes TZ name a zone file by its path, so this row needs that file on the
    // machine. The range is four hours around the repeated hour.
    QTest::newRow("Berlin as a file, autumn 2021")
        << QByteArray(":/usr/share/zoneinfo/Europe/Berlin") << reading(2021, 10, 31, 0, 0)
        << reading(2021, 10, 31, 4, 0) << 433500LL;
    // A zone given as a rule, without a zone file. "CET-1" lies one hour east of UTC, as the sign
    // is reversed here; the clocks change on the last Sunday of March at 02:00, the default hour,
    // and of October at 03:00. The row name contains "spring", so the count of skipped readings is
    // checked as well.
    QTest::newRow("rule text, spring 2026") << QByteArray("CET-1CEST,M3.5.0,M10.5.0/3") << reading(2026, 3, 29, 0, 0)
                                            << reading(2026, 3, 29, 5, 0) << 433500LL;
    QTest::newRow("UTC") << QByteArray("UTC") << reading(2026, 3, 1, 0, 0) << reading(2026, 3, 2, 0, 0) << hour;
    // The system zone, whatever it is here.
    QTest::newRow("TZ unset, a year") << QByteArray() << reading(2026, 1, 1, 0, 0) << reading(2027, 1, 1, 0, 0)
                                      << 97 * minute;
    // Readings that QDateTime converts along paths of its own.
    QTest::newRow("Berlin, first days of 1970") << QByteArray("Europe/Berlin") << reading(1970, 1, 1, 0, 0)
                                                << reading(1970, 1, 4, 0, 0) << 97 * minute;
    // At the start of the row above, instants lie before the epoch: midnight of 1 January 1970 in
    // Berlin is -3600000 ms. A negative result is therefore valid and cannot serve as an error
    // mark.
    QTest::newRow("Berlin, 2037 and after") << QByteArray("Europe/Berlin") << reading(2037, 12, 28, 0, 0)
                                            << reading(2038, 1, 3, 0, 0) << 97 * minute;
}

// Every reading gives the instant (or the invalid date-time) that a local QDateTime gives; where
// the clocks went back the reading's first occurrence, which reads the same.
void tst_CLocalTime::sameInstantsAsALocalDateTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, from);
    QFETCH(qint64, to);
    QFETCH(qint64, step);
    useZone(zone);
    int skipped = 0;
    for (qint64 wallClock = from; wallClock < to; wallClock += step)
    {
        qint64 epoch = 0;
        const bool valid = CLocalTime::toEpochMsecs(wallClock, epoch);
        const sQtAnswer qt = qtAnswer(wallClock);
        // The reading is formatted as UTC so that a failure message shows the wall-clock time
        // itself, not shifted by the zone under test. The bytes are kept in a variable because the
        // macros take a bare pointer into them.
        const QByteArray where = QDateTime::fromMSecsSinceEpoch(wallClock, Qt::UTC).toString(Qt::ISODateWithMs).toLatin1();
        QVERIFY2(valid == qt.Valid, where.constData());
        if (!valid)
        {
            ++skipped;
            continue;
        }
        // The round trip has to give the reading back exactly, whichever instant QDateTime chose.
        QVERIFY2(readingOf(epoch) == wallClock, where.constData());
        // The two may differ only in a repeated hour. Berlin's 02:30 on 31 October 2021 is 00:30
        // UTC and again 01:30 UTC: QDateTime may give the second, while the conversion must give
        // the first, so its value is the smaller.
        if (epoch != qt.Epoch)
        {
            QVERIFY2(readingOf(qt.Epoch) == wallClock, where.constData());
            QVERIFY2(epoch < qt.Epoch, where.constData());
        }
    }
    // A step of 7 min 13.5 s falls about eight times into a skipped hour.
    if (QByteArray(QTest::currentDataTag()).contains("spring"))
        QVERIFY(skipped >= 4);
}

void tst_CLocalTime::changedClocksAtTheirSecond_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<qint64>("wallClock");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("epoch");

    const QByteArray berlin("Europe/Berlin");
    // 28 March 2021: 02:00 CET became 03:00 CEST (01:00 UTC). 31 October 2021: 03:00 CEST became
    // 02:00 CET (01:00 UTC).
    QTest::newRow("before spring") << berlin << reading(2021, 3, 28, 1, 59, 59, 999) << true
                                   << reading(2021, 3, 28, 0, 59, 59, 999);
    // In the rows marked invalid the epoch of 0 is only a filler, which the test does not compare.
    QTest::newRow("first skipped") << berlin << reading(2021, 3, 28, 2, 0) << false << 0LL;
    QTest::newRow("last skipped") << berlin << reading(2021, 3, 28, 2, 59, 59, 999) << false << 0LL;
    // One millisecond after the last skipped reading the clocks are on summer time: 03:00 minus
    // two hours is 01:00 UTC, directly after the 00:59:59.999 of the row "before spring".
    QTest::newRow("after spring") << berlin << reading(2021, 3, 28, 3, 0) << true << reading(2021, 3, 28, 1, 0);
    QTest::newRow("before repeat") << berlin << reading(2021, 10, 31, 1, 59, 59, 999) << true
                                   << reading(2021, 10, 30, 23, 59, 59, 999);
    QTest::newRow("repeated, first") << berlin << reading(2021, 10, 31, 2, 0) << true << reading(2021, 10, 31, 0, 0);
    QTest::newRow("repeated, last") << berlin << reading(2021, 10, 31, 2, 59, 59, 999) << true
                                    << reading(2021, 10, 31, 0, 59, 59, 999);
    // From the row above to this one the reading advances by 1 ms but the instant by an hour and 1
    // ms, from 00:59:59.999 to 02:00 UTC. The second pass through the repeated hour is left out.
    QTest::newRow("after repeat") << berlin << reading(2021, 10, 31, 3, 0) << true << reading(2021, 10, 31, 2, 0);
    QTest::newRow("summer") << berlin << reading(2026, 7, 1, 12, 0, 0, 250) << true
                            << reading(2026, 7, 1, 10, 0, 0, 250);
    QTest::newRow("winter") << berlin << reading(2026, 1, 15, 8, 30, 0, 125) << true
                            << reading(2026, 1, 15, 7, 30, 0, 125);
    QTest::newRow("UTC summer") << QByteArray("UTC") << reading(2026, 7, 1, 12, 0) << true
                                << reading(2026, 7, 1, 12, 0);
}

void tst_CLocalTime::changedClocksAtTheirSecond()
{
    QFETCH(QByteArray, zone);
    QFETCH(qint64, wallClock);
    QFETCH(bool, valid);
    QFETCH(qint64, epoch);
    useZone(zone);
    // Starts at a value no row expects, so a conversion that reports success without writing a
    // result is noticed.
    qint64 converted = -1;
    QCOMPARE(CLocalTime::toEpochMsecs(wallClock, converted), valid);
    if (valid)
        QCOMPARE(converted, epoch);
    QCOMPARE(qtAnswer(wallClock).Valid, valid);
}

void tst_CLocalTime::wallClockOfADateTime()
{
    useZone("Europe/Berlin");
    const qint64 summer = reading(2026, 7, 1, 12, 0, 0, 250);
    QCOMPARE(CLocalTime::wallClockMsecs(CUtils::msecsToDateTime(static_cast<quint64>(summer))), summer);
    // A UTC date-time is turned into local wall-clock time: 10:00 UTC is 12:00 in Berlin's summer.
    const QDateTime utc(QDate(2026, 7, 1), QTime(10, 0, 0, 250), Qt::UTC);
    QCOMPARE(CLocalTime::wallClockMsecs(utc), summer);
}

void tst_CLocalTime::aMeasurementsInstantIsItsDateTimes_data()
{
    QTest::addColumn<qint64>("timestamp");
    QTest::addColumn<QDateTime>("written");
    QTest::addColumn<bool>("madeFirst");
    const QDateTime none;
    QTest::newRow("time stamp") << reading(2026, 7, 1, 12, 0, 0, 5) << none << false;
    QTest::newRow("date-time made") << reading(2026, 7, 1, 12, 0, 0, 5) << none << true;
    QTest::newRow("skipped reading") << reading(2026, 3, 29, 2, 30) << none << false;
    QTest::newRow("repeated reading") << reading(2026, 10, 25, 2, 30) << none << false;
    // The written rows keep a time stamp of 0, so a correct instant can only come from the
    // date-time that was set.
    QTest::newRow("written in UTC") << 0LL << QDateTime(QDate(2026, 7, 1), QTime(10, 0), Qt::UTC) << false;
    QTest::newRow("written local") << 0LL << QDateTime(QDate(2026, 1, 2), QTime(3, 4), Qt::LocalTime) << false;
    QTest::newRow("written invalid") << 0LL << QDateTime(QDate(), QTime(), Qt::LocalTime) << false;
}

void tst_CLocalTime::aMeasurementsInstantIsItsDateTimes()
{
    QFETCH(qint64, timestamp);
    QFETCH(QDateTime, written);
    QFETCH(bool, madeFirst);
    useZone("Europe/Berlin");
    CMeasurement measurement;
    measurement.setTimestamp(static_cast<quint64>(timestamp));
    // The row "written invalid" holds a null date-time, which isNull() cannot tell from the rows
    // without one. The row's name decides there, so renaming the written rows would change what is
    // tested.
    if (!written.isNull() || QByteArray(QTest::currentDataTag()).startsWith("written"))
        measurement.setDateTime(&written);
    // Called only for its effect: the measurement has made its date-time before the instant is
    // asked for.
    if (madeFirst)
        measurement.DateTime();
    qint64 epoch = 0;
    // The instant and the reading are taken before DateTime() is called, so that rows with
    // madeFirst false test the path from the time stamp alone.
    const bool valid = measurement.epochMsecs(epoch);
    const qint64 wallClock = measurement.wallClockMsecs();
    const QDateTime dateTime = *measurement.DateTime();
    QCOMPARE(valid, dateTime.isValid());
    if (!valid)
        return;
    QCOMPARE(wallClock, CLocalTime::wallClockMsecs(dateTime));
    // A repeated reading is taken at its first occurrence, which QDateTime gives or not depending
    // on the conversions before (mktime starts from the offset it found last).
    if (QByteArray(QTest::currentDataTag()) == "repeated reading")
    {
        QCOMPARE(readingOf(epoch), readingOf(dateTime.toMSecsSinceEpoch()));
        // 02:30 on 25 October 2026 at its first occurrence is still summer time, two hours ahead,
        // hence 00:30 UTC.
        QCOMPARE(epoch, reading(2026, 10, 25, 0, 30));
    }
    else
    {
        QCOMPARE(epoch, dateTime.toMSecsSinceEpoch());
    }
}

void tst_CLocalTime::aZoneChangeIsFollowed()
{
    const qint64 wallClock = reading(2026, 7, 1, 12, 0);
    // Each conversion must use the zone just set and nothing kept from the one before: 12:00 is
    // 10:00 UTC in Berlin, 16:00 in New York and 06:15 in Kathmandu. Berlin comes again at the end
    // to cover the return to an earlier zone.
    for (const char* zone : {"Europe/Berlin", "America/New_York", "", "Asia/Kathmandu", "Europe/Berlin"})
    {
        useZone(zone);
        qint64 epoch = 0;
        QVERIFY(CLocalTime::toEpochMsecs(wallClock, epoch));
        QCOMPARE(epoch, qtAnswer(wallClock).Epoch);
    }
}

// Without recheckZone(), as when the system's zone changes under a running program.
void tst_CLocalTime::aZoneChangeIsFoundWithoutBeingTold()
{
    useZone("Europe/Berlin");
    const qint64 wallClock = reading(2026, 7, 1, 12, 0);
    qint64 epoch = 0;
    QVERIFY(CLocalTime::toEpochMsecs(wallClock, epoch));
    QCOMPARE(epoch, reading(2026, 7, 1, 10, 0));
    // Only the environment changes here. The old zone may still answer for a while, so the check
    // below repeats the conversion for up to ten seconds until 12:00 gives New York's 16:00 UTC.
    qputenv("TZ", "America/New_York");
    QTRY_VERIFY_WITH_TIMEOUT(CLocalTime::toEpochMsecs(wallClock, epoch) && epoch == reading(2026, 7, 1, 16, 0), 10000);
}

void tst_CLocalTime::otherThreadsConvertTheSame()
{
    useZone("Europe/Berlin");
    const qint64 wallClock = reading(2026, 7, 1, 12, 0);
    qint64 epoch = 0;
    bool valid = false;
    // The thread is joined before the results are read, so the plain variables need no lock, and
    // the test macros stay on the test's own thread.
    std::thread([&] { valid = CLocalTime::toEpochMsecs(wallClock, epoch); }).join();
    QVERIFY(valid);
    QCOMPARE(epoch, reading(2026, 7, 1, 10, 0));
}

QTEST_GUILESS_MAIN(tst_CLocalTime)
#include "tst_CLocalTime.moc"
