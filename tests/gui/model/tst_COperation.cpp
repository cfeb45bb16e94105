/*
 * Puts the different operations through the same situations: errors, remote starts, being replaced
 * and being left. Operations are created by name from a table of rows, handed to the manager, and
 * then driven through signals from an instrument side on another thread. Commands sent to the
 * instrument are counted as recorded states, so the records are cleared before a test counts from
 * zero. The tests fix which operations stop the instrument on an error and which only end the
 * measurement and keep their session.
 */
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "COperationTestFixture.h"

#include "operations/CAdvancedOperation.h"
#include "operations/CDriftOperation.h"
#include "operations/CFieldMappingOperation.h"
#include "operations/CFieldRampingOperation.h"
#include "operations/CFieldSearchOperation.h"
#include "operations/CNormalizationOperation.h"
#include "operations/COperationsManager.h"
#include "operations/CPositioningOperation.h"

#include <functional>

namespace {
using Catalog = VQL::CInstrumentCatalog;

// How an operation reacts to an error -1/-2 while it measures.
enum eErrorReaction
{
    KStops,          // run over, Idle sent
    KEndsMeasurement // session stays open, no command sent
};

using Factory = std::function<COperation*(CInstrument*)>;

// An unknown name gives an empty std::function, and calling that in make() throws
// std::bad_function_call. The names used here must therefore match those in addOperationRows().
Factory factoryByName(const QString& name)
{
    if (name == "search")
        return [](CInstrument* i) { return new CFieldSearchOperation(i); };
    if (name == "positioning")
        return [](CInstrument* i) { return new CPositioningOperation(i); };
    if (name == "ramping")
        return [](CInstrument* i) { return new CFieldRampingOperation(i); };
    if (name == "normalization")
        return [](CInstrument* i) { return new CNormalizationOperation(i); };
    if (name == "advanced")
        return [](CInstrument* i) { return new CAdvancedOperation(i); };
    if (name == "drift step mode")
        return [](CInstrument* i) {
            auto* operation = new CDriftOperation(i);
            // The mode is set before the operation reaches the manager, as the row for this name
            // describes the reaction in step mode only.
            operation->DurationParameters()->setStepByStepMode(true);
            return operation;
        };
    if (name == "mapping")
        return [](CInstrument* i) { return new CFieldMappingOperation(i); };
    return {};
}
} // namespace

// Lets the enum be used as a column type and fetched by QFETCH. The macro has to stand outside any
// namespace, hence its place after the unnamed one.
Q_DECLARE_METATYPE(eErrorReaction)

// The operation base and the operations manager, with every kind of operation.
class tst_COperation : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<COperationTestFixture> m_Fixture;
    std::unique_ptr<COperationsManager> m_Manager;

    COperation* make(const QString& name)
    {
        COperation* operation = factoryByName(name)(m_Fixture->Instrument.get());
        // The manager takes over the operation and deletes it when another replaces it, so the
        // returned pointer must not be kept beyond that.
        m_Manager->setCurrentOperation(operation);
        return operation;
    }

    void addOperationRows()
    {
        // The columns are filled by position, so the rows below must give the name first and the
        // reaction second.
        QTest::addColumn<QString>("name");
        QTest::addColumn<eErrorReaction>("reaction");
        QTest::newRow("search") << "search" << KStops;
        QTest::newRow("positioning") << "positioning" << KStops;
        QTest::newRow("ramping") << "ramping" << KStops;
        QTest::newRow("normalization") << "normalization" << KEndsMeasurement;
        QTest::newRow("advanced") << "advanced" << KStops;
        QTest::newRow("drift step mode") << "drift step mode" << KEndsMeasurement;
        QTest::newRow("mapping") << "mapping" << KEndsMeasurement;
    }

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    void init()
    {
        m_Fixture = std::make_unique<COperationTestFixture>();
        QVERIFY(m_Fixture->connect(3));
        m_Manager = std::make_unique<COperationsManager>();
    }

    void cleanup()
    {
        // The operation held by the manager works on the fixture's instrument, so the manager has
        // to go first.
        m_Manager.reset();
        m_Fixture.reset();
    }

    void withoutOperation()
    {
        CMessageBoxRecorder boxes;
        // With no operation there is nothing to lose: the answer is yes and no box opens.
        QVERIFY(m_Manager->confirmQuitCurrentOperation());
        m_Manager->clearCurrentOperation();
        QVERIFY(m_Manager->getCurrentOperation() == nullptr);
        QCOMPARE(boxes.count(), 0);
    }

    void errors_data() { addOperationRows(); }

    void errors()
    {
        QFETCH(QString, name);
        QFETCH(eErrorReaction, reaction);
        COperation* operation = make(name);
        QVERIFY(operation->ReadyToOperate());
        // Replacing or setting up an operation may leave records behind; from here on the first
        // state is the one sent by start().
        m_Fixture->Side->clearRecords();

        // Warnings, information and other errors change nothing; -1 without a measurement neither.
        QVERIFY(m_Fixture->error(-1));
        QVERIFY(!operation->SessionInProgress());
        operation->start();
        QVERIFY(m_Fixture->waitForStates(1));
        // Starting point for both branches below: one more state means that Idle was sent, the
        // same number means that nothing was.
        const int states = m_Fixture->Side->states().size();
        // These codes reach the operation during a measurement and must leave both the measurement
        // and the session running.
        for (int code : {-3, 2, 0})
            QVERIFY(m_Fixture->error(code));
        QVERIFY(operation->MeasurementInProgress());
        QVERIFY(operation->SessionInProgress());

        QVERIFY(m_Fixture->error(-2));
        QVERIFY(!operation->MeasurementInProgress());
        // Gives an Idle command time to arrive. The branch that expects none depends on this pause
        // to notice one.
        QTest::qWait(30);
        if (reaction == KStops)
        {
            QVERIFY(!operation->SessionInProgress());
            // Exactly one command more, so the stop is not sent twice.
            QCOMPARE(m_Fixture->Side->states().size(), states + 1);
            QCOMPARE(m_Fixture->Side->lastState().OperatingMode, static_cast<std::int32_t>(Catalog::kOperatingIdle));
        }
        else
        {
            QVERIFY(operation->SessionInProgress());
            QCOMPARE(m_Fixture->Side->states().size(), states);
        }
    }

    void remoteStart_data() { addOperationRows(); }

    void remoteStart()
    {
        QFETCH(QString, name);
        COperation* operation = make(name);
        m_Fixture->Side->clearRecords();

        // Not ready: ignored.
        m_Fixture->Side->publishStatus(Catalog::kWaitingForPA);
        // The status comes from another thread, so the remote start may only be sent once the
        // operation has seen it.
        QVERIFY(COperationTestFixture::waitFor([&] { return !operation->ReadyToOperate(); }));
        QVERIFY(m_Fixture->remoteStart());
        QVERIFY(!operation->MeasurementInProgress());

        m_Fixture->Side->publishStatus(Catalog::kReady);
        QVERIFY(COperationTestFixture::waitFor([&] { return operation->ReadyToOperate(); }));
        QVERIFY(m_Fixture->remoteStart());
        QVERIFY(operation->MeasurementInProgress());
        QVERIFY(m_Fixture->waitForStates(1));
        // During the measurement: ignored.
        QVERIFY(m_Fixture->remoteStart());
        QTest::qWait(30);
        // The single state is the one from the accepted start; a second start during the
        // measurement would have made it 2.
        QCOMPARE(m_Fixture->Side->states().size(), 1);
    }

    void normalizationRemoteStartNeedsItsTable()
    {
        // An array without probes: nothing to measure, the remote start is ignored.
        auto* operation = new CNormalizationOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(operation);
        QSignalSpy pa(m_Fixture->Instrument.get(), &CInstrument::newPAinformation);
        m_Fixture->Side->run([&] { m_Fixture->Side->PAInformation.Set(Catalog::sProbeArrayInformation()); });
        QVERIFY(pa.wait(COperationTestFixture::kWait));
        // Confirms the starting condition: without a table the remote start below has to be
        // ignored.
        QVERIFY(!operation->NormalizationInitDone());
        m_Fixture->Side->clearRecords();
        QVERIFY(m_Fixture->remoteStart());
        QTest::qWait(30);
        QVERIFY(!operation->MeasurementInProgress());
        QCOMPARE(m_Fixture->Side->states().size(), 0);
    }

    void replacingStopsTheInstrument()
    {
        CLogRecorder log;
        COperation* first = make("ramping");
        // A QPointer becomes null when its object is destroyed, so it can show the deletion
        // without touching freed memory.
        QPointer<COperation> guard(first);
        m_Fixture->Side->clearRecords();
        COperation* second = make("positioning");
        QCOMPARE(m_Manager->getCurrentOperation(), second);
        QVERIFY(m_Fixture->waitForStates(1));
        QCOMPARE(m_Fixture->Side->lastState().OperatingMode, static_cast<std::int32_t>(Catalog::kOperatingIdle));
        QVERIFY(log.contains("Stop current operation."));
        // The replaced operation can still be asked here because its deletion is only scheduled;
        // it is carried out by the next statement.
        QVERIFY(!first->ReadyToOperate());
        // Delivers the scheduled deletion at once, instead of leaving it to a return to the event
        // loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(guard.isNull());
        m_Manager->clearCurrentOperation();
        QVERIFY(m_Manager->getCurrentOperation() == nullptr);
        // Clearing the operation sends a command too, the second since the records were cleared.
        QVERIFY(m_Fixture->waitForStates(2));
    }

    void leaveQuestion()
    {
        CMessageBoxRecorder boxes;
        COperation* operation = make("positioning");
        // Before the first start there is neither a measurement nor a result, so leaving needs no
        // question and no answer is prepared.
        QVERIFY(m_Manager->confirmQuitCurrentOperation());
        operation->start();
        // Prepared before the call, because the box is answered while
        // confirmQuitCurrentOperation() is running.
        boxes.answerNext(QMessageBox::Cancel);
        QVERIFY(!m_Manager->confirmQuitCurrentOperation());
        QCOMPARE(boxes.last().Icon, QMessageBox::Warning);
        QCOMPARE(boxes.last().Text, QString("Are you sure you want to quit the current operation ?"));
        QCOMPARE(boxes.last().InformativeText, QString("All the mesured data will be lost"));
        boxes.answerNext(QMessageBox::Ok);
        QVERIFY(m_Manager->confirmQuitCurrentOperation());

        // Unsaved results after the run ask as well.
        auto* advanced = new CAdvancedOperation(m_Fixture->Instrument.get());
        m_Manager->setCurrentOperation(advanced);
        advanced->start();
        QVERIFY(m_Fixture->measure(1000, {{1, 63.0}, {2, 63.1}, {3, 63.2}}));
        // The run is ended first, so only the unsaved results can be the reason for the question
        // that follows.
        advanced->stop();
        QVERIFY(advanced->hasUnsavedResults());
        // Two questions were already recorded above, so the new one is checked as an increase by
        // 1.
        const int asked = boxes.count();
        boxes.answerNext(QMessageBox::Cancel);
        QVERIFY(!m_Manager->confirmQuitCurrentOperation());
        QCOMPARE(boxes.count(), asked + 1);
    }
};

// Message boxes need the full application object, not the one without a GUI.
QTEST_MAIN(tst_COperation)
#include "tst_COperation.moc"
