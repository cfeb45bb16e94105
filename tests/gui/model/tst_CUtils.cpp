/*
 * Checks the helpers of CUtils: unit conversion and rounding, unit texts, statistics, result file
 * names, time stamps, text files, message boxes and file dialogs. The calculations and texts are
 * mostly driven by tables. Calls that would open a box or dialog are answered by recorder objects
 * on the stack, which take over while they live, give queued answers and note what was asked. The
 * file tests write below the root directory of the environment made in initTestCase. System
 * preferences are shared by all tests, so a test that changes one puts it back.
 */
#include "CApplication.h"
#include "CFileSizeLimit.h"
#include "CFileDialogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "CModelTestEnvironment.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QFile>
#include <QTimeZone>
#include <QtTest>

#include <cmath>
#include <ctime>
#include <limits>
#include <memory>

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// The expected result where a conversion divides by a factor of zero.
const double kInf = std::numeric_limits<double>::infinity();

// Both NaN, or equal within a relative 1e-12.
bool same(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    // Infinity minus infinity is NaN and would fail the difference test below, so infinities are
    // compared directly, which also keeps the two signs apart.
    if (std::isinf(a) || std::isinf(b))
        return a == b;
    // The larger magnitude sets the scale: near 4e9 a difference of 0.004 passes, while below 1
    // the limit stays at 1e-12.
    return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::max(std::fabs(a), std::fabs(b)));
}

// The millisecond count whose wall-clock reading is the given local date and time.
quint64 wallClockMsecs(int year, int month, int day, int hour, int minute, int second, int msec = 0)
{
    // Reading the date as UTC keeps zone offset and clock changes out of the count. 12:00 on
    // 2019-07-01 gives the count of 12:00 UTC, which CUtils::msecsToDateTime must show as 12:00
    // local time.
    return static_cast<quint64>(
        QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC).toMSecsSinceEpoch());
}

} // namespace

class tst_CUtils : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void conversions_data();
    void conversions();
    void rounding_data();
    void rounding();
    void decimalsComeFromTheSystemPreferences();
    void unitTexts();
    void textToUnit_data();
    void textToUnit();
    void statistics_data();
    void statistics();
    void defaultResultFileName_data();
    void defaultResultFileName();
    void timeStampsAreWallClockCounts_data();
    void timeStampsAreWallClockCounts();
    void messageBoxesAreAnsweredByTheHandler();
    void savingReplacesTheWholeFileInUtf8();
    void fileFailuresAreShownInAnErrorBox();
    void failedSaveKeepsThePreviousFile();
    void qmlSeesTheInvokableHelpers();
    void dialogAnswersAreLocalPaths_data();
    void dialogAnswersAreLocalPaths();
    void fileDialogsAreAnsweredByTheHandler();

private:
    // Kept for the whole run, since the file tests use its root directory.
    std::unique_ptr<CModelTestEnvironment> m_Environment;
};

void tst_CUtils::initTestCase()
{
    m_Environment = std::make_unique<CModelTestEnvironment>();
    QVERIFY(m_Environment->isValid());
    // A zone with daylight-saving time.
    qputenv("TZ", "Europe/Berlin");
    // Makes the C library take up the changed TZ, which has to happen before the tests work with
    // local times.
    tzset();
    CApplication::instance()->loadPreferences();
}

// fromMHz and toMHz are two separate conversions of the same value, not a round trip. For tesla,
// 42.577 / 42.577 = 1 one way and 42.577 * 42.577 the other.
void tst_CUtils::conversions_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("unit");
    QTest::addColumn<double>("gyro");
    QTest::addColumn<double>("reference");
    QTest::addColumn<double>("fromMHz");
    QTest::addColumn<double>("toMHz");

    QTest::newRow("tesla") << 42.577 << int(CUnit::TESLA) << 42.577 << 0.0 << 1.0 << 42.577 * 42.577;
    // A zero factor is not treated as an error: dividing by it gives infinity and multiplying
    // gives 0.
    QTest::newRow("tesla zero factor") << 42.577 << int(CUnit::TESLA) << 0.0 << 0.0 << kInf << 0.0;
    // 0.000001 MHz is 1 Hz, and 0.000001 Hz is 1e-12 MHz.
    QTest::newRow("hz") << 0.000001 << int(CUnit::HZ) << 0.0 << 0.0 << 1.0 << 1e-12;
    // The unit is a tenth of a hertz: 0.5 MHz is 5e6 of them, and 0.5 of them is 5e-8 MHz.
    QTest::newRow("dhz") << 0.5 << int(CUnit::DHZ) << 0.0 << 0.0 << 5e6 << 5e-8;
    // Towards ppm the value counts as a difference from zero related to the reference: 5 / 100 *
    // 1e6 = 5e4. In the other direction the value is returned unchanged.
    QTest::newRow("ppm") << 5.0 << int(CUnit::PPM) << 42.577 << 100.0 << 5e4 << 5.0;
    QTest::newRow("ppm zero reference") << 5.0 << int(CUnit::PPM) << 0.0 << 0.0 << kInf << 5.0;
    QTest::newRow("mhz") << 63.1 << int(CUnit::MHZ) << 42.577 << 1.0 << 63.1 << 63.1;
    QTest::newRow("degree") << 36.0 << int(CUnit::DEGREE) << 42.577 << 1.0 << 36.0 << 36.0;
    // A number that is no known unit leaves the value as it is, as MHz and degree do.
    QTest::newRow("outside") << 7.0 << 99 << 42.577 << 1.0 << 7.0 << 7.0;
    QTest::newRow("nan tesla") << kNaN << int(CUnit::TESLA) << 42.577 << 0.0 << kNaN << kNaN;
    // NaN takes precedence over the zero reference, which gives infinity for ordinary values.
    QTest::newRow("nan ppm") << kNaN << int(CUnit::PPM) << 0.0 << 0.0 << kNaN << kNaN;
}

void tst_CUtils::conversions()
{
    QFETCH(double, value);
    QFETCH(int, unit);
    QFETCH(double, gyro);
    QFETCH(double, reference);
    QFETCH(double, fromMHz);
    QFETCH(double, toMHz);
    // QVERIFY2 does not print the operands of same(), so the message does, with 17 digits, enough
    // to tell any two doubles apart.
    QVERIFY2(same(CUtils::convertFromMHzTo(value, unit, gyro, reference), fromMHz),
             qPrintable(QString::number(CUtils::convertFromMHzTo(value, unit, gyro, reference), 'g', 17)));
    QVERIFY2(same(CUtils::convertToMHzFrom(value, unit, gyro, reference), toMHz),
             qPrintable(QString::number(CUtils::convertToMHzFrom(value, unit, gyro, reference), 'g', 17)));
}

void tst_CUtils::rounding_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("expected");

    // Halves go away from zero, so the negative value in the next row becomes -2.35 and not -2.34.
    QTest::newRow("half up") << 2.345 << 2 << 2.35;
    QTest::newRow("negative half") << -2.345 << 2 << -2.35;
    QTest::newRow("down") << 2.344 << 2 << 2.34;
    // With 0 decimals the fraction is cut off towards zero instead of rounded: 2.7 gives 2 and
    // -2.7 gives -2.
    QTest::newRow("0 decimals truncate") << 2.7 << 0 << 2.0;
    QTest::newRow("0 decimals negative") << -2.7 << 0 << -2.0;
    QTest::newRow("zero") << 0.0 << 3 << 0.0;
    QTest::newRow("nan") << kNaN << 3 << kNaN;
    QTest::newRow("nan 0 decimals") << kNaN << 0 << kNaN;
    // 4e9 lies above 2147483647, the largest signed 32-bit integer, so going through an int would
    // spoil these rows.
    QTest::newRow("4e9 0 decimals") << 4e9 << 0 << 4e9;
    QTest::newRow("4e9+0.7 0 decimals") << 4000000000.7 << 0 << 4e9;
    QTest::newRow("-4e9 0 decimals") << -4000000000.7 << 0 << -4e9;
    QTest::newRow("4e9 3 decimals") << 4000000000.1234 << 3 << 4000000000.123;
    // No integer type holds 1e300, so the value has to come back as it is.
    QTest::newRow("1e300 0 decimals") << 1e300 << 0 << 1e300;
    // Scaling by 1000 would give 1e20, beyond the 64-bit limit of about 9.2e18, so the value is
    // expected unchanged. Doubles of this size are 16 apart and have no decimals to round.
    QTest::newRow("too large to scale") << 1e17 << 3 << 1e17;
    QTest::newRow("too large negative") << -1e17 << 3 << -1e17;
    QTest::newRow("infinite") << kInf << 2 << kInf;
    QTest::newRow("mhz decimals") << 63.123456789 << 7 << 63.1234568;
}

void tst_CUtils::rounding()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(double, expected);
    const double rounded = CUtils::roundToDecimalPlaces(value, decimals);
    QVERIFY2(same(rounded, expected), qPrintable(QString::number(rounded, 'g', 17)));
}

void tst_CUtils::decimalsComeFromTheSystemPreferences()
{
    // Numbers without a unit of their own, such as 0 and 42, give 0 decimals like UNKNOWN.
    const QList<QPair<int, int>> defaults{{CUnit::MHZ, 7},    {CUnit::MHZ_TESLA, 7}, {CUnit::TESLA, 8},
                                          {CUnit::PPM, 3},    {CUnit::PPM_HOUR, 3},  {CUnit::HOUR, 4},
                                          {CUnit::MINUTE, 2}, {CUnit::DHZ, 0},       {CUnit::DEGREE, 1},
                                          {CUnit::HZ, 2},     {CUnit::UNKNOWN, 0},   {0, 0},
                                          {42, 0}};
    for (const auto& entry : defaults)
        QCOMPARE(CUtils::getDecimalPlacesForUnit(entry.first), entry.second);

    CSystemPreferences* system = CApplication::instance()->Services()->Preferences()->SystemPreferences();
    system->setMHzDecimalPlaces(3);
    // The MHz setting also governs MHZ_TESLA, which has no setter of its own here.
    QCOMPARE(CUtils::getDecimalPlacesForUnit(CUnit::MHZ_TESLA), 3);
    QCOMPARE(CUtils::roundAccordingToUnit(63.12345, CUnit::MHZ), 63.123);
    // DHZ has 0 decimals, and 0 decimals truncate, so 63.7 becomes 63 and not 64.
    QCOMPARE(CUtils::roundAccordingToUnit(63.7, CUnit::DHZ), 63.0);
    // Puts back the default checked above, because the preferences belong to the application and
    // outlive this test.
    system->setMHzDecimalPlaces(7);
}

void tst_CUtils::unitTexts()
{
    // MHZ_TESLA, UNKNOWN and numbers outside the units give an empty text, including the negative
    // one.
    const QList<QPair<int, QString>> texts{{CUnit::MHZ, "MHz"},   {CUnit::TESLA, "T"},     {CUnit::PPM, "ppm"},
                                           {CUnit::HOUR, "h"},    {CUnit::MINUTE, "min"},  {CUnit::DHZ, "dHz"},
                                           {CUnit::DEGREE, "deg"}, {CUnit::PPM_HOUR, "ppm/h"}, {CUnit::HZ, "Hz"},
                                           {CUnit::MHZ_TESLA, ""}, {CUnit::UNKNOWN, ""},    {0, ""},
                                           {12, ""},              {-1, ""}};
    for (const auto& entry : texts)
    {
        QCOMPARE(CUtils::unitToText(entry.first), entry.second);
        // The text is filled beforehand to show that this form overwrites it even when the unit
        // has no text.
        QString text = QStringLiteral("previous");
        CUtils::unitToText(entry.first, text);
        QCOMPARE(text, entry.second);
    }
}

// Reading accepts less than unitToText writes: case does not matter, but "deg", "Hz" and "ppm/h"
// are not read back.
void tst_CUtils::textToUnit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("unit");
    QTest::newRow("MHz") << "MHz" << int(CUnit::MHZ);
    QTest::newRow("MHZ") << "MHZ" << int(CUnit::MHZ);
    QTest::newRow("T") << "T" << int(CUnit::TESLA);
    QTest::newRow("ppm") << "PPM" << int(CUnit::PPM);
    QTest::newRow("h") << "h" << int(CUnit::HOUR);
    QTest::newRow("min") << "Min" << int(CUnit::MINUTE);
    // The degree unit is recognised by its sign, while unitToText writes "deg" for it, so that
    // text does not survive a round trip.
    QTest::newRow("degree sign") << QString(QChar(0x00B0)) << int(CUnit::DEGREE);
    QTest::newRow("deg") << "deg" << int(CUnit::UNKNOWN);
    QTest::newRow("Hz") << "Hz" << int(CUnit::UNKNOWN);
    QTest::newRow("ppm/h") << "ppm/h" << int(CUnit::UNKNOWN);
    // Blanks are not trimmed, so a caller has to do this before asking.
    QTest::newRow("blank padded") << " MHz" << int(CUnit::UNKNOWN);
    QTest::newRow("empty") << "" << int(CUnit::UNKNOWN);
}

void tst_CUtils::textToUnit()
{
    QFETCH(QString, text);
    QFETCH(int, unit);
    QCOMPARE(int(CUtils::textToUnit(text)), unit);
}

void tst_CUtils::statistics_data()
{
    // Qt knows std::vector of a registered type by itself, so no Q_DECLARE_METATYPE is needed for
    // this column.
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("mean");
    QTest::addColumn<double>("variance");

    // Empty input has no mean, yet its variance is 0 and not NaN, unlike that of a single sample
    // below.
    QTest::newRow("empty") << std::vector<double>{} << int(CUtils::KSample) << kNaN << 0.0;
    // The squared deviations from 2.5 add up to 2.25 + 0.25 + 0.25 + 2.25 = 5. A sample divides by
    // n - 1 = 3, a population in the next row by n = 4, which gives 1.25.
    QTest::newRow("sample") << std::vector<double>{1, 2, 3, 4} << int(CUtils::KSample) << 2.5 << 5.0 / 3.0;
    QTest::newRow("population") << std::vector<double>{1, 2, 3, 4} << int(CUtils::KPopulation) << 2.5 << 1.25;
    // With one value the sample divisor is 0, so the variance is NaN, while the population
    // variance is 0 / 1 = 0.
    QTest::newRow("single sample") << std::vector<double>{7} << int(CUtils::KSample) << 7.0 << kNaN;
    QTest::newRow("single population") << std::vector<double>{7} << int(CUtils::KPopulation) << 7.0 << 0.0;
    QTest::newRow("nan") << std::vector<double>{1, kNaN} << int(CUtils::KSample) << kNaN << kNaN;
}

void tst_CUtils::statistics()
{
    QFETCH(std::vector<double>, values);
    QFETCH(int, mode);
    QFETCH(double, mean);
    QFETCH(double, variance);
    const CUtils::sStatistics result = CUtils::calculateStatistics(values, CUtils::eStatisticsMode(mode));
    QVERIFY(same(result.Mean, mean));
    QVERIFY(same(result.Variance, variance));
    // The deviation has no column of its own, as it follows from the variance. The root of NaN is
    // NaN, so those rows fit too.
    QVERIFY(same(result.StdDev, std::sqrt(variance)));
}

void tst_CUtils::defaultResultFileName_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("expected");
    // The name joins the model without "KVB", the serial number filled up to eight digits, date,
    // time and operation. The time has dots in place of colons.
    QTest::newRow("drift") << "KVB5130" << "1234" << "Drift" << "5130_00001234_2019-05-03_14.05.09_Drift.vxr.xml";
    // Of the operations listed here, Normalization alone gets the ending .nrm.xml.
    QTest::newRow("normalization") << "KVB8330" << "98765" << "Normalization"
                                   << "8330_00098765_2019-05-03_14.05.09_Normalization.nrm.xml";
    // A serial number that is not numeric becomes eight zeros, and a model without "KVB" keeps its
    // full name.
    QTest::newRow("not a number") << "RQ7310" << "SN-12" << "Advanced" << "RQ7310_00000000_2019-05-03_14.05.09_Advanced.vxr.xml";
    QTest::newRow("empty serial") << "KVB5130" << "" << "Mapping" << "5130_00000000_2019-05-03_14.05.09_Mapping.vxr.xml";
    // Eight digits are a minimum width, so ten digits stay whole. Each "KVB" is removed, which
    // leaves nothing in front of the first underscore.
    QTest::newRow("long serial") << "KVBKVB" << "1234567890" << "Drift" << "_1234567890_2019-05-03_14.05.09_Drift.vxr.xml";
    // The removal is case-sensitive, so "kvb7" stays.
    QTest::newRow("lower case kvb kept") << "kvb7" << "7" << "Drift" << "kvb7_00000007_2019-05-03_14.05.09_Drift.vxr.xml";
}

void tst_CUtils::defaultResultFileName()
{
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QString, operation);
    QFETCH(QString, expected);
    // A fixed time keeps the expected names constant. Its single-digit parts show the zero
    // padding: 2019-05-03 and 14.05.09.
    const QDateTime when(QDate(2019, 5, 3), QTime(14, 5, 9));
    QCOMPARE(CUtils::getDefaultResultFileName(model, serial, operation, when), expected);
}

void tst_CUtils::timeStampsAreWallClockCounts_data()
{
    QTest::addColumn<quint64>("msecs");
    QTest::addColumn<QString>("expected");
    // A count of 0 reads as local midnight, although this zone was an hour ahead of UTC then.
    QTest::newRow("zero") << quint64(0) << "1970-01-01 00:00:00.000";
    QTest::newRow("winter") << wallClockMsecs(2019, 1, 15, 8, 30, 0, 125) << "2019-01-15 08:30:00.125";
    QTest::newRow("summer") << wallClockMsecs(2019, 7, 1, 12, 0, 0, 250) << "2019-07-01 12:00:00.250";
    // On this day the clock jumps from 2:00 to 3:00. This row and the next are one millisecond
    // apart in real time, but their counts differ by an hour and a millisecond.
    QTest::newRow("before spring change") << wallClockMsecs(2019, 3, 31, 1, 59, 59, 999) << "2019-03-31 01:59:59.999";
    QTest::newRow("after spring change") << wallClockMsecs(2019, 3, 31, 3, 0, 0) << "2019-03-31 03:00:00.000";
    // The clock went back from 3:00 to 2:00 that night. 04:00 occurs only once, so its reading is
    // unambiguous.
    QTest::newRow("after autumn change") << wallClockMsecs(2019, 10, 27, 4, 0, 0) << "2019-10-27 04:00:00.000";
    QTest::newRow("end of day") << wallClockMsecs(2020, 2, 29, 23, 59, 59, 999) << "2020-02-29 23:59:59.999";
}

void tst_CUtils::timeStampsAreWallClockCounts()
{
    QFETCH(quint64, msecs);
    QFETCH(QString, expected);
    const QDateTime dateTime = CUtils::msecsToDateTime(msecs);
    // A UTC date-time would print the same text, so the time spec has to be checked on its own.
    QCOMPARE(dateTime.timeSpec(), Qt::LocalTime);
    QCOMPARE(dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), expected);
}

void tst_CUtils::messageBoxesAreAnsweredByTheHandler()
{
    // While the recorder lives, boxes go to it instead of the screen, where a modal box would wait
    // for a user.
    CMessageBoxRecorder boxes;

    // Unanswered boxes get their default button: Cancel for the confirmations.
    QVERIFY(!CUtils::askConfirmation(QStringLiteral("Overwrite?"), QStringLiteral("The file exists")));
    QCOMPARE(boxes.last().Icon, QMessageBox::Warning);
    QCOMPARE(boxes.last().Text, QStringLiteral("Overwrite?"));
    QCOMPARE(boxes.last().InformativeText, QStringLiteral("The file exists"));
    QCOMPARE(boxes.last().Buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QCOMPARE(boxes.last().DefaultButton, QMessageBox::Cancel);

    // The answer is queued before the call, because the call returns only after its box has been
    // answered.
    boxes.answerNext(QMessageBox::Ok);
    QVERIFY(CUtils::confirmReloadPaCorrections());
    QCOMPARE(boxes.last().Text,
             QStringLiteral("Are you sure you want to reload the default Probe Array correction values?"));
    QCOMPARE(boxes.last().InformativeText, QStringLiteral("Actual correction values will be lost"));

    boxes.answerNext(QMessageBox::Ok);
    QVERIFY(CUtils::confirmStop());
    QCOMPARE(boxes.last().Icon, QMessageBox::Question);
    QCOMPARE(boxes.last().Text, QStringLiteral("Are you sure you want to stop ?"));
    QCOMPARE(boxes.last().InformativeText, QStringLiteral("You cannot continue this operation once you stopped it."));
    // Cancel as default means that a box left unanswered does not stop the operation.
    QCOMPARE(boxes.last().DefaultButton, QMessageBox::Cancel);
    boxes.answerNext(QMessageBox::Cancel);
    QVERIFY(!CUtils::confirmStop());

    CUtils::showErrorMessage(QStringLiteral("Failed"), QStringLiteral("Details"));
    QCOMPARE(boxes.last().Icon, QMessageBox::Critical);
    // The single button is wrapped because QCOMPARE needs the same type on both sides.
    QCOMPARE(boxes.last().Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));

    // No answer is queued here, so the box gets its default button and the call still returns
    // true.
    QVERIFY(CUtils::showMeasureFinished());
    QCOMPARE(boxes.last().Icon, QMessageBox::Information);
    QCOMPARE(boxes.last().Text, QStringLiteral("Measure has finished"));
    QCOMPARE(boxes.last().Buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // One for each box shown so far: askConfirmation, the reload question, two stop questions, the
    // error and the finished message.
    QCOMPARE(boxes.count(), 6);

    // A nested recorder takes over and gives the outer one back.
    {
        CMessageBoxRecorder inner;
        CUtils::showErrorMessage(QStringLiteral("inner"), QString());
        QCOMPARE(inner.count(), 1);
    }
    CUtils::showErrorMessage(QStringLiteral("outer"), QString());
    // The box shown to the inner recorder is not counted here, so only the last one is added to
    // the 6.
    QCOMPARE(boxes.count(), 7);
}

void tst_CUtils::savingReplacesTheWholeFileInUtf8()
{
    CMessageBoxRecorder boxes;
    const QString path = m_Environment->root() + QStringLiteral("/text.txt");
    // The longer text is saved first, so that any rest of it left behind by the second save shows
    // up as extra bytes.
    const QString longText = QStringLiteral("a much longer first text\nwith two lines\n");
    // The micro and degree signs take two bytes each in UTF-8, so a save in an 8-bit encoding
    // would give different bytes.
    const QString shortText = QStringLiteral("B = 1.5 \u00b5T at 36\u00b0\n");
    CUtils::saveFile(path, longText);
    CUtils::saveFile(path, shortText);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The raw bytes are compared first, because loadFile could hide a wrong encoding by reading it
    // back the same way.
    QCOMPARE(file.readAll(), shortText.toUtf8());
    QCOMPARE(CUtils::loadFile(path), shortText);
    QCOMPARE(boxes.count(), 0);
}

void tst_CUtils::fileFailuresAreShownInAnErrorBox()
{
    CMessageBoxRecorder boxes;
    // The directory is missing too and not just the file, so that saving to this path fails as
    // well.
    const QString missing = m_Environment->root() + QStringLiteral("/missing/file.txt");
    QCOMPARE(CUtils::loadFile(missing), QString());
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().Icon, QMessageBox::Critical);
    QCOMPARE(boxes.last().Text, QStringLiteral("Could not load file"));
    // With the reason.
    QCOMPARE(boxes.last().InformativeText, QStringLiteral("Could not open file ") + missing + QStringLiteral(": No such file or directory"));
    // An invalid result lets a caller tell a failed read from an empty file, which the empty
    // string from loadFile does not.
    QVERIFY(!CUtils::readTextFile(missing).isValid());
    QCOMPARE(boxes.count(), 2);

    CUtils::saveFile(missing, QStringLiteral("x"));
    QCOMPARE(boxes.count(), 3);
    QCOMPARE(boxes.last().Text, QStringLiteral("Could not save file"));
    // Unlike the message for loading, this one ends with the path and gives no system reason.
    QCOMPARE(boxes.last().InformativeText, QStringLiteral("Could not open file ") + missing);
    // The failed save must not have created the directory and the file.
    QVERIFY(!QFile::exists(missing));
}

// A write that fails (here: past the process's file size limit, as on a full disk) is reported
// and leaves the previous file as it was.
void tst_CUtils::failedSaveKeepsThePreviousFile()
{
    CMessageBoxRecorder boxes;
    const QString path = m_Environment->root() + QStringLiteral("/sequence.txt");
    const QString previous = QStringLiteral("3\n1\n2\n");
    CUtils::saveFile(path, previous);
    QCOMPARE(boxes.count(), 0);
    {
        // The limit ends with this block, so the checks after it run without it. isActive
        // separates a limit that could not be set from a save that wrongly succeeded.
        CFileSizeLimit limit(16);
        QVERIFY(limit.isActive());
        CUtils::saveFile(path, QString(200, QLatin1Char('7')));
    }
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().Text, QStringLiteral("Could not save file"));
    // The text speaks of writing and not of opening, so the failure came after the file had been
    // opened.
    QCOMPARE(boxes.last().InformativeText, QStringLiteral("Could not write file ") + path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Opening the target itself for writing would have emptied it before the failure, so the old
    // content shows that the new text was not written straight over it.
    QCOMPARE(file.readAll(), previous.toUtf8());
}

void tst_CUtils::qmlSeesTheInvokableHelpers()
{
    CUtils utils;
    double result = 0;
    // Called by name through the meta-object, as QML does. Passing fewer arguments than the C++
    // calls above works only if the shorter form is listed there, as moc does for default
    // arguments.
    QVERIFY(QMetaObject::invokeMethod(&utils, "convertFromMHzTo", Q_RETURN_ARG(double, result), Q_ARG(double, 42.577),
                                      Q_ARG(int, CUnit::TESLA), Q_ARG(double, 42.577)));
    QCOMPARE(result, 1.0);
    QVERIFY(QMetaObject::invokeMethod(&utils, "convertToMHzFrom", Q_RETURN_ARG(double, result), Q_ARG(double, 1.0),
                                      Q_ARG(int, CUnit::HZ)));
    QCOMPARE(result, 1e-6);
    int invokables = 0;
    // Starting at methodOffset leaves out what CUtils inherits from QObject, and the type check
    // leaves out signals and slots. moc lists a form of its own for each default argument, so
    // adding one changes the count as well.
    for (int i = utils.metaObject()->methodOffset(); i < utils.metaObject()->methodCount(); ++i)
        if (utils.metaObject()->method(i).methodType() == QMetaMethod::Method)
            ++invokables;
    QCOMPARE(invokables, 20);  // with the five file-dialog helpers and the text-file reader
}

// An empty path is what callers see as Cancel, so an answer that cannot be turned into a local
// path gives the same result.
void tst_CUtils::dialogAnswersAreLocalPaths_data()
{
    QTest::addColumn<QUrl>("answer");
    QTest::addColumn<QString>("path");
    QTest::newRow("cancel") << QUrl() << QString();
    // The escape has to be decoded, since a file named with a literal "%20" would be a different
    // one.
    QTest::newRow("escaped blank") << QUrl("file:///data/a%20b") << QStringLiteral("/data/a b");
    // The slash at the end of a folder is kept.
    QTest::newRow("folder") << QUrl("file:///home/op/records/") << QStringLiteral("/home/op/records/");
    QTest::newRow("plain path") << QUrl::fromUserInput("/data/x.xml") << QStringLiteral("/data/x.xml");
    // A URL without a scheme is not a local file to QUrl, yet its path is accepted here.
    QTest::newRow("no scheme") << QUrl("/data/y.xml") << QStringLiteral("/data/y.xml");
    // A remote address has no local path, so it counts as Cancel.
    QTest::newRow("remote") << QUrl("https://example.org/a.xml") << QString();
}

// Stripping "file:///" would make a relative path ("data/a%20b") of the answer.
void tst_CUtils::dialogAnswersAreLocalPaths()
{
    QFETCH(QUrl, answer);
    QFETCH(QString, path);
    // The conversion is checked directly and then once more through a dialog answer, so a dialog
    // helper that skipped it would fail.
    QCOMPARE(CUtils::toLocalPath(answer), path);
    CFileDialogRecorder dialogs;
    dialogs.answerNext(answer);
    QCOMPARE(CUtils::getExistingDirectory(QStringLiteral("Folder"), QStringLiteral("/data")), path);
}

void tst_CUtils::fileDialogsAreAnsweredByTheHandler()
{
    CSystemPreferences* system = CApplication::instance()->Services()->Preferences()->SystemPreferences();
    // Kept so that the changed extension can be put back for whatever reads the shared preferences
    // later. The second filter text shows that it was "xml".
    const QString extension = system->XmlExtension();
    system->setXmlExtension(QStringLiteral("vxr"));
    QCOMPARE(CUtils::recordFileFilter(), QStringLiteral("XML (*.vxr)"));
    system->setXmlExtension(extension);
    QCOMPARE(CUtils::recordFileFilter(), QStringLiteral("XML (*.xml)"));

    {
        CFileDialogRecorder dialogs;
        // Answers are used up in the order they are queued: the first goes to the open dialog, the
        // second to the save dialog.
        dialogs.answerNextPath(QStringLiteral("/data/in.xml"));
        dialogs.answerNextPath(QStringLiteral("/data/out.xml"));
        QCOMPARE(CUtils::getOpenFileName("Open File", "/data", "XML (*.xml)"), QStringLiteral("/data/in.xml"));
        QCOMPARE(dialogs.last().Kind, CUtils::KOpenFile);
        QCOMPARE(dialogs.last().Caption, QStringLiteral("Open File"));
        QCOMPARE(dialogs.last().Directory, QStringLiteral("/data"));
        QCOMPARE(dialogs.last().Filter, QStringLiteral("XML (*.xml)"));
        QCOMPARE(CUtils::getSaveFileName("Save File", "/data/a.vxr.xml", "XML (*.xml)"), QStringLiteral("/data/out.xml"));
        QCOMPARE(dialogs.last().Kind, CUtils::KSaveFile);
        // For saving, the second argument is a whole suggested file path, and it reaches the
        // dialog unchanged.
        QCOMPARE(dialogs.last().Directory, QStringLiteral("/data/a.vxr.xml"));
        // Nothing queued: Cancel.
        QCOMPARE(CUtils::getOpenFileName("Open File", "/data", "XML (*.xml)"), QString());
        // The cancelled dialog counts as well, since it was asked for like the other two.
        QCOMPARE(dialogs.count(), 3);
    }
    // Without a handler and without a widget application nothing is shown: Cancel.
    QCOMPARE(CUtils::getExistingDirectory("Folder", "/data"), QString());
}

// No QApplication is created, which the last check above depends on: without one, and without a
// recorder, the dialog helper returns an empty path.
QTEST_GUILESS_MAIN(tst_CUtils)
#include "tst_CUtils.moc"
