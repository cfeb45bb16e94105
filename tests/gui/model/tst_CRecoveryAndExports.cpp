/*
 * Runs Qt tests of the files the program writes: the recovery file that grows during a run,
 * records saved on a full disk, the legacy text export and the normalization report. init() points
 * the shared user preferences at a fresh recovery folder before a test, and sRun then feeds
 * measurements to a dataset and its recovery file as a running operation would. Results are judged
 * by reading the bytes or the DOM back from disk, not by return values alone. Message boxes and
 * log lines are caught by recorders, which must exist before the step that triggers them.
 * Disk-full cases run inside a scope that limits the file size, and the limit must be gone before
 * the retry that has to succeed.
 */
#include "CFileSizeLimit.h"
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "ModelTestEnvironment.h"
#include "RecordTestData.h"
#include "operations/COperationConstants.h"
#include "operations/COperationFiles.h"
#include "parameters/CRangeParameters.h"
#include "parameters/CReferenceParameters.h"
#include "results/CNormProbeResult.h"
#include "results/CRecordFile.h"
#include "results/CRecoveryFile.h"
#include "results/CServiceFilesSerializer.h"
#include "results/CTxmResultsSerializer.h"
#include "results/CXmlMappingResultsSerializer.h"
#include "results/CXmlResultsDeserializer.h"
#include "results/CXmlResultsSerializer.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace RecordTestData;

namespace {

// Handed to saveRecord() by saveOfKind(), so the save's own messages have a category to go to; the
// full-disk test then looks for the success message in the recorded log.
Q_LOGGING_CATEGORY(lcSaveTest, "KVBGUI.Test.Save")

const char kRecoveryBoxText[] = "Failed to write recovery file";
// Compared word for word with the box, so a change of the program's text has to be made here too.
const char kRecoveryBoxDetail[] =
    "The results could not be saved to the recovery file. Please make sure that the directory is writable.";

// The measurement indexes of a record file on disk, read with the DOM parser; -1 in the list when
// the file is not a well-formed record.
QVector<int> indexesOnDisk(const QString& path)
{
    QFile file(path);
    QDomDocument document;
    // A missing file and one that lost its closing tags both end here. As oneTo() never contains
    // -1, a comparison with it then fails instead of passing by accident.
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file))
        return {-1};
    const QDomElement root = document.documentElement();
    if (root.tagName() != QLatin1String("VorquellXmlRecord"))
        return {-1};
    // Stays empty when body, dataset or measurements is absent: a null QDomElement gives null
    // children, so the chain below needs no checks. Empty therefore means a record without
    // measurements, and {-1} a file that could not be used.
    QVector<int> indexes;
    const QDomElement measurements = root.firstChildElement(QStringLiteral("body"))
                                         .firstChildElement(QStringLiteral("dataset"))
                                         .firstChildElement(QStringLiteral("measurements"));
    for (QDomElement m = measurements.firstChildElement(); !m.isNull(); m = m.nextSiblingElement())
    {
        // A missing or non-numeric index attribute becomes 0 through toInt(), which oneTo() does
        // not contain either.
        indexes.append(m.attribute(QStringLiteral("index")).toInt());
        // Recovery batches always carry the slope field.
        const QString firstLine = m.firstChildElement(QStringLiteral("data")).text().section(QLatin1Char('\n'), 0, 0);
        if (firstLine.split(QLatin1Char(';')).size() != 4)
            return {-1};
    }
    return indexes;
}

// The expected content of a file that holds the first n measurements without gap, repeat or change
// of order: oneTo(3) is {1, 2, 3}. The file counts from 1, while feedTo() passes positions from 0
// to makeMeasurement().
QVector<int> oneTo(int n)
{
    QVector<int> indexes;
    for (int i = 1; i <= n; ++i)
        indexes.append(i);
    return indexes;
}

// The run of a chronological operation: each new measurement is appended, then handed over.
struct sRun
{
    // The start time is fixed, so the file name can be predicted, and two runs with the same name
    // and folder get the same path. Tests that need two separate files have to change the recovery
    // folder in between.
    explicit sRun(const QString& name = QStringLiteral("Drift"))
        : Dataset(VQL::CInstrumentCatalog::kRQ7310),
          Recovery(name, QDateTime(QDate(2026, 5, 4), QTime(14, 5, 9)))
    {
        // Starts with no measurements; feedTo() adds them one by one.
        fillDataset(&Dataset, 0, {}, 10, name);
    }
    // Adds measurements up to the given count; returns whether every write went well.
    bool feedTo(int count)
    {
        // Stays true when no write was due or the count is already reached, so true does not prove
        // that anything is on disk.
        bool ok = true;
        while (Dataset.Measurements()->size() < count)
        {
            CMeasurement* measurement = makeMeasurement(Dataset.Measurements()->size(), {1, 2, 3, 4});
            Dataset.appendMeasurement(measurement);
            // The call stands before "&& ok" on purpose: the other way round, the first failure
            // would short-circuit and later measurements would no longer be handed over, so the
            // retries could not be tested.
            ok = Recovery.measurementKept(&Dataset, measurement) && ok;
        }
        return ok;
    }

    CDataset Dataset;
    CRecoveryFile Recovery;
};

} // namespace

// QtTest calls the private slots in the order they are declared. The tests share the preferences
// object and the temporary directory, but take their own recovery folder from init(), so they do
// not depend on each other's files.
class tst_CRecoveryAndExports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Called by QtTest before a test function, and before each data row of one.
    void init();
    void recoveryGrowsInBatches();
    void recoveryEveryMeasurementWithSettingZero();
    void recoveryOffWritesNothing();
    void recoveryFileDeletedOrEditedIsRewrittenWhole();
    void recoveryFailureShowsOneBoxAndRetries();
    void recoveryFailedBatchStaysPending();
    void recoveryOnFullDiskFromTheFirstMeasurement();
    // QtTest pairs this with the slot of the same name without _data; the rows it adds are run one
    // after the other.
    void saveOnFullDiskKeepsThePreviousFile_data();
    void saveOnFullDiskKeepsThePreviousFile();
    void recoveryRemovesOnlyItsOwnFile();
    void recoveryDefaultFolderIsPrivate();
    void legacyExportGolden();
    void legacyExportNanRowsAndHighFrequency();
    void legacyExportReplaceQuestion();
    void legacyExportCommentsStayOnOneLine();
    void legacyExportTitleWithoutTheReplysLineFeed();
    void normalizationReport();
    void normalizationReportRefusesEmptyResults();

private:
    // Set anew by init(). The folder itself is not created there, because making it is part of
    // what the recovery file is tested for.
    QString m_RecoveryFolder;
    // One directory for the whole run, removed with its content when the test object goes.
    QTemporaryDir m_Dir;
};

void tst_CRecoveryAndExports::initTestCase()
{
    // Fixed time zone for the times of day in the legacy export.
    qputenv("TZ", "UTC");
    // Makes the C library take over the new TZ value; setting the variable alone need not affect
    // conversions of local time.
    tzset();
    initModelTestEnvironment();
    QVERIFY(m_Dir.isValid());
}

void tst_CRecoveryAndExports::init()
{
    // Static, so the number keeps rising over the tests: recovery1/sub, recovery2/sub and so on.
    // The extra level "sub" leaves a parent that does not exist yet, which
    // recoveryFailureShowsOneBoxAndRetries() occupies with a file.
    static int run = 0;
    m_RecoveryFolder = m_Dir.filePath(QStringLiteral("recovery%1/sub").arg(++run));
    CUserPreferences* preferences = testUserPreferences();
    preferences->setRecoveryPath(m_RecoveryFolder);
    preferences->setRecoveryEnabled(true);
    // With 10, a write is due when an eleventh measurement is waiting. The first measurement is
    // written at once, so a run is written at 1, 12, 23, 34 and 45; the counts in the tests below
    // follow from this.
    preferences->setRecoveryMaxUnsavedMeasurements(10);
}

void tst_CRecoveryAndExports::recoveryGrowsInBatches()
{
    CMessageBoxRecorder boxes;
    sRun run;
    QCOMPARE(run.Recovery.path(), m_RecoveryFolder + QStringLiteral("/Drift_2026-05-04_14-05-09.vxr.xml"));
    // Creating the object has no effect on the disk; the folder comes with the first write.
    QVERIFY(!QFileInfo::exists(m_RecoveryFolder));

    QVERIFY(run.feedTo(1));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(1));
    const QByteArray first = readBytes(run.Recovery.path());
    // New elements go in directly behind the last closing measurement tag. What stands before this
    // position must stay byte for byte through later batches, and only the closing tags behind it
    // move on.
    const int insertPosition = first.lastIndexOf("</measurement>") + int(strlen("</measurement>"));
    const QByteArray prefix = first.left(insertPosition);

    QVERIFY(run.feedTo(11));
    QCOMPARE(readBytes(run.Recovery.path()), first);  // 10 pending: nothing written
    QCOMPARE(run.Recovery.pendingCount(&run.Dataset), 10);
    // The twelfth measurement makes 11 pending, one more than the setting allows, so measurements
    // 2 to 12 are written together.
    QVERIFY(run.feedTo(12));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(12));
    QVERIFY(readBytes(run.Recovery.path()).startsWith(prefix));
    QVERIFY(run.feedTo(22));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(12));
    QVERIFY(run.feedTo(23));
    const QByteArray bytes = readBytes(run.Recovery.path());
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(23));
    QVERIFY(bytes.startsWith(prefix));
    // The closing tags must be written again after a batch, with the same indentation, or the file
    // would not be a complete record between two batches.
    QVERIFY(bytes.endsWith("</measurements>\n        </dataset>\n    </body>\n</VorquellXmlRecord>\n"));
    // The inserted elements are laid out like the ones written whole.
    QVERIFY(bytes.contains("</measurement>\n                <measurement index=\"13\">\n                    <timestamp>"));
    QCOMPARE(boxes.count(), 0);

    // The program's own reader loads it.
    QFile file(run.Recovery.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    CDataset loaded(VQL::CInstrumentCatalog::kRQ7310);
    CXmlResultsDeserializer reader;
    QVERIFY(reader.deserialize(&file, &loaded));
    QCOMPARE(loaded.Measurements()->size(), 23);
    // Feeding spaces the timestamps by 1000 per position, so position 22, the last of 23, lies 22
    // * 1000 after the base. This shows that the order was kept, not just the number of
    // measurements.
    QCOMPARE(loaded.Measurements()->at(22)->Timestamp(), kBaseTimestamp + 22000);
}

void tst_CRecoveryAndExports::recoveryEveryMeasurementWithSettingZero()
{
    // With 0 a single pending measurement is already too many, so a write is due each time and the
    // file keeps up with the dataset after every step of the loop.
    testUserPreferences()->setRecoveryMaxUnsavedMeasurements(0);
    sRun run(QStringLiteral("Advanced"));
    QVERIFY(QFileInfo(run.Recovery.path()).fileName().startsWith(QStringLiteral("Advanced_")));
    for (int n = 1; n <= 4; ++n)
    {
        QVERIFY(run.feedTo(n));
        QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(n));
    }
}

void tst_CRecoveryAndExports::recoveryOffWritesNothing()
{
    testUserPreferences()->setRecoveryEnabled(false);
    sRun run;
    // Being switched off is not a failure: feedTo() still reports true, though 15 measurements are
    // more than the setting would let wait.
    QVERIFY(run.feedTo(15));
    QVERIFY(!QFileInfo::exists(run.Recovery.path()));
    run.Recovery.remove();
    // Switched on during the run: the pending measurements go in whole at the next batch.
    testUserPreferences()->setRecoveryEnabled(true);
    // The 15 unwritten measurements still count as pending, so the sixteenth makes a write due at
    // once, and as there is no file yet it has to begin with measurement 1.
    QVERIFY(run.feedTo(16));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(16));
}

void tst_CRecoveryAndExports::recoveryFileDeletedOrEditedIsRewrittenWhole()
{
    CMessageBoxRecorder boxes;
    sRun run;
    QVERIFY(run.feedTo(12));
    QVERIFY(QFile::remove(run.Recovery.path()));
    // The next write is due at 23. It must not rely on what it remembers of the deleted file: with
    // the pending measurements 13 to 23 alone, the first 12 would be lost.
    QVERIFY(run.feedTo(23));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(23));

    // Cut behind its insert position (the closing tags lost): rewritten whole, not appended to.
    QByteArray bytes = readBytes(run.Recovery.path());
    // The last line, the closing root tag with its line feed, has 21 bytes, so just its "<"
    // remains. The insert position lies well before the cut; checking that the file is long enough
    // to reach it would not notice the damage.
    bytes.chop(20);
    {
        QFile file(run.Recovery.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QVERIFY(run.feedTo(34));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(34));

    // Shorter than the insert position: rewritten whole as well.
    {
        QFile file(run.Recovery.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Well-formed and with the right root tag, yet only 20 bytes long, so neither parsing the
        // file nor looking at its root would tell that its measurements are gone.
        file.write("<VorquellXmlRecord/>");
    }
    QVERIFY(run.feedTo(45));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(45));
    QCOMPARE(boxes.count(), 0);
}

void tst_CRecoveryAndExports::recoveryFailureShowsOneBoxAndRetries()
{
    // A file where the folder should be: nothing can be created there.
    const QString blocker = QFileInfo(m_RecoveryFolder).path();
    QVERIFY(QDir().mkpath(QFileInfo(blocker).path()));
    {
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    CMessageBoxRecorder boxes;
    sRun run;
    // The first measurement is due at once, so the failure shows right at the start of the run.
    QVERIFY(!run.feedTo(1));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().Icon, QMessageBox::Critical);
    QCOMPARE(boxes.last().Text, QString::fromLatin1(kRecoveryBoxText));
    QCOMPARE(boxes.last().InformativeText, QString::fromLatin1(kRecoveryBoxDetail));
    // The run goes on; later failures are only logged.
    QVERIFY(run.feedTo(11));
    QVERIFY(!run.feedTo(12));
    QVERIFY(!run.feedTo(23));
    QCOMPARE(boxes.count(), 1);
    // Failed attempts take nothing off the pending count; otherwise the later write would leave a
    // gap.
    QCOMPARE(run.Recovery.pendingCount(&run.Dataset), 23);

    // Once the folder can be made, the next due write holds every measurement kept so far.
    QVERIFY(QFile::remove(blocker));
    // Removing the obstacle does not bring the write forward. The last attempt was at 23, so 33
    // has ten more waiting and 34 is the next one due.
    QVERIFY(run.feedTo(33));
    QVERIFY(!QFileInfo::exists(run.Recovery.path()));
    QVERIFY(run.feedTo(34));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(34));
    QCOMPARE(boxes.count(), 1);
}

// A file size limit of the process makes the batch fail as on a full disk: once after the
// elements of the batch only (the closing tags do not fit), once in the middle of them.
void tst_CRecoveryAndExports::recoveryFailedBatchStaysPending()
{
    CMessageBoxRecorder boxes;
    sRun run;
    // Measurement 1 is on disk and 2 to 11 are pending, so the next measurement triggers the first
    // append, which is the write that has to fail.
    QVERIFY(run.feedTo(11));
    const QByteArray before = readBytes(run.Recovery.path());
    const QByteArray tail = "\n            </measurements>\n        </dataset>\n    </body>\n</VorquellXmlRecord>\n";
    QVERIFY(before.endsWith(tail));
    // The file with measurements 1 to 12, to know how far the batch reaches.
    QByteArray grown;
    {
        // Both runs have the same name and start time, so without another folder this one would
        // write over the file under test.
        testUserPreferences()->setRecoveryPath(m_RecoveryFolder + QStringLiteral("/reference"));
        sRun other;
        QVERIFY(other.feedTo(12));
        grown = readBytes(other.Recovery.path());
        testUserPreferences()->setRecoveryPath(m_RecoveryFolder);
    }
    // The first limit ends 20 bytes into the closing tags of the file with 12 measurements, the
    // second 300 bytes behind the old end of the file. The order matters: the first is measured
    // for the batch due at 12, which is the one the first pass runs into.
    for (const qint64 limit : {qint64(grown.size()) - tail.size() + 20, qint64(before.size()) + 300})
    {
        bool written = true;
        {
            // The limit holds for the whole process, so the scope covers just the feeding and ends
            // before the checks.
            CFileSizeLimit full(limit);
            QVERIFY(full.isActive());
            // Eleven more measurements contain exactly one due write: the first pass goes from 11
            // to 22 with the attempt at 12, the second from 22 to 33 with the attempt at 23.
            written = run.feedTo(run.Dataset.Measurements()->size() + 11);
        }
        QVERIFY(!written);
        QCOMPARE(boxes.count(), 1);
        // The failed batch is taken back: the file holds what it held, closing tags included.
        QCOMPARE(readBytes(run.Recovery.path()), before);
        // Only measurement 1 has reached the disk: 21 are pending after the first pass and 32
        // after the second.
        QCOMPARE(run.Recovery.pendingCount(&run.Dataset), run.Dataset.Measurements()->size() - 1);
    }

    // The next due write carries the measurements of the failed batches.
    QCOMPARE(run.Dataset.Measurements()->size(), 33);
    QVERIFY(run.feedTo(34));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(34));
    QCOMPARE(boxes.count(), 1);
}

// No byte can be written from the start: the first failure shows the box, nothing counts as
// written, every later failure is logged with its reason; the run's measurements go in whole once
// the disk takes them.
void tst_CRecoveryAndExports::recoveryOnFullDiskFromTheFirstMeasurement()
{
    CMessageBoxRecorder boxes;
    CLogRecorder log;
    sRun run;
    {
        // With a limit of 0 a file could still be created empty; the check below wants no such
        // file left behind.
        CFileSizeLimit full(0);
        QVERIFY(full.isActive());
        QVERIFY(!run.feedTo(1));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QString::fromLatin1(kRecoveryBoxText));
        QVERIFY(!QFileInfo::exists(run.Recovery.path()));
        QVERIFY(!run.Recovery.wasWritten());
        // Contains one more attempt, at 12; the measurements 2 to 11 do not trigger any.
        QVERIFY(!run.feedTo(12));
        QCOMPARE(run.Recovery.pendingCount(&run.Dataset), 12);
        QCOMPARE(boxes.count(), 1);
    }
    const QString prefix = QStringLiteral("Failed to write recovery file %1: ").arg(run.Recovery.path());
    const QVector<CLogRecorder::sEntry> lines = log.of(QStringLiteral("KVBGUI.Model.Results.CRecoveryFile"));
    // Two attempts, at 1 and at 12, give two lines; measurements that merely wait are not logged.
    QCOMPARE(lines.size(), 2);
    for (const CLogRecorder::sEntry& line : lines)
    {
        QVERIFY2(line.Message.startsWith(prefix), qPrintable(line.Message));
        // Longer than the prefix means that a reason follows the colon. Its wording is not
        // compared, as it depends on the system.
        QVERIFY2(line.Message.size() > prefix.size(), qPrintable(line.Message));
    }
    QVERIFY(!QFileInfo::exists(run.Recovery.path()));
    // No write is due here, since the last attempt was at 12; the one at 23 is the first with room
    // on the disk.
    QVERIFY(run.feedTo(22));
    QVERIFY(run.feedTo(23));
    QCOMPARE(indexesOnDisk(run.Recovery.path()), oneTo(23));
    QCOMPARE(boxes.count(), 1);
}

namespace {

// The ways of saving that must leave an existing file alone on failure. They travel through the
// test data as int, which spares declaring the enum as a metatype.
enum eSaveKind
{
    KRecord,
    KMappingRecord,
    KNormalizationReport,
    KLegacyExport
};

// Saves `measurements` measurements (or probe results, for the report) of the kind to the path.
bool saveOfKind(eSaveKind kind, const QString& path, int measurements)
{
    // Also the source of instrument properties and range parameters for the report, whose probe
    // results are built separately below.
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillDataset(&dataset, measurements, {1, 2, 3}, 10, kind == KMappingRecord ? QStringLiteral("Mapping")
                                                                               : QStringLiteral("Drift"));
    switch (kind)
    {
    case KRecord:
    {
        CXmlResultsSerializer writer;
        return COperationFiles::saveRecord(&dataset, path, writer, lcSaveTest());
    }
    case KMappingRecord:
    {
        CXmlMappingResultsSerializer writer;
        return COperationFiles::saveRecord(&dataset, path, writer, lcSaveTest());
    }
    case KNormalizationReport:
    {
        QVector<CNormProbeResult*> results;
        for (int i = 1; i <= measurements; ++i)
        {
            auto* result = new CNormProbeResult();
            result->setProbeNumber(i);
            result->setIndex(i);
            result->setFrequency(63.8);
            result->setReferenceFrequency(63.8);
            results.append(result);
        }
        CReferenceParameters reference;
        CServiceFilesSerializer serializer;
        // Kept in a variable so that the results, which have no parent here, are deleted whether
        // or not the save succeeds.
        const bool saved = serializer.saveToFile(results, path, dataset.InstrumentProperties(), &reference,
                                                 dataset.RangeParameters(), CXmlResultsSerializer::sourceText(),
                                                 QString());
        qDeleteAll(results);
        return saved;
    }
    case KLegacyExport:
        // A skipped export counts as not saved, just like a failed one; callers that mean to test
        // a failure have to answer the replace question with Yes.
        return CTxmResultsSerializer::exportToFile(&dataset, path, CXmlResultsSerializer::sourceText())
               == CTxmResultsSerializer::KExported;
    }
    return false;
}

} // namespace

void tst_CRecoveryAndExports::saveOnFullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("record") << int(KRecord) << QStringLiteral("record.vxr.xml");
    QTest::newRow("mapping record") << int(KMappingRecord) << QStringLiteral("mapping.vxr.xml");
    QTest::newRow("normalization report") << int(KNormalizationReport) << QStringLiteral("report.nrm.xml");
    QTest::newRow("legacy export") << int(KLegacyExport) << QStringLiteral("export.vxr.txm");
}

// A new file smaller than the save file's buffer, on a disk with room for a few hundred bytes:
// the save fails, says so, and the previous file stays byte for byte.
void tst_CRecoveryAndExports::saveOnFullDiskKeepsThePreviousFile()
{
    QFETCH(int, kind);
    QFETCH(QString, name);
    testUserPreferences()->setLegacyExportFormatEnabled(false);
    const QString folder = m_Dir.filePath(QStringLiteral("full/") + QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(QDir().mkpath(folder));
    QString path = folder + QLatin1Char('/') + name;
    // The folder listing below is compared with the plain name, so setting the extension must
    // leave a name that already carries it unchanged.
    if (kind == KRecord || kind == KMappingRecord)
        path = COperationFiles::pathWithExtension(path, testSystemPreferences()->XmlExtension());

    CMessageBoxRecorder boxes;
    // One measurement now and three later: the two contents differ, so a file that was replaced or
    // partly overwritten cannot pass for the previous one.
    QVERIFY(saveOfKind(eSaveKind(kind), path, 1));
    const QByteArray previous = readBytes(path);
    QVERIFY(!previous.isEmpty());
    boxes.answerNext(QMessageBox::Yes);  // the legacy export asks before replacing

    CLogRecorder log;
    bool saved = true;
    {
        CFileSizeLimit full(400);
        QVERIFY(full.isActive());
        saved = saveOfKind(eSaveKind(kind), path, 3);
    }
    QVERIFY(!saved);
    QCOMPARE(readBytes(path), previous);
    // Hidden files are listed too, so a temporary file left behind by the failed save would be
    // noticed.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({name}));
    if (kind == KRecord || kind == KMappingRecord)
    {
        // The success message must not be logged before the data has really reached the disk.
        QVERIFY(!log.contains(QStringLiteral("Data saved in file")));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, COperationConstants::saveFailureText());
    }

    // With room on the disk the same save goes through.
    boxes.answerNext(QMessageBox::Yes);
    QVERIFY(saveOfKind(eSaveKind(kind), path, 3));
    QVERIFY(readBytes(path).size() > previous.size());
    // Guards the premise of the test: if the file outgrew 16384 bytes, part of it would be written
    // early and the error would show during writing, not in the final flush this test is about.
    QVERIFY(readBytes(path).size() < 16 * 1024);
}

void tst_CRecoveryAndExports::recoveryRemovesOnlyItsOwnFile()
{
    sRun run;
    // Leaves the first measurement written and the second pending, so remove() is also called with
    // unwritten data.
    QVERIFY(run.feedTo(2));
    QVERIFY(QFileInfo::exists(run.Recovery.path()));
    {
        // Another run object on the same name that never wrote leaves the file alone.
        sRun other;
        QCOMPARE(other.Recovery.path(), run.Recovery.path());
        other.Recovery.remove();
        QVERIFY(QFileInfo::exists(run.Recovery.path()));
    }
    run.Recovery.remove();
    QVERIFY(!QFileInfo::exists(run.Recovery.path()));
    run.Recovery.remove();  // gone already: nothing happens
}

void tst_CRecoveryAndExports::recoveryDefaultFolderIsPrivate()
{
    const QString expected = modelTestEnvironment().root() + QStringLiteral("/xdg/cache/Vorquell/KVBTool/recovery");
    QCOMPARE(CUserPreferences::defaultRecoveryPath(), expected);
    // An empty path stands for the default folder, so the setting need not hold a path of the
    // user's home.
    testUserPreferences()->setRecoveryPath(QString());
    QCOMPARE(CRecoveryFile::folder(), expected);
    // The factory value of earlier versions, under the shared temporary folder, also means the
    // default.
    testUserPreferences()->setRecoveryPath(modelTestEnvironment().tempFolder() + QStringLiteral("/KVBTool/recovery"));
    QCOMPARE(CRecoveryFile::folder(), expected);

    sRun run;
    QVERIFY(run.feedTo(1));
    QCOMPARE(QFileInfo(run.Recovery.path()).path(), expected);
    // Goes up from recovery over KVBTool to Vorquell: the folders above must be closed to others
    // as well, not just the last one. The mask drops the owner's rights, so an empty set means
    // that group and others have none.
    for (const QString& folder : {expected, QFileInfo(expected).path(), QFileInfo(QFileInfo(expected).path()).path()})
        QCOMPARE(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                                  | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther),
                 QFileDevice::Permissions());
    // This folder lies outside the test's temporary directory, so the file is taken away here.
    run.Recovery.remove();
}

namespace {

// Two measurements of three probes: the second carries a comment and an angle, the first a NaN
// probe.
void fillExportDataset(CDataset* dataset)
{
    fillDataset(dataset, 2, {1, 2, 3}, 10, QStringLiteral("Drift"));
    dataset->Measurements()->at(0)->probeResults().at(1)->setFrequency(kNaN);
    dataset->Measurements()->at(1)->setComment(QStringLiteral("second one"));
    dataset->Measurements()->at(1)->setAngle(22.5);
}

QByteArray exportBytes(const CDataset* dataset, const QString& path)
{
    CRecordFile file(path);
    CTxmResultsSerializer serializer;
    // The export date and the program text are fixed, so the bytes do not change with the day or
    // the program's version and can be compared with a fixture.
    serializer.setExportDate(QDate(2026, 5, 6));
    // close() belongs to the condition because an error may show only when the data is finally
    // written. Any failure gives an empty array, which does not match a fixture with content.
    if (!file.open() || !serializer.serialize(dataset, &file, QStringLiteral("KVBTool V10.2.1")) || !file.close())
        return QByteArray();
    return readBytes(path);
}

} // namespace

void tst_CRecoveryAndExports::legacyExportGolden()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillExportDataset(&dataset);
    const QByteArray bytes = exportBytes(&dataset, m_Dir.filePath(QStringLiteral("golden.vxr.txm")));
    const QString golden = QFINDTESTDATA("fixtures/legacy_export.txm");
    QVERIFY(!golden.isEmpty());
    // KVBTOOL_WRITE_GOLDEN=<file> writes what the export gives, for review as a new fixture.
    const QString update = qEnvironmentVariable("KVBTOOL_WRITE_GOLDEN");
    // Writing the new output does not replace the check: the comparison below still runs against
    // the present fixture.
    if (!update.isEmpty())
    {
        QFile out(update);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
    QCOMPARE(bytes, readBytes(golden));
    // Every line ends with CR LF; underlines as long as their lines.
    const QList<QByteArray> lines = bytes.split('\n');
    QVERIFY(lines.last().isEmpty());
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines.at(i).endsWith('\r'), lines.at(i).constData());
    QCOMPARE(lines.at(1).size(), lines.at(0).size());
}

void tst_CRecoveryAndExports::legacyExportNanRowsAndHighFrequency()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillExportDataset(&dataset);
    // 300.0 is printed multiplied by 10^7, as 3000000000. That is above 2147483647, the largest
    // signed 32-bit number, so the conversion needs a wider type.
    dataset.RangeParameters()->setFcentral(300.0);
    dataset.RangeParameters()->setRelativeRange(2.5);
    // Leaves the second measurement without a valid probe, so its statistics have nothing to work
    // on.
    for (CProbeResult* probe : dataset.Measurements()->at(1)->probeResults())
        probe->setFrequency(kNaN);
    const QString text = QString::fromLocal8Bit(exportBytes(&dataset, m_Dir.filePath(QStringLiteral("nan.vxr.txm"))));
    QVERIFY(text.contains(QStringLiteral("\r\n3\t5\t3000000000\t3\t0.25\r\n")));
    // The NaN probe of the first block, then the all-NaN block.
    QVERIFY(text.contains(QStringLiteral("  2\t    0.0000000\t          0.0\t           12 \r\n")));
    // Without valid probes the mean, maximum and minimum are written as zero and the probe number
    // as 0, which is no real probe here since they count from 1. The relative difference stays
    // "nan".
    QVERIFY(text.contains(QStringLiteral("Mean value:\r\n0.0000000\tMhz\r\n0.00000000\tT\r\n"
                                         "Max value:\tat probe #:\r\n0.0000000\t0\r\n"
                                         "Min value:\tat probe #:\r\n0.0000000\t0\r\n"
                                         "diff max-min:\tppm of mean value\r\nnan\r\n")));
}

void tst_CRecoveryAndExports::legacyExportReplaceQuestion()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillExportDataset(&dataset);
    const QString path = m_Dir.filePath(QStringLiteral("replace/a.vxr.txm"));
    // Only the last part of the name changes; "a.vxr" has to survive.
    QCOMPARE(CRecordFile::pathWithExtension(m_Dir.filePath(QStringLiteral("replace/a.vxr.xml")), QStringLiteral("txm")), path);

    CMessageBoxRecorder boxes;
    // The folder "replace" does not exist yet, so the export has to create it, and with no file to
    // replace it must not ask.
    QCOMPARE(CTxmResultsSerializer::exportToFile(&dataset, path, CXmlResultsSerializer::sourceText()),
             CTxmResultsSerializer::KExported);
    QCOMPARE(boxes.count(), 0);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old export");
    }
    // No must leave the old bytes alone and be told apart from a failure, hence KSkipped and not
    // KFailed.
    boxes.answerNext(QMessageBox::No);
    QCOMPARE(CTxmResultsSerializer::exportToFile(&dataset, path, CXmlResultsSerializer::sourceText()),
             CTxmResultsSerializer::KSkipped);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().Icon, QMessageBox::Warning);
    QCOMPARE(boxes.last().Text, QStringLiteral("a.vxr.txm already exists"));
    QCOMPARE(boxes.last().InformativeText, QStringLiteral("Do you want to replace it?"));
    QCOMPARE(boxes.last().Buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(boxes.last().DefaultButton, QMessageBox::No);
    QCOMPARE(readBytes(path), QByteArray("old export"));

    boxes.answerNext(QMessageBox::Yes);
    QCOMPARE(CTxmResultsSerializer::exportToFile(&dataset, path, CXmlResultsSerializer::sourceText()),
             CTxmResultsSerializer::KExported);
    QVERIFY(readBytes(path).startsWith("VORQUELL,RQ7310,42,1.07 Multiple measurements file: a.vxr.txm (KVBTool V10.2.1)\r\n"));

    // Nothing to export: refused without asking, the file untouched.
    CDataset empty(VQL::CInstrumentCatalog::kRQ7310);
    const QByteArray before = readBytes(path);
    const int asked = boxes.count();
    // A file exists at this path, so the question would be due; the dataset must be found empty
    // before the user is asked and before the file is opened.
    QCOMPARE(CTxmResultsSerializer::exportToFile(&empty, path, CXmlResultsSerializer::sourceText()),
             CTxmResultsSerializer::KFailed);
    QCOMPARE(boxes.count(), asked);
    QCOMPARE(readBytes(path), before);
}

// The identification as the main unit replies it, with its line feed: the title is one line
// ended by CR LF, underlined to its length; the dataset keeps the identification as it was.
void tst_CRecoveryAndExports::legacyExportTitleWithoutTheReplysLineFeed()
{
    CDataset dataset(VQL::CInstrumentCatalog::kRQ7310);
    fillExportDataset(&dataset);
    // Left in place, the line feed would end the title after "1.07" without a CR and push the rest
    // onto a second line, where the underline belongs.
    dataset.InstrumentProperties()->setMUDescription(QStringLiteral("VORQUELL,RQ7310,42,1.07\n"));
    const QByteArray bytes = exportBytes(&dataset, m_Dir.filePath(QStringLiteral("title.vxr.txm")));
    const QList<QByteArray> lines = bytes.split('\n');
    QCOMPARE(lines.at(0), QByteArray("VORQUELL,RQ7310,42,1.07 Multiple measurements file: title.vxr.txm (KVBTool V10.2.1)\r"));
    QCOMPARE(lines.at(1).size(), lines.at(0).size());
    for (int i = 0; i + 1 < lines.size(); ++i)
        QVERIFY2(lines.at(i).endsWith('\r'), lines.at(i).constData());
    // The line feed may be dropped from the text written, not from the dataset, which other code
    // still reads.
    QCOMPARE(dataset.InstrumentProperties()->MUDescription(), QStringLiteral("VORQUELL,RQ7310,42,1.07\n"));
}

// Line breaks of the comments become blanks: the layout keeps its lines, each ended by CR LF.
void tst_CRecoveryAndExports::legacyExportCommentsStayOnOneLine()
{
    CDataset plain(VQL::CInstrumentCatalog::kRQ7310);
    fillExportDataset(&plain);
    plain.setComment(QStringLiteral("run one two three four"));
    plain.Measurements()->at(1)->setComment(QStringLiteral("second one"));
    const QByteArray expected = exportBytes(&plain, m_Dir.filePath(QStringLiteral("plain.vxr.txm")));

    CDataset broken(VQL::CInstrumentCatalog::kRQ7310);
    fillExportDataset(&broken);
    // Holds the three kinds of line break. CR LF must count as one break and give one blank, or
    // "run one" and "two" would be two blanks apart and the bytes would differ from the plain
    // export.
    broken.setComment(QStringLiteral("run one\r\ntwo\nthree\rfour"));
    broken.Measurements()->at(1)->setComment(QStringLiteral("second\none"));
    // The same file name as above on purpose: the title line contains it, so another name would
    // make the outputs differ. The first export has already been read into memory.
    const QByteArray bytes = exportBytes(&broken, m_Dir.filePath(QStringLiteral("plain.vxr.txm")));
    QCOMPARE(bytes, expected);
    QVERIFY(bytes.contains("\r\nrun one two three four\r\n"));
    QVERIFY(bytes.contains("measurement 22.5deg\r\nsecond one\r\n---"));
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));

    // The XML record keeps them.
    CXmlResultsSerializer serializer;
    const QString recordPath = m_Dir.filePath(QStringLiteral("broken.vxr.xml"));
    QVERIFY(serializer.saveToFile(&broken, recordPath, CXmlResultsSerializer::sourceText()));
    QFile file(recordPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    CDataset loaded(VQL::CInstrumentCatalog::kRQ7310);
    CXmlResultsDeserializer reader;
    QVERIFY(reader.deserialize(&file, &loaded));
    // Compared on the measurement comment, which holds a bare LF. XML parsers turn a literal CR
    // into LF, so the dataset comment could not be expected back unchanged in the same simple way.
    QCOMPARE(loaded.Measurements()->at(1)->Comment(), QStringLiteral("second\none"));
}

void tst_CRecoveryAndExports::normalizationReport()
{
    CInstrumentProperties instrument;
    fillInstrument(&instrument, 3);
    CReferenceParameters reference;
    reference.setReferenceFreq(63.8);
    reference.setUsePAAverage(false);
    reference.setRelativeTolerance(0.1);
    CRangeParameters range(VQL::CInstrumentCatalog::kRQ7310, false);
    range.setAveraging(7);
    range.setFcentral(63.8);
    range.setRelativeRange(500.0);
    QVector<CNormProbeResult*> results;
    for (int i = 1; i <= 3; ++i)
    {
        // Given a parent because a failing QCOMPARE returns at once and skips the qDeleteAll() at
        // the end; the test object then deletes them. On the normal path qDeleteAll() does so
        // first, which also detaches them from the parent.
        auto* result = new CNormProbeResult(this);
        result->setProbeNumber(i);
        result->setIndex(i);
        result->setFrequency(63.8);
        result->setReferenceFrequency(63.8);
        results.append(result);
    }
    results.at(0)->setCorrection(0.0000125);  // corrected 63.8000125, error 0.0000125 MHz
    results.at(1)->setCorrection(-0.000001);
    results.at(2)->setFrequency(kNaN);        // not measured yet
    results.at(2)->setCorrection(0.0);
    results.at(2)->setCorrectedFrequency(kNaN);

    const QString path = m_Dir.filePath(QStringLiteral("norm/report.nrm.xml"));
    CServiceFilesSerializer serializer;
    QString error;
    QVERIFY2(serializer.saveToFile(results, path, &instrument, &reference, &range, CXmlResultsSerializer::sourceText(),
                                   QString(), &error), qPrintable(error));
    const QByteArray bytes = readBytes(path);
    // Compared as bytes because the DOM would hide the declaration, the indentation and the way an
    // empty comment is written.
    QVERIFY(bytes.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<VorquellXmlServiceFile ver=\"1.0\">\n    <header>\n"));
    QVERIFY(bytes.contains("<body type=\"tNRM_BODY_KVB\" ver=\"1.1\">"));
    QVERIFY(bytes.contains("<comment></comment>"));
    QVERIFY(bytes.contains("<headings colsep=\";\">Probe Number;Correction value [Hz];NMR Frequency [MHz];Residual Error [ppm]</headings>"));

    const QDomElement root = readDom(path).documentElement();
    QCOMPARE(root.tagName(), QStringLiteral("VorquellXmlServiceFile"));
    QCOMPARE(childText(root.firstChildElement(QStringLiteral("header")), QStringLiteral("descr")),
             QStringLiteral("Kelvara Normalization File, Vorquell Technology SA"));
    const QDomElement body = root.firstChildElement(QStringLiteral("body"));
    QCOMPARE(childNames(body), QStringList({"instrument", "parameters", "normalization"}));
    const QDomElement instrumentElement = body.firstChildElement(QStringLiteral("instrument"));
    QCOMPARE(childNames(instrumentElement).size(), 15);
    // The save enters the current day as normalization date, while the calibration date below
    // comes from the instrument data.
    QCOMPARE(childText(instrumentElement, QStringLiteral("paNormalizationDate")),
             QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    QCOMPARE(childText(instrumentElement, QStringLiteral("muCalibrationDate")), QStringLiteral("2025-03-14"));
    const QDomElement parameters = body.firstChildElement(QStringLiteral("parameters"));
    QCOMPARE(childNames(parameters), QStringList({"fieldUnit", "averaging", "centralFreq", "centralFreqTol", "comment",
                                                  "usePaAverage", "reference", "referenceLimitTol"}));
    // In the order of the element names just compared, which also guarantees that the loop finds
    // eight children and stays inside this list. Frequencies have seven decimals, the limit
    // tolerance three, and false is written as 0.
    const QStringList texts = {"MHz", "7", "63.8000000", "500.0000000", "", "0", "63.8000000", "0.100"};
    int i = 0;
    for (QDomElement e = parameters.firstChildElement(); !e.isNull(); e = e.nextSiblingElement(), ++i)
        QCOMPARE(e.text(), texts.at(i));
    QCOMPARE(parameters.firstChildElement(QStringLiteral("reference")).attribute(QStringLiteral("units")), QStringLiteral("MHz"));
    QCOMPARE(parameters.firstChildElement(QStringLiteral("referenceLimitTol")).attribute(QStringLiteral("units")), QStringLiteral("ppm"));
    const QDomElement normalization = body.firstChildElement(QStringLiteral("normalization"));
    QCOMPARE(childNames(normalization), QStringList({"headings", "measurement", "measurement", "measurement"}));
    QDomElement line = normalization.firstChildElement(QStringLiteral("measurement"));
    // The correction is held in MHz and written in Hz: 0.0000125 MHz is 12.50 Hz. The corrected
    // frequency is 63.8 + 0.0000125 = 63.8000125, and the error 0.0000125 / 63.8 * 10^6 = 0.196
    // ppm.
    QCOMPARE(line.text(), QStringLiteral("1;12.50;63.8000125;0.196"));
    line = line.nextSiblingElement();
    // The sign is kept: -0.000001 MHz is -1.00 Hz, and -0.000001 / 63.8 * 10^6 rounds to -0.016
    // ppm.
    QCOMPARE(line.text(), QStringLiteral("2;-1.00;63.7999990;-0.016"));
    line = line.nextSiblingElement();
    // An unmeasured probe keeps its row, so the row count still matches the probes; the correction
    // stays a number while frequency and error are "nan".
    QCOMPARE(line.text(), QStringLiteral("3;0.00;nan;nan"));
    qDeleteAll(results);
}

void tst_CRecoveryAndExports::normalizationReportRefusesEmptyResults()
{
    CInstrumentProperties instrument;
    CReferenceParameters reference;
    CRangeParameters range(VQL::CInstrumentCatalog::kRQ7310, false);
    const QString path = m_Dir.filePath(QStringLiteral("norm/empty.nrm.xml"));
    CServiceFilesSerializer serializer;
    // An empty list must be reported as a failure and leave no file, as a report without rows
    // could be taken for a valid normalization.
    QVERIFY(!serializer.saveToFile({}, path, &instrument, &reference, &range, CXmlResultsSerializer::sourceText(), QString()));
    QVERIFY(!QFileInfo::exists(path));
}

// Starts a QCoreApplication, without widgets, so a message box cannot really be shown and has to
// be taken by a recorder. The moc file is included below because the Q_OBJECT class is defined in
// this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CRecoveryAndExports)
#include "tst_CRecoveryAndExports.moc"
