#include "CAsyncDynamicNotification.h"
#include "CAsyncDynamicNotifier.h"
#include "CControl.h"
#include "CInstrumentCatalog.h"
#include "CObserver.h"
#include "instrument/CGUICatalogInterfaceManager.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

using VQL::CInstrumentCatalog;
using namespace VQL::InstrumentCatalogInterface;

namespace {

// The instrument manager's side of the catalog, reduced to what the endpoint talks to: controls
// on the variables the manager writes, observers on the four the user interface writes, and a
// dynamic notifier that counts the user interface's commands.
struct sManagerSide
{
    // Binds each member to its catalog variable, so the catalog must outlive this object. Nothing
    // is subscribed yet; that is left to subscribe(). The notifier's callback captures this, so
    // the object has to stay at its address.
    explicit sManagerSide(CInstrumentCatalog& catalog)
        : InstrumentList(catalog.InstrumentList),
          InstrumentInformation(catalog.InstrumentInformation),
          InstrumentConfiguration(catalog.InstrumentConfiguration),
          PAInformation(catalog.PAInformation),
          PAAngle(catalog.PAAngle),
          InstrumentStatus(catalog.InstrumentStatus),
          RemoteBoxTrigger(catalog.RemoteBoxTrigger),
          SearchResult(catalog.SearchResult),
          MeasurementResults(catalog.MeasurementResults),
          NormalizationResult(catalog.NormalizationResult),
          Error(catalog.Error),
          LogMessage(catalog.LogMessage),
          InstrumentCurrent(catalog.InstrumentCurrent),
          SerialSettings(catalog.KVB5130SerialSettings),
          InstrumentState(catalog.InstrumentState),
          NormalizationRequest(catalog.NormalizationRequest),
          Notifier([this](CAsyncNotification* notification) {
              ++Commands;
              // The callback receives ownership, so the notification is freed after being counted;
              // otherwise there would be a leak per command.
              delete notification;
          })
    {
    }

    // Kept apart from the constructor so that a test can let both sides write their start-up
    // values before anyone is notified. All four observers share one notifier, hence Commands is a
    // single total over the four variables.
    void subscribe()
    {
        InstrumentCurrent.Subscribe(&Notifier);
        SerialSettings.Subscribe(&Notifier);
        InstrumentState.Subscribe(&Notifier);
        NormalizationRequest.Subscribe(&Notifier);
    }

    // Controls are the writing end: a Set() on one of these is what the endpoint sees as news from
    // the manager.
    CControl<CInstrumentCatalog::tInstrumentList> InstrumentList;
    CControl<CInstrumentCatalog::sInstrumentInformation> InstrumentInformation;
    CControl<CInstrumentCatalog::sInstrumentConfiguration> InstrumentConfiguration;
    CControl<CInstrumentCatalog::sProbeArrayInformation> PAInformation;
    CControl<CInstrumentCatalog::sProbeArrayAngle> PAAngle;
    CControl<CInstrumentCatalog::sInstrumentStatus> InstrumentStatus;
    CControl<CInstrumentCatalog::eRemoteBoxTrigger> RemoteBoxTrigger;
    CControl<CInstrumentCatalog::sSearchResult> SearchResult;
    CControl<CInstrumentCatalog::sMeasurementResults> MeasurementResults;
    CControl<CInstrumentCatalog::sNormalization> NormalizationResult;
    CControl<CInstrumentCatalog::sError> Error;
    CControl<CInstrumentCatalog::sLogMessage> LogMessage;

    // Observers are the reading end. Get() returns what the catalog holds now, which is how the
    // tests inspect the endpoint's commands.
    CObserver<CInstrumentCatalog::sInstrumentConnection> InstrumentCurrent;
    CObserver<CInstrumentCatalog::sKVB5130SerialPortSettings> SerialSettings;
    CObserver<CInstrumentCatalog::sInstrumentState> InstrumentState;
    CObserver<CInstrumentCatalog::sNormalization> NormalizationRequest;

    // Declared before Notifier, so it is initialized before the callback that increments it can
    // run and destroyed after it. Atomic, so that the count does not depend on the thread the
    // callback runs in.
    std::atomic<int> Commands{0};
    CAsyncDynamicNotifier Notifier;
};

// The serial number goes into both the connection name and SerialNumber, so that two writes can be
// told apart by one short string.
CInstrumentCatalog::sInstrumentInformation information(const std::string& serial)
{
    CInstrumentCatalog::sInstrumentInformation info;
    info.Connection = {"RQ7310 " + serial, "TCPIP0::10.0.0.7::inst0::INSTR", 2};
    info.Type = CInstrumentCatalog::kRQ7310;
    info.SerialNumber = serial;
    info.Description = "Vorquell RQ7310";
    info.CalibrationDate = "190503";
    return info;
}

} // namespace

// Qt Test runs init() and cleanup() around each test slot, so no catalog value, subscription or
// pending notification is carried over from one test to the next.
class tst_CGUICatalogInterfaceManager : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startUpWritesNotifyNobody();
    void workerThreadWritesArriveInOrderInTheGuiThread();
    void dynamicReadersSeeTheCurrentValue();
    void commandsWriteTheExactInstrumentState();
    void serialSettingsAndConnectionAreWritten();
    void normalizationRequests();
    void remoteBoxTriggerWrittenTwiceEmitsTwice();
    void wrongNotifierOrUnknownObserverIsIgnoredAndFreed();
    void queuedNotificationsAreFreedWithTheEndpoint();

private:
    // Runs the start-up join of both sides as the application does.
    void join();

    // Declared first because the two members below refer to it; members are destroyed in reverse
    // order, so it also goes last.
    std::unique_ptr<CInstrumentCatalog> m_Catalog;
    std::unique_ptr<sManagerSide> m_Manager;
    std::unique_ptr<CGUICatalogInterfaceManager> m_Endpoint;
};

void tst_CGUICatalogInterfaceManager::init()
{
    // Silences only the debug level of the KVBGUI categories; warnings still reach the test
    // output.
    QLoggingCategory::setFilterRules(QStringLiteral("KVBGUI.*.debug=false"));
    m_Catalog = std::make_unique<CInstrumentCatalog>();
    m_Manager = std::make_unique<sManagerSide>(*m_Catalog);
    // Created on the test's main thread, which therefore is the thread its queued slots run in.
    m_Endpoint = std::make_unique<CGUICatalogInterfaceManager>(*m_Catalog);
}

void tst_CGUICatalogInterfaceManager::cleanup()
{
    // Delivers what is still queued while all three objects are alive. The resets then run in the
    // reverse order of init(). The last test has already destroyed its endpoint, and resetting an
    // empty pointer does nothing.
    QCoreApplication::processEvents();
    m_Endpoint.reset();
    m_Manager.reset();
    m_Catalog.reset();
}

// The order is the point: both sides first put their initial values into the catalog, and only
// then does either subscribe. Subscribing earlier would turn these initial writes into
// notifications and spoil the exact counts in the tests, such as the 100 status signals or the 5
// commands.
void tst_CGUICatalogInterfaceManager::join()
{
    m_Endpoint->syncControls();
    m_Endpoint->syncObservers();
    m_Manager->InstrumentInformation.Set(CInstrumentCatalog::sInstrumentInformation());
    m_Manager->InstrumentStatus.Set(CInstrumentCatalog::sInstrumentStatus());
    m_Endpoint->subscribe();
    m_Manager->subscribe();
}

void tst_CGUICatalogInterfaceManager::startUpWritesNotifyNobody()
{
    // The manager's values before the user interface reads them.
    m_Manager->InstrumentList.Set({{"RQ7310 1234", "USB0::0x1::0x2::1234::INSTR", 1}});
    // Written before syncControls() and syncObservers(), which join() does not allow for; this is
    // why the test spells out the sequence itself.
    m_Manager->InstrumentInformation.Set(information("1234"));
    CInstrumentCatalog::sProbeArrayAngle angle;
    angle.AngleSensorPresent = true;
    angle.Angle = 12.5f;
    m_Manager->PAAngle.Set(angle);
    m_Manager->InstrumentStatus.Set({CInstrumentCatalog::kReady, 0});

    QSignalSpy info(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentInfo);
    QSignalSpy status(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentStatus);
    // Watches the raw hand-off that precedes the typed signals, so a notification that was
    // received but led to no signal would be noticed as well.
    QSignalSpy handOff(m_Endpoint.get(), &CGUICatalogInterfaceManager::signalNewAsyncNotification);

    m_Endpoint->syncControls();
    m_Endpoint->syncObservers();
    // The manager's own start-up writes come before either side subscribes.
    m_Manager->InstrumentStatus.Set({CInstrumentCatalog::kReady, 0});
    // Both subscriptions come after the last start-up write above.
    m_Endpoint->subscribe();
    m_Manager->subscribe();
    // Without this a wrongly queued notification would still be pending, and the zero counts below
    // would prove nothing.
    QCoreApplication::processEvents();

    QCOMPARE(handOff.count(), 0);
    QCOMPARE(info.count(), 0);
    QCOMPARE(status.count(), 0);
    QCOMPARE(m_Manager->Commands.load(), 0);

    // The user interface's initial values are in the catalog.
    const auto state = m_Manager->InstrumentState.Get();
    // QCOMPARE needs the same type on both sides, hence the conversion of the enumerator to int.
    QCOMPARE(state.OperatingMode, int(CInstrumentCatalog::kOperatingIdle));
    QCOMPARE(state.NbAveragedMeasurements, 1u);
    // The frequency limits start out unset. NaN never equals NaN, so this cannot be a QCOMPARE.
    QVERIFY(std::isnan(state.FreqMin));
    QCOMPARE(m_Manager->SerialSettings.Get().Baudrate, 9600);
    QCOMPARE(m_Manager->InstrumentCurrent.Get().Resource, std::string());

    // The manager's values are the last-known copies.
    QCOMPARE(m_Endpoint->lastInstrumentList().size(), std::size_t(1));
    QCOMPARE(m_Endpoint->lastInstrumentInformation().SerialNumber, std::string("1234"));
    // 12.5 is exact in binary, so comparing the floats involves no rounding.
    QCOMPARE(m_Endpoint->lastProbeArrayAngle().Angle, 12.5f);
    QCOMPARE(m_Endpoint->lastInstrumentStatus().State, int(CInstrumentCatalog::kReady));
}

void tst_CGUICatalogInterfaceManager::workerThreadWritesArriveInOrderInTheGuiThread()
{
    join();
    QSignalSpy status(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentStatus);
    QSignalSpy results(m_Endpoint.get(), &CGUICatalogInterfaceManager::newMeasResults);
    QSignalSpy log(m_Endpoint.get(), &CGUICatalogInterfaceManager::newLogMessage);
    QSignalSpy errors(m_Endpoint.get(), &CGUICatalogInterfaceManager::newError);
    QSignalSpy search(m_Endpoint.get(), &CGUICatalogInterfaceManager::newSearchResult);
    QSignalSpy normalization(m_Endpoint.get(), &CGUICatalogInterfaceManager::newNormalization);
    QSignalSpy angle(m_Endpoint.get(), &CGUICatalogInterfaceManager::newPAAngle);

    std::atomic<int> foreignThreadEmissions{0};
    QThread* const guiThread = QThread::currentThread();
    auto checkThread = [&] {
        if (QThread::currentThread() != guiThread)
            ++foreignThreadEmissions;
    };
    connect(m_Endpoint.get(), &CGUICatalogInterfaceManager::newMeasResults, this, checkThread);
    connect(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentStatus, this, checkThread);

    // A constexpr, so the lambda below can use it without capturing it.
    constexpr int kWrites = 100;
    std::thread manager([this] {
        for (int i = 0; i < kWrites; ++i)
        {
            // The loop index travels in the progress field as a tag for the write; 0 to 99 fits
            // into eight bits.
            m_Manager->InstrumentStatus.Set({CInstrumentCatalog::kMeasuring, static_cast<std::uint8_t>(i)});
            CInstrumentCatalog::sMeasurementResults measurement;
            // A second tag, from 1000 to 1099, lets the results be matched to their writes
            // independently of the status.
            measurement.Timestamp = 1000u + static_cast<std::uint64_t>(i);
            measurement.Measurements.push_back({1, 63.1 + i * 1e-6, 42, 0.25f});
            measurement.Measurements.push_back({2, 63.2, 41, 0.5f});
            m_Manager->MeasurementResults.Set(measurement);
            m_Manager->LogMessage.Set({CInstrumentCatalog::kLogInfo, "KVBManager", "message " + std::to_string(i), "f.cpp:1"});
        }
        m_Manager->Error.Set({-1, "Timeout", "CKVBController.cpp:12"});
        m_Manager->SearchResult.Set({63.25, 0.125f});
        m_Manager->NormalizationResult.Set({CInstrumentCatalog::kReadROM, {0.5f, -0.25f}});
        // Has to remain the last write: the wait below takes its arrival as the sign that all the
        // earlier ones were delivered.
        m_Manager->PAAngle.Set({true, 90.0f});
    });
    // Joins the std::thread, not the two sides. The GUI thread has not run its event loop yet, so
    // delivery starts only after the last write.
    manager.join();

    // Runs the event loop until the angle arrives or ten seconds pass. The remaining counts can
    // then be compared at once, without waits of their own.
    QTRY_COMPARE_WITH_TIMEOUT(angle.count(), 1, 10000);
    // 100 writes give 100 signals: writes that pile up are not merged into one.
    QCOMPARE(status.count(), kWrites);
    QCOMPARE(results.count(), kWrites);
    QCOMPARE(log.count(), kWrites);
    QCOMPARE(foreignThreadEmissions.load(), 0);
    for (int i = 0; i < kWrites; ++i)
    {
        // Every snapshot keeps the value of its own write, in the order of the writes.
        QCOMPARE(status.at(i).at(0).value<CInstrumentCatalog::sInstrumentStatus>().SearchProgress, std::uint8_t(i));
        const auto measurement = results.at(i).at(0).value<CInstrumentCatalog::sMeasurementResults>();
        QCOMPARE(measurement.Timestamp, 1000u + static_cast<std::uint64_t>(i));
        QCOMPARE(measurement.Measurements.size(), std::size_t(2));
        // QCOMPARE on doubles tolerates a relative difference of about 1e-12. Neighbouring writes
        // differ by 1e-6 on 63.1, about 1.6e-8, so a value from the wrong write would still fail.
        QCOMPARE(measurement.Measurements[0].Frequency, 63.1 + i * 1e-6);
        QCOMPARE(log.at(i).at(0).value<CInstrumentCatalog::sLogMessage>().Message, "message " + std::to_string(i));
    }
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).value<CInstrumentCatalog::sError>().Code, -1);
    QCOMPARE(search.count(), 1);
    QCOMPARE(search.at(0).at(0).value<CInstrumentCatalog::sSearchResult>().Frequency, 63.25);
    QCOMPARE(normalization.count(), 1);
    // The parentheses around the expected vector keep the comma inside its braces from splitting
    // the macro's arguments.
    QCOMPARE(normalization.at(0).at(0).value<CInstrumentCatalog::sNormalization>().Values,
             (std::vector<float>{0.5f, -0.25f}));
    // The last-known copy follows the final write, here 100 - 1 = 99.
    QCOMPARE(m_Endpoint->lastInstrumentStatus().SearchProgress, std::uint8_t(kWrites - 1));
    QCOMPARE(m_Endpoint->lastProbeArrayAngle().Angle, 90.0f);
}

// The counterpart of the test before: for these variables the value is read when the notification
// is handled, not kept from the moment of the write, so a burst yields repeated signals with the
// same latest value.
void tst_CGUICatalogInterfaceManager::dynamicReadersSeeTheCurrentValue()
{
    join();
    QSignalSpy info(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentInfo);
    QSignalSpy list(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentList);
    QSignalSpy configuration(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentConf);
    QSignalSpy probeArray(m_Endpoint.get(), &CGUICatalogInterfaceManager::newPAInfo);

    std::thread manager([this] {
        // Two writes in a row with different serial numbers, both made before the GUI thread
        // handles the first.
        m_Manager->InstrumentInformation.Set(information("1"));
        m_Manager->InstrumentInformation.Set(information("2"));
        m_Manager->InstrumentList.Set({{"a", "ra", 1}, {"b", "rb", 3}});
        m_Manager->InstrumentConfiguration.Set({0.125});
        CInstrumentCatalog::sProbeArrayInformation pa;
        pa.Type = CInstrumentCatalog::kKVB8330;
        pa.ProbeList = {{1, 60.0, 70.0}, {2, 60.5, 70.5}};
        // Written last, as its signal is the one waited for below.
        m_Manager->PAInformation.Set(pa);
    });
    manager.join();

    QTRY_COMPARE_WITH_TIMEOUT(probeArray.count(), 1, 10000);
    // Two writes before the GUI thread ran: two signals, both with the latest value.
    QCOMPARE(info.count(), 2);
    // This signal stems from the write of "1" but already carries "2", because the second write
    // had replaced the value by the time it was handled.
    QCOMPARE(info.at(0).at(0).value<CInstrumentCatalog::sInstrumentInformation>().SerialNumber, std::string("2"));
    QCOMPARE(info.at(1).at(0).value<CInstrumentCatalog::sInstrumentInformation>().SerialNumber, std::string("2"));
    QCOMPARE(m_Endpoint->lastInstrumentInformation().SerialNumber, std::string("2"));
    QCOMPARE(list.count(), 1);
    // Looks at the second entry, so a list cut down to its first element would fail.
    QCOMPARE(list.at(0).at(0).value<CInstrumentCatalog::tInstrumentList>().at(1).Resource, std::string("rb"));
    QCOMPARE(configuration.count(), 1);
    QCOMPARE(configuration.at(0).at(0).value<CInstrumentCatalog::sInstrumentConfiguration>().AcquisitionPeriod, 0.125);
    QCOMPARE(m_Endpoint->lastProbeArrayInformation().ProbeList.size(), std::size_t(2));
}

void tst_CGUICatalogInterfaceManager::commandsWriteTheExactInstrumentState()
{
    join();
    // Reads the catalog afresh at each call, so it has to be called after the command under test.
    auto state = [this] { return m_Manager->InstrumentState.Get(); };

    // The first argument asks for continuous repetition. Distinct values are used for probe,
    // limits and averaging, so that the check after stop() can recognise them.
    m_Endpoint->measureSingleProbe(true, 3, 63.0, 64.0, 10);
    // Only the operating mode goes to idle; repetition, selection, limits and averaging stay as
    // the measurement left them.
    m_Endpoint->stop();
    CInstrumentCatalog::sInstrumentState written = state();
    QCOMPARE(written.OperatingMode, int(CInstrumentCatalog::kOperatingIdle));
    QCOMPARE(written.RepeatMode, int(CInstrumentCatalog::kRepeatContinuous));
    QCOMPARE(written.SelectionMode, int(CInstrumentCatalog::kSelectOneProbe));
    QCOMPARE(written.SelectedProbe, std::uint8_t(3));
    QCOMPARE(written.FreqMin, 63.0);
    QCOMPARE(written.FreqMax, 64.0);
    QCOMPARE(written.NbAveragedMeasurements, 10u);

    // Follows a single-probe command on purpose: the selection returns to the whole array, the
    // probe to 0 and the averaging to 0, so nothing of the earlier command may linger.
    m_Endpoint->search(42.5, 43.5);
    written = state();
    QCOMPARE(written.OperatingMode, int(CInstrumentCatalog::kOperatingSearch));
    QCOMPARE(written.RepeatMode, int(CInstrumentCatalog::kRepeatSingle));
    QCOMPARE(written.SelectionMode, int(CInstrumentCatalog::kSelectProbeArray));
    QCOMPARE(written.SelectedProbe, std::uint8_t(0));
    QCOMPARE(written.FreqMin, 42.5);
    QCOMPARE(written.FreqMax, 43.5);
    QCOMPARE(written.NbAveragedMeasurements, 0u);

    // With false the repetition is single; the call further down passes true and gets continuous.
    m_Endpoint->measureProbeArray(false, 1.0, 2.0, 300);
    written = state();
    QCOMPARE(written.OperatingMode, int(CInstrumentCatalog::kOperatingMeasure));
    QCOMPARE(written.RepeatMode, int(CInstrumentCatalog::kRepeatSingle));
    QCOMPARE(written.SelectionMode, int(CInstrumentCatalog::kSelectProbeArray));
    QCOMPARE(written.NbAveragedMeasurements, 300u);

    m_Endpoint->measureProbeArray(true, 1.0, 2.0, 5);
    QCOMPARE(state().RepeatMode, int(CInstrumentCatalog::kRepeatContinuous));

    // One write, hence one notification of the manager, per command.
    QCOMPARE(m_Manager->Commands.load(), 5);
}

void tst_CGUICatalogInterfaceManager::serialSettingsAndConnectionAreWritten()
{
    join();
    // Only port and baud rate are passed in; the checks below pin the rest to 8 data bits, no
    // parity, one stop bit and no handshake.
    m_Endpoint->setSerialPortSettings(QStringLiteral("COM7"), 115200);
    const auto serial = m_Manager->SerialSettings.Get();
    QCOMPARE(serial.Port, std::string("COM7"));
    QCOMPARE(serial.Baudrate, 115200);
    QCOMPARE(serial.DataBits, CInstrumentCatalog::kDataBits8);
    QCOMPARE(serial.Parity, CInstrumentCatalog::kParityNone);
    QCOMPARE(serial.StopBits, CInstrumentCatalog::kStopBitsOne);
    QCOMPARE(serial.Handshake, CInstrumentCatalog::kHandshakeNone);

    m_Endpoint->l_SetCurrentInstrument({"RQ7310 55", "USB0::1::2::55::INSTR", 1});
    QCOMPARE(m_Manager->InstrumentCurrent.Get().Resource, std::string("USB0::1::2::55::INSTR"));
    // An empty connection is written like the others and not dropped, which the count below
    // confirms.
    m_Endpoint->l_SetCurrentInstrument({"", "", 0});
    QVERIFY(m_Manager->InstrumentCurrent.Get() == CInstrumentCatalog::sInstrumentConnection("", "", 0));
    // One write of the serial settings plus two of the current instrument.
    QCOMPARE(m_Manager->Commands.load(), 3);
}

void tst_CGUICatalogInterfaceManager::normalizationRequests()
{
    join();
    // False selects the ROM and true the RAM. The values arrive as doubles and are stored as
    // floats, so the expected list uses float literals: 0.1 has to match 0.1f.
    m_Endpoint->writeNormalization(false, {0.1, -2.5e-6, 3.0});
    auto request = m_Manager->NormalizationRequest.Get();
    QCOMPARE(request.Access, int(CInstrumentCatalog::kWriteROM));
    QCOMPARE(request.Values, (std::vector<float>{0.1f, -2.5e-6f, 3.0f}));

    // One value after three: the request must hold the new list alone, with no leftovers of the
    // longer one.
    m_Endpoint->writeNormalization(true, {1.0});
    request = m_Manager->NormalizationRequest.Get();
    QCOMPARE(request.Access, int(CInstrumentCatalog::kWriteRAM));
    QCOMPARE(request.Values, (std::vector<float>{1.0f}));

    // A read carries no values, so the list written just before has to be gone from the request.
    m_Endpoint->readNormalization();
    request = m_Manager->NormalizationRequest.Get();
    QCOMPARE(request.Access, int(CInstrumentCatalog::kReadROM));
    QVERIFY(request.Values.empty());
}

// A trigger is an event rather than a state: pressing start twice writes the same value twice, and
// the second write must not be suppressed as unchanged.
void tst_CGUICatalogInterfaceManager::remoteBoxTriggerWrittenTwiceEmitsTwice()
{
    join();
    QSignalSpy trigger(m_Endpoint.get(), &CGUICatalogInterfaceManager::newRemoteBoxTrigger);
    std::thread manager([this] {
        m_Manager->RemoteBoxTrigger.Set(CInstrumentCatalog::kRemoteStart);
        m_Manager->RemoteBoxTrigger.Set(CInstrumentCatalog::kRemoteStart);
    });
    manager.join();
    // Waits for the second signal, since a count of 1 is a normal intermediate step while the
    // queue is being worked off.
    QTRY_COMPARE_WITH_TIMEOUT(trigger.count(), 2, 10000);
}

void tst_CGUICatalogInterfaceManager::wrongNotifierOrUnknownObserverIsIgnoredAndFreed()
{
    join();
    // Learn the endpoint's dynamic notifier and its angle observer from two real notifications.
    CObserverNotifier_untyped* dynamicNotifier = nullptr;
    // Filled by the lambda below, which runs on the worker thread. The read further down happens
    // after manager.join(), so the two accesses cannot overlap.
    CObserver_untyped* angleObserver = nullptr;
    // The direct connection makes the lambda run inside the emit on the writing thread. There the
    // notification still exists, because the endpoint's own slot, which frees it, has yet to run.
    auto capture = connect(m_Endpoint.get(), &CGUICatalogInterfaceManager::signalNewAsyncNotification, this,
                           [&](CAsyncNotification* notification) {
                               // The kind of notifier tells the two writes apart: the
                               // configuration comes through the dynamic one, the angle through
                               // the other.
                               if (notification->Notifier()->Kind() == CObserverNotifier_untyped::kDynamic)
                                   dynamicNotifier = notification->Notifier();
                               else
                                   angleObserver = notification->Observer();
                           },
                           Qt::DirectConnection);
    // From a worker thread, so that the endpoint's own slot runs later, queued.
    std::thread manager([this] {
        // One write for each kind, so that both pointers get filled.
        m_Manager->InstrumentConfiguration.Set({1.0});
        m_Manager->PAAngle.Set({true, 5.0f});
    });
    manager.join();
    // Has to come before the hand-made notifications, which would otherwise be captured too and
    // overwrite the angle observer.
    disconnect(capture);
    // Works off the two genuine notifications first, so that the spies created next start from
    // zero.
    QCoreApplication::processEvents();
    QVERIFY(dynamicNotifier && angleObserver);

    QSignalSpy angle(m_Endpoint.get(), &CGUICatalogInterfaceManager::newPAAngle);
    QSignalSpy configuration(m_Endpoint.get(), &CGUICatalogInterfaceManager::newInstrumentConf);

    // The angle is subscribed with the snapshot notifier: through the dynamic one it means nothing.
    emit m_Endpoint->signalNewAsyncNotification(new CAsyncDynamicNotification(dynamicNotifier, angleObserver));
    // An observer the endpoint does not own.
    CObserver<CInstrumentCatalog::sError> stranger(m_Catalog->Error);
    // The notification points to a local observer, which must stay alive until it is handled;
    // processEvents() below completes that within this scope.
    emit m_Endpoint->signalNewAsyncNotification(new CAsyncDynamicNotification(dynamicNotifier, &stranger));
    QCoreApplication::processEvents();
    // The endpoint does own this observer, but it must not accept it in combination with the wrong
    // notifier.
    QCOMPARE(angle.count(), 0);
    QCOMPARE(configuration.count(), 0);
    // Both were deleted: the address sanitizer reports a leak otherwise.
}

void tst_CGUICatalogInterfaceManager::queuedNotificationsAreFreedWithTheEndpoint()
{
    join();
    std::thread manager([this] {
        // Leaves 100 notifications pending, 50 for each of two variables, as no event loop runs in
        // the meantime.
        for (int i = 0; i < 50; ++i)
        {
            m_Manager->InstrumentStatus.Set({CInstrumentCatalog::kMeasuring, static_cast<std::uint8_t>(i)});
            m_Manager->InstrumentList.Set({});
        }
    });
    // The worker has to be finished before the endpoint is destroyed, or it would go on writing to
    // a catalog whose subscriber is disappearing.
    manager.join();
    // Destroyed before the GUI thread ran its queue: nothing may leak or be dispatched later.
    m_Endpoint.reset();
    // Gives any event still addressed to the destroyed endpoint its chance to run, so that a late
    // dispatch would show up here.
    QCoreApplication::processEvents();
}

// Creates only a QCoreApplication, which is enough for queued signals and needs no display.
QTEST_GUILESS_MAIN(tst_CGUICatalogInterfaceManager)
#include "tst_CGUICatalogInterfaceManager.moc"
