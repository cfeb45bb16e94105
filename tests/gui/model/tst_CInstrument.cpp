#include "CLogRecorder.h"
#include "CManagerStandIn.h"
#include "ModelTestEnvironment.h"

#include "instrument/CGUICatalogInterfaceManager.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"
#include "utils/CUtils.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

using Catalog = VQL::CInstrumentCatalog;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QString kCategory = QStringLiteral("KVBGUI.Model.Instrument.CInstrument");
// Upper limit in milliseconds for one wait. A wait ends as soon as its signal or value arrives, so
// the full time is spent only when a test fails.
constexpr int kWait = 5000;

Catalog::sInstrumentInformation connectedUnit()
{
    Catalog::sInstrumentInformation info;
    info.Connection = Catalog::sInstrumentConnection("RQ7310 SN1234", "USB0::0x1234::0x0001::1234::INSTR", 1);
    info.Type = Catalog::kRQ7310;
    info.SerialNumber = "1234";
    info.Description = "Vorquell,RQ7310,1234,2.1";
    // Text in the order year, month, day with a two-digit year: "240315" is expected back as 15
    // March 2024. The normalization date of the array below uses the dashed form with a four-digit
    // year instead.
    info.CalibrationDate = "240315";
    return info;
}

Catalog::sProbeArrayInformation probeArray()
{
    Catalog::sProbeArrayInformation info;
    info.Type = Catalog::kKVB8230;
    info.SerialNumber = "777";
    info.Description = "three probes";
    info.NormalizationDate = "2025-11-30";
    info.FreqMin = 40.0;
    info.FreqMax = 60.0;
    info.FreqCentral = 50.0;
    info.GyroRatio = 42.577;
    // Probe numbers start at 1 while list positions start at 0, so probe 3 is found at index 2.
    for (std::uint8_t p = 1; p <= 3; ++p)
    {
        Catalog::sProbeInformation probe;
        probe.ProbeNumber = p;
        // Each probe gets its own range, one unit narrower at both ends than the one before: probe
        // 1 has 41 to 59, probe 2 has 42 to 58 and probe 3 has 43 to 57. A mix-up of probes
        // therefore shows in the values.
        probe.FreqMin = 40.0 + p;
        probe.FreqMax = 60.0 - p;
        info.ProbeList.push_back(probe);
    }
    return info;
}

Catalog::sProbeMeasurement probeResult(std::uint8_t probe, double frequency)
{
    Catalog::sProbeMeasurement result;
    result.ProbeNumber = probe;
    result.Frequency = frequency;
    // The count identifies the probe: probe 2 gives 12, which measurementObjects() expects at
    // index 1 after sorting.
    result.NbValid = 10u + probe;
    // 0.25 is exact in binary, so it is unchanged when the float is later read as a double.
    result.StdDev = 0.25f;
    return result;
}

} // namespace

// The instrument model between the real catalog endpoint and a manager stand-in on its own thread.
class tst_CInstrument : public QObject
{
    Q_OBJECT

private:
    // Declared in order of dependence. Implicit destruction would run backwards through them,
    // which is the same order that cleanup() uses.
    std::unique_ptr<Catalog> m_Catalog;
    std::unique_ptr<CGUICatalogInterfaceManager> m_Endpoint;
    std::unique_ptr<CInstrument> m_Instrument;
    std::unique_ptr<CManagerStandIn> m_Manager;

    // Publishes the unit and its array and waits until the model took both over.
    void connectInstrument()
    {
        // wait() reports only emissions that happen while it runs. The tests count on the model's
        // signals being delivered by this thread's event loop during the wait, not while run() is
        // executing.
        QSignalSpy pa(m_Instrument.get(), &CInstrument::newPAinformation);
        m_Manager->run([this] {
            // The unit has to come before the array. Without a known unit the model reports an
            // empty array instead, as probeArrayBeforeInstrumentInformation() shows.
            m_Manager->InstrumentInformation.Set(connectedUnit());
            m_Manager->PAInformation.Set(probeArray());
        });
        QVERIFY(pa.wait(kWait));
    }

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    void init()
    {
        m_Catalog = std::make_unique<Catalog>();
        m_Endpoint = std::make_unique<CGUICatalogInterfaceManager>(*m_Catalog);
        // The instrument gets a plain pointer while m_Endpoint keeps ownership, so the endpoint
        // has to outlive it.
        m_Instrument = std::make_unique<CInstrument>(m_Endpoint.get(), nullptr);
        m_Endpoint->syncControls();
        m_Endpoint->syncObservers();
        m_Endpoint->subscribe();
        m_Manager = std::make_unique<CManagerStandIn>(*m_Catalog);
    }

    void cleanup()
    {
        m_Manager.reset();
        m_Instrument.reset();
        m_Endpoint.reset();
        m_Catalog.reset();
    }

    void defaults()
    {
        // Numbers without a value are NaN rather than 0, and dates without a value are invalid.
        // The disconnect test expects the same after a unit has gone.
        QVERIFY(std::isnan(m_Instrument->Angle()));
        QCOMPARE(m_Instrument->Status(), CInstrument::kWaitingForPA);
        // The text starts as "-" although the status is already kWaitingForPA. The first status
        // record can thus change the text without changing the status, which statusTable() relies
        // on.
        QCOMPARE(m_Instrument->StatusString(), QString("-"));
        const CInstrumentProperties* properties = m_Instrument->InstrumentProperties();
        QCOMPARE(properties->MUInterfaceType(), QString("Unknown"));
        QCOMPARE(properties->InstrumentType(), Catalog::kNoInstrument);
        QCOMPARE(properties->PAType(), Catalog::kNoProbeArray);
        QVERIFY(!properties->CalibrationDate().isValid());
        QVERIFY(std::isnan(properties->GyroRatio()));
        QCOMPARE(properties->ProbesCount(), 0);
    }

    void connectAndDisconnect()
    {
        CLogRecorder log;
        QSignalSpy information(m_Instrument.get(), &CInstrument::newInstrumentInformation);
        connectInstrument();
        // One signal follows the unit and one follows the array. Both must have been emitted by
        // the time connectInstrument() returns.
        QCOMPARE(information.count(), 2);

        const CInstrumentProperties* properties = m_Instrument->InstrumentProperties();
        QCOMPARE(properties->Id(), QString("USB0::0x1234::0x0001::1234::INSTR"));
        QCOMPARE(properties->MUModel(), QString("RQ7310"));
        QCOMPARE(properties->MUSerialNum(), QString("1234"));
        QCOMPARE(properties->MUInterfaceType(), QString("USB"));
        QCOMPARE(properties->MUDescription(), QString("Vorquell,RQ7310,1234,2.1"));
        QCOMPARE(properties->CalibrationDate().date(), QDate(2024, 3, 15));
        QCOMPARE(properties->InstrumentType(), Catalog::kRQ7310);
        QCOMPARE(properties->PAModel(), QString("KVB8230"));
        QCOMPARE(properties->PASerialNum(), QString("777"));
        QCOMPARE(properties->PANormDate().date(), QDate(2025, 11, 30));
        QCOMPARE(properties->GyroRatio(), 42.577);
        QCOMPARE(properties->ProbesCount(), 3);
        QCOMPARE(m_Instrument->ProbeProperties()->size(), 3);
        QCOMPARE(m_Instrument->ProbeProperties()->at(2)->ProbeNumber(), 3);
        QCOMPARE(m_Instrument->ProbeProperties()->at(2)->FreqMin(), 43.0);
        QCOMPARE(m_Instrument->ProbeProperties()->at(2)->FreqMax(), 57.0);
        // The second signal carries the information of both.
        const auto paInfo = information.at(1).at(1).value<Catalog::sProbeArrayInformation>();
        QCOMPARE(paInfo.SerialNumber, std::string("777"));
        QVERIFY(log.has(QtInfoMsg, kCategory, "Instrument information received: RQ7310-SN1234 (USB)"));
        // This message has a space after the hyphen that the main unit's message lacks, and the
        // expected texts keep that difference.
        QVERIFY(log.has(QtInfoMsg, kCategory, "Probe Array information received: KVB8230- SN777"));

        // The instrument side disconnects: empty information, NaN configuration, no array.
        QPointer<CProbeProperties> probe = m_Instrument->ProbeProperties()->at(0);
        QSignalSpy pa(m_Instrument.get(), &CInstrument::newPAinformation);
        m_Manager->run([this] {
            // A definite period is set first, so that the NaN found after the disconnect is known
            // to come from the empty configuration and not from a value that was never set.
            m_Manager->InstrumentConfiguration.Set(Catalog::sInstrumentConfiguration{12.5});
        });
        QTRY_COMPARE_WITH_TIMEOUT(properties->AcquisitionPeriod(), 12.5, kWait);
        m_Manager->run([this] {
            m_Manager->InstrumentInformation.Set(Catalog::sInstrumentInformation());
            m_Manager->InstrumentConfiguration.Set(Catalog::sInstrumentConfiguration());
            // The array is cleared last because the wait below ends on its signal. The checks
            // after it need the two earlier values to have been handled by then.
            m_Manager->PAInformation.Set(Catalog::sProbeArrayInformation());
        });
        QVERIFY(pa.wait(kWait));
        QVERIFY(properties->Id().isEmpty());
        // An empty unit record gives the model name "-" but an empty Id. The array's model name
        // becomes empty, not "-".
        QCOMPARE(properties->MUModel(), QString("-"));
        QCOMPARE(properties->MUInterfaceType(), QString("Unknown"));
        QVERIFY(!properties->CalibrationDate().isValid());
        QCOMPARE(properties->InstrumentType(), Catalog::kNoInstrument);
        QVERIFY(std::isnan(properties->AcquisitionPeriod()));
        QCOMPARE(properties->ProbesCount(), 0);
        QVERIFY(properties->PAModel().isEmpty());
        QVERIFY(m_Instrument->ProbeProperties()->isEmpty());
        QVERIFY(log.has(QtWarningMsg, kCategory, "No main unit instrument information available. Main unit disconnected."));
        QVERIFY(log.has(QtWarningMsg, kCategory, "No Probe Array information available. Probe Array disconnected."));
        // QML may still hold the old probe objects until the event loop turns.
        QVERIFY(!probe.isNull());
        // Delivers pending deferred deletions at once, for objects of any receiver because the
        // first argument is null. The QPointer turning null then proves that the old probe object
        // was deleted and not just dropped from the list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(probe.isNull());
    }

    // An array published while no unit is known is not taken over. The model still emits both
    // signals once, but the record it passes on has the type kNoProbeArray, no probe objects are
    // created and the log treats the array as disconnected.
    void probeArrayBeforeInstrumentInformation()
    {
        CLogRecorder log;
        QSignalSpy information(m_Instrument.get(), &CInstrument::newInstrumentInformation);
        QSignalSpy pa(m_Instrument.get(), &CInstrument::newPAinformation);
        m_Manager->run([this] { m_Manager->PAInformation.Set(probeArray()); });
        QVERIFY(pa.wait(kWait));
        QCOMPARE(information.count(), 1);
        QCOMPARE(pa.at(0).at(0).value<Catalog::sProbeArrayInformation>().Type, Catalog::kNoProbeArray);
        QCOMPARE(m_Instrument->InstrumentProperties()->ProbesCount(), 0);
        QVERIFY(m_Instrument->ProbeProperties()->isEmpty());
        QVERIFY(log.has(QtWarningMsg, kCategory, "No Probe Array information available. Probe Array disconnected."));
    }

    // An invalid QDate marks the rows that the parser has to reject. In the accepted rows the
    // two-digit year counts from 2000: 00 is 2000, 19 is 2019 and 24 is 2024.
    void calibrationDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("date");
        // The main unit's form, YYMMDD, as the driver reads it too.
        QTest::newRow("year month day") << "240315" << QDate(2024, 3, 15);
        QTest::newRow("simulated main unit") << "191231" << QDate(2019, 12, 31);
        // 2000 is divisible by 400 and so has a 29 February; 2001 in the next row has none.
        QTest::newRow("leap day 2000") << "000229" << QDate(2000, 2, 29);
        QTest::newRow("no leap day 2001") << "010229" << QDate();
        QTest::newRow("empty") << "" << QDate();
        // Six digits, but month 13 and day 32 do not exist.
        QTest::newRow("no date") << "991332" << QDate();
        QTest::newRow("letters") << "24a315" << QDate();
        // Seven digits have to fail as a whole; taking the first six would yield a valid date.
        QTest::newRow("too long") << "2403150" << QDate();
    }
    void calibrationDates()
    {
        QFETCH(QString, text);
        QFETCH(QDate, date);
        const QDateTime parsed = CInstrument::parseCalibrationDate(text);
        // Validity is compared in every row, the date only where the row expects one.
        QCOMPARE(parsed.isValid(), date.isValid());
        if (date.isValid())
            QCOMPARE(parsed.date(), date);
    }

    void measurementObjects()
    {
        connectInstrument();
        CDataset dataset(Catalog::kRQ7310);
        QPointer<CMeasurement> received;
        quint64 timestamp = 0;
        QVector<int> probes;
        double stdDev = 0;
        // The lambda holds references to locals of this test. With the dataset as context object,
        // the connection ends when the dataset is destroyed at the end of the test, before
        // cleanup() takes the instrument down.
        connect(m_Instrument.get(), &CInstrument::newMeasResults, &dataset, [&](CMeasurement* measurement) {
            received = measurement;
            timestamp = measurement->Timestamp();
            for (const CProbeResult* result : measurement->probeResults())
                probes << result->ProbeNumber();
            stdDev = measurement->probeResults().at(0)->StdDev();
            QVERIFY(std::isnan(measurement->Angle()));
            QCOMPARE(*measurement->DateTime(), CUtils::msecsToDateTime(measurement->Timestamp()));
            // The dataset has to take the measurement inside the handler. One that nobody takes is
            // already deleted when the wait ends, as measurementNobodyKeepsIsReleased() checks.
            dataset.appendMeasurement(measurement);
        });
        QSignalSpy plugin(m_Instrument.get(), &CInstrument::newMeasurement);

        // Milliseconds, and too large for 32 bits, so a truncated timestamp would not compare
        // equal.
        const quint64 when = 1797552000123ULL;
        m_Manager->run([this, when] {
            Catalog::sMeasurementResults results;
            results.Timestamp = when;
            // Published in the order 3, 1, 2 but expected as 1, 2, 3: the model sorts the results
            // by probe number.
            results.Measurements = {probeResult(3, 52.0), probeResult(1, 50.0), probeResult(2, 51.0)};
            m_Manager->MeasurementResults.Set(results);
        });
        // The checks below read what the handler stored, so they need newMeasResults to have been
        // handled by the time newMeasurement is seen.
        QVERIFY(plugin.wait(kWait));
        QCOMPARE(timestamp, when);
        QCOMPARE(probes, (QVector<int>{1, 2, 3}));
        QCOMPARE(stdDev, 0.25);
        QVERIFY(std::isnan(plugin.at(0).at(0).toFloat()));
        // The second argument is the catalog record itself, passed beside the object form that
        // newMeasResults carries.
        QCOMPARE(plugin.at(0).at(1).value<Catalog::sMeasurementResults>().Measurements.size(), std::size_t(3));

        // Kept by the dataset that took it.
        QVERIFY(!received.isNull());
        QCOMPARE(dataset.Measurements()->size(), 1);
        QCOMPARE(received->probeResults().at(1)->NbValidAcquisitions(), 12);
    }

    // Counterpart of measurementObjects(): the handler only notes the pointer and no dataset takes
    // the object, so the model has to delete it. A QPointer is used because it turns null on
    // deletion, where a plain pointer would dangle.
    void measurementNobodyKeepsIsReleased()
    {
        QPointer<CMeasurement> received;
        connect(m_Instrument.get(), &CInstrument::newMeasResults, this,
                [&](CMeasurement* measurement) { received = measurement; });
        QSignalSpy plugin(m_Instrument.get(), &CInstrument::newMeasurement);
        m_Manager->run([this] {
            Catalog::sMeasurementResults results;
            results.Timestamp = 5;
            results.Measurements = {probeResult(1, 50.0)};
            m_Manager->MeasurementResults.Set(results);
        });
        QVERIFY(plugin.wait(kWait));
        QVERIFY(received.isNull());
    }

    // An empty result is reported as an error, yet newMeasurement is still emitted, which is why
    // the test can wait on it. No measurement object is created for it.
    void resultsWithoutProbes()
    {
        QSignalSpy error(m_Instrument.get(), &CInstrument::newError);
        QSignalSpy measurement(m_Instrument.get(), &CInstrument::newMeasResults);
        QSignalSpy plugin(m_Instrument.get(), &CInstrument::newMeasurement);
        m_Manager->run([this] { m_Manager->MeasurementResults.Set(Catalog::sMeasurementResults()); });
        QVERIFY(plugin.wait(kWait));
        QCOMPARE(error.count(), 1);
        const auto record = error.at(0).at(0).value<Catalog::sError>();
        QCOMPARE(record.Code, 1);
        QCOMPARE(record.Message, std::string("No measurement result available."));
        // The model made this record itself, so it has no location; a published error keeps the
        // one it came with, as errorLogForms() checks.
        QVERIFY(record.Location.empty());
        QCOMPARE(measurement.count(), 0);
    }

    void statusTable_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::newRow("waiting") << 0 << int(CInstrument::kWaitingForPA) << "Waiting for PA";
        QTest::newRow("ready") << 1 << int(CInstrument::kReady) << "Ready";
        QTest::newRow("searching") << 2 << int(CInstrument::kSearching) << "Searching";
        QTest::newRow("measuring") << 3 << int(CInstrument::kMeasuring) << "Measuring";
        // State 5 matches none of the states above. The status is then kWaitingForPA and the text
        // is empty.
        QTest::newRow("unknown") << 5 << int(CInstrument::kWaitingForPA) << "";
    }
    void statusTable()
    {
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QString, text);
        CLogRecorder log;
        QSignalSpy record(m_Instrument.get(), &CInstrument::newInstrumentStatus);
        QSignalSpy changed(m_Instrument.get(), &CInstrument::StatusChanged);
        QSignalSpy textChanged(m_Instrument.get(), &CInstrument::StatusStringChanged);
        m_Manager->run([this, state] {
            Catalog::sInstrumentStatus value;
            value.State = state;
            value.SearchProgress = 40;
            m_Manager->InstrumentStatus.Set(value);
        });
        QVERIFY(record.wait(kWait));
        // The record is passed on with its own fields whatever the state is, including the state
        // that the model does not know.
        QCOMPARE(record.at(0).at(0).value<Catalog::sInstrumentStatus>().SearchProgress, std::uint8_t(40));
        QCOMPARE(int(m_Instrument->Status()), status);
        QCOMPARE(m_Instrument->StatusString(), text);
        // The model starts in kWaitingForPA, so StatusChanged and the log line are expected only
        // for a different status: ready, searching and measuring. The text changes in all five
        // rows, because it starts as "-" and even the empty text of state 5 differs from that.
        const bool statusChanges = status != CInstrument::kWaitingForPA;
        QCOMPARE(changed.count(), statusChanges ? 1 : 0);
        QCOMPARE(textChanged.count(), 1);
        QCOMPARE(log.has(QtInfoMsg, kCategory, "New instrument status: " + text), statusChanges);
    }

    // The sign of the code selects the severity: above zero is a warning, below zero an error and
    // zero plain information. The message contains a literal %1 that must reach the log untouched;
    // a further QString::arg() call on the finished text would replace it.
    void errorLogForms_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("logged");
        QTest::newRow("warning") << 3 << int(QtWarningMsg) << "Instrument Warning (3): Probe 4 %1 weak";
        QTest::newRow("error") << -2 << int(QtCriticalMsg) << "Instrument Error (-2): Probe 4 %1 weak";
        // This form has neither prefix nor code, and the text stands in quotes, as QDebug writes a
        // QString.
        QTest::newRow("information") << 0 << int(QtInfoMsg) << "\"Probe 4 %1 weak\"";
    }
    void errorLogForms()
    {
        QFETCH(int, code);
        QFETCH(int, type);
        QFETCH(QString, logged);
        CLogRecorder log;
        QSignalSpy error(m_Instrument.get(), &CInstrument::newError);
        m_Manager->run([this, code] {
            m_Manager->Error.Set(Catalog::sError{code, "Probe 4 %1 weak", "manager.cpp:12"});
        });
        QVERIFY(error.wait(kWait));
        const auto record = error.at(0).at(0).value<Catalog::sError>();
        QCOMPARE(record.Code, code);
        // The location travels with the record in the signal, while the expected log texts leave
        // it out.
        QCOMPARE(record.Location, std::string("manager.cpp:12"));
        QVERIFY(log.has(static_cast<QtMsgType>(type), kCategory, logged));
    }

    // Two results are published in a row. The empty one yields an error and is still passed on as
    // a result, the second only a result, so two results and one error are expected.
    void searchResults()
    {
        QSignalSpy error(m_Instrument.get(), &CInstrument::newError);
        QSignalSpy result(m_Instrument.get(), &CInstrument::newSearchResult);
        m_Manager->run([this] {
            m_Manager->SearchResult.Set(Catalog::sSearchResult());
            m_Manager->SearchResult.Set(Catalog::sSearchResult{63.1, 0.5f});
        });
        // Polls until both results are in, since a single wait() could end after the first.
        QTRY_COMPARE_WITH_TIMEOUT(result.count(), 2, kWait);
        QCOMPARE(error.count(), 1);
        QCOMPARE(error.at(0).at(0).value<Catalog::sError>().Message, std::string("No search result available."));
        QCOMPARE(result.at(1).at(0).value<Catalog::sSearchResult>().Frequency, 63.1);
    }

    void remoteTriggerAndNormalization()
    {
        QSignalSpy trigger(m_Instrument.get(), &CInstrument::remoteTriggered);
        QSignalSpy normalization(m_Instrument.get(), &CInstrument::newNormalization);
        m_Manager->run([this] {
            m_Manager->RemoteBoxTrigger.Set(Catalog::kRemoteStart);
            // The same value is set a second time on purpose. A trigger is an event, so the repeat
            // must be signalled again and not dropped as unchanged.
            m_Manager->RemoteBoxTrigger.Set(Catalog::kRemoteStart);
            m_Manager->NormalizationResult.Set(Catalog::sNormalization{Catalog::kReadROM, {0.5f, -0.25f}});
        });
        // The normalization is published last, so both triggers have to be handled by the time its
        // signal ends the wait.
        QVERIFY(normalization.wait(kWait));
        QCOMPARE(trigger.count(), 2);
        QCOMPARE(normalization.at(0).at(0).value<Catalog::sNormalization>().Values.size(), std::size_t(2));
    }

    void commandsReachTheCatalog()
    {
        m_Instrument->measureSingleProbe(true, 3, 49.0, 51.0, 300);
        // Read without any wait: a command has to be in the catalog when the call returns. The
        // value read is a snapshot, so it is fetched again after each command.
        auto state = CManagerStandIn::read(m_Catalog->InstrumentState);
        QCOMPARE(state.OperatingMode, int(Catalog::kOperatingMeasure));
        QCOMPARE(state.SelectionMode, int(Catalog::kSelectOneProbe));
        QCOMPARE(state.SelectedProbe, std::uint8_t(3));
        QCOMPARE(state.NbAveragedMeasurements, 300u);
        m_Instrument->stop();
        state = CManagerStandIn::read(m_Catalog->InstrumentState);
        QCOMPARE(state.OperatingMode, int(Catalog::kOperatingIdle));
        QCOMPARE(state.RepeatMode, int(Catalog::kRepeatContinuous));
        m_Instrument->measureProbeArray(false, 40.0, 60.0, 5);
        state = CManagerStandIn::read(m_Catalog->InstrumentState);
        QCOMPARE(state.SelectionMode, int(Catalog::kSelectProbeArray));
        // The single probe command above used 51 as its upper limit, so 60 shows that the new
        // range replaced it.
        QCOMPARE(state.FreqMax, 60.0);
        m_Instrument->search(41.0, 59.0);
        state = CManagerStandIn::read(m_Catalog->InstrumentState);
        QCOMPARE(state.OperatingMode, int(Catalog::kOperatingSearch));
        // A search sets the averaging count to 0 and does not keep the 5 from the array
        // measurement before it.
        QCOMPARE(state.NbAveragedMeasurements, 0u);
        m_Instrument->writeNormalization(false, {1e-6, 2e-6});
        auto request = CManagerStandIn::read(m_Catalog->NormalizationRequest);
        // With false as first argument the write goes out as kWriteROM. The read further down uses
        // the same catalog entry and replaces this request.
        QCOMPARE(request.Access, int(Catalog::kWriteROM));
        QCOMPARE(request.Values.size(), std::size_t(2));
        m_Instrument->readNormalization();
        request = CManagerStandIn::read(m_Catalog->NormalizationRequest);
        QCOMPARE(request.Access, int(Catalog::kReadROM));
    }

    void withoutEndpointCommandsAreIgnored()
    {
        // Built without an endpoint, so each command has nowhere to go and must return without
        // effect. The final check shows that the catalog of the fixture is still idle.
        CInstrument instrument;
        instrument.measureProbeArray(true, 1.0, 2.0, 3);
        instrument.measureSingleProbe(true, 1, 1.0, 2.0, 3);
        instrument.search(1.0, 2.0);
        instrument.stop();
        instrument.readNormalization();
        instrument.writeNormalization(true, {1.0});
        QCOMPARE(CManagerStandIn::read(m_Catalog->InstrumentState).OperatingMode, int(Catalog::kOperatingIdle));
    }

    // What QML reads goes through the meta-object.
    void pointerPropertiesThroughTheMetaObject()
    {
        connectInstrument();
        // property() returns an invalid QVariant for an unknown name, and value() gives a null
        // pointer if the stored type does not fit the one asked for. The pointer types written
        // here therefore have to match those of the properties.
        const QVariant probes = m_Instrument->property("ProbeProperties");
        QVERIFY(probes.isValid());
        QCOMPARE(probes.value<QVector<CProbeProperties*>*>()->size(), 3);
        QCOMPARE(m_Instrument->property("InstrumentProperties").value<CInstrumentProperties*>(),
                 m_Instrument->InstrumentProperties());
        QCOMPARE(m_Instrument->InstrumentProperties()->property("PAType").value<Catalog::eProbeArrayType>(),
                 Catalog::kKVB8230);
        CDataset dataset(Catalog::kRQ7310);
        // The const belongs to the type asked for. The property must give the same pointer as the
        // getter, not a copy of the list.
        QCOMPARE(dataset.property("Measurements").value<const QVector<CMeasurement*>*>(), dataset.Measurements());
        QCOMPARE(dataset.property("FieldUnit").value<CUnit::UnitType>(), CUnit::MHZ);
    }

    void propertiesCopyAndReset()
    {
        connectInstrument();
        CInstrumentProperties copy;
        QSignalSpy serial(&copy, &CInstrumentProperties::MUSerialNumChanged);
        // Copying announces changed values as well: the serial number goes from its default to
        // "1234" and is signalled once.
        copy.copyFrom(m_Instrument->InstrumentProperties());
        QCOMPARE(serial.count(), 1);
        QCOMPARE(copy.PANormDate(), m_Instrument->InstrumentProperties()->PANormDate());
        QCOMPARE(copy.ProbesCount(), 3);

        // Clears the array's part only; the main unit's values stay as they were copied.
        copy.resetProbeArray();
        QCOMPARE(copy.MUModel(), QString("RQ7310"));
        QCOMPARE(copy.ProbesCount(), 0);
        QCOMPARE(copy.PAType(), Catalog::kNoProbeArray);

        CInstrumentProperties defaults;
        QSignalSpy gyro(&defaults, &CInstrumentProperties::GyroRatioChanged);
        QSignalSpy model(&defaults, &CInstrumentProperties::MUModelChanged);
        defaults.reset();
        defaults.reset();
        // The gyro ratio is already NaN, and NaN is unequal even to itself, so setting it again
        // counts as a change in each of the two resets. The model name compares equal to its
        // default and emits nothing.
        QCOMPARE(gyro.count(), 2);
        QCOMPARE(model.count(), 0);
    }
};

// Runs the tests with a QCoreApplication, which provides the event loop that the waits need
// without requiring a display. The moc output is included after it because the Q_OBJECT class is
// defined in this source and not in a header.
QTEST_GUILESS_MAIN(tst_CInstrument)
#include "tst_CInstrument.moc"
