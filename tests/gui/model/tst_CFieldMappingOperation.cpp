/*
 * Checks how triggered measurements are placed on a circle of angular positions. A test sets the
 * positions and measures them one by one, each start() taking a single result for the current
 * position; it then compares the dataset with the flags for measured positions and missing values.
 * The list of measurements is addressed by position, so unmeasured positions are filled with
 * placeholders and a second turn replaces earlier results. Loading, saving and edits of the
 * positions are checked against the same flags. The fixture, manager and operation are new for
 * each test, while the preferences and the temporary folder are shared.
 */
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "COperationTestFixture.h"
#include "RecordTestData.h"

#include "operations/CFieldMappingOperation.h"
#include "operations/COperationsManager.h"
#include "results/CDataset.h"
#include "results/CProbeResult.h"
#include "results/CXmlMappingResultsSerializer.h"

#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {
using Catalog = VQL::CInstrumentCatalog;
using Probes = std::vector<std::pair<int, double>>;
// Stands for a probe that gave no frequency. NaN compares unequal even to itself, so the tests
// look for it with std::isnan or through the flags.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// One result of the probes 1 to 3 in MHz, 0.1 apart: probes(63.0) gives 63.0, 63.1 and 63.2. Tests
// tell positions apart by the base, which is the frequency of the first probe.
Probes probes(double base)
{
    return {{1, base}, {2, base + 0.1}, {3, base + 0.2}};
}
} // namespace

// Field mapping: one triggered measurement per angular position.
class tst_CFieldMappingOperation : public QObject
{
    Q_OBJECT

private:
    // Has to outlive the manager, whose operation works with this fixture's instrument; cleanup()
    // resets the two in that order.
    std::unique_ptr<COperationTestFixture> m_Fixture;
    std::unique_ptr<COperationsManager> m_Manager;
    // Handed to the manager in init() and not deleted here, so it is valid only until cleanup().
    CFieldMappingOperation* m_Operation = nullptr;
    QTemporaryDir m_Folder;

    // Sets the three parameters on the operation directly. Every test calls it, because the
    // preferences may still hold positions written by an earlier test.
    void positions(int count, double increment, bool repeat)
    {
        m_Operation->PositionsParameters()->setPositionsCount(count);
        m_Operation->PositionsParameters()->setAngleIncrement(increment);
        m_Operation->PositionsParameters()->setRepeatFirstPosition(repeat);
    }
    // One trigger, one position.
    void measurePosition(double base)
    {
        // A failing check in this helper returns from the helper only, and the calling test goes
        // on, so the first reported failure is the one to look at. The time stamp may be the same
        // for every position, as results are placed by position and not by time.
        m_Operation->start();
        QVERIFY(m_Operation->MeasurementInProgress());
        QVERIFY(m_Fixture->measure(1000, probes(base)));
        QVERIFY(!m_Operation->MeasurementInProgress());
    }
    // Counts from 0, unlike the measurement's own Index(), which counts from 1. The pointer goes
    // stale when the position is measured again.
    const CMeasurement* at(int position) const { return m_Operation->Dataset()->Measurements()->at(position); }

private slots:
    void initTestCase()
    {
        initModelTestEnvironment();
        QVERIFY(m_Folder.isValid());
    }

    void init()
    {
        m_Fixture = std::make_unique<COperationTestFixture>();
        QVERIFY(m_Fixture->connect(3));
        m_Manager = std::make_unique<COperationsManager>();
        // Built on the connected instrument and then made current, which is what lets it receive
        // the results fed by the fixture.
        m_Operation = new CFieldMappingOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(m_Operation);
        testUserPreferences()->setLegacyExportFormatEnabled(false);
        // Drops the states recorded during the set-up, so a test can expect none at all.
        m_Fixture->Side->clearRecords();
    }

    void cleanup()
    {
        m_Manager.reset();
        m_Fixture.reset();
    }

    void placementAndWrapAround()
    {
        QCOMPARE(m_Operation->Name(), QString("Mapping"));
        positions(4, 90.0, false);
        measurePosition(63.0);
        QCOMPARE(m_Operation->TotalPositionsCount(), 4);
        QCOMPARE(m_Fixture->Side->lastState().RepeatMode, static_cast<std::int32_t>(Catalog::kRepeatSingle));
        for (int i = 1; i < 4; ++i)
            measurePosition(63.0 + i);
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 4);
        for (int i = 0; i < 4; ++i)
        {
            // The loop ties the three together: the third entry, for example, has index 3, angle
            // 180 and the first frequency 65.0.
            QCOMPARE(at(i)->Index(), i + 1);
            QCOMPARE(at(i)->Angle(), 90.0 * i);
            QCOMPARE(at(i)->probeResults().at(0)->Frequency(), 63.0 + i);
        }
        QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({true, true, true, true}));
        // After the last of the four positions the current one goes back to 0, and the session
        // stays open for another turn.
        QCOMPARE(m_Operation->CurrentPosition(), 0);

        // The fifth result replaces the first position's, which is released.
        QPointer<const CMeasurement> replaced(at(0));
        measurePosition(70.0);
        QCOMPARE(at(0)->probeResults().at(0)->Frequency(), 70.0);
        QCOMPARE(at(0)->Angle(), 0.0);
        QVERIFY(replaced.isNull());
        QCOMPARE(m_Operation->CurrentPosition(), 1);
        QVERIFY(m_Operation->SessionInProgress());
    }

    void repeatOfTheFirstPosition()
    {
        positions(4, 90.0, true);
        for (int i = 0; i < 5; ++i)
            measurePosition(63.0 + i);
        // Four positions and the repeated first one make five. The repeat gets an entry of its own
        // at 4 times 90, so it stands at 360 degrees and does not overwrite the result at 0.
        QCOMPARE(m_Operation->TotalPositionsCount(), 5);
        QCOMPARE(at(4)->Angle(), 360.0);
        QCOMPARE(at(4)->Index(), 5);
    }

    void pickedPositionAndPlaceholders()
    {
        positions(4, 90.0, false);
        m_Operation->start();
        // Valid positions are 0 to 3. The two calls that follow lie just outside at either end and
        // leave the choice at 2.
        m_Operation->setCurrentPosition(2);
        m_Operation->setCurrentPosition(4);   // outside: ignored
        m_Operation->setCurrentPosition(-1);  // outside: ignored
        QCOMPARE(m_Operation->CurrentPosition(), 2);
        // The first result fixes the probes of the whole map, here 3 and 5, and it does so even
        // though it belongs to the third position.
        QVERIFY(m_Fixture->measure(1000, {{3, 63.3}, {5, 63.5}}));
        QCOMPARE(at(2)->Angle(), 180.0);
        QCOMPARE(at(2)->Index(), 3);
        QCOMPARE(m_Operation->CurrentPosition(), 3);
        // The positions not measured yet carry the probes of the first result, unset.
        QCOMPARE(at(0)->probeResults().size(), 2);
        QCOMPARE(at(0)->probeResults().at(1)->ProbeNumber(), 5);
        QVERIFY(std::isnan(at(0)->probeResults().at(1)->Frequency()));
        QCOMPARE(at(1)->Angle(), 90.0);
        QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({false, false, true, false}));
        // Other probes than the first result's: the position stays unmeasured.
        m_Operation->start();
        // Probes 1, 2 and 3 do not match the map's 3 and 5. The step ends, but the position does
        // not advance, so it can be triggered again.
        QVERIFY(m_Fixture->measure(1000, probes(63.0)));
        QVERIFY(!m_Operation->MeasurementInProgress());
        QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({false, false, true, false}));
        QCOMPARE(m_Operation->CurrentPosition(), 3);
    }

    void nanFlag()
    {
        CLogRecorder log;
        positions(2, 180.0, false);
        m_Operation->start();
        QVERIFY(m_Fixture->measure(1000, {{1, 63.0}, {2, kNaN}, {3, 63.2}}));
        // The two flags are independent: one valid frequency is enough for a position to count as
        // measured, while one missing value is enough for the NaN flag. The second position has
        // the flag too, because its placeholder holds only NaN.
        QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({true, false}));
        QCOMPARE(m_Operation->HasNanResults(), QList<bool>({true, true}));
        // The log counts positions from 1, so this is the entry at 0.
        QVERIFY(log.contains("New measurement results on Position 1 with at least one NAN value."));
        measurePosition(63.0);
        QCOMPARE(m_Operation->HasNanResults(), QList<bool>({true, false}));
        QVERIFY(log.contains("New measurement results on Position 2."));
    }

    void errorDuringAPosition()
    {
        positions(3, 120.0, false);
        measurePosition(63.0);
        m_Operation->start();
        const int states = m_Fixture->Side->states().size();
        // An error ends only the running step. The session stays open and the current position
        // does not move, so the same position is measured again below.
        QVERIFY(m_Fixture->error(-1));
        QVERIFY(!m_Operation->MeasurementInProgress());
        QVERIFY(m_Operation->SessionInProgress());
        QCOMPARE(m_Operation->CurrentPosition(), 1);
        QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({true, false, false}));
        // A stop command would arrive from another thread. The pause gives it time to be recorded,
        // so an unchanged count means that none was sent.
        QTest::qWait(30);
        QCOMPARE(m_Fixture->Side->states().size(), states);  // no stop command
        measurePosition(64.0);
        QCOMPARE(at(1)->probeResults().at(0)->Frequency(), 64.0);
    }

    void loadingPositionParametersEmptiesTheMap()
    {
        positions(2, 180.0, false);
        measurePosition(63.0);
        QSignalSpy changed(m_Operation, &CFieldMappingOperation::datasetChanged);
        // loadParameters() takes its values from the preferences. All three are written, so the
        // outcome does not depend on what other tests left there.
        testUserPreferences()->setPositionsCount(6);
        testUserPreferences()->setAngleIncrement(60.0);
        testUserPreferences()->setRepeatFirstPosition(false);
        m_Operation->PositionsParameters()->loadParameters();
        // The count, the angle and the repeat are loaded together and reported as one change.
        QCOMPARE(changed.count(), 1);
        QVERIFY(m_Operation->Dataset()->Measurements()->isEmpty());
        QCOMPARE(m_Operation->TotalPositionsCount(), 6);
        // The dataset has its own copy of the position parameters, which has to match the new
        // number when the empty map is filled and saved.
        QCOMPARE(m_Operation->Dataset()->PositionsParameters()->PositionsCount(), 6);
        QVERIFY(!m_Operation->hasUnsavedResults());
    }

    void saveAndLoadWithMeasuredFlags()
    {
        positions(4, 90.0, false);
        measurePosition(63.0);
        m_Operation->start();
        // A partly valid position: two frequencies and one missing value. It has to come back from
        // the file as measured and with the NaN flag set.
        QVERIFY(m_Fixture->measure(1000, {{1, 64.0}, {2, kNaN}, {3, 64.2}}));
        QVERIFY(m_Operation->hasUnsavedResults());
        const QString path = m_Folder.path() + "/map.vxr.xml";
        QVERIFY(m_Operation->saveToFile(path));
        QVERIFY(!m_Operation->hasUnsavedResults());

        CFieldMappingOperation loaded(m_Fixture->Instrument.get());
        // This operation is outside the manager, so the test initializes it here and uninitializes
        // it before it goes out of scope.
        loaded.initialize();
        QSignalSpy changed(&loaded, &CFieldMappingOperation::datasetChanged);
        QVERIFY(loaded.loadFromFile(path));
        // One load reports the dataset twice, so a receiver of this signal has to cope with
        // repeated calls.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(loaded.TotalPositionsCount(), 4);
        QCOMPARE(loaded.IsPositionMeasured(), QList<bool>({true, true, false, false}));
        // The two positions that were never measured come back as placeholders, and their missing
        // values set the NaN flag as they did before saving.
        QCOMPARE(loaded.HasNanResults(), QList<bool>({false, true, true, true}));
        QCOMPARE(loaded.Dataset()->Measurements()->size(), 4);
        QCOMPARE(loaded.Dataset()->Measurements()->at(1)->Angle(), 90.0);
        QCOMPARE(loaded.Dataset()->Scenario(), QString("Mapping"));
        QCOMPARE(loaded.OperationProbesCount(), 3);
        loaded.uninitialize();
    }

    // A map file with fewer measurements than positions, loaded while a session is open: a
    // position beyond them is measured into the map, the positions between stay unmeasured.
    void loadedMapShorterThanItsPositions()
    {
        positions(4, 90.0, false);
        measurePosition(63.0);
        QVERIFY(m_Operation->SessionInProgress());
        CDataset file(VQL::CInstrumentCatalog::kRQ7310);
        // The probes have to be the ones probes() uses, since a result with others would not be
        // placed in the loaded map.
        RecordTestData::fillDataset(&file, 2, {1, 2, 3}, 0, QStringLiteral("Mapping"));
        QCOMPARE(file.PositionsParameters()->PositionsCount(), 4);
        for (int i = 0; i < 2; ++i)
            file.Measurements()->at(i)->setAngle(90.0 * i);
        const QString path = m_Folder.path() + "/short.vxr.xml";
        CXmlMappingResultsSerializer writer;
        QVERIFY(writer.saveToFile(&file, path, CXmlResultsSerializer::sourceText()));
        QVERIFY(m_Operation->loadFromFile(path));
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 2);
        // The flags cover the four positions of the file's parameters, although the list holds
        // only two measurements.
        QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({true, true, false, false}));

        m_Operation->setCurrentPosition(3);
        measurePosition(65.0);
        // Measuring position 3 grows the list from two entries to four: the new result at 3 and a
        // placeholder at 2, which has its index but no valid frequency.
        QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 4);
        QCOMPARE(at(3)->Index(), 4);
        QCOMPARE(at(3)->Angle(), 270.0);
        QCOMPARE(at(3)->probeResults().at(0)->Frequency(), 65.0);
        QCOMPARE(at(2)->Index(), 3);
        QVERIFY(!at(2)->hasValidResult());
        QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({true, true, false, true}));
        // Position 3 is the last, so the current one goes back to 0 even though position 2 is
        // still unmeasured.
        QCOMPARE(m_Operation->CurrentPosition(), 0);
        QVERIFY(m_Operation->hasUnsavedResults());
        // The map saves and loads whole.
        QVERIFY(m_Operation->saveToFile(path));
        CFieldMappingOperation loaded(m_Fixture->Instrument.get());
        loaded.initialize();
        QVERIFY(loaded.loadFromFile(path));
        QCOMPARE(loaded.IsPositionMeasured(), QList<bool>({true, true, false, true}));
        loaded.uninitialize();
    }

    // A stopped map with unsaved results: an edit of the positions asks first. Cancel puts the
    // parameters back and keeps the map; Ok follows the edit and empties it. Saved results go
    // without a question.
    void positionsEditAfterUnsavedResults_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("total");  // after an accepted edit
        for (const char* edit : {"count", "angle", "repeat"})
        {
            // Starting from four positions, the repeat adds one and makes five. The other two
            // edits lead to eight, either set directly or as 360 divided by 45.
            const int total = QByteArray(edit) == "repeat" ? 5 : 8;
            // The answer is converted to int because the value has to be of exactly the column's
            // type.
            QTest::newRow(QByteArray(edit).append(" cancelled").constData()) << edit << int(QMessageBox::Cancel) << false << total;
            QTest::newRow(QByteArray(edit).append(" accepted").constData()) << edit << int(QMessageBox::Ok) << false << total;
        }
        // The answer is Cancel, yet the edit has to go through: with the results saved no box
        // opens and the answer is not asked for.
        QTest::newRow("count after saving") << "count" << int(QMessageBox::Cancel) << true << 8;
    }

    void positionsEditAfterUnsavedResults()
    {
        QFETCH(QString, edit);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        QFETCH(int, total);
        positions(4, 90.0, false);
        measurePosition(63.0);
        measurePosition(64.0);
        // The question applies to a map whose session has ended, so the run is stopped before the
        // edit.
        m_Operation->stop();
        QVERIFY(m_Operation->hasUnsavedResults());
        if (saved)
            QVERIFY(m_Operation->saveToFile(m_Folder.filePath(QStringLiteral("edited.vxr.xml"))));

        CMessageBoxRecorder boxes;
        boxes.answerNext(static_cast<QMessageBox::StandardButton>(answer));
        CPositionsParameters* parameters = m_Operation->PositionsParameters();
        // As the positions box writes its fields.
        if (edit == QLatin1String("count"))
        {
            parameters->setPositionsCount(8);
            // The second call works on whatever the first one left. After Cancel the count is 4
            // again and the increment stays 90; after Ok the map is already empty. Neither case
            // brings up a second box.
            parameters->computeAngleIncrement();
        }
        else if (edit == QLatin1String("angle"))
        {
            parameters->setAngleIncrement(45.0);
            // Likewise in the other direction: 45 degrees give eight positions, and a cancelled
            // edit gives four again from the restored 90.
            parameters->computePositionsCount();
        }
        else
            parameters->setRepeatFirstPosition(true);

        // Cancel saves the map only when it was asked, that is, when there were unsaved results.
        const bool kept = !saved && answer == QMessageBox::Cancel;
        QCOMPARE(boxes.count(), saved ? 0 : 1);
        if (!saved)
        {
            QCOMPARE(boxes.last().Text, QStringLiteral("Are you sure you want to quit the current operation ?"));
            QCOMPARE(boxes.last().InformativeText, QStringLiteral("All the mesured data will be lost"));
        }
        if (kept)
        {
            QCOMPARE(parameters->PositionsCount(), 4);
            QCOMPARE(parameters->AngleIncrement(), 90.0);
            QVERIFY(!parameters->RepeatFirstPosition());
            QCOMPARE(m_Operation->TotalPositionsCount(), 4);
            QCOMPARE(m_Operation->IsPositionMeasured(), QList<bool>({true, true, false, false}));
            QCOMPARE(m_Operation->CurrentPosition(), 2);
            // Two measured positions and two placeholders. The current position 2 is the next to
            // be measured, as before the edit.
            QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 4);
            QCOMPARE(at(1)->probeResults().at(0)->Frequency(), 64.0);
            QCOMPARE(m_Operation->Dataset()->PositionsParameters()->AngleIncrement(), 90.0);
            QVERIFY(m_Operation->hasUnsavedResults());
        }
        else
        {
            QCOMPARE(m_Operation->TotalPositionsCount(), total);
            QCOMPARE(m_Operation->IsPositionMeasured(), QVector<bool>(total, false).toList());
            QCOMPARE(m_Operation->CurrentPosition(), 0);
            QCOMPARE(m_Operation->Dataset()->Measurements()->size(), 0);
            // The dataset's copy of the parameters follows an accepted edit, as it keeps the old
            // 90 degrees after a cancelled one.
            QCOMPARE(m_Operation->Dataset()->PositionsParameters()->AngleIncrement(), parameters->AngleIncrement());
            QVERIFY(!m_Operation->hasUnsavedResults());
        }
        // Nothing unsaved is left in either case but the kept one: a further edit asks only then.
        boxes.clear();
        boxes.answerNext(QMessageBox::Cancel);
        // Flipping the value makes it a real change in every row, whether the repeat is on or off
        // by now.
        parameters->setRepeatFirstPosition(!parameters->RepeatFirstPosition());
        QCOMPARE(boxes.count(), kept ? 1 : 0);
    }

    void remoteStartNeedsAPosition()
    {
        // With no position there is nowhere to put a result, so a remote start must not trigger
        // the instrument.
        positions(0, 360.0, false);
        testUserPreferences()->setPositionsCount(0);
        testUserPreferences()->setRepeatFirstPosition(false);
        m_Operation->PositionsParameters()->loadParameters();
        QCOMPARE(m_Operation->TotalPositionsCount(), 0);
        QVERIFY(m_Fixture->remoteStart());
        QTest::qWait(30);
        QVERIFY(!m_Operation->MeasurementInProgress());
        // init() cleared the records and the pause gave a command time to arrive, so an empty list
        // means that nothing was sent.
        QCOMPARE(m_Fixture->Side->states().size(), 0);
    }
};

// As the class with Q_OBJECT is declared in this source file, its generated moc code is included
// after it.
QTEST_MAIN(tst_CFieldMappingOperation)
#include "tst_CFieldMappingOperation.moc"
