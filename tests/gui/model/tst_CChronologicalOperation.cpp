/*
 * Checks what the time-based operations keep, compute and store. Tests feed results through the
 * fixture, a result being a time stamp in ms and one frequency per probe, and then look at the
 * operation's dataset, at the states the instrument side recorded and at files in a temporary
 * folder. init() builds the fixture, the manager and the current operation anew for each test,
 * while the preferences and the folder last for the whole run. Where durations matter, a test
 * calls configure() before start(). Message boxes and log lines are caught by recorders that live
 * for the scope of one test.
 */
#include "CFileSizeLimit.h"
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "COperationTestFixture.h"

#include "operations/CAdvancedOperation.h"
#include "operations/CDriftOperation.h"
#include "operations/CFieldMappingOperation.h"
#include "operations/COperationsManager.h"
#include "results/CDataset.h"
#include "results/CProbeResult.h"
#include "results/CXmlResultsSerializer.h"
#include "RecordTestData.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

namespace {
using Catalog = VQL::CInstrumentCatalog;
using Probes = std::vector<std::pair<int, double>>;

// Pairs of probe number and frequency in MHz. The offset moves all three frequencies alike, so
// threeProbes(0.05) gives 63.05, 63.15 and 63.25. The numbers stay 1, 2 and 3, because a run does
// not keep a result whose probes differ from its own.
Probes threeProbes(double offset = 0.0)
{
    return {{1, 63.0 + offset}, {2, 63.1 + offset}, {3, 63.2 + offset}};
}

// Counts the opening tags in the text instead of loading the file, so the check does not depend on
// the loader. The space at the end of the search text keeps longer element names that begin alike
// out of the count. A file that cannot be opened gives -1, which no real count equals.
int measurementElements(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    return QString::fromUtf8(file.readAll()).count(QStringLiteral("<measurement "));
}
} // namespace

// The advanced and drift operations: minimal period, stop conditions, slopes, recovery file and
// record files, against the instrument side played on a test thread.
class tst_CChronologicalOperation : public QObject
{
    Q_OBJECT

private:
    // Declared before the manager and so destroyed after it, the order cleanup() keeps as well:
    // the operation held by the manager works with this fixture's instrument.
    std::unique_ptr<COperationTestFixture> m_Fixture;
    std::unique_ptr<COperationsManager> m_Manager;
    // Handed to the manager in init() and not deleted here. It must not be used once the manager
    // is reset or another operation has been made current.
    CAdvancedOperation* m_Operation = nullptr;
    // Shared by all tests of the run and deleted with the test object. Tests use file names of
    // their own in it, since a file left behind by another test could make a save ask a question
    // that the test does not expect.
    QTemporaryDir m_Folder;

    // The count and the hours are both set, and byDuration chooses which of them ends the run;
    // with stop false neither does. The minimal period is in minutes, so 1.0 keeps results at
    // least 60000 ms apart and 0.0 keeps them all.
    void configure(bool stepMode, double minimalPeriod, bool stop, bool byDuration, int count, double hours)
    {
        CDurationParameters* duration = m_Operation->DurationParameters();
        duration->setStepByStepMode(stepMode);
        duration->setMinimalPeriod(minimalPeriod);
        duration->setStopCondition(stop);
        duration->setStopConditionIsDuration(byDuration);
        duration->setMeasurementCount(count);
        duration->setMeasurementDuration(hours);
    }

private slots:
    void initTestCase()
    {
        initModelTestEnvironment();
        QVERIFY(m_Folder.isValid());
    }

    void init()
    {
        // The order matters: the operation is built on the fixture's instrument, which has to be
        // connected with its three probes first, and it becomes the manager's current operation
        // before a test starts it.
        m_Fixture = std::make_unique<COperationTestFixture>();
        QVERIFY(m_Fixture->connect(3));
        m_Manager = std::make_unique<COperationsManager>();
        m_Operation = new CAdvancedOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(m_Operation);
        // The preferences belong to the process and keep what an earlier test wrote, such as an
        // enabled recovery file or legacy export. They are put back here, so the tests do not
        // depend on the order they run in.
        CUserPreferences* user = testUserPreferences();
        user->setRecoveryEnabled(false);
        user->setLegacyExportFormatEnabled(false);
        user->setRecoveryPath(m_Folder.path() + "/recovery");
        // The range leaves room for the highest frequency fed here, 63.25 MHz from
        // threeProbes(0.05).
        m_Operation->RangeParameters()->setFmin(62.9);
        m_Operation->RangeParameters()->setFmax(63.3);
        // Done last, so that the recorded states are those the test itself causes and
        // states().first() is the state of its own start.
        m_Fixture->Side->clearRecords();
    }

    void cleanup()
    {
        // The manager goes first, because the operation it holds still refers to the instrument in
        // the fixture.
        m_Manager.reset();
        m_Fixture.reset();
    }

    void minimalPeriod()
    {
        configure(false, 1.0, false, false, 1, 1.0);
        QCOMPARE(m_Operation->Name(), QString("Advanced"));
        m_Operation->start();
        // The state reaches the instrument side on another thread, so the repeat mode can be read
        // only after one state has been recorded.
        QVERIFY(m_Fixture->waitForStates(1));
        QCOMPARE(m_Fixture->Side->lastState().RepeatMode, static_cast<std::int32_t>(Catalog::kRepeatContinuous));
        // A QPointer turns null when its object is deleted, which lets the test see that the
        // operation does not leak a measurement it refuses. The result stamped 20000 is such a
        // one, being only 20 s after the first.
        QPointer<CMeasurement> refused;
        auto connection = connect(m_Fixture->Instrument.get(), &CInstrument::newMeasResults, this,
                                  [&](CMeasurement* m) { if (m->Timestamp() == 20000) refused = m; });
        // The stamps run from 0 to 120000 ms in steps of 20000. With a period of one minute the
        // results at 0, 60000 and 120000 are kept and the four between them are dropped.
        for (int i = 0; i < 7; ++i)
            QVERIFY(m_Fixture->measure(static_cast<std::uint64_t>(i) * 20000, threeProbes()));
        // The lambda writes to a local variable through a reference, while its context object
        // outlives this method, so the connection has to end here.
        disconnect(connection);
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 3);
        QCOMPARE(m_Operation->Dataset()->Measurements()->at(1)->Timestamp(), quint64(60000));
        QCOMPARE(m_Operation->MeasureIndex(), 3);
        QVERIFY(m_Operation->hasUnsavedResults());
        // A refused measurement is released.
        QVERIFY(refused.isNull());

        // A measurement of other probes is not kept.
        QVERIFY(m_Fixture->measure(200000, {{1, 63.0}}));
        // The stamp 200000 lies 80 s after the last kept result, so the minimal period would let
        // it pass; the differing set of probes alone keeps it out.
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 3);
    }

    void stopConditions_data()
    {
        QTest::addColumn<bool>("stepMode");
        QTest::addColumn<bool>("byDuration");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("hours");
        QTest::addColumn<int>("kept");
        QTest::newRow("count") << false << false << 3 << 1.0 << 3;
        // 0.01 h is 36000 ms. The results at 0 and 20000 lie within it, and the one at 40000 is
        // the first to reach it; that result is still kept before the run ends, which makes three.
        QTest::newRow("duration") << false << true << 100 << 0.01 << 3;  // 36 s, measurements every 20 s
        // Step mode takes the count even though the duration is selected, so the run ends with the
        // second step.
        QTest::newRow("step mode uses the count") << true << true << 2 << 0.0001 << 2;
    }

    void stopConditions()
    {
        QFETCH(bool, stepMode);
        QFETCH(bool, byDuration);
        QFETCH(int, count);
        QFETCH(double, hours);
        QFETCH(int, kept);
        configure(stepMode, 0.0, true, byDuration, count, hours);
        // Attached before the start, so an end signalled at any point of the run is counted.
        // Exactly one is expected, although results go on arriving after the end.
        QSignalSpy finished(m_Operation, &CChronologicalOperation::operationFinished);
        m_Operation->start();
        // More results than the run takes: the instrument may still deliver some after the end.
        for (int i = 0; i < 6; ++i)
        {
            // The first step was started above. Later ones are started only while the session is
            // open, since a start after its end would open a new run and spoil the kept count.
            if (stepMode && m_Operation->SessionInProgress() && !m_Operation->MeasurementInProgress())
                m_Operation->start();
            QVERIFY(m_Fixture->measure(static_cast<std::uint64_t>(i) * 20000, threeProbes()));
            // Each result closes its step, while the session stays open for the next one until the
            // count is reached.
            if (stepMode && m_Operation->SessionInProgress())
                QVERIFY(!m_Operation->MeasurementInProgress());
        }
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), kept);
        QCOMPARE(finished.count(), 1);
        QVERIFY(!m_Operation->SessionInProgress());
        // The idle state is written from another thread after the run has ended on this one, so it
        // is waited for instead of compared at once.
        QVERIFY(m_Fixture->waitFor([&] {
            return m_Fixture->Side->lastState().OperatingMode == static_cast<std::int32_t>(Catalog::kOperatingIdle);
        }));
        // By now the last state is the idle one, so the repeat mode has to be taken from the
        // first, which belongs to the start.
        if (stepMode)
            QCOMPARE(m_Fixture->Side->states().first().RepeatMode, static_cast<std::int32_t>(Catalog::kRepeatSingle));
    }

    // In step mode a measurement of other probes is not kept but ends its step: the next step
    // can be taken and is kept.
    void stepEndsOnAMeasurementOfOtherProbes()
    {
        configure(true, 0.0, false, false, 1, 1.0);
        m_Operation->start();
        QVERIFY(m_Fixture->measure(0, threeProbes()));
        QVERIFY(!m_Operation->MeasurementInProgress());
        m_Operation->start();
        QVERIFY(m_Operation->MeasurementInProgress());
        // Two probes instead of three: the result is dropped, but the step is over. If the step
        // stayed open here, the session would hang, waiting for a result the instrument has
        // already delivered.
        QVERIFY(m_Fixture->measure(20000, {{1, 63.0}, {2, 63.1}}));
        QVERIFY(!m_Operation->MeasurementInProgress());
        QVERIFY(m_Operation->SessionInProgress());
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 1);
        m_Operation->start();
        QVERIFY(m_Operation->MeasurementInProgress());
        QVERIFY(m_Fixture->measure(40000, threeProbes(0.05)));
        QVERIFY(!m_Operation->MeasurementInProgress());
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 2);
        QCOMPARE(m_Operation->Dataset()->Measurements()->last()->Timestamp(), quint64(40000));
        // The index counts kept measurements only, so the dropped step leaves no gap: three steps
        // were taken and the index is 2.
        QCOMPARE(m_Operation->MeasureIndex(), 2);
    }

    void slopes()
    {
        // The period is 0.0 and there is no stop condition, so all four results are kept and their
        // places in the list match the loop counter.
        configure(false, 0.0, false, false, 1, 1.0);
        m_Operation->DriftParameters()->setSlopeCalculationSamples(3);
        // Four results give one datasetLoaded and three newMeasResults: a view gets the start of a
        // run as a whole dataset and the rest as additions.
        QSignalSpy loaded(m_Operation, &CChronologicalOperation::datasetLoaded);
        QSignalSpy added(m_Operation, &CChronologicalOperation::newMeasResults);
        m_Operation->start();
        // 1 ppm of the first frequency per hour on every probe.
        for (int i = 0; i < 4; ++i)
            QVERIFY(m_Fixture->measure(static_cast<std::uint64_t>(i) * 3600000, threeProbes(63.0e-6 * i)));
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(added.count(), 3);
        // The reference stays usable through the changes below, because changeSlope() writes the
        // new slopes into the measurements already in the dataset.
        const QVector<CMeasurement*>& measurements = *m_Operation->Dataset()->Measurements();
        // A slope over three samples needs three measurements, so the second one still has none
        // and the third is the first to get a value. The results are one hour apart and rise by
        // 0.000063 MHz, which is 1 ppm of 63.0 MHz, so that value is 1.0.
        QVERIFY(std::isnan(measurements.at(1)->probeResults().at(0)->Slope()));
        QVERIFY(qAbs(measurements.at(2)->probeResults().at(0)->Slope() - 1.0) < 1e-3);

        // Not during a run.
        m_Operation->DriftParameters()->setSlopeCalculationSamples(2);
        // Ignored while the session is open: the second measurement keeps its missing slope
        // although two samples would now be enough for it.
        m_Operation->changeSlope();
        QVERIFY(std::isnan(measurements.at(1)->probeResults().at(0)->Slope()));
        m_Operation->stop();
        CLogRecorder log;
        m_Operation->changeSlope();
        // With two samples the second measurement gets its slope, again 1 ppm per hour, while the
        // first has nothing before it and stays without one.
        QVERIFY(qAbs(measurements.at(1)->probeResults().at(0)->Slope() - 1.0) < 1e-3);
        QVERIFY(std::isnan(measurements.at(0)->probeResults().at(0)->Slope()));
        // The dataset holds drift parameters of its own. They have to follow the change, so that
        // the stored sample number is the one the stored slopes were computed with.
        QCOMPARE(m_Operation->Dataset()->DriftParameters()->SlopeCalculationSamples(), 2);
        QCOMPARE(loaded.count(), 2);
        QVERIFY(log.contains("Drift parameter change. Compute slope with 2 samples"));
    }

    void recoveryFile()
    {
        CUserPreferences* user = testUserPreferences();
        user->setRecoveryEnabled(true);
        // The number of measurements that may be missing from the file before it is written again.
        // The counts below follow from it.
        user->setRecoveryMaxUnsavedMeasurements(10);
        configure(false, 0.0, false, false, 1, 1.0);
        m_Operation->start();
        const QString path = m_Operation->recoveryFilePath();
        QVERIFY(QFileInfo(path).fileName().startsWith("Advanced_"));
        QVERIFY(path.endsWith(".vxr.xml"));
        // start() settles the path but writes nothing; the file appears with the first
        // measurement.
        QVERIFY(!QFile::exists(path));
        QVERIFY(m_Fixture->measure(0, threeProbes()));
        QCOMPARE(measurementElements(path), 1);
        // These ten results, stamped 1000 to 10000, bring the unsaved ones to exactly ten, which
        // is still allowed, so the file keeps its single measurement.
        for (int i = 1; i < 11; ++i)
            QVERIFY(m_Fixture->measure(static_cast<std::uint64_t>(i) * 1000, threeProbes()));
        QCOMPARE(measurementElements(path), 1);
        // The eleventh unsaved result exceeds the limit of ten, and the file is written anew with
        // all twelve.
        QVERIFY(m_Fixture->measure(11000, threeProbes()));
        QCOMPARE(measurementElements(path), 12);

        // The file of an interrupted run loads into the other chronological operation.
        CDriftOperation drift(m_Fixture->Instrument.get());
        QVERIFY(drift.loadFromFile(path));
        QCOMPARE(drift.Dataset()->Measurements()->size(), 12);
        QCOMPARE(drift.MeasureIndex(), 12);
        QCOMPARE(drift.Dataset()->Scenario(), QString("Advanced"));

        // Leaving the operation removes it.
        m_Manager->clearCurrentOperation();
        QVERIFY(!QFile::exists(path));
    }

    void saveAndLoadRoundTrip()
    {
        CMessageBoxRecorder boxes;
        CLogRecorder log;
        // Makes each save write a second file with the ending txm beside the chosen one. init()
        // switches it off again for the next test.
        testUserPreferences()->setLegacyExportFormatEnabled(true);
        configure(false, 0.0, false, false, 1, 1.0);
        m_Operation->Comment()->setText("round trip");
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, threeProbes()));
        QVERIFY(m_Fixture->measure(2000, threeProbes(0.001)));
        m_Operation->stop();
        // The folder "saved" does not exist yet; the save creates it.
        const QString chosen = m_Folder.path() + "/saved/a.vxr.xml";
        QVERIFY(m_Operation->saveToFile(chosen));
        QVERIFY(QFile::exists(chosen));
        QVERIFY(QFile::exists(m_Folder.path() + "/saved/a.vxr.txm"));
        QVERIFY(!m_Operation->hasUnsavedResults());
        QVERIFY(log.contains("Data saved in file: a.vxr.xml"));
        QCOMPARE(boxes.count(), 0);

        // Saved again: the existing export is kept on No, and the save still succeeds.
        QFile::remove(m_Folder.path() + "/saved/a.vxr.txm");
        QFile marker(m_Folder.path() + "/saved/a.vxr.txm");
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("old");
        marker.close();
        boxes.answerNext(QMessageBox::No);
        // The chosen file exists too, but only the export is asked about: the caller picked the
        // first name, while the second is derived from it.
        QVERIFY(m_Operation->saveToFile(chosen));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QString("a.vxr.txm already exists"));
        QCOMPARE(QFileInfo(marker.fileName()).size(), 3);

        // Another operation reads it back.
        CDriftOperation drift(m_Fixture->Instrument.get());
        QSignalSpy loaded(&drift, &CChronologicalOperation::datasetLoaded);
        QVERIFY(drift.loadFromFile(chosen));
        QCOMPARE(loaded.count(), 1);
        const QVector<CMeasurement*>& measurements = *drift.Dataset()->Measurements();
        QCOMPARE(measurements.size(), 2);
        QCOMPARE(measurements.at(1)->Timestamp(), quint64(2000));
        // The third probe of the second result: 63.2 plus the offset of 0.001.
        QCOMPARE(measurements.at(1)->probeResults().at(2)->Frequency(), 63.201);
        QCOMPARE(drift.Dataset()->Comment(), QString("round trip"));
        QCOMPARE(drift.OperationProbesCount(), 3);
        QVERIFY(!drift.hasUnsavedResults());
    }

    void saveUnderAnotherNameAsksFirst()
    {
        CMessageBoxRecorder boxes;
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, threeProbes()));
        m_Operation->stop();
        // "b.dat" is written as b.xml: an existing b.xml is not replaced without asking.
        const QString chosen = m_Folder.path() + "/other/b.dat";
        // QFile does not create missing folders, so the folder is made before the existing file
        // can be put there.
        QVERIFY(QDir().mkpath(m_Folder.path() + "/other"));
        QFile existing(m_Folder.path() + "/other/b.xml");
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write("keep");
        existing.close();
        boxes.answerNext(QMessageBox::No);
        // With one file to write, a No makes the whole save fail, and the results stay marked as
        // unsaved. In the round trip the refused file was only the extra export, so that save
        // succeeded.
        QVERIFY(!m_Operation->saveToFile(chosen));
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QString("b.xml already exists"));
        QCOMPARE(QFileInfo(existing.fileName()).size(), 4);
        QVERIFY(m_Operation->hasUnsavedResults());
        boxes.answerNext(QMessageBox::Yes);
        QVERIFY(m_Operation->saveToFile(chosen));
        QVERIFY(QFileInfo(existing.fileName()).size() > 4);
    }

    void failuresShowTheirBoxes()
    {
        CMessageBoxRecorder boxes;
        // Nothing measured: nothing to save.
        QVERIFY(!m_Operation->saveToFile(m_Folder.path() + "/empty.vxr.xml"));
        QCOMPARE(boxes.last().Text, QString("Could not save file"));
        QCOMPARE(boxes.last().InformativeText,
                 QString("No data or wrong path file.\r\nPlease verify that the selected location is available"));
        QVERIFY(!m_Operation->loadFromFile(m_Folder.path() + "/missing.vxr.xml"));
        QCOMPARE(boxes.last().Text, QString("Could not load file"));
        QCOMPARE(boxes.last().InformativeText, QString("The file is not a valid Vorquell XML record file for this operation"
                                                       "\n\nReason: No such file or directory"));
    }

    // A remote start after a stopped run with unsaved results asks the leave question as the
    // page's Start does: Cancel keeps the results, Ok opens a new run.
    void remoteStartAfterAStoppedRunAsksFirst()
    {
        // A remote start needs an instrument that reports itself ready, and the status arrives
        // from another thread, hence the wait.
        m_Fixture->Side->publishStatus(Catalog::kReady);
        QVERIFY(COperationTestFixture::waitFor([&] { return m_Operation->ReadyToOperate(); }));
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, threeProbes()));
        QVERIFY(m_Fixture->measure(2000, threeProbes()));
        // The error ends the run but leaves its two measurements in the dataset, which is the
        // state the question is about.
        QVERIFY(m_Fixture->error(-1));
        QVERIFY(!m_Operation->SessionInProgress());
        QVERIFY(m_Operation->hasUnsavedResults());

        CMessageBoxRecorder boxes;
        boxes.answerNext(QMessageBox::Cancel);
        QVERIFY(m_Fixture->remoteStart());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QString("Are you sure you want to quit the current operation ?"));
        QVERIFY(!m_Operation->SessionInProgress());
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 2);

        boxes.answerNext(QMessageBox::Ok);
        QVERIFY(m_Fixture->remoteStart());
        QCOMPARE(boxes.count(), 2);
        // After Ok the question is not the end of it: the same remote start goes on, with the
        // dataset emptied and a measurement under way.
        QVERIFY(m_Operation->MeasurementInProgress());
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 0);
        QVERIFY(!m_Operation->hasUnsavedResults());
    }

    // A damaged record loads what is readable and says so: the box names the file and the number
    // of measurements read, the log has a warning; an intact one loads without a box.
    void damagedRecordLoadsWithAWarning()
    {
        CDataset written(Catalog::kRQ7310);
        RecordTestData::fillDataset(&written, 17, {1, 2, 3}, 0, QStringLiteral("Advanced"));
        const QString intactPath = m_Folder.path() + "/intact.vxr.xml";
        QVERIFY(CXmlResultsSerializer().saveToFile(&written, intactPath, CXmlResultsSerializer::sourceText()));
        QByteArray bytes = RecordTestData::readBytes(intactPath);
        const int middle = bytes.size() / 2;
        // The closing tags before the damage give the number of measurements that can still be
        // read completely, so the expected value follows the file's real layout.
        const int complete = bytes.left(middle).count("</measurement>");
        // The byte 0xff never occurs in valid UTF-8, so the reader has to stop at this place,
        // while everything before it is unchanged.
        bytes.replace(middle, 1024, QByteArray(1024, '\xff'));
        const QString damagedPath = m_Folder.path() + "/damaged.vxr.xml";
        {
            QFile file(damagedPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }

        CMessageBoxRecorder boxes;
        CLogRecorder log;
        QVERIFY(m_Operation->loadFromFile(intactPath));
        QCOMPARE(boxes.count(), 0);
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 17);

        QVERIFY(m_Operation->loadFromFile(damagedPath));
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), complete);
        // The index follows the measurements actually read and not the 17 that were written.
        QCOMPARE(m_Operation->MeasureIndex(), complete);
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Icon, QMessageBox::Warning);
        QCOMPARE(boxes.last().Text, QStringLiteral("The file damaged.vxr.xml is damaged"));
        QVERIFY2(boxes.last().InformativeText.contains(QStringLiteral(": %1 measurements.").arg(complete)),
                 qPrintable(boxes.last().InformativeText));
        QVERIFY(log.contains(QStringLiteral("Loading data from file: damaged.vxr.xml")));
        QVERIFY(log.contains(QStringLiteral("The file damaged.vxr.xml is damaged: %1 measurements were read").arg(complete)));
    }

    // The failure boxes keep their texts and add the system's reason on a paragraph of its own.
    void failureBoxesNameTheReason_data()
    {
        QTest::addColumn<bool>("save");
        QTest::addColumn<QString>("path");  // under the test folder
        // The rows write -1LL and 300LL because Qt Test requires the type of each value to match
        // its column exactly.
        QTest::addColumn<long long>("sizeLimit");  // bytes, -1 for none
        QTest::addColumn<QString>("reason");
        QTest::newRow("load: path under a file") << false << "blocker/r.vxr.xml" << -1LL << "Not a directory";
        QTest::newRow("load: a folder") << false << "folder.vxr.xml" << -1LL << "file to open is a directory";
        QTest::newRow("save: disk full") << true << "full.vxr.xml" << 300LL << "File too large";
        // The folder is needed for the full text of the reason, which names the path that could
        // not be created.
        QTest::newRow("save: folder under a file") << true << "blocker/s.vxr.xml" << -1LL
                                                    << QString("Cannot create the folder %1/blocker: Not a directory")
                                                           .arg(m_Folder.path());
    }

    void failureBoxesNameTheReason()
    {
        QFETCH(bool, save);
        QFETCH(QString, path);
        QFETCH(long long, sizeLimit);
        QFETCH(QString, reason);
        {
            // Opening for writing creates an empty file, closed again at the end of the block. A
            // path that goes through it as if it were a folder has to fail.
            QFile blocker(m_Folder.path() + "/blocker");
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        QVERIFY(QDir(m_Folder.path()).mkpath("folder.vxr.xml"));
        // One kept measurement gives the saving rows something to write and lets the loading rows
        // show that a failed load leaves the dataset alone.
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, threeProbes()));
        m_Operation->stop();

        CMessageBoxRecorder boxes;
        const QString full = m_Folder.path() + "/" + path;
        if (save)
        {
            // The limit lives only in this branch, so files written by later rows and tests are
            // not cut off.
            std::unique_ptr<CFileSizeLimit> limit;
            if (sizeLimit >= 0)
                limit = std::make_unique<CFileSizeLimit>(sizeLimit);
            QVERIFY(!limit || limit->isActive());
            QVERIFY(!m_Operation->saveToFile(full));
            QCOMPARE(boxes.last().Text, QString("Could not save file"));
            QCOMPARE(boxes.last().InformativeText,
                     QString("No data or wrong path file.\r\nPlease verify that the selected location is available"
                             "\n\nReason: ") + reason);
            // A failed save leaves nothing at the chosen path, not even the part that fitted
            // within the 300 bytes.
            QVERIFY(!QFileInfo::exists(full));
        }
        else
        {
            QVERIFY(!m_Operation->loadFromFile(full));
            QCOMPARE(boxes.last().Text, QString("Could not load file"));
            QCOMPARE(boxes.last().InformativeText,
                     QString("The file is not a valid Vorquell XML record file for this operation\n\nReason: ") + reason);
            QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 1);
        }
        QCOMPARE(boxes.count(), 1);
        QVERIFY(QFile::remove(m_Folder.path() + "/blocker"));
    }

    void mappingRecordRefused()
    {
        CMessageBoxRecorder boxes;
        CLogRecorder log;
        auto* mapping = new CFieldMappingOperation(m_Fixture->Instrument.get());
        // The mapping replaces the operation from init(), so m_Operation is not used from here on.
        m_Manager->setCurrentOperation(mapping);
        mapping->start();
        QVERIFY(m_Fixture->measure(1000, threeProbes()));
        const QString path = m_Folder.path() + "/map.vxr.xml";
        QVERIFY(mapping->saveToFile(path));
        CAdvancedOperation advanced(m_Fixture->Instrument.get());
        // This operation is not given to the manager, so the test initializes it itself before it
        // takes results.
        advanced.initialize();
        advanced.start();
        QVERIFY(m_Fixture->measure(2000, threeProbes()));
        QVERIFY(!advanced.loadFromFile(path));
        QVERIFY(log.contains("Unsupported measurement file format for this operation mode."));
        QCOMPARE(boxes.last().Text, QString("Could not load file"));
        // The record is refused before the dataset is touched: the measurement taken above is
        // still there.
        QCOMPARE(advanced.Dataset()->Measurements()->size(), 1);
    }
};

// The class with Q_OBJECT is declared in a source file, so the generated moc code has to be
// included at its end.
QTEST_MAIN(tst_CChronologicalOperation)
#include "tst_CChronologicalOperation.moc"
