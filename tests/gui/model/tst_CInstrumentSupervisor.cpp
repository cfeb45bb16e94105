/*
 * Checks how the supervisor picks, drops and picks again the active instrument as lists of
 * connected instruments arrive. A test sets the default instrument in the shared test preferences,
 * publishes lists through the base class, and compares the supervisor's own state with the
 * connection the instrument side holds, which current() returns. Order matters: the preference has
 * to stand before the list that is to act on it, and a spy before the publish it counts. Two
 * further tests cover the routing of log records by level and the serial port settings handed over
 * at construction.
 */
#include "CLogRecorder.h"
#include "CSupervisorTestBase.h"
#include "ModelTestEnvironment.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Catalog = VQL::CInstrumentCatalog;
// The log tests select recorded entries by this category, so messages of other categories cannot
// disturb the counts.
const QString kCategory = QStringLiteral("KVBGUI.Model.Instrument.CInstrumentSupervisor");

const Catalog::sInstrumentConnection kUsb("RQ7310 SN1", "USB0::0x1234::0x0001::1::INSTR", 1);
const Catalog::sInstrumentConnection kLan("RQ7310 SN2", "TCPIP0::192.168.0.20::inst0::INSTR", 2);
const Catalog::sInstrumentConnection kSerial("COM3", "ASRL3::INSTR", 3);

} // namespace

// The supervisor between the real catalog endpoint and a manager stand-in on its own thread.
class tst_CInstrumentSupervisor : public CSupervisorTestBase
{
    Q_OBJECT

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    void init()
    {
        // The preferences outlive a single test, so the default set by the test before is cleared
        // before the supervisor starts. Otherwise a list meant to connect nothing could connect
        // that instrument.
        testUserPreferences()->setDefaultInstrument(QString());
        startSupervisor(true);
    }

    void cleanup() { stopSupervisor(); }

    void defaultInstrumentOnTheFirstList()
    {
        testUserPreferences()->setDefaultInstrument(QString::fromStdString(kLan.Resource));
        // Both spies are attached before the list is published, because a spy counts only what is
        // emitted after its construction.
        QSignalSpy first(m_Supervisor.get(), &CInstrumentSupervisor::firstConnectionWithDefaultInstrument);
        QSignalSpy active(m_Supervisor.get(), &CInstrumentSupervisor::HasActiveInstrumentChanged);
        publish({kUsb, kLan});
        QCOMPARE(first.count(), 1);
        QCOMPARE(active.count(), 1);
        QVERIFY(m_Supervisor->HasActiveInstrument());
        QCOMPARE(current(), kLan);
        QCOMPARE(m_Supervisor->activeInstrumentResource(), QString::fromStdString(kLan.Resource));
        QCOMPARE(m_Supervisor->ConnectedInstruments()->size(), 2);
        // The property read by name must give the very pointer the getter gives, so users of
        // either one see the same list.
        QCOMPARE(m_Supervisor->property("ConnectedInstruments").value<QList<CConnectedInstrument>*>(),
                 m_Supervisor->ConnectedInstruments());
        QCOMPARE(m_Supervisor->ConnectedInstruments()->at(1).interfaceType(), InstrumentInterface::Ethernet);
        QCOMPARE(m_Supervisor->ConnectedInstruments()->at(0).name(), QString("RQ7310 SN1"));

        // The user disconnects; the next list still holding the default connects it again,
        // without the one-time signal.
        m_Supervisor->clearActiveInstrument();
        // A default-constructed connection is the value that stands for "no instrument" on the
        // instrument side.
        QCOMPARE(current(), Catalog::sInstrumentConnection());
        QVERIFY(!m_Supervisor->HasActiveInstrument());
        publish({kUsb, kLan});
        QCOMPARE(current(), kLan);
        QCOMPARE(first.count(), 1);
    }

    void defaultInstrumentOnALaterList()
    {
        testUserPreferences()->setDefaultInstrument(QString::fromStdString(kSerial.Resource));
        QSignalSpy first(m_Supervisor.get(), &CInstrumentSupervisor::firstConnectionWithDefaultInstrument);
        // An empty list counts as the first one. The default found on the second list is connected
        // all the same, but the one-time signal stays at 0.
        publish({});
        QVERIFY(!m_Supervisor->HasActiveInstrument());
        publish({kUsb, kSerial});
        QVERIFY(m_Supervisor->HasActiveInstrument());
        QCOMPARE(current(), kSerial);
        QCOMPARE(first.count(), 0);
    }

    void noDefaultConnectsNothing()
    {
        publish({kUsb, kLan});
        QVERIFY(!m_Supervisor->HasActiveInstrument());
        QCOMPARE(current(), Catalog::sInstrumentConnection());
        QVERIFY(!m_Supervisor->findDefaultInstrument());
    }

    void activeInstrumentVanishes()
    {
        testUserPreferences()->setDefaultInstrument(QString::fromStdString(kLan.Resource));
        // The default, kLan, is not on this list, so nothing is connected and the test can choose
        // kUsb by hand.
        publish({kUsb});
        m_Supervisor->setActiveInstrument(QString::fromStdString(kUsb.Resource));
        QCOMPARE(current(), kUsb);

        // The active one is gone: disconnected, and the default waits for the next list.
        publish({kLan});
        QVERIFY(!m_Supervisor->HasActiveInstrument());
        QCOMPARE(current(), Catalog::sInstrumentConnection());
        QVERIFY(m_Supervisor->activeInstrumentResource().isEmpty());
        // The same list again is enough to connect the default: what counts is that a list arrives
        // while no instrument is active, not that its content changed.
        publish({kLan});
        QCOMPARE(current(), kLan);
    }

    // A drop-out long enough to take the active instrument off the list: disconnected, and
    // connected again when it is back (before the default instrument); the user's own
    // disconnection or choice ends that.
    void vanishedInstrumentIsConnectedAgainWhenBack()
    {
        testUserPreferences()->setDefaultInstrument(QString::fromStdString(kUsb.Resource));
        publish({});
        publish({kLan});
        m_Supervisor->setActiveInstrument(QString::fromStdString(kLan.Resource));
        QCOMPARE(current(), kLan);

        publish({});
        QVERIFY(!m_Supervisor->HasActiveInstrument());
        QCOMPARE(current(), Catalog::sInstrumentConnection());
        // Both candidates are on this list, the default kUsb and the lost kLan. The lost one has
        // to win.
        publish({kUsb, kLan});
        QVERIFY(m_Supervisor->HasActiveInstrument());
        QCOMPARE(current(), kLan);
        QCOMPARE(m_Supervisor->activeInstrumentResource(), QString::fromStdString(kLan.Resource));

        // Gone again, and disconnected by the user meanwhile: nothing comes back but the default.
        publish({kUsb});
        QCOMPARE(current(), Catalog::sInstrumentConnection());
        m_Supervisor->clearActiveInstrument();
        // Without this the default kUsb would be connected by the next list, and the check could
        // not show that kLan is no longer waited for.
        testUserPreferences()->setDefaultInstrument(QString());
        publish({kUsb, kLan});
        QVERIFY(!m_Supervisor->HasActiveInstrument());
        QCOMPARE(current(), Catalog::sInstrumentConnection());

        // Gone, then the user connects another one: that choice holds.
        m_Supervisor->setActiveInstrument(QString::fromStdString(kLan.Resource));
        publish({kUsb});
        m_Supervisor->setActiveInstrument(QString::fromStdString(kUsb.Resource));
        publish({kUsb, kLan});
        QCOMPARE(current(), kUsb);
    }

    void unknownResource()
    {
        CLogRecorder log;
        publish({kUsb});
        m_Supervisor->setActiveInstrument(QString::fromStdString(kUsb.Resource));
        // The same resource as kUsb in lower case: the lookup distinguishes case, so this counts
        // as unknown and also ends the active state that kUsb had.
        m_Supervisor->setActiveInstrument("usb0::0x1234::0x0001::1::instr");
        QVERIFY(!m_Supervisor->HasActiveInstrument());
        QVERIFY(m_Supervisor->activeInstrumentResource().isEmpty());
        // Nothing is written: the instrument side keeps the earlier connection.
        QCOMPARE(current(), kUsb);
        QVERIFY(log.has(QtWarningMsg, kCategory, "CInstrumentSupervisor::setActiveInstrument: Instrument index not in the list."));
    }

    void logRoutingByLevel()
    {
        CLogRecorder log;
        // The wait below ends on the list signal. As the list is set after the log records, they
        // have been handled by then and no fixed delay is needed.
        QSignalSpy handled(m_Supervisor.get(), &CInstrumentSupervisor::newInstrumentList);
        m_Manager->run([this] {
            for (int level : {0, 1, 2, 3, 5})
                m_Manager->LogMessage.Set(Catalog::sLogMessage{level, "KVBManager", "level " + std::to_string(level), "m.cpp:1"});
            // A marker that arrives after the five records.
            m_Manager->InstrumentList.Set({});
        });
        QVERIFY(handled.wait(kWait));
        const QVector<CLogRecorder::sEntry> entries = log.of(kCategory);
        // Of the five levels only 0, 2 and 3 leave an entry in this category; 1 and 5 leave none.
        QCOMPARE(entries.size(), 3);
        // The texts as the instrument side wrote them, without quotes.
        QCOMPARE(entries.at(0).Type, QtCriticalMsg);
        QCOMPARE(entries.at(0).Message, QString("level 0"));
        QCOMPARE(entries.at(1).Type, QtInfoMsg);
        QCOMPARE(entries.at(1).Message, QString("level 2"));
        QCOMPARE(entries.at(2).Type, QtWarningMsg);
        QCOMPARE(entries.at(2).Message, QString("level 3"));
    }

    void savedSerialPortReachesTheInstrumentSide()
    {
        testUserPreferences()->setSerialPort("COM7");
        testUserPreferences()->setBaudrate(57600);
        // A catalog and supervisor of its own, since the one from init() was built before these
        // preferences were set. The catalog is declared first and so is destroyed after the
        // supervisor that works on it.
        Catalog catalog;
        CInstrumentSupervisor supervisor(catalog);
        supervisor.sync();
        const auto settings = CManagerStandIn::read(catalog.KVB5130SerialSettings);
        QCOMPARE(settings.Port, std::string("COM7"));
        QCOMPARE(settings.Baudrate, 57600);
        QCOMPARE(settings.DataBits, Catalog::kDataBits8);
        QCOMPARE(settings.Parity, Catalog::kParityNone);

        // A later change must reach the catalog too; here it is read back without a sync() in
        // between.
        supervisor.setSerialPortSettings("COM9", 9600);
        QCOMPARE(CManagerStandIn::read(catalog.KVB5130SerialSettings).Port, std::string("COM9"));
    }
};

// No test here needs a window, so a core application is enough for the event loop that signals
// between the threads rely on.
QTEST_GUILESS_MAIN(tst_CInstrumentSupervisor)
#include "tst_CInstrumentSupervisor.moc"
