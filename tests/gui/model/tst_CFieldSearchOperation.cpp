/*
 * Checks a field search from start to stored preset: the command written, the progress, the
 * result, and the ways a search can end, namely by a result, a stop, an error or leaving the
 * operation. The instrument side runs on another thread, so a test publishes a status or result
 * there and waits until the operation has taken it in. SavedAsPreset() is the state the tests
 * follow: it turns false when a usable result arrives and true again after saveAsPreset(), and it
 * decides whether there is something to lose.
 */
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "COperationTestFixture.h"

#include "operations/CFieldSearchOperation.h"
#include "operations/COperationsManager.h"

#include <QSettings>

#include <cmath>
#include <limits>

namespace {
using Catalog = VQL::CInstrumentCatalog;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// The field search against the instrument side played on a test thread.
class tst_CFieldSearchOperation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<COperationTestFixture> m_Fixture;
    // A raw pointer, so cleanup() has to delete it explicitly and before the fixture.
    COperationsManager* m_Manager = nullptr;
    // Handed to the manager in init() and not deleted here.
    CFieldSearchOperation* m_Search = nullptr;

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    void init()
    {
        m_Fixture = std::make_unique<COperationTestFixture>();
        QVERIFY(m_Fixture->connect(4));
        m_Manager = new COperationsManager();
        m_Search = new CFieldSearchOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(m_Search);
        // Guards the premise of the tests: the instrument is connected and idle before a search
        // starts.
        QVERIFY(m_Search->ReadyToOperate());
        // waitForStates() in the tests counts from here, without the states recorded while
        // connecting.
        m_Fixture->Side->clearRecords();
    }

    void cleanup()
    {
        // The search refers to the fixture's instrument, so the manager has to go first.
        delete m_Manager;
        m_Manager = nullptr;
        m_Fixture.reset();
    }

    void searchCommandProgressAndResult()
    {
        CLogRecorder log;
        QCOMPARE(m_Search->Name(), QString("FieldSearch"));
        m_Search->RangeParameters()->setFmin(63.0);
        m_Search->RangeParameters()->setFmax(64.0);
        m_Search->start();
        QVERIFY(m_Search->SessionInProgress());
        QVERIFY(m_Search->MeasurementInProgress());
        // The command is recorded on the other thread; reading lastState() without this wait could
        // come too early.
        QVERIFY(m_Fixture->waitForStates(1));
        const Catalog::sInstrumentState state = m_Fixture->Side->lastState();
        QCOMPARE(state.OperatingMode, static_cast<std::int32_t>(Catalog::kOperatingSearch));
        QCOMPARE(state.FreqMin, 63.0);
        QCOMPARE(state.FreqMax, 64.0);
        QCOMPARE(state.NbAveragedMeasurements, 0u);
        QVERIFY(log.contains("Start field strength search."));

        // The bar never moves back during a search.
        QSignalSpy progress(m_Search, &COperation::ProgressPercentChanged);
        // Of 10, 40 and 30 only the first two raise the percentage, so two signals are expected
        // and the value stays at 40.
        for (int percent : {10, 40, 30})
            m_Fixture->Side->publishStatus(Catalog::kSearching, percent);
        QVERIFY(COperationTestFixture::waitFor([&] { return progress.count() >= 2; }));
        // Publishes the lower value once more to show that it still leaves both the percentage and
        // the signal count alone.
        m_Fixture->Side->publishStatus(Catalog::kSearching, 30);
        QCoreApplication::processEvents();
        QCOMPARE(m_Search->ProgressPercent(), 40);
        QCOMPARE(progress.count(), 2);
        QVERIFY(!m_Search->ReadyToOperate());

        QSignalSpy saved(m_Search, &CFieldSearchOperation::SavedAsPresetChanged);
        m_Fixture->Side->publishSearchResult(63.8, 0.5f);
        QVERIFY(COperationTestFixture::waitFor([&] { return !m_Search->MeasurementInProgress(); }));
        QCOMPARE(m_Search->Result()->Frequency(), 63.8);
        // 0.5 has an exact binary form, so the float published equals the double read back.
        QCOMPARE(m_Search->Result()->StdDev(), 0.5);
        QVERIFY(!m_Search->SavedAsPreset());
        QVERIFY(m_Search->hasUnsavedResults());
        QVERIFY(!m_Search->SessionInProgress());
        QVERIFY(log.contains("Search operation completed."));
    }

    void resultAfterStopIsIgnored()
    {
        m_Search->start();
        // Stopped before the result is published, which makes it a late result.
        m_Search->stop();
        m_Fixture->Side->publishSearchResult(63.8, 0.5f);
        // Nothing is expected to happen, so there is no condition to wait on, only a fixed delay.
        QTest::qWait(50);
        QVERIFY(std::isnan(m_Search->Result()->Frequency()));
        // True although nothing was saved: without a result there is nothing left to save.
        QVERIFY(m_Search->SavedAsPreset());
    }

    void nothingFoundLeavesNothingToLose()
    {
        m_Search->start();
        m_Fixture->Side->publishSearchResult(kNaN, kNaN);
        QVERIFY(COperationTestFixture::waitFor([&] { return !m_Search->MeasurementInProgress(); }));
        QVERIFY(std::isnan(m_Search->Result()->Frequency()));
        QVERIFY(m_Search->SavedAsPreset());
        // No answer to a message box is prepared here; leaving is expected to be granted straight
        // away.
        QVERIFY(m_Manager->confirmQuitCurrentOperation());
    }

    // The rows fit a range of the truncated deviation plus 10, with 100 as the minimum: 0.5 gives
    // 10 and is raised to 100, 120.7 gives 120 + 10 = 130, 90.0 gives exactly 100. Without a
    // deviation the range is 1000.
    void presetRule_data()
    {
        QTest::addColumn<double>("stdDev");
        QTest::addColumn<double>("range");
        QTest::newRow("below the minimum") << 0.5 << 100.0;
        QTest::newRow("truncated") << 120.7 << 130.0;
        QTest::newRow("exactly the minimum") << 90.0 << 100.0;
        QTest::newRow("no deviation") << kNaN << 1000.0;
    }

    void presetRule()
    {
        QFETCH(double, stdDev);
        QFETCH(double, range);
        m_Search->start();
        // The narrowing to float shifts 120.7 slightly, but it still truncates to 120.
        m_Fixture->Side->publishSearchResult(63.8, static_cast<float>(stdDev));
        QVERIFY(COperationTestFixture::waitFor([&] { return !m_Search->MeasurementInProgress(); }));
        // The row without a deviation is exempt from this check; for it only the state after
        // saving is pinned.
        QVERIFY(std::isnan(stdDev) || !m_Search->SavedAsPreset());
        m_Search->saveAsPreset();
        QVERIFY(m_Search->SavedAsPreset());
        CUserPreferences* user = testUserPreferences();
        // Saving sets two pairs: the stored preset and the current values, so both have to be
        // compared.
        QCOMPARE(user->PresetFcentral(), 63.8);
        QCOMPARE(user->PresetRelativeRange(), range);
        QCOMPARE(user->Fcentral(), 63.8);
        QCOMPARE(user->RelativeRange(), range);
        // Written to the user file.
        QSettings file(QSettings::IniFormat, QSettings::UserScope, "Vorquell/KVBTool", "KVBToolUserSettings");
        file.beginGroup("Parameters");
        QCOMPARE(file.value("Fcentral").toDouble(), 63.8);
        QCOMPARE(file.value("RelativeRange").toDouble(), range);
    }

    void errorStopsTheSearch()
    {
        m_Search->start();
        QVERIFY(m_Fixture->error(-2));
        QVERIFY(!m_Search->MeasurementInProgress());
        QVERIFY(!m_Search->SessionInProgress());
        // Two states: the search command and the idle command that the error causes. Waiting for
        // the second one keeps lastState() from returning the first.
        QVERIFY(m_Fixture->waitForStates(2));
        QCOMPARE(m_Fixture->Side->lastState().OperatingMode, static_cast<std::int32_t>(Catalog::kOperatingIdle));
    }

    void leaveQuestionDuringSearch()
    {
        CMessageBoxRecorder boxes;
        // Answers are queued, so each has to be set before the question is asked.
        boxes.answerNext(QMessageBox::Cancel);
        // A running search is what makes the manager ask at all.
        m_Search->start();
        QVERIFY(!m_Manager->confirmQuitCurrentOperation());
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QString("Are you sure you want to quit the current operation ?"));
        QCOMPARE(boxes.last().InformativeText, QString("All the mesured data will be lost"));
        QCOMPARE(boxes.last().DefaultButton, QMessageBox::Cancel);
        // Cancel left the search in place, so the same question can be answered again, this time
        // with consent.
        boxes.answerNext(QMessageBox::Ok);
        QVERIFY(m_Manager->confirmQuitCurrentOperation());
    }
};

QTEST_MAIN(tst_CFieldSearchOperation)
#include "tst_CFieldSearchOperation.moc"
