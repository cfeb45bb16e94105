// The record reader's two paths: the byte scanner for plain files and QXmlStreamReader for the
// rest must load every file into the same dataset. Each file of the table is loaded both ways and
// every property of the datasets, measurements and probe results is compared (doubles bit for
// bit). Also: a measurement's local date-time, made when first asked for, is the one the
// conversion gives at once, across daylight-saving changes. A file long enough to be read in
// chunks on several threads loads as on one thread, and as the stream reader loads it.
#include "DatasetDifference.h"
#include "ModelTestEnvironment.h"
#include "RecordTestData.h"
#include "results/CXmlMappingResultsDeserializer.h"
#include "results/CXmlMappingResultsSerializer.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"
#include "utils/CUtils.h"

#include <QBuffer>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <random>

using namespace RecordTestData;
using DatasetDifference::datasetDifference;
using DatasetDifference::dateTimeText;

namespace {

// What one load leaves behind. The dataset is built before the load, so a load that fails or reads
// nothing still leaves an object that can be compared.
struct sLoad
{
    // Held by pointer so that the struct can be returned and moved while the dataset stays in one
    // place.
    std::unique_ptr<CDataset> Dataset = std::make_unique<CDataset>(VQL::CInstrumentCatalog::kRQ7310);
    bool Result = false;
    // True when the byte scanner, and not QXmlStreamReader, did the reading. The tests check it so
    // that a comparison of the two paths cannot turn into one of a path with itself.
    bool Fast = false;
    QString Error;
};

// The datasets' own properties, then every measurement's and probe result's values, compared
// as values (doubles bit for bit) without making probe result objects: quick on long files.
QString valueDifference(CDataset* a, CDataset* b)
{
    // The properties go first. The counts are compared next, because the loops below index both
    // datasets with the same position.
    QString found = DatasetDifference::difference(a, b, QStringLiteral("dataset"));
    if (!found.isEmpty())
        return found;
    if (a->Measurements()->size() != b->Measurements()->size())
        return QStringLiteral("measurement count %1 != %2").arg(a->Measurements()->size()).arg(b->Measurements()->size());
    for (int m = 0; m < a->Measurements()->size(); ++m)
    {
        const CMeasurement* ma = a->Measurements()->at(m);
        const CMeasurement* mb = b->Measurements()->at(m);
        const QString where = QStringLiteral("measurement %1").arg(m);
        // The angle goes through sameBits and not !=, since a NaN angle differs from itself under
        // != and two equal loads would be reported as different.
        if (ma->Index() != mb->Index() || ma->Timestamp() != mb->Timestamp() || ma->Comment() != mb->Comment()
            || !DatasetDifference::sameBits(ma->Angle(), mb->Angle()))
            return where + QStringLiteral(": index, time stamp, comment or angle differ");
        const std::vector<sProbeResultValues>& va = ma->probeResultValues();
        const std::vector<sProbeResultValues>& vb = mb->probeResultValues();
        if (va.size() != vb.size())
            return where + QStringLiteral(": probe result count differs");
        // Both vectors have the same length here, so one index serves both. The text returned
        // gives the position p in the vector, not the probe number.
        for (std::size_t p = 0; p < va.size(); ++p)
        {
            if (va[p].ProbeNumber != vb[p].ProbeNumber || va[p].NbValidAcquisitions != vb[p].NbValidAcquisitions
                || !DatasetDifference::sameBits(va[p].Frequency, vb[p].Frequency)
                || !DatasetDifference::sameBits(va[p].StdDev, vb[p].StdDev)
                || !DatasetDifference::sameBits(va[p].Slope, vb[p].Slope))
                return where + QStringLiteral(" probe %1: values differ").arg(p);
        }
    }
    return QString();
}

// Where a measurement's kept frequency or slope range (which the charts read) differs from its
// values' finite ends, worked out here one value at a time; empty when none does.
QString rangeDifference(const CDataset* dataset)
{
    // The expected range comes from the values alone and never from what the measurement keeps, so
    // a wrong kept range cannot confirm itself.
    const QVector<CMeasurement*>& measurements = *dataset->Measurements();
    for (int m = 0; m < measurements.size(); ++m)
    {
        for (const bool slope : {false, true})
        {
            // Starting with lo at plus and hi at minus infinity makes lo <= hi true exactly when a
            // finite value was seen. Values 3, NaN, 1 give 1 and 3; a single 5 gives 5 and 5; only
            // NaN leaves the ends crossed, which means no range.
            double lo = std::numeric_limits<double>::infinity();
            double hi = -lo;
            for (const sProbeResultValues& value : measurements.at(m)->probeResultValues())
            {
                const double v = slope ? value.Slope : value.Frequency;
                if (std::isfinite(v))
                {
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            }
            double keptLo = 0.0;
            double keptHi = 0.0;
            const bool kept = slope ? measurements.at(m)->finiteSlopeRange(keptLo, keptHi)
                                    : measurements.at(m)->finiteFrequencyRange(keptLo, keptHi);
            // The getter's answer must match whether a range exists. Its two ends are compared
            // only when it says there is one, as keptLo and keptHi hold mere zeros otherwise.
            if (kept != (lo <= hi) || (kept && (keptLo != lo || keptHi != hi)))
                return QStringLiteral("measurement %1: kept %2 range differs").arg(m).arg(slope ? "slope" : "frequency");
        }
    }
    return QString();
}

// threads, chunkBytes: the scanner's (0: one thread per core, chunks of 1 MB).
sLoad load(QByteArray bytes, bool mapping, bool fastPath, int threads = 0, int chunkBytes = 0)
{
    // The bytes come in by value because QBuffer wants a pointer to an array it may change. The
    // copy lives until the function returns, longer than the buffer that reads from it.
    sLoad loaded;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<CXmlResultsDeserializer> reader =
        mapping ? std::make_unique<CXmlMappingResultsDeserializer>() : std::make_unique<CXmlResultsDeserializer>();
    // Both settings have to be made before deserialize. The flag and the error text are asked for
    // after it, since they describe the last read.
    reader->setFastPathEnabled(fastPath);
    reader->setScannerThreads(threads, chunkBytes);
    loaded.Result = reader->deserialize(&buffer, loaded.Dataset.get());
    loaded.Fast = reader->lastReadWasFast();
    loaded.Error = reader->lastError();
    return loaded;
}

// Saves the dataset with the serializer of its kind and returns the file's bytes. An empty array
// means that saving failed, which callers building many cases from one record test for first.
QByteArray written(CDataset* dataset, bool mapping, const QString& path)
{
    std::unique_ptr<CXmlResultsSerializer> serializer =
        mapping ? std::make_unique<CXmlMappingResultsSerializer>() : std::make_unique<CXmlResultsSerializer>();
    if (!serializer->saveToFile(dataset, path, CXmlResultsSerializer::sourceText()))
        return QByteArray();
    return readBytes(path);
}

// Covers what the serializer's own files don't: single quotes, unknown elements, empty elements,
// blank data lines, missing fields, a measurement without index or time stamp, and text after the
// root. The numbers are edge cases too: 12345678901 and 99999999999 exceed 32 bits, 1e400 exceeds
// a double, and -2147483648 is the smallest 32-bit integer. The tests fix no expected values for
// it, only that both paths agree.
const QByteArray kCompact =
    "<?xml version='1.0' encoding='utf-8' standalone='yes'?>\n"
    "<VorquellXmlRecord ver='1.0'><header><src>x</src><dateTime8601>2026-01-02T03:04:05</dateTime8601></header>"
    "<other><deep><deeper a='1'/></deep></other>"
    "<body type=\"tVXR_BODY_KVBTOOL\" ver=\"1.0\"><instrument><muModel>M &amp; N</muModel><fmin>+1e1</fmin>"
    "<paNbChannels>1</paNbChannels><unknown/></instrument>"
    "<dataset type=\"tVXR_DATASET_KVBTOOL_MEASUREMENT\" ver=\"1.0\" scenario=\"Drift\"><fieldUnit>ppm</fieldUnit>"
    "<parameters><channels>4  7 x</channels><centralFreq> 63.5 </centralFreq><averaging>12345678901</averaging>"
    "<nbChannels>3</nbChannels></parameters><headings/><comment/>"
    "<measurements><note>skipped</note><measurement index='7'><timestamp> +42 </timestamp><angle>1e2</angle>"
    "<data>1;2;3\n\n-0;;-0.5;-7;inf\n+5;NaN;0x10\n4;5;6</data><extra><x/></extra></measurement>"
    "<measurement><data>1.5e-3;.5;2\n3.;4;5;-infinity\n12345678901234567890.123;1e400;99999999999\n7;8;-2147483648\n</data>"
    "</measurement></measurements></dataset></body></VorquellXmlRecord>trailing";

} // namespace

// Qt Test runs initTestCase first, then the other private slots in the order declared. A slot
// whose name ends in _data fills the table for the slot of the same name, which then runs once per
// row.
class tst_CRecordReaderPaths : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bothPathsLoadTheSame_data();
    void bothPathsLoadTheSame();
    void numbersMatchTheStreamReader();
    void chunkedLoadMatchesOneThread_data();
    void chunkedLoadMatchesOneThread();
    void readingStopsAtInvalidUtf8();
    void damagedRecordsAreReported_data();
    void damagedRecordsAreReported();
    void dateTimeAcrossDaylightSaving();

private:
    // Shared by the slots that save records. The directory and the files in it are removed along
    // with the test object.
    QTemporaryDir m_Dir;
};

// Sets up the model before a slot creates a dataset. If a check fails here, Qt Test runs none of
// the test slots.
void tst_CRecordReaderPaths::initTestCase()
{
    initModelTestEnvironment();
    QVERIFY(m_Dir.isValid());
}

// Most rows are one saved record with a piece of text replaced. QByteArray::replace leaves the
// bytes alone when it finds nothing, so the searched texts must stay in step with what fillDataset
// and the serializer produce. In a row expected to go to the stream reader a missed replacement
// shows up, because the scanner then reads the unchanged file.
void tst_CRecordReaderPaths::bothPathsLoadTheSame_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("mapping");
    QTest::addColumn<bool>("fast");  // whether the scanner reads it

    // Builds a record of four measurements, changes some values and returns it as saved. The
    // changes reach up to position 3, so the count of four may not be lowered.
    const auto record = [&](int slopes, const QVector<int>& probes, const char* name, bool mapping = false,
                            bool nan = false) {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        fillDataset(&dataset, 4, probes, slopes, QLatin1String(mapping ? "Mapping" : "Drift"));
        // Gives one NaN among finite frequencies, a NaN angle, and a measurement without a single
        // finite frequency.
        if (nan)
        {
            dataset.Measurements()->at(1)->probeResults().first()->setFrequency(kNaN);
            dataset.Measurements()->at(2)->setAngle(kNaN);
            for (CProbeResult* probe : dataset.Measurements()->at(3)->probeResults())
                probe->setFrequency(kNaN);
        }
        dataset.Measurements()->at(0)->setAngle(-12.5);
        // Holds characters that need escaping, line ends and a tab, and characters of two, three
        // and four bytes in UTF-8 (U+00E9, U+4E2D, U+1F600).
        dataset.Measurements()->at(1)->setComment(QStringLiteral("a <b> & \"c\" 'd' \u00e9\u4e2d\U0001F600 \r\n\tx"));
        // Saved as "Run &lt;1&gt; &amp; co" and the two bytes C3 A9. Several rows below search for
        // that escaped form.
        dataset.setComment(QStringLiteral("Run <1> & co\u00e9"));
        return written(&dataset, mapping, m_Dir.filePath(QLatin1String(name)));
    };
    const QByteArray slopes = record(10, {1, 2, 3}, "slopes.xml");
    // Checked at once because most of the rows are cut or edited from this record.
    QVERIFY(!slopes.isEmpty());
    QTest::newRow("slopes") << slopes << false << true;
    QTest::newRow("no slopes") << record(0, {2, 5, 9}, "noslopes.xml") << false << true;
    QTest::newRow("single probe") << record(0, {3}, "single.xml") << false << true;
    QTest::newRow("nan") << record(10, {1, 2, 3, 4}, "nan.xml", false, true) << false << true;
    const QByteArray mapping = record(10, {1, 2, 3}, "mapping.xml", true, true);
    QTest::newRow("mapping") << mapping << true << true;
    // Each kind of file is also given to the reader of the other kind. Both paths must make the
    // same of it.
    QTest::newRow("mapping read as measurements") << mapping << false << true;
    QTest::newRow("measurements read as mapping") << slopes << true << true;
    // XML turns CR LF and a lone CR into LF before the text is used. A scanner working on raw
    // bytes has to do the same to find the same data lines.
    QByteArray crlf = slopes;
    crlf.replace("\n", "\r\n");
    QTest::newRow("cr lf") << crlf << false << true;
    QByteArray cr = slopes;
    cr.replace("\n", "\r");
    QTest::newRow("cr") << cr << false << true;
    // The references stand for the very characters they replace: &#54; is 6 and &#x33; is 3, so
    // the text is still 63.8, and 1&#49; is 11. The numbers must come out as in the plain record.
    QByteArray references = slopes;
    references.replace("<data>63.8", "<data>&#54;&#x33;.8").replace(";11;", ";1&#49;;");
    QTest::newRow("character references in data") << references << false << true;
    QTest::newRow("compact hand-written") << kCompact << false << true;
    QTest::newRow("compact as mapping") << kCompact << true << true;

    // Left to the stream reader.
    QByteArray comment = slopes;
    comment.replace("<measurements>", "<measurements><!-- note -->");
    QTest::newRow("xml comment") << comment << false << false;
    QByteArray cdata = slopes;
    cdata.replace("<data>63.8100000;", "<data><![CDATA[63.8100000;]]>");
    QTest::newRow("cdata") << cdata << false << false;
    // The declaration and the comment change together: the e with acute is the two bytes C3 A9 in
    // UTF-8 but the single byte E9 in Latin-1.
    QByteArray latin1 = slopes;
    latin1.replace("encoding=\"UTF-8\"", "encoding=\"ISO-8859-1\"").replace("Run &lt;1&gt; &amp; co\xc3\xa9", "Run \xe9");
    QTest::newRow("latin-1") << latin1 << false << false;
    QTest::newRow("bom") << QByteArray("\xef\xbb\xbf") + slopes << false << false;
    QByteArray doctype = slopes;
    doctype.replace("<VorquellXmlRecord", "<!DOCTYPE VorquellXmlRecord>\n<VorquellXmlRecord");
    QTest::newRow("doctype") << doctype << false << false;
    QByteArray space = slopes;
    space.replace("<VorquellXmlRecord ver=\"1.0\">", "<VorquellXmlRecord ver=\"1.0\" xmlns=\"urn:x\">");
    QTest::newRow("namespace") << space << false << false;
    QByteArray prefixed = slopes;
    prefixed.replace("<header>", "<v:header xmlns:v=\"urn:v\">").replace("</header>", "</v:header>");
    QTest::newRow("prefixed") << prefixed << false << false;
    // XML itself knows only lt, gt, amp, quot and apos. &nbsp; would need a declaration, and the
    // record has none.
    QByteArray unknownEntity = slopes;
    unknownEntity.replace("Run &lt;1&gt;", "Run &nbsp;1");
    QTest::newRow("unknown entity") << unknownEntity << false << false;
    // &#105; is the letter i, so the scenario still reads Drift. Only the path taken changes, not
    // the value loaded.
    QByteArray attributeEntity = slopes;
    attributeEntity.replace("scenario=\"Drift\"", "scenario=\"Dr&#105;ft\"");
    QTest::newRow("entity in attribute") << attributeEntity << false << false;
    QByteArray mismatched = slopes;
    mismatched.replace("</timestamp>", "</timestamps>");
    QTest::newRow("mismatched end tag") << mismatched << false << false;
    // U+0001 is not allowed in XML 1.0, not even as a character in text.
    QByteArray control = slopes;
    control.replace("Run &lt;1&gt;", "Run \x01");
    QTest::newRow("control character") << control << false << false;
    // C3 opens a two-byte sequence whose second byte must lie between 80 and BF; 28 does not.
    QByteArray badUtf8 = slopes;
    badUtf8.replace("Run &lt;1&gt;", "Run \xc3\x28");
    QTest::newRow("invalid utf-8") << badUtf8 << false << false;
    QByteArray childInText = slopes;
    childInText.replace("<comment>Run", "<comment><b/>Run");
    QTest::newRow("element in text") << childInText << false << false;
    // From here on the refused rows are well-formed XML with content that the deserializer turns
    // down. The test compares the result and the error text, so a refusal must read the same with
    // the fast path on or off.
    QByteArray rootVersion = slopes;
    rootVersion.replace("<VorquellXmlRecord ver=\"1.0\">", "<VorquellXmlRecord ver=\"2.0\">");
    QTest::newRow("refused: root version") << rootVersion << false << false;
    QByteArray timestamp = slopes;
    timestamp.replace("<timestamp>1777890031000", "<timestamp>-1777890031000");
    QTest::newRow("refused: timestamp") << timestamp << false << false;
    QByteArray fields = slopes;
    fields.replace(";12;0.004", ";12;0.004;5");
    QTest::newRow("refused: five fields") << fields << false << false;
    // Takes out one data line, which leaves fewer lines than the record has channels.
    QByteArray lines = slopes;
    lines.replace("63.8300010;0.030;13;0.006\n", "");
    QTest::newRow("refused: line count") << lines << false << false;
    // Two counts for three probes: the lists of a mapping must be as long as the list of probes.
    QByteArray list = mapping;
    list.replace("<nbValid>11 12 13</nbValid>", "<nbValid>11 12</nbValid>");
    QTest::newRow("refused: mapping list") << list << true << false;
    QTest::newRow("empty") << QByteArray() << false << false;
    // The cuts fall near the start, inside the first measurement's end tag, and near the end. The
    // root's end tag is 20 bytes long, so with a single line end after it a cut of 21 bytes
    // removes exactly that tag and leaves the root open.
    for (int cut : {100, 900, slopes.indexOf("</measurement>") + 5, slopes.size() - 40, slopes.size() - 21})
        QTest::newRow(qPrintable(QStringLiteral("cut at %1").arg(cut))) << slopes.left(cut) << false << false;
    QTest::newRow("cut after the root") << slopes.left(slopes.size() - 1) << false << true;
    // The reading ends with the root's end tag, so bad bytes behind it neither stop the scanner
    // nor change the result.
    QTest::newRow("invalid utf-8 after the root") << slopes + "\xff\n" << false << true;
    QTest::newRow("mapping, invalid utf-8 after the root") << mapping + "\xc3\x28" << true << true;
    // Only the last measurement is hit, and before its end tag, so it is the one that does not
    // count as complete.
    QByteArray lastCut = slopes;
    lastCut.insert(lastCut.lastIndexOf("</measurement>"), "\xff");
    QTest::newRow("invalid utf-8 in the last measurement") << lastCut << false << false;
}

// Loads the file with the fast path off and on and compares outcome, error and dataset. In rows
// where the scanner gives up, this also shows that its attempt left nothing behind in the dataset.
void tst_CRecordReaderPaths::bothPathsLoadTheSame()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, mapping);
    QFETCH(bool, fast);
    const sLoad stream = load(file, mapping, false);
    const sLoad scanned = load(file, mapping, true);
    QVERIFY(!stream.Fast);
    // Proves that the reference load went through the stream reader. Without it the comparison
    // below would say little.
    QCOMPARE(scanned.Fast, fast);
    QCOMPARE(scanned.Result, stream.Result);
    QCOMPARE(scanned.Error, stream.Error);
    const QString found = datasetDifference(scanned.Dataset.get(), stream.Dataset.get());
    QVERIFY2(found.isEmpty(), qPrintable(found));
    // Two empty datasets are equal as well, so a larger file read by the scanner must have yielded
    // measurements. The small hand-written record is under the limit.
    if (fast && file.size() > 2000)
        QVERIFY(stream.Dataset->Measurements()->size() > 0);
}

// A byte that is no UTF-8 ends the reading as a syntax error does, wherever it lies and however
// long the file is: the measurements complete before it count, what follows the root is not read.
void tst_CRecordReaderPaths::readingStopsAtInvalidUtf8()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, 400, {1, 2, 3, 4}, 10, QStringLiteral("Drift"));
    const QByteArray bytes = written(&dataset, false, m_Dir.filePath(QStringLiteral("long.xml")));
    QVERIFY(bytes.size() > 64 * 1024);
    QByteArray inside = bytes;
    // Indexes start at 1, so a bad byte right before measurement 301 leaves 300 complete ones.
    inside.insert(inside.indexOf("<measurement index=\"301\">"), "\x80");
    // Each case pairs a file with the number of measurements expected from it. As the indexes run
    // from 1 without gaps, that number is also the index of the last one.
    const struct
    {
        QByteArray File;
        int Measurements;
    } cases[] = {{bytes + "\xff", 400}, {bytes + "\n<!-- \xc3\x28 -->", 400}, {inside, 300}};
    for (const auto& c : cases)
    {
        for (const bool fast : {true, false})
        {
            const sLoad loaded = load(c.File, false, fast);
            // Stopping early is no failure: deserialize still returns true, and what was complete
            // is kept.
            QVERIFY(loaded.Result);
            QCOMPARE(loaded.Dataset->Measurements()->size(), c.Measurements);
            QCOMPARE(loaded.Dataset->Measurements()->last()->Index(), c.Measurements);
        }
    }
}

// A record damaged inside (a block of binary bytes written over its middle, a copy cut off) loads
// the measurements complete before the damage and says that it is damaged; an intact record, one
// with bytes after its root, an empty file and bytes without markup are not damaged.
void tst_CRecordReaderPaths::damagedRecordsAreReported_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("measurements");
    QTest::addColumn<bool>("damaged");

    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, 17, {1, 2, 3, 4}, 10, QStringLiteral("Advanced"));
    const QByteArray intact = written(&dataset, false, m_Dir.filePath(QStringLiteral("seventeen.xml")));
    // Above 4000 bytes at least 2000 follow the middle, so the 1024 bytes written over it end
    // inside the file and do not lengthen it.
    QVERIFY(intact.size() > 4000);
    // The measurements whose end tag lies before the given place.
    const auto completeBefore = [&intact](int place) { return intact.left(place).count("</measurement>"); };

    // The fixed seed gives the same bytes in each run, as the standard lays down the output of
    // mt19937. A failure can therefore be repeated.
    std::mt19937 random(27);
    QByteArray binary(1024, '\0');
    for (char& byte : binary)
        byte = static_cast<char>(random() & 0xFF);
    // An end tag that the middle happens to split is not counted by completeBefore, as left()
    // keeps only part of it. That agrees with the rule that such a measurement is not complete.
    const int middle = intact.size() / 2;
    QByteArray overwritten = intact;
    overwritten.replace(middle, binary.size(), binary);
    QTest::newRow("1 kB of binary in the middle") << overwritten << completeBefore(middle) << true;
    QByteArray inserted = intact;
    inserted.insert(middle, binary);
    QTest::newRow("1 kB of binary inserted") << inserted << completeBefore(middle) << true;
    // Multiplied before dividing, since 45 / 100 alone is 0 in integers. A file of 5000 bytes is
    // cut at 2250.
    const int cut = intact.size() * 45 / 100;
    QTest::newRow("truncated copy") << intact.left(cut) << completeBefore(cut) << true;
    QTest::newRow("cut in the header") << intact.left(intact.indexOf("</header>")) << 0 << true;
    QByteArray unclosed = intact;
    // The search starts at the middle, so measurements lie before the damage. The 12 replaced
    // bytes are the length of </timestamp>. completeBefore counts in the intact record, which is
    // the same up to this place.
    const int tag = unclosed.indexOf("</timestamp>", middle);
    unclosed.replace(tag, 12, "</times>");
    QTest::newRow("mismatched tag") << unclosed << completeBefore(tag) << true;

    QTest::newRow("intact") << intact << 17 << false;
    QTest::newRow("binary after the root") << intact + binary << 17 << false;
    // No bytes at all, and bytes without markup in the next row, count as a load of nothing: zero
    // measurements and no damage, in contrast to a record cut in its header.
    QTest::newRow("empty") << QByteArray() << 0 << false;
    QTest::newRow("binary only") << binary << 0 << false;
}

void tst_CRecordReaderPaths::damagedRecordsAreReported()
{
    QFETCH(QByteArray, file);
    QFETCH(int, measurements);
    QFETCH(bool, damaged);
    // Checks the table itself: a damaged row must expect fewer than all 17 measurements, or the
    // damage would lie behind the last one and the row would prove nothing about lost data.
    QVERIFY(measurements < 17 || !damaged);
    for (const bool fast : {true, false})
    {
        // Buffer, reader and dataset are new for each path, so neither the read position nor the
        // damage flag nor loaded measurements carry over from the first pass to the second.
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        CXmlResultsDeserializer reader;
        reader.setFastPathEnabled(fast);
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        // A damaged record still loads with true. Only lastReadWasDamaged tells it from an intact
        // one.
        QVERIFY2(reader.deserialize(&buffer, &dataset), qPrintable(reader.lastError()));
        QCOMPARE(dataset.Measurements()->size(), measurements);
        QCOMPARE(reader.lastReadWasDamaged(), damaged);
        // last() must not be called on an empty list, and some rows expect no measurements.
        if (measurements > 0)
            QCOMPARE(dataset.Measurements()->last()->Index(), measurements);
    }
}

// Number texts of every kind in data lines: the scanner's conversion and the stream reader's agree
// bit for bit.
void tst_CRecordReaderPaths::numbersMatchTheStreamReader()
{
    // The seed is fixed, but the standard leaves the distributions' results to the library. The
    // texts repeat from run to run with one library and may differ with another.
    std::mt19937_64 random(2026);
    std::uniform_int_distribution<int> digitCount(1, 24);
    std::uniform_int_distribution<int> digit(0, 9);
    std::uniform_int_distribution<int> kind(0, 9);
    // Form 0 adds a minus sign, 1 leaves out the fraction, 2 adds an exponent from e-0 to e-63 in
    // steps of 7, and the others are plain decimals. With up to 24 digits on each side of the
    // point, many texts hold more than the 17 digits that determine a double, so rounding is put
    // to the test.
    const auto number = [&]() {
        QByteArray text;
        const int form = kind(random);
        if (form == 0)
            text += '-';
        for (int i = digitCount(random); i > 0; --i)
            text += char('0' + digit(random));
        if (form != 1)
        {
            text += '.';
            for (int i = digitCount(random); i > 0; --i)
                text += char('0' + digit(random));
        }
        if (form == 2)
            text += "e-" + QByteArray::number(digit(random) * 7);
        return text;
    };
    QByteArray data;
    for (int line = 0; line < 3000; ++line)
        data += number() + ';' + number() + ';' + QByteArray::number(line) + ';' + number() + '\n';
    // One channel for each of the 3000 data lines, because a record whose line count does not
    // match is refused. No blank follows the last one.
    QByteArray channels;
    for (int i = 1; i <= 3000; ++i)
        channels += QByteArray::number(i) + (i < 3000 ? " " : "");
    const QByteArray file = "<VorquellXmlRecord ver=\"1.0\"><body type=\"tVXR_BODY_KVBTOOL\" ver=\"1.1\">"
                            "<dataset type=\"tVXR_DATASET_KVBTOOL_MEASUREMENT\" ver=\"1.0\"><parameters><channels>"
                            + channels + "</channels></parameters><measurements><measurement index=\"1\"><data>" + data
                            + "</data></measurement></measurements></dataset></body></VorquellXmlRecord>";
    const sLoad stream = load(file, false, false);
    const sLoad scanned = load(file, false, true);
    // Were the file left to the stream reader, the comparison below would set its conversion
    // against itself.
    QVERIFY(scanned.Fast);
    QVERIFY(stream.Result);
    // Shows that no data line was lost, which two equally short datasets would hide.
    QCOMPARE(stream.Dataset->Measurements()->first()->probeResults().size(), 3000);
    const QString found = datasetDifference(scanned.Dataset.get(), stream.Dataset.get());
    QVERIFY2(found.isEmpty(), qPrintable(found));
}

void tst_CRecordReaderPaths::chunkedLoadMatchesOneThread_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<bool>("mapping");
    QTest::addColumn<bool>("fast");

    // About 300 kB, read in chunks of 8 kB: many chunks, more than threads.
    const auto record = [&](bool mapping, const char* name) {
        CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
        QVector<int> probes;
        // 32 probes make the record large, and also keep the position i % 32 used below inside the
        // list.
        for (int p = 1; p <= 32; ++p)
            probes.append(p);
        fillDataset(&dataset, 300, probes, 10, QLatin1String(mapping ? "Mapping" : "Drift"));
        const QVector<CMeasurement*>& measurements = *dataset.Measurements();
        // Steps of 23 reach 14 of the 300 measurements, from 0 to 299, and spread the special
        // values over many chunks. The NaN moves along the probes: position 23 in measurement 23,
        // position 14 in measurement 46.
        for (int i = 0; i < measurements.size(); i += 23)
        {
            measurements.at(i)->setComment(QStringLiteral("note %1 <&> \u00e9").arg(i));
            measurements.at(i)->setAngle(i * 0.5);
            measurements.at(i)->probeResults().at(i % 32)->setFrequency(kNaN);
        }
        return written(&dataset, mapping, m_Dir.filePath(QLatin1String(name)));
    };
    const QByteArray drift = record(false, "chunked.xml");
    // At 8192 bytes a chunk this makes about 30 chunks or more, several for each of the eight
    // threads.
    QVERIFY(drift.size() > 250000);
    QTest::newRow("drift") << drift << false << true;
    QTest::newRow("mapping") << record(true, "chunkedmapping.xml") << true << true;

    // The blank after the name keeps the search from finding <measurements>.
    const int middle = drift.indexOf("<measurement ", drift.size() / 2);
    // Elements of other names in the list, and a measurement element inside a measurement: a
    // chunk may begin at the inner one and the one before then runs past it.
    QByteArray others = drift;
    // Going on 10000 bytes further skips the text just inserted, which contains "<measurement "
    // itself; otherwise the loop would find its own insertion again and again. The limits are
    // worked out anew each time because the array grows.
    for (int at = others.indexOf("<measurement ", others.size() / 5); at > 0 && at < others.size() * 4 / 5;
         at = others.indexOf("<measurement ", at + 10000))
        others.insert(at, "<note a=\"1\"><measurement index=\"0\"/></note>\n");
    QTest::newRow("other elements") << others << false << true;
    QByteArray nested = drift;
    // The step of 7000 bytes passes the inserted element and is shorter than a chunk of 8192, so
    // inner measurements turn up in about each chunk.
    for (int at = nested.indexOf("<timestamp>", nested.size() / 8); at > 0;
         at = nested.indexOf("<timestamp>", at + 7000))
        nested.insert(at, "<extra><measurement index=\"9\"><data>1;2;3\n</data></measurement></extra>");
    QTest::newRow("measurement inside a measurement") << nested << false << true;
    // After the list: elements that hold measurement elements too (chunks beginning there are dropped).
    QByteArray after = drift;
    const int listStart = after.indexOf("<measurements>");
    const int listEnd = after.indexOf("</measurements>") + int(std::strlen("</measurements>"));
    // Copies the list's content without its own tags, which are 14 and 15 bytes long, 29 together.
    // With the list from 1000 to 301000 the copy starts at 1014 and is 299971 long, so it ends at
    // 300985, right before the closing tag.
    after.insert(listEnd, "<archive>" + after.mid(listStart + 14, listEnd - listStart - 29) + "</archive>");
    QTest::newRow("measurements after the list") << after << false << true;
    // Something outside the subset in a middle chunk, or a refusal there: the stream reader reads it.
    QByteArray comment = drift;
    comment.insert(middle, "<!-- a comment -->");
    QTest::newRow("comment in a middle chunk") << comment << false << false;
    QByteArray refused = drift;
    // The 11 bytes are the length of <timestamp>, so the minus sign lands in front of the number
    // and the time stamp is refused.
    refused.insert(refused.indexOf("<timestamp>", middle) + 11, "-");
    QTest::newRow("refusal in a middle chunk") << refused << false << false;
    QTest::newRow("cut in a middle chunk") << drift.left(middle + 500) << false << false;
}

// Runs the same chunk size with one and with eight threads, so that the number of threads is the
// only difference between the two loads.
void tst_CRecordReaderPaths::chunkedLoadMatchesOneThread()
{
    QFETCH(QByteArray, file);
    QFETCH(bool, mapping);
    QFETCH(bool, fast);
    const int chunkBytes = 8192;
    const sLoad single = load(file, mapping, true, 1, chunkBytes);
    const sLoad chunked = load(file, mapping, true, 8, chunkBytes);
    QCOMPARE(single.Fast, fast);
    QCOMPARE(chunked.Fast, fast);
    QCOMPARE(chunked.Result, single.Result);
    QCOMPARE(chunked.Error, single.Error);
    // Compared by values, as 300 measurements of 32 probes would otherwise need 9600 probe result
    // objects on each side.
    QString found = valueDifference(chunked.Dataset.get(), single.Dataset.get());
    QVERIFY2(found.isEmpty(), qPrintable(found));
    // The ranges worked out by the threads that read the chunks are the values' own.
    found = rangeDifference(chunked.Dataset.get());
    QVERIFY2(found.isEmpty(), qPrintable(found));
    if (fast)
    {
        // Rules out two equally empty loads before the stream reader's dataset is taken as the
        // reference.
        QVERIFY(single.Dataset->Measurements()->size() >= 300);
        const sLoad stream = load(file, mapping, false);
        found = valueDifference(chunked.Dataset.get(), stream.Dataset.get());
        QVERIFY2(found.isEmpty(), qPrintable(found));
    }
}

// Compares the date-time a measurement makes on request with the direct conversion, in a time zone
// with known changes. It then checks which of a given date-time and a changed time stamp holds.
void tst_CRecordReaderPaths::dateTimeAcrossDaylightSaving()
{
    // Kept so that the zone can be put back at the end; the variable applies to the whole process.
    const QByteArray previous = qgetenv("TZ");
    qputenv("TZ", "Europe/Zurich");
    // Makes the C library read TZ again, as setting the variable alone need not change the zone in
    // use.
    tzset();
    // Wall-clock counts around the changes of 2026 (29 March 02:00 -> 03:00, 25 October 03:00 -> 02:00),
    // the missing hour and the repeated one included.
    const quint64 march = 1774749600000ULL;   // 2026-03-29 02:00 as a wall-clock count
    const quint64 october = 1792893600000ULL; // 2026-10-25 02:00 as a wall-clock count
    // Starts with the epoch, one millisecond after it, and 365 days later, which is 1 January
    // 1971.
    QVector<quint64> stamps = {0, 1, 86400000ULL * 365};
    // From two hours before each change to two hours after it in quarter hours: 17 steps of four
    // stamps, 71 with the three above. The sum is formed in signed numbers because delta starts
    // below zero.
    for (qint64 delta = -2 * 3600000LL; delta <= 2 * 3600000LL; delta += 900000)
    {
        stamps << quint64(qint64(march) + delta) << quint64(qint64(october) + delta);
        // One millisecond beside the quarter hours, to hit both sides of a boundary.
        stamps << quint64(qint64(march) + delta + 1) << quint64(qint64(october) + delta - 1);
    }
    for (quint64 stamp : stamps)
    {
        // A new measurement for each stamp, so that DateTime() has to make the value and cannot
        // return one made before.
        CMeasurement measurement;
        measurement.setTimestamp(stamp);
        QCOMPARE(dateTimeText(*measurement.DateTime()), dateTimeText(CUtils::msecsToDateTime(stamp)));
        // QDateTime's == compares the moments. The text is compared as well, since two equal
        // moments can still be written differently.
        QCOMPARE(*measurement.DateTime(), CUtils::msecsToDateTime(stamp));
    }
    // Without a time stamp set, the date-time is that of stamp 0.
    CMeasurement measurement;
    QCOMPARE(dateTimeText(*measurement.DateTime()), dateTimeText(CUtils::msecsToDateTime(0)));
    measurement.setTimestamp(march);
    QDateTime given(QDate(2000, 1, 2), QTime(3, 4), Qt::LocalTime);
    // A date-time handed in takes precedence over the one that the time stamp would give.
    measurement.setDateTime(&given);
    QCOMPARE(*measurement.DateTime(), given);
    // A changed time stamp ends that precedence: the given date-time is dropped and the next
    // request follows the new stamp.
    measurement.onTimestampChanged(october);
    QCOMPARE(dateTimeText(*measurement.DateTime()), dateTimeText(CUtils::msecsToDateTime(october)));
    // qgetenv returns a null array for an unset variable and an empty one for a variable set to
    // nothing. isNull keeps the two apart, so an unset TZ is removed again and not left empty.
    if (previous.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", previous);
    tzset();
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(tst_CRecordReaderPaths)
#include "tst_CRecordReaderPaths.moc"
