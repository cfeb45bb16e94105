/*
 * Checks that datasets saved as XML measurement and mapping records have the expected text, come
 * back with the same values through the matching reader, and leave an existing file alone when a
 * save fails. A shared helper fills the datasets; a test then changes single values, saves into
 * one temporary directory and examines the result as raw bytes, as a DOM tree or as a reloaded
 * dataset. Refusals and foreign content are fed to the readers from memory as small hand-built XML
 * strings. Each test uses file names of its own, so those that write files share only the
 * directory checked in initTestCase.
 */
#include "CFileSizeLimit.h"
#include "CMessageBoxRecorder.h"
#include "ModelTestEnvironment.h"
#include "RecordTestData.h"
#include "results/CRecordFile.h"
#include "results/CRecordNumberFormat.h"
#include "results/CXmlMappingResultsDeserializer.h"
#include "results/CXmlMappingResultsSerializer.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <random>

using namespace RecordTestData;

// Qt Test runs the private slots in the order of their declaration, with initTestCase first. A
// slot ending in _data supplies the rows for the slot of the same name, which then runs once per
// row, so the two names must stay paired.
class tst_CXmlRecordFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void numberForms_data();
    void numberForms();
    void numberFormsMatchPrintf();
    void measurementRecordStructure();
    void measurementRoundTrip_data();
    void measurementRoundTrip();
    void singleProbeFile();
    void mappingRecordWithNanProbe();
    void readerRefusals_data();
    void readerRefusals();
    void emptyAndForeignFilesReadAsNothing();
    void truncatedRecordKeepsCompleteMeasurements();
    void refusedSaveKeepsExistingFile();
    void controlCharactersAreDropped();
    void writeErrorIsReportedAndOldFileKept();
    void longListFormattedOnThreadsAsOnOne_data();
    void longListFormattedOnThreadsAsOnOne();

private:
    // Takes the base serializer by reference, so the mapping serializer, which derives from it,
    // goes through the same path.
    QString save(CXmlResultsSerializer& serializer, const CDataset* dataset, const QString& name);

    // Shared by all tests and deleted with its contents when the test object is destroyed. Two
    // tests using the same file name would see each other's files.
    QTemporaryDir m_Dir;
};

void tst_CXmlRecordFile::initTestCase()
{
    // A failed check in initTestCase makes Qt Test skip the other tests, so they can use the
    // directory without checking it again.
    initModelTestEnvironment();
    QVERIFY(m_Dir.isValid());
}

// A failed save is only logged and the path is returned all the same, because QVERIFY cannot be
// used in a function that returns a value. The caller notices the failure when it reads the file,
// so each use has to be followed by a check of the contents.
QString tst_CXmlRecordFile::save(CXmlResultsSerializer& serializer, const CDataset* dataset, const QString& name)
{
    const QString path = m_Dir.filePath(name);
    QString error;
    if (!serializer.saveToFile(dataset, path, CXmlResultsSerializer::sourceText(), &error))
        qWarning() << "save failed:" << error;
    return path;
}

// Each row gives one value with its expected text in both forms: fixed with the given number of
// decimals, and general with six significant digits. The decimals column has no effect on the
// general form.
void tst_CXmlRecordFile::numberForms_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("fixed");
    QTest::addColumn<QString>("general");
    QTest::newRow("mhz") << 63.8723456 << 7 << "63.8723456" << "63.8723";
    QTest::newRow("half up") << 0.0125 << 2 << "0.01" << "0.0125";  // 0.0125 is below one half in binary
    // -2.5 is exactly representable, so this is a true tie. It goes to the even neighbour -2, as
    // printf does under the default rounding mode, and not to -3.
    QTest::newRow("negative") << -2.5 << 0 << "-2" << "-2.5";
    // The sign survives although every printed digit is zero. In the general form the exponent -8
    // is below -4, which selects the exponent notation.
    QTest::newRow("negative small") << -0.00000001 << 7 << "-0.0000000" << "-1e-08";
    QTest::newRow("zero") << 0.0 << 3 << "0.000" << "0";
    QTest::newRow("large") << 123456789.0 << 1 << "123456789.0" << "1.23457e+08";
    // Rounding adds a digit in both forms. With six significant digits 999999.7 becomes 1000000,
    // whose exponent 6 is no longer below the precision of 6, so the general form changes to
    // 1e+06.
    QTest::newRow("carry") << 999999.7 << 0 << "1000000" << "1e+06";
    QTest::newRow("tiny") << 0.0000234567 << 3 << "0.000" << "2.34567e-05";
    QTest::newRow("nan") << kNaN << 7 << "nan" << "nan";
    // The sign of a NaN must not reach the text. Some C libraries print -nan here, which is why
    // this case has a fixed expectation and is not compared with snprintf.
    QTest::newRow("negative nan") << -kNaN << 7 << "nan" << "nan";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << 2 << "inf" << "inf";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << 2 << "-inf" << "-inf";
}

void tst_CXmlRecordFile::numberForms()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, fixed);
    QFETCH(QString, general);
    QCOMPARE(CRecordNumberFormat::fixed(value, decimals), fixed);
    QCOMPARE(CRecordNumberFormat::general6(value), general);
}

// The fast paths must give printf's text for every value, ties and decade edges included.
void tst_CXmlRecordFile::numberFormsMatchPrintf()
{
    // The constant seed makes a failing value come up again on the next run with the same standard
    // library.
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-9, 9);
    std::uniform_int_distribution<int> decimalCount(0, 9);
    // The values stay below 1e10 in magnitude and have at most nine decimals, so the text is far
    // shorter than the buffer and snprintf never cuts it.
    char expected[512];
    for (int i = 0; i < 40000; ++i)
    {
        double value = mantissa(random) * std::pow(10.0, exponent(random));
        // For example 1.2341 is rounded to 1.234 and becomes 1.2345, which lies on or next to a
        // tie when three decimals are asked for. Random values alone would hardly ever land there,
        // and a shortcut that scales and rounds is most likely to differ from printf at such
        // points.
        if (i % 3 == 0)  // values on exact decimal ties of the scaled form
            value = std::round(value * 1000.0) / 1000.0 + 0.0005;
        const int decimals = decimalCount(random);
        std::snprintf(expected, sizeof expected, "%.*f", decimals, value);
        QCOMPARE(CRecordNumberFormat::fixed(value, decimals), QString::fromLatin1(expected));
        std::snprintf(expected, sizeof expected, "%g", value);
        QCOMPARE(CRecordNumberFormat::general6(value), QString::fromLatin1(expected));
    }
}

// Pins the exact layout of a measurement record. Layout, line ends and attribute order are checked
// on the raw bytes, since a DOM tree hides them; element order and decoded texts are checked on
// the DOM.
void tst_CXmlRecordFile::measurementRecordStructure()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, 2, {1, 2, 3}, 10, QStringLiteral("Drift"));
    // Only the second measurement gets an angle and a comment, so one file shows both the short
    // and the full set of child elements.
    dataset.Measurements()->at(1)->setAngle(12.34);
    dataset.Measurements()->at(1)->setComment(QStringLiteral("second"));
    // Only the frequency is made NaN. The data line must still carry the other three fields, as in
    // nan;0.020;12;0.002, so that each line keeps its place in the channel list.
    dataset.Measurements()->at(0)->probeResults().at(1)->setFrequency(kNaN);
    CXmlResultsSerializer serializer;
    const QString path = save(serializer, &dataset, QStringLiteral("structure.vxr.xml"));

    const QByteArray bytes = readBytes(path);
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VorquellXmlRecord ver=\"1.0\">\n"));
    QVERIFY(bytes.endsWith("</VorquellXmlRecord>\n"));
    // Line ends are a single line feed on every platform, so the file must not pass through a text
    // mode that inserts carriage returns.
    QVERIFY(!bytes.contains('\r'));
    // The data text starts right after its tag and its end tag follows the last line feed.
    QVERIFY(bytes.contains("<data>63.8100000;0.010;11;0.001\nnan;0.020;12;0.002\n63.8300000;0.030;13;0.003\n</data>"));

    const QDomDocument document = readDom(path);
    const QDomElement root = document.documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("VorquellXmlRecord"));
    QCOMPARE(root.attribute(QStringLiteral("ver")), QStringLiteral("1.0"));
    QCOMPARE(childNames(root), QStringList({"header", "body"}));
    const QDomElement header = root.firstChildElement(QStringLiteral("header"));
    QCOMPARE(childNames(header), QStringList({"src", "dateTime8601", "descr"}));
    QCOMPARE(childText(header, QStringLiteral("src")), QStringLiteral("KVBTool V10.2.1"));
    QVERIFY(QDateTime::fromString(childText(header, QStringLiteral("dateTime8601")), QStringLiteral("yyyy-MM-ddThh:mm:ss")).isValid());
    QCOMPARE(childText(header, QStringLiteral("descr")), QStringLiteral("Kelvara Measurement Record File, Vorquell Technology SA"));

    const QDomElement body = root.firstChildElement(QStringLiteral("body"));
    QCOMPARE(body.attribute(QStringLiteral("type")), QStringLiteral("tVXR_BODY_KVBTOOL"));
    QCOMPARE(body.attribute(QStringLiteral("ver")), QStringLiteral("1.1"));
    QVERIFY(bytes.contains("<body type=\"tVXR_BODY_KVBTOOL\" ver=\"1.1\">"));
    QCOMPARE(childNames(body), QStringList({"instrument", "dataset"}));
    const QDomElement instrument = body.firstChildElement(QStringLiteral("instrument"));
    QCOMPARE(childNames(instrument),
             QStringList({"muModel", "muSerialNumber", "muCalibrationDate", "muUniqId", "muFwDescription",
                          "muInterface", "paModel", "paSerialNumber", "paDescription", "paNormalizationDate",
                          "fmin", "fmax", "gyromagneticFactor", "period", "paNbChannels"}));
    // These texts follow the order of the element names checked just before. The array description
    // contains markup characters and quotes, so it also proves that escaping is undone on reading.
    // Frequencies and the gyromagnetic factor have seven decimals, the period has six.
    const QStringList instrumentTexts = {"RQ7310", "42", "2025-03-14", "USB0::0x1234::0x5678::000042::INSTR",
                                         "VORQUELL,RQ7310,42,1.07", "USB", "KVB8230", "77", "Array <A> & \"B\"",
                                         "2024-11-02", "60.0000000", "70.5000000", "42.5774806", "0.250000", "3"};
    int i = 0;
    // The index needs no bound check, because the name comparison above has already fixed the
    // number of children at fifteen, the length of the text list.
    for (QDomElement e = instrument.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++i)
        QCOMPARE(e.text(), instrumentTexts.at(i));

    const QDomElement datasetElement = body.firstChildElement(QStringLiteral("dataset"));
    QVERIFY(bytes.contains("<dataset type=\"tVXR_DATASET_KVBTOOL_MEASUREMENT\" ver=\"1.0\" scenario=\"Drift\">"));
    QCOMPARE(childNames(datasetElement), QStringList({"comment", "parameters", "headings", "measurements"}));
    QCOMPARE(childText(datasetElement, QStringLiteral("comment")), QStringLiteral("Run <1> & co"));
    const QDomElement parameters = datasetElement.firstChildElement(QStringLiteral("parameters"));
    QCOMPARE(childNames(parameters), QStringList({"fieldUnit", "nbChannels", "averaging", "centralFreq", "centralFreqTol",
                                                  "minimalPeriod", "nbMeasurementsDriftCalc", "channels"}));
    // The tolerance is relative, in parts per million, and the channel list is one text separated
    // by spaces. Its order assigns the lines of every data element to probes, as those lines carry
    // no probe number themselves.
    const QStringList parameterTexts = {"MHz", "3", "5", "63.8723456", "1000.0000000", "0.50", "10", "1 2 3"};
    i = 0;
    for (QDomElement e = parameters.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++i)
        QCOMPARE(e.text(), parameterTexts.at(i));

    // The indentation is part of the comparison. The third column is a plain count and therefore
    // has no units attribute.
    QVERIFY(bytes.contains("<headings>\n"
                           "                <col index=\"1\" units=\"MHz\">NMR Field [MHz]</col>\n"
                           "                <col index=\"2\" units=\"ppm\">Standard Deviation [ppm]</col>\n"
                           "                <col index=\"3\">No.Valid Acquisitions</col>\n"
                           "                <col index=\"4\" units=\"ppm/h\">Slope [ppm/h]</col>\n"
                           "            </headings>"));

    const QDomElement measurements = datasetElement.firstChildElement(QStringLiteral("measurements"));
    QCOMPARE(childNames(measurements), QStringList({"measurement", "measurement"}));
    const QDomElement first = measurements.firstChildElement();
    QCOMPARE(first.attribute(QStringLiteral("index")), QStringLiteral("1"));
    QCOMPARE(childNames(first), QStringList({"timestamp", "data"}));  // NaN angle, no comment
    QCOMPARE(childText(first, QStringLiteral("timestamp")), QString::number(kBaseTimestamp));
    const QDomElement second = first.nextSiblingElement();
    QCOMPARE(childNames(second), QStringList({"timestamp", "angle", "comment", "data"}));
    // Angles are written with one decimal, so 12.34 is stored as 12.3 and a reload cannot give
    // back the second decimal.
    QCOMPARE(childText(second, QStringLiteral("angle")), QStringLiteral("12.3"));
    QCOMPARE(childText(second, QStringLiteral("data")),
             QStringLiteral("63.8100010;0.010;11;0.002\n63.8200010;0.020;12;0.004\n63.8300010;0.030;13;0.006\n"));
}

// Zero slope samples stands for a dataset without slopes. It changes the shape of the file, with
// three headings and three fields per line in place of four, so both shapes need a round trip.
void tst_CXmlRecordFile::measurementRoundTrip_data()
{
    QTest::addColumn<int>("slopeSamples");
    QTest::newRow("with slopes") << 10;
    QTest::newRow("without slopes") << 0;
}

void tst_CXmlRecordFile::measurementRoundTrip()
{
    QFETCH(int, slopeSamples);
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    // The probe numbers have gaps on purpose: with 2, 5 and 9 the position in the list, the number
    // of probes and the highest probe number all differ, and a mix-up between them shows.
    fillDataset(&dataset, 3, {2, 5, 9}, slopeSamples, QStringLiteral("Advanced"));
    dataset.Measurements()->at(2)->setAngle(45.0);
    dataset.Measurements()->at(2)->setComment(QStringLiteral("tilted"));
    dataset.Measurements()->at(1)->probeResults().at(0)->setFrequency(kNaN);
    CXmlResultsSerializer serializer;
    // The sample count is part of the name, so the two rows write separate files.
    const QString path = save(serializer, &dataset, QStringLiteral("roundtrip%1.vxr.xml").arg(slopeSamples));

    const QDomDocument document = readDom(path);
    const QDomElement headings = document.documentElement().firstChildElement(QStringLiteral("body"))
                                     .firstChildElement(QStringLiteral("dataset")).firstChildElement(QStringLiteral("headings"));
    QCOMPARE(childNames(headings).size(), slopeSamples > 0 ? 4 : 3);
    const QDomElement data = headings.nextSiblingElement(QStringLiteral("measurements")).firstChildElement()
                                 .firstChildElement(QStringLiteral("data"));
    // The heading count and the field count must agree. Only the first line of the first
    // measurement is split here; the reload below covers the others.
    QCOMPARE(data.text().split(QLatin1Char('\n')).first().split(QLatin1Char(';')).size(), slopeSamples > 0 ? 4 : 3);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CDataset loaded(VQL::CInstrumentCatalog::kRQ7310);
    CXmlResultsDeserializer reader;
    QVERIFY2(reader.deserialize(&file, &loaded), qPrintable(reader.lastError()));

    QCOMPARE(loaded.Scenario(), QStringLiteral("Advanced"));
    QCOMPARE(loaded.Comment(), dataset.Comment());
    QCOMPARE(loaded.FieldUnit(), CUnit::MHZ);
    QVERIFY(QDateTime::fromString(loaded.MeasurementDate(), QStringLiteral("yyyy-MM-ddThh:mm:ss")).isValid());
    // Here a is the reloaded instrument and b the one that was written.
    const CInstrumentProperties* a = loaded.InstrumentProperties();
    const CInstrumentProperties* b = dataset.InstrumentProperties();
    QCOMPARE(a->MUModel(), b->MUModel());
    QCOMPARE(a->MUSerialNum(), b->MUSerialNum());
    // The record stores calibration and normalization as a day without a time, so only the date
    // part can be compared.
    QCOMPARE(a->CalibrationDate().date(), b->CalibrationDate().date());
    QCOMPARE(a->Id(), b->Id());
    QCOMPARE(a->MUDescription(), b->MUDescription());
    QCOMPARE(a->MUInterfaceType(), b->MUInterfaceType());
    QCOMPARE(a->PAModel(), b->PAModel());
    QCOMPARE(a->PASerialNum(), b->PASerialNum());
    QCOMPARE(a->PADescription(), b->PADescription());
    QCOMPARE(a->PANormDate().date(), b->PANormDate().date());
    QCOMPARE(a->FreqMin(), b->FreqMin());
    QCOMPARE(a->FreqMax(), b->FreqMax());
    QCOMPARE(a->GyroRatio(), b->GyroRatio());
    QCOMPARE(a->AcquisitionPeriod(), b->AcquisitionPeriod());
    QCOMPARE(a->ProbesCount(), 3);

    QCOMPARE(loaded.RangeParameters()->Averaging(), 5);
    QCOMPARE(loaded.RangeParameters()->Fcentral(), 63.8723456);
    QCOMPARE(loaded.RangeParameters()->RelativeRange(), 1000.0);
    // The lower limit has no element in the file; the reader derives it from centre and tolerance.
    // 1000 ppm of 63.8723456 is 0.0638723, which gives about 63.8084733.
    QVERIFY(same(loaded.RangeParameters()->Fmin(), 63.8723456 * (1 - 1e-3), 1e-9));
    QCOMPARE(loaded.DurationParameters()->MinimalPeriod(), 0.5);
    // Neither the count nor the duration is among the written parameters, so both have to come
    // from the measurements that were read.
    QCOMPARE(loaded.DurationParameters()->MeasurementCount(), 3);
    QCOMPARE(loaded.DurationParameters()->MeasurementDuration(), 2.0 / 3600);
    // The record has no element for these two modes either, and a loaded dataset must have both
    // switched off.
    QVERIFY(!loaded.DurationParameters()->StepByStepMode());
    QVERIFY(!loaded.DurationParameters()->StopCondition());
    QCOMPARE(loaded.DriftParameters()->SlopeCalculationSamples(), slopeSamples);
    QVERIFY(loaded.ProbeParameters()->UseProbeArray());
    // The highest probe number is 9 while only three probes were measured. These are separate
    // values and must not be derived from each other.
    QCOMPARE(loaded.ProbeParameters()->MaxProbeId(), 9);
    QCOMPARE(loaded.ProbeParameters()->MeasProbesCount(), 3);

    QCOMPARE(loaded.Measurements()->size(), 3);
    for (int m = 0; m < 3; ++m)
    {
        const CMeasurement* expected = dataset.Measurements()->at(m);
        const CMeasurement* actual = loaded.Measurements()->at(m);
        QCOMPARE(actual->Index(), expected->Index());
        QCOMPARE(actual->Timestamp(), expected->Timestamp());
        // The comparison has to accept NaN against NaN: only the third measurement was given an
        // angle, and one frequency of the second was set to NaN above.
        QVERIFY(same(actual->Angle(), expected->Angle()));
        QCOMPARE(actual->Comment(), expected->Comment());
        QCOMPARE(actual->probeResults().size(), 3);
        for (int p = 0; p < 3; ++p)
        {
            const CProbeResult* e = expected->probeResults().at(p);
            const CProbeResult* r = actual->probeResults().at(p);
            QCOMPARE(r->ProbeNumber(), e->ProbeNumber());
            // The tolerances are half of the last written digit: 5e-8 for seven decimals of
            // frequency and 5e-4 for three decimals of standard deviation. Writing more or fewer
            // decimals in the serializer means changing these as well.
            QVERIFY(same(r->Frequency(), e->Frequency(), 5e-8));
            QVERIFY(same(r->StdDev(), e->StdDev(), 5e-4));
            QCOMPARE(r->NbValidAcquisitions(), e->NbValidAcquisitions());
            if (slopeSamples > 0)
                QVERIFY(same(r->Slope(), e->Slope(), 1e-9));
            else
                QVERIFY(std::isnan(r->Slope()));
        }
    }
}

// A record with a single channel is read as a single-probe measurement and not as an array with
// one member. Probe number 3 is used so that the number and the count of 1 cannot be confused.
void tst_CXmlRecordFile::singleProbeFile()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, 2, {3}, 0, QStringLiteral("Drift"));
    dataset.InstrumentProperties()->setProbesCount(1);
    CXmlResultsSerializer serializer;
    const QString path = save(serializer, &dataset, QStringLiteral("single.vxr.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CDataset loaded(VQL::CInstrumentCatalog::kRQ7310);
    CXmlResultsDeserializer reader;
    QVERIFY(reader.deserialize(&file, &loaded));
    QVERIFY(!loaded.ProbeParameters()->UseProbeArray());
    QCOMPARE(loaded.ProbeParameters()->SelectedProbeNumber(), 3);
    QCOMPARE(loaded.ProbeParameters()->MaxProbeId(), 3);
    QCOMPARE(loaded.ProbeParameters()->MeasProbesCount(), 1);
    // A single-probe instrument description takes the highest probe.
    QCOMPARE(loaded.InstrumentProperties()->ProbesCount(), 3);
    QCOMPARE(loaded.Measurements()->at(1)->probeResults().at(0)->ProbeNumber(), 3);
}

// Covers the mapping form, where each quantity is one list over all probes and every position has
// its own statistics. One position has a single NaN probe and the other has no valid probe at all,
// the two cases in which the statistics must leave values out.
void tst_CXmlRecordFile::mappingRecordWithNanProbe()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, 2, {1, 2, 3}, 10, QStringLiteral("Mapping"));
    CMeasurement* first = dataset.Measurements()->at(0);
    first->setAngle(0.0);
    // With the middle probe invalid, the average is taken over the other two: (10 + 12) / 2 = 11.
    // Counting the NaN probe in any way would give another average or NaN.
    first->probeResults().at(0)->setFrequency(10.0);
    first->probeResults().at(1)->setFrequency(kNaN);
    first->probeResults().at(2)->setFrequency(12.0);
    CMeasurement* second = dataset.Measurements()->at(1);  // an unmeasured position, NaN angle
    for (CProbeResult* probe : second->probeResults())
        probe->setFrequency(kNaN);
    CXmlMappingResultsSerializer serializer;
    const QString path = save(serializer, &dataset, QStringLiteral("mapping.vxr.xml"));

    const QByteArray bytes = readBytes(path);
    const QDomElement datasetElement =
        readDom(path).documentElement().firstChildElement(QStringLiteral("body")).firstChildElement(QStringLiteral("dataset"));
    QCOMPARE(datasetElement.attribute(QStringLiteral("type")), QStringLiteral("tVXR_DATASET_KVBTOOL_MAPPING"));
    QCOMPARE(childNames(datasetElement), QStringList({"comment", "parameters", "measurements"}));
    const QDomElement parameters = datasetElement.firstChildElement(QStringLiteral("parameters"));
    // Only the names after the eighth are compared, and the list must end with these three.
    QCOMPARE(childNames(parameters).mid(8), QStringList({"positionsCount", "angleIncrement", "repeatFirstPosition"}));
    QCOMPARE(childText(parameters, QStringLiteral("angleIncrement")), QStringLiteral("90"));
    QCOMPARE(childText(parameters, QStringLiteral("repeatFirstPosition")), QStringLiteral("0"));
    const QDomElement m1 = datasetElement.firstChildElement(QStringLiteral("measurements")).firstChildElement();
    QCOMPARE(childNames(m1), QStringList({"timestamp", "angle", "freq", "stdDev", "nbValid", "stats"}));
    QVERIFY(bytes.contains("<angle units=\"deg\">0.0</angle>"));
    // A NaN keeps its place in the list. Dropping it would move 12.0 to the second probe and make
    // the list shorter than the channel list, which the reader refuses.
    QVERIFY(bytes.contains("<freq units=\"MHz\">10.0000000 nan 12.0000000</freq>"));
    QVERIFY(bytes.contains("<stdDev units=\"ppm\">0.010 0.020 0.030</stdDev>"));
    QVERIFY(bytes.contains("<nbValid>11 12 13</nbValid>"));
    QVERIFY(bytes.contains("<stats>\n"
                           "                        <average units=\"MHz\">11.0000000</average>\n"
                           "                        <min units=\"MHz\" probe=\"1\">10.0000000</min>\n"
                           "                        <max units=\"MHz\" probe=\"3\">12.0000000</max>\n"
                           "                        <stdDev units=\"ppm\">nan</stdDev>\n"
                           "                    </stats>"));
    QVERIFY(bytes.contains("<angle units=\"deg\">nan</angle>"));
    // With no valid probe there is no minimum to point at, so the value is nan and the probe
    // attribute is 0, which is not the number of any probe in this dataset.
    QVERIFY(bytes.contains("<min units=\"MHz\" probe=\"0\">nan</min>"));

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CDataset loaded(VQL::CInstrumentCatalog::kRQ7310);
    CXmlMappingResultsDeserializer reader;
    QVERIFY2(reader.deserialize(&file, &loaded), qPrintable(reader.lastError()));
    QCOMPARE(loaded.Scenario(), QStringLiteral("Mapping"));
    // The number of positions comes from the parameters and not from the measurements found: four
    // are planned here, while the file holds two.
    QCOMPARE(loaded.PositionsParameters()->PositionsCount(), 4);
    QCOMPARE(loaded.PositionsParameters()->AngleIncrement(), 90.0);
    QVERIFY(!loaded.PositionsParameters()->RepeatFirstPosition());
    QCOMPARE(loaded.Measurements()->size(), 2);
    const CMeasurement* l1 = loaded.Measurements()->at(0);
    QCOMPARE(l1->Angle(), 0.0);
    QCOMPARE(l1->probeResults().at(0)->Frequency(), 10.0);
    QVERIFY(std::isnan(l1->probeResults().at(1)->Frequency()));
    QCOMPARE(l1->probeResults().at(2)->StdDev(), 0.03);
    QCOMPARE(l1->probeResults().at(2)->NbValidAcquisitions(), 13);
    QCOMPARE(l1->probeResults().at(2)->ProbeNumber(), 3);
    QVERIFY(std::isnan(loaded.Measurements()->at(1)->Angle()));
    // Frequencies alone decide this. The second position has only NaN frequencies and counts as
    // having no valid result, although its other values were left as filled.
    QVERIFY(!loaded.Measurements()->at(1)->hasValidResult());
}

namespace {

// Joins the pieces as they are, without escaping, so callers must pass ready XML. That also allows
// wrong versions and missing attributes, which the serializer would not write.
QByteArray recordWith(const QByteArray& rootAttributes, const QByteArray& bodyAttributes, const QByteArray& dataset)
{
    return "<?xml version=\"1.0\"?><VorquellXmlRecord " + rootAttributes + "><body " + bodyAttributes + ">" + dataset
           + "</body></VorquellXmlRecord>";
}

const QByteArray kBody = "type=\"tVXR_BODY_KVBTOOL\" ver=\"1.1\"";
const QByteArray kDatasetStart = "<dataset type=\"tVXR_DATASET_KVBTOOL_MEASUREMENT\" ver=\"1.0\" scenario=\"Drift\">";

// Root, body and dataset tags are all acceptable here, so a refusal can only come from the content
// passed in.
QByteArray datasetWith(const QByteArray& content)
{
    return recordWith("ver=\"1.0\"", kBody, kDatasetStart + content + "</dataset>");
}

} // namespace

// Each row pairs a faulty record with the exact message. A version in the message is the one read
// from the file, and it is empty when the attribute is missing.
void tst_CXmlRecordFile::readerRefusals_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("error");
    const QByteArray channels = "<parameters><channels>1 2</channels></parameters>";
    QTest::newRow("root version") << recordWith("ver=\"2.0\"", kBody, "")
                                  << "The file is not a valid Vorquell XML record file (read v2.0, supported v1.0)";
    QTest::newRow("root without version") << recordWith("", kBody, "")
                                          << "The file is not a valid Vorquell XML record file (read v, supported v1.0)";
    // The version matches but the tag name does not, so the message shows equal versions. The name
    // has to be checked as well as the version.
    QTest::newRow("other root") << QByteArray("<VorquellXmlServiceFile ver=\"1.0\"/>")
                                << "The file is not a valid Vorquell XML record file (read v1.0, supported v1.0)";
    QTest::newRow("body version") << recordWith("ver=\"1.0\"", "type=\"tVXR_BODY_KVBTOOL\" ver=\"1.2\"", "")
                                  << "The Vorquell XML record file body is not supported. (read body v1.2, supported v1.0 or 1.1).";
    QTest::newRow("dataset type") << recordWith("ver=\"1.0\"", kBody, "<dataset type=\"tOTHER\" ver=\"1.0\"/>")
                                  << "The file does not contain a dataset of type tVXR_DATASET_KVBTOOL_MEASUREMENT version 1.0";
    // The message names the type and version that this reader expects, not the ones it found in
    // the file.
    QTest::newRow("dataset version")
        << recordWith("ver=\"1.0\"", kBody, "<dataset type=\"tVXR_DATASET_KVBTOOL_MAPPING\" ver=\"1.1\"/>")
        << "The file does not contain a dataset of type tVXR_DATASET_KVBTOOL_MEASUREMENT version 1.0";
    // Without the channel list a result cannot be given its probe number, so the order of these
    // two elements matters and the reader does not look ahead for the list.
    QTest::newRow("measurement before channels")
        << datasetWith("<measurements><measurement index=\"1\"><timestamp>1</timestamp></measurement></measurements>" + channels)
        << "The channel list must appear before any measurement";
    QTest::newRow("timestamp")
        << datasetWith(channels + "<measurements><measurement index=\"1\"><timestamp>-5</timestamp></measurement></measurements>")
        << "Failed to read timestamp '-5' from 'timestamp' element";
    // Four channels meet three data lines. Each line is well formed, so only the comparison of the
    // two lengths can find the mismatch.
    QTest::newRow("data lines")
        << datasetWith("<parameters><channels>1 2 3 4</channels></parameters><measurements><measurement index=\"1\">"
                       "<data>1;2;3\n1;2;3\n1;2;3\n</data></measurement></measurements>")
        << "The channel list must be the same length as the number of probe results in each measurement";
    // The first measurement is complete, and the second has a timestamp but no results. Zero
    // results against two channels is a mismatch, not an empty measurement to be skipped.
    QTest::newRow("no data element")
        << datasetWith(channels + "<measurements><measurement index=\"1\"><data>1;2;3\n1;2;3\n</data></measurement>"
                                  "<measurement index=\"2\"><timestamp>5</timestamp></measurement></measurements>")
        << "The channel list must be the same length as the number of probe results in each measurement";
    // Each of the two lists fits the two channels by itself, yet a measurement that has both is
    // refused.
    QTest::newRow("two data elements")
        << datasetWith(channels + "<measurements><measurement index=\"1\"><data>1;2;3\n1;2;3\n</data>"
                                  "<data>1;2;3\n1;2;3\n</data></measurement></measurements>")
        << "The channel list must be the same length as the number of probe results in each measurement";
    // Three fields is a line without slope and four is a line with slope. This row and the next
    // sit just outside that range on either side.
    QTest::newRow("two fields")
        << datasetWith(channels + "<measurements><measurement><data>1;2\n1;2;3\n</data></measurement></measurements>")
        << "A probe result ('data' element) must contain at least 3 and at most 4 fields";
    QTest::newRow("five fields")
        << datasetWith(channels + "<measurements><measurement><data>1;2;3;4;5\n1;2;3\n</data></measurement></measurements>")
        << "A probe result ('data' element) must contain at least 3 and at most 4 fields";
}

void tst_CXmlRecordFile::readerRefusals()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, error);
    // The fast scanner leaves every refusal to the stream reader: both ways give the same.
    for (const bool fast : {true, false})
    {
        // Buffer, dataset and reader are new in each pass, so the second pass starts at the first
        // byte and sees nothing that the first one left behind.
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        CXmlResultsDeserializer reader;
        reader.setFastPathEnabled(fast);
        QVERIFY(!reader.deserialize(&buffer, &dataset));
        QCOMPARE(reader.lastError(), error);
    }
}

// A successful return does not mean that a record was found. Empty input, a lone declaration and
// text that is no XML all succeed and leave the dataset empty, so a caller has to look at the
// measurements.
void tst_CXmlRecordFile::emptyAndForeignFilesReadAsNothing()
{
    for (const QByteArray& content : {QByteArray(), QByteArray("<?xml version=\"1.0\"?>"), QByteArray("no xml at all")})
    {
        // QBuffer needs a byte array it can point to and does not own it, so the copy has to live
        // as long as the buffer.
        QByteArray bytes = content;
        QBuffer buffer(&bytes);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        CXmlResultsDeserializer reader;
        QVERIFY(reader.deserialize(&buffer, &dataset));
        QVERIFY(dataset.Measurements()->isEmpty());
        QVERIFY(dataset.Scenario().isEmpty());
    }
    // A body of another type and unknown elements are skipped; the mapping list length is checked.
    QByteArray bytes = recordWith("ver=\"1.0\"", "type=\"tOTHER\" ver=\"9\"", "<dataset/>");
    QBuffer buffer(&bytes);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    CXmlResultsDeserializer reader;
    QVERIFY(reader.deserialize(&buffer, &dataset));

    // The first measurement is acceptable without a freq element, but the second lists two
    // frequencies for three channels. The reader therefore fails after it has already stored
    // something.
    QByteArray mapping = recordWith("ver=\"1.0\"", kBody,
                                    "<dataset type=\"tVXR_DATASET_KVBTOOL_MAPPING\" ver=\"1.0\" scenario=\"Mapping\">"
                                    "<parameters><channels>1 2 3</channels></parameters><measurements>"
                                    "<measurement index=\"1\"><timestamp>5</timestamp><stdDev>1 2 3</stdDev></measurement>"
                                    "<measurement index=\"2\"><freq>1 2</freq></measurement></measurements></dataset>");
    QBuffer mappingBuffer(&mapping);
    QVERIFY(mappingBuffer.open(QIODevice::ReadOnly));
    CDataset mapped(VQL::CInstrumentCatalog::kRQ7310);
    CXmlMappingResultsDeserializer mappingReader;
    QVERIFY(!mappingReader.deserialize(&mappingBuffer, &mapped));
    QCOMPARE(mappingReader.lastError(),
             QStringLiteral("The channel list must be the same length as the number of probe results in each measurement"));
    // The first measurement had no freq element: its frequencies stay NaN.
    QCOMPARE(mapped.Measurements()->size(), 1);
    QVERIFY(std::isnan(mapped.Measurements()->at(0)->probeResults().at(2)->Frequency()));
    QCOMPARE(mapped.Measurements()->at(0)->probeResults().at(2)->StdDev(), 3.0);
}

// A record that breaks off, as after an interrupted write, must still load. Every measurement
// whose end tag is complete is kept and the unfinished one is dropped as a whole, without an
// error.
void tst_CXmlRecordFile::truncatedRecordKeepsCompleteMeasurements()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, 8, {1, 2, 3, 4}, 5, QStringLiteral("Drift"));
    CXmlResultsSerializer serializer;
    const QByteArray bytes = readBytes(save(serializer, &dataset, QStringLiteral("cut.vxr.xml")));
    int fifthEnd = -1;
    for (int i = 0; i < 5; ++i)
        fifthEnd = bytes.indexOf("</measurement>", fifthEnd + 1);
    // Moves from the start of the fifth end tag to the byte behind it. The search text includes
    // the closing bracket, so it cannot match the end tag of the surrounding measurements element.
    fifthEnd += int(strlen("</measurement>"));
    const int sixthEnd = bytes.indexOf("</measurement>", fifthEnd) + int(strlen("</measurement>"));
    // Cut right after the fifth measurement and at every byte inside the sixth.
    for (int cut = fifthEnd; cut < sixthEnd; ++cut)
    {
        QByteArray truncated = bytes.left(cut);
        QBuffer buffer(&truncated);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CDataset loaded(VQL::CInstrumentCatalog::kRQ7310);
        CXmlResultsDeserializer reader;
        QVERIFY2(reader.deserialize(&buffer, &loaded), qPrintable(QStringLiteral("cut at %1: %2").arg(cut).arg(reader.lastError())));
        QCOMPARE(loaded.Measurements()->size(), 5);
        QCOMPARE(loaded.Measurements()->last()->Index(), 5);
        QCOMPARE(loaded.Measurements()->last()->probeResults().size(), 4);
        // The dataset was written with eight measurements, but the count follows the five that
        // could be read.
        QCOMPARE(loaded.DurationParameters()->MeasurementCount(), 5);
    }
}

// Saving a dataset with nothing to write must fail without touching the file already at that path.
// It is tried through saveToFile and step by step through CRecordFile.
void tst_CXmlRecordFile::refusedSaveKeepsExistingFile()
{
    const QString path = m_Dir.filePath(QStringLiteral("keep.vxr.xml"));
    {
        // The inner block closes the file before the save, so the old content is on disk when the
        // serializer runs.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("previous content");
    }
    CDataset empty(VQL::CInstrumentCatalog::kRQ7310);
    CXmlResultsSerializer serializer;
    QVERIFY(!serializer.saveToFile(&empty, path, CXmlResultsSerializer::sourceText()));
    QCOMPARE(readBytes(path), QByteArray("previous content"));

    // The same through the record file itself: nothing written, nothing replaced.
    CRecordFile recordFile(path);
    // Opening succeeds and must not truncate the existing file. After the refused serialize, close
    // returns false too, which means the target was not replaced.
    QVERIFY(recordFile.open());
    QVERIFY(!serializer.serialize(&empty, &recordFile, CXmlResultsSerializer::sourceText()));
    QVERIFY(!recordFile.close());
    QCOMPARE(readBytes(path), QByteArray("previous content"));

    // A first measurement without probe results is nothing to write either.
    CDataset noProbes(VQL::CInstrumentCatalog::kRQ7310);
    noProbes.appendMeasurement(new CMeasurement());
    QVERIFY(!serializer.saveToFile(&noProbes, path, CXmlResultsSerializer::sourceText()));
    QCOMPARE(readBytes(path), QByteArray("previous content"));
}

// XML 1.0 allows only tab, line feed and carriage return below 0x20, and neither U+FFFE nor a lone
// surrogate. One such character would make the whole record unreadable, so they are left out while
// the text around them stays.
void tst_CXmlRecordFile::controlCharactersAreDropped()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, 1, {1, 2}, 0, QStringLiteral("Drift"));
    // The literal is split after the hex escapes because b and c are hex digits: written together,
    // \x01b would be read as one character. The x\x07y below needs no split, as y is not a hex
    // digit.
    dataset.setComment(QStringLiteral("a\x01" "b\x1f" "c\r\nd\te") + QChar(0xFFFE) + QChar(0xD800) + QStringLiteral("f\u00e9"));
    dataset.Measurements()->at(0)->setComment(QStringLiteral("x\x07y"));
    dataset.setScenario(QStringLiteral("Drift\x02"));
    CXmlResultsSerializer serializer;
    const QString path = save(serializer, &dataset, QStringLiteral("control.vxr.xml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CDataset loaded(VQL::CInstrumentCatalog::kRQ7310);
    CXmlResultsDeserializer reader;
    QVERIFY(reader.deserialize(&file, &loaded));
    // The carriage return has to come back too. A plain XML parser turns a raw CR LF into a single
    // line feed, so this also guards how the character is written and read.
    QCOMPARE(loaded.Comment(), QStringLiteral("abc\r\nd\tef\u00e9"));
    QCOMPARE(loaded.Measurements()->size(), 1);
    QCOMPARE(loaded.Measurements()->at(0)->Comment(), QStringLiteral("xy"));
    QCOMPARE(loaded.Scenario(), QStringLiteral("Drift"));
    // A second, independent parser must accept the file, not just the project's own reader.
    QVERIFY(readDom(path).documentElement().tagName() == QStringLiteral("VorquellXmlRecord"));
}

// A file size limit of the process makes every write beyond it fail as on a full disk.
void tst_CXmlRecordFile::writeErrorIsReportedAndOldFileKept()
{
    const QString path = m_Dir.filePath(QStringLiteral("full.vxr.xml"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old record");
    }
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    // 400 measurements with 8 probes give 3200 data lines of about 26 bytes, roughly 83000 bytes
    // without any tags. That is well above the limit of 65536, so the write is sure to run into
    // it.
    fillDataset(&dataset, 400, {1, 2, 3, 4, 5, 6, 7, 8}, 10, QStringLiteral("Drift"));

    CXmlResultsSerializer serializer;
    QString error;
    // Starts as true so that only the result of the save can turn it into the expected false.
    bool saved = true;
    {
        // The limit applies to the whole process, so it is held only around the save. The checks
        // come after the block, where their own output and file access are no longer affected.
        CFileSizeLimit full(64 * 1024);
        QVERIFY(full.isActive());
        saved = serializer.saveToFile(&dataset, path, CXmlResultsSerializer::sourceText(), &error);
    }

    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    QCOMPARE(readBytes(path), QByteArray("old record"));
    // The wildcard would also match a partly written file with a suffix to its name. Only the old
    // record may be left in the directory.
    QCOMPARE(QDir(m_Dir.path()).entryList({QStringLiteral("full.vxr.xml*")}, QDir::Files), QStringList({"full.vxr.xml"}));
    // Without the limit the same save succeeds.
    QVERIFY(serializer.saveToFile(&dataset, path, CXmlResultsSerializer::sourceText()));
    QVERIFY(readBytes(path).size() > 64 * 1024);
}

void tst_CXmlRecordFile::longListFormattedOnThreadsAsOnOne_data()
{
    QTest::addColumn<bool>("mapping");
    QTest::newRow("measurements") << false;
    QTest::newRow("mapping") << true;
}

// A list long enough to be formatted in blocks on several threads gives the bytes of one thread,
// and the same insert position.
void tst_CXmlRecordFile::longListFormattedOnThreadsAsOnOne()
{
    QFETCH(bool, mapping);
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    // Probe 5 leaves a gap in the channel list, so the probe numbers differ from the positions
    // here as well.
    fillDataset(&dataset, 5000, {1, 2, 5}, 10, QLatin1String(mapping ? "Mapping" : "Drift"));
    // Changes 16 measurements spread over the list, from 0 to 4995. Their comments need escaping
    // and make the entries differ in length, so blocks joined in the wrong order or at a wrong
    // offset change the bytes.
    for (int i = 0; i < 5000; i += 333)
    {
        CMeasurement* measurement = dataset.Measurements()->at(i);
        measurement->setComment(QStringLiteral("at %1 <&>").arg(i));
        measurement->setAngle(i * 0.25);
        measurement->probeResults().at(i % 3)->setFrequency(kNaN);
    }
    // Writes the dataset with the given number of threads and returns the file's bytes without the
    // time of writing, or an empty array if any step fails. The position is read after close and
    // stays unchanged on failure.
    const auto write = [&](int threads, qint64& insertPosition) {
        std::unique_ptr<CXmlResultsSerializer> serializer =
            mapping ? std::make_unique<CXmlMappingResultsSerializer>() : std::make_unique<CXmlResultsSerializer>();
        serializer->setFormatThreads(threads);
        // The thread count is in the name, so the two results lie in separate files. The second
        // data row overwrites those of the first.
        CRecordFile file(m_Dir.filePath(QStringLiteral("threads%1.xml").arg(threads)));
        if (!file.open() || !serializer->serialize(&dataset, &file, CXmlResultsSerializer::sourceText()) || !file.close())
            return QByteArray();
        insertPosition = file.insertPosition();
        // The header's time of writing is the only part that may differ.
        QByteArray bytes = readBytes(file.path());
        // The cut runs from the opening tag up to the closing tag, which itself stays. The time
        // text has the same length in every record, so the insert positions can be compared
        // without correction.
        const int from = bytes.indexOf("<dateTime8601>");
        const int to = bytes.indexOf("</dateTime8601>");
        return from > 0 && to > from ? bytes.remove(from, to - from) : QByteArray();
    };
    qint64 oneAt = 0;
    qint64 manyAt = 0;
    const QByteArray one = write(1, oneAt);
    const QByteArray many = write(8, manyAt);
    // Two failed writes would both return an empty array and compare as equal. The size check
    // rules that out and also shows that the list was really written in full.
    QVERIFY(one.size() > 200000);
    QCOMPARE(manyAt, oneAt);
    QVERIFY(many == one);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_CXmlRecordFile)
#include "tst_CXmlRecordFile.moc"
