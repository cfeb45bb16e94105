/*
 * Drives the ramping and positioning operations through a connected instrument fixture and checks
 * what they request, show and keep. A test makes an operation current in the manager, starts it,
 * waits for the state to arrive at the fixture's Side, then feeds in measurements and errors.
 * Values come back through MainFrequency() for ramping and through Dataset() for positioning.
 */
#include "CLogRecorder.h"
#include "COperationTestFixture.h"

#include "operations/CFieldRampingOperation.h"
#include "operations/COperationsManager.h"
#include "operations/CPositioningOperation.h"
#include "results/CDataset.h"
#include "results/CProbeResult.h"

#include <cmath>
#include <limits>

namespace {
using Catalog = VQL::CInstrumentCatalog;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// The two live displays: positioning keeps the session's measurements for its chart, ramping
// shows one value and keeps nothing.
class tst_CPositioningRampingOperations : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<COperationTestFixture> m_Fixture;
    std::unique_ptr<COperationsManager> m_Manager;

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    void init()
    {
        m_Fixture = std::make_unique<COperationTestFixture>();
        // Connecting comes before clearRecords(), so what Side recorded up to then is dropped and
        // waitForStates(1) in a test waits for the state sent by start().
        QVERIFY(m_Fixture->connect(4));
        m_Manager = std::make_unique<COperationsManager>();
        m_Fixture->Side->clearRecords();
    }

    void cleanup()
    {
        // The manager goes first because its current operation was built on a raw pointer to the
        // fixture's instrument.
        m_Manager.reset();
        m_Fixture.reset();
    }

    void rampingValues_data()
    {
        // The third column is the value of probe 3. The array row expects (63.1 + 63.2 + 63.3 +
        // 63.4) / 4 = 63.25. A single NaN makes the mean NaN instead of being left out, and
        // without the array probe 1 alone gives 63.1.
        QTest::addColumn<bool>("useArray");
        QTest::addColumn<double>("third");
        QTest::addColumn<double>("expected");
        QTest::newRow("mean of the array") << true << 63.3 << 63.25;
        QTest::newRow("one NaN probe") << true << kNaN << kNaN;
        QTest::newRow("selected probe") << false << 63.3 << 63.1;
    }

    void rampingValues()
    {
        QFETCH(bool, useArray);
        QFETCH(double, third);
        QFETCH(double, expected);
        auto* ramping = new CFieldRampingOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(ramping);
        QCOMPARE(ramping->Name(), QString("FieldRamping"));
        ramping->ProbeParameters()->setUseProbeArray(useArray);
        ramping->ProbeParameters()->setSelectedProbeNumber(1);
        ramping->RangeParameters()->setFmin(63.0);
        ramping->RangeParameters()->setFmax(64.0);
        ramping->start();
        QVERIFY(m_Fixture->waitForStates(1));
        const Catalog::sInstrumentState state = m_Fixture->Side->lastState();
        QCOMPARE(state.OperatingMode, static_cast<std::int32_t>(Catalog::kOperatingMeasure));
        QCOMPARE(state.RepeatMode, static_cast<std::int32_t>(Catalog::kRepeatContinuous));
        QCOMPARE(state.SelectionMode, static_cast<std::int32_t>(useArray ? Catalog::kSelectProbeArray : Catalog::kSelectOneProbe));

        // A QPointer turns null when its object is destroyed, which is how the test sees that the
        // measurement was not kept.
        QPointer<CMeasurement> shown;
        connect(m_Fixture->Instrument.get(), &CInstrument::newMeasResults, this,
                [&](CMeasurement* measurement) { shown = measurement; });
        if (useArray)
            QVERIFY(m_Fixture->measure(1000, {{1, 63.1}, {2, 63.2}, {3, third}, {4, 63.4}}));
        else
            QVERIFY(m_Fixture->measure(1000, {{1, 63.1}}));
        if (std::isnan(expected))
            QVERIFY(std::isnan(ramping->MainFrequency()));
        else
            QVERIFY(qFuzzyCompare(ramping->MainFrequency(), expected));
        // Shown, not kept.
        QCoreApplication::processEvents();
        QVERIFY(shown.isNull());

        // Errors -1 and -2 stop it.
        QVERIFY(m_Fixture->error(-1));
        QVERIFY(!ramping->MeasurementInProgress());
        QVERIFY(!ramping->SessionInProgress());
        // One state comes from start(), and at least one more must follow when the error stops the
        // operation.
        QCOMPARE(m_Fixture->Side->states().size() >= 2, true);
    }

    void positioningAcrossTwoSessions()
    {
        auto* positioning = new CPositioningOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(positioning);
        QCOMPARE(positioning->Name(), QString("Positioning"));
        QSignalSpy changed(positioning, &CPositioningOperation::datasetChanged);
        QSignalSpy added(positioning, &CPositioningOperation::newMeasResults);
        positioning->start();
        QCOMPARE(changed.count(), 1);  // the new session's empty dataset
        QVERIFY(m_Fixture->waitForStates(1));
        QCOMPARE(m_Fixture->Side->lastState().RepeatMode, static_cast<std::int32_t>(Catalog::kRepeatContinuous));
        QVERIFY(m_Fixture->measure(1000, {{1, 63.1}, {2, 63.2}, {3, 63.3}, {4, 63.4}}));
        QVERIFY(m_Fixture->measure(2000, {{1, 63.1}, {2, 63.2}, {3, 63.3}, {4, 63.4}}));
        QCOMPARE(positioning->Dataset()->Measurements()->size(), 2);
        QCOMPARE(positioning->Dataset()->Measurements()->at(0)->Index(), 1);
        // Start and first measurement have each announced the dataset; the second measurement is
        // reported through newMeasResults alone.
        QCOMPARE(changed.count(), 2);  // and the first measurement
        QCOMPARE(added.count(), 2);
        QPointer<CMeasurement> first = positioning->Dataset()->Measurements()->at(0);

        // A measurement whose probes differ from the dataset's is not kept.
        QVERIFY(m_Fixture->measure(2500, {{1, 63.1}}));
        QCOMPARE(positioning->Dataset()->Measurements()->size(), 2);

        positioning->stop();
        // Delivery succeeds, but the stopped operation leaves its dataset as it was.
        QVERIFY(m_Fixture->measure(3000, {{1, 63.1}, {2, 63.2}, {3, 63.3}, {4, 63.4}}));
        QCOMPARE(positioning->Dataset()->Measurements()->size(), 2);  // not measuring

        positioning->start();
        QCOMPARE(changed.count(), 3);
        QVERIFY(positioning->Dataset()->Measurements()->isEmpty());
        QVERIFY(first.isNull());  // the previous session's measurements are released
        QVERIFY(m_Fixture->measure(4000, {{1, 63.1}, {2, 63.2}, {3, 63.3}, {4, 63.4}}));
        QCOMPARE(positioning->Dataset()->Measurements()->size(), 1);
        // Numbering goes on across sessions: 1 and 2 were kept in the first, so this one gets 3.
        // The measurement with one probe and the one after stop() used up no number, and
        // MeasureIndex() already holds the next, 4.
        QCOMPARE(positioning->Dataset()->Measurements()->at(0)->Index(), 3);
        QCOMPARE(positioning->MeasureIndex(), 4);
        // In this second session the first measurement brings no further datasetChanged, unlike in
        // the first.
        QCOMPARE(changed.count(), 3);

        QVERIFY(m_Fixture->error(-2));
        QVERIFY(!positioning->SessionInProgress());
    }
};

QTEST_MAIN(tst_CPositioningRampingOperations)
#include "tst_CPositioningRampingOperations.moc"
