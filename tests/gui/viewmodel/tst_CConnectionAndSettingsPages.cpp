/*
 * Drives the connection page and the settings page through their view models and checks what
 * reaches the supervisor, the user preferences and the INI file. In the connection tests publish()
 * supplies the instrument list, the page turns a chosen row into a connection request, and
 * publishInformation() plays the unit's answer, after which the row index is compared. The
 * settings tests change a page and look at what saving, or leaving without it, does to the stored
 * values. The preferences outlive a single test, so init() resets the connection values and the
 * settings tests set those they depend on.
 */
#include "CFileDialogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "CSupervisorTestBase.h"
#include "ModelTestEnvironment.h"

#include "CConnectionPageViewModel.h"
#include "CInstrumentsList.h"
#include "CSettingsPageViewModel.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Catalog = VQL::CInstrumentCatalog;

// The order in which a test passes these to publish() gives the row numbers it expects. The name
// becomes the start of the row label, with the interface added: kLan reads "RQ7310 SN2
// (Ethernet)".
const Catalog::sInstrumentConnection kUsb("RQ7310 SN1", "USB0::0x1234::0x0001::1::INSTR", 1);
const Catalog::sInstrumentConnection kLan("RQ7310 SN2", "TCPIP0::192.168.0.20::inst0::INSTR", 2);
const Catalog::sInstrumentConnection kSerial("INSTR - COM3", "ASRL3::INSTR", 3);

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Installs the serial ports the connection page lists while it lives.
class CSerialPorts
{
public:
    // The lambda copies the list, so the provider stays valid after the caller's temporary is
    // gone. The provider belongs to the page class and not to one page, so the tests create this
    // object ahead of the page that is to see the ports.
    explicit CSerialPorts(const QStringList& ports)
    {
        m_Previous = CConnectionPageViewModel::setSerialPortProvider([ports] { return ports; });
    }
    // Puts the earlier provider back, so that a port list does not leak into the next test. A page
    // declared after this object is destroyed before the provider changes.
    ~CSerialPorts() { CConnectionPageViewModel::setSerialPortProvider(m_Previous); }

private:
    // What the setter returned on installation, held for the destructor.
    CConnectionPageViewModel::SerialPortProvider m_Previous;
};

} // namespace

// The instrument-selection page between the supervisor (real catalog endpoint) and a manager
// stand-in on its own thread, and the settings page over the user preferences and their INI file.
class tst_CConnectionAndSettingsPages : public CSupervisorTestBase
{
    Q_OBJECT

private:
    // The manager's answer to a connection: the unit's information.
    // The instrument side's information on the connected unit; the default record (no
    // instrument) when `connected` is false.
    void publishInformation(const Catalog::sInstrumentConnection& connection, bool connected = true)
    {
        // The spy has to exist before the record is set: the answer crosses from the manager's
        // thread, and a signal sent before the spy is connected would not be counted.
        QSignalSpy handled(m_Supervisor->Instrument(), &CInstrument::newInstrumentInformation);
        // Both arguments are captured by value, so the lambda does not refer to this function's
        // stack while it runs on the other thread.
        m_Manager->run([this, connection, connected] {
            Catalog::sInstrumentInformation info;
            if (!connected)
            {
                // The untouched record carries neither a connection nor a type, which is how the
                // tests express a lost unit.
                m_Manager->InstrumentInformation.Set(info);
                return;
            }
            // The record is filled completely and then set once, so the supervisor sees a single
            // change. The serial number is the one listConnectAndDisconnect() later reads through
            // the page.
            info.Connection = connection;
            info.Type = Catalog::kRQ7310;
            info.SerialNumber = "73100042";
            info.Description = "Vorquell,RQ7310,73100042,2.1";
            info.CalibrationDate = "150324";
            m_Manager->InstrumentInformation.Set(info);
        });
        // Waiting runs the event loop, which delivers the signal on the test's thread. When this
        // returns, the supervisor's instrument has announced the record and the caller can compare
        // the page's state.
        QVERIFY(handled.wait(kWait));
    }
    // The catalog keeps the resource as a std::string, while the preferences and the INI file hold
    // a QString. The resource is also what identifies the default instrument.
    static QString resource(const Catalog::sInstrumentConnection& connection)
    {
        return QString::fromStdString(connection.Resource);
    }

private slots:
    void initTestCase() { initModelTestEnvironment(); }

    // The stored values are set before the supervisor starts. COM3 and 9600 are the starting point
    // for tests that store nothing themselves; noSerialPortKeepsTheStoredPort() expects COM3 back.
    void init()
    {
        CUserPreferences* user = testUserPreferences();
        user->setDefaultInstrument(QString());
        user->setSerialPort(QStringLiteral("COM3"));
        user->setBaudrate(9600);
        startSupervisor(false);
    }

    // Qt Test calls this after a failed test too, so the next init() does not meet a running
    // supervisor.
    void cleanup() { stopSupervisor(); }

    // ---- instrument list ----

    void instrumentsListRows()
    {
        // Fixes the role numbers 257 and 258 (Qt::UserRole + 1 and + 2) together with their names,
        // since other tests here read labels by number. The label is the name with the interface
        // in parentheses, and an unknown interface gets a text of its own.
        CInstrumentsList list;
        // Attached while the list is still empty, so the insertions and the final clear() are
        // checked as well.
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.addInstrument(CConnectedInstrument("USB0::1::INSTR", "RQ7310 SN1", InstrumentInterface::USB));
        list.addInstrument(CConnectedInstrument("X::INSTR", "Box", InstrumentInterface::Unknown));
        list.addInstrument(CConnectedInstrument("ASRL3::INSTR", "COM3", InstrumentInterface::Serial));
        QCOMPARE(list.rowCount(), 3);
        QCOMPARE(list.roleNames().value(257), QByteArray("DisplayLabel"));
        QCOMPARE(list.roleNames().value(258), QByteArray("Interface"));
        QCOMPARE(list.data(list.index(0), 257).toString(), QStringLiteral("RQ7310 SN1 (USB)"));
        QCOMPARE(list.data(list.index(1), 257).toString(), QStringLiteral("Box (Unknown interface)"));
        QCOMPARE(list.data(list.index(2), 258).toInt(), static_cast<int>(InstrumentInterface::Serial));
        QVERIFY(!list.data(list.index(0), Qt::DisplayRole).isValid());
        // Three rows end at row 2, so index(3) is an invalid index and data() must return an
        // invalid value for it.
        QVERIFY(!list.data(list.index(3), 257).isValid());
        list.clear();
        QCOMPARE(list.rowCount(), 0);
    }

    // Follows one connection from the request to the release. The request is visible at the
    // supervisor at once, but the page's active row waits for the unit's information.
    void listConnectAndDisconnect()
    {
        CSerialPorts ports({"COM3"});
        publish({kUsb, kLan, kSerial});
        CConnectionPageViewModel page(m_Supervisor.get());
        QCOMPARE(page.Name(), QStringLiteral("Connection"));
        QCOMPARE(page.helpName(), QStringLiteral("connection"));
        QCOMPARE(page.ConnectedInstruments()->rowCount(), 3);
        QCOMPARE(page.ConnectedInstruments()->data(page.ConnectedInstruments()->index(1), 257).toString(),
                 QStringLiteral("RQ7310 SN2 (Ethernet)"));
        QCOMPARE(page.ActiveInstrumentIndex(), -1);
        // This compares pointers: the page hands out the supervisor's own properties object, so a
        // serial number that arrives later shows up without the page copying it.
        QCOMPARE(page.InstrumentInfo(), m_Supervisor->Instrument()->InstrumentProperties());

        page.setActiveInstrument(1);
        QCOMPARE(current(), kLan);
        publishInformation(kLan);
        QCOMPARE(page.ActiveInstrumentIndex(), 1);
        QCOMPARE(page.InstrumentInfo()->MUSerialNum(), QStringLiteral("73100042"));

        // Rows outside the list are ignored.
        page.setActiveInstrument(3);
        page.setActiveInstrument(-1);
        QCOMPARE(current(), kLan);

        // Releasing resets the supervisor's current connection to the default record. Publishing
        // the same list again must not bring the old row back.
        page.clearActiveInstrument();
        QCOMPARE(current(), Catalog::sInstrumentConnection());
        publish({kUsb, kLan, kSerial});
        QCOMPARE(page.ActiveInstrumentIndex(), -1);
    }

    // The row shows "Connected" only while the instrument side has the unit connected: not while
    // it connects, nor while a lost connection waits for the unit to answer again.
    void activeRowFollowsTheInstrumentSide()
    {
        // Checks the active row against a series of requests and answers, including a lost
        // connection and an answer from the wrong unit.
        publish({kUsb, kLan, kSerial});
        CConnectionPageViewModel page(m_Supervisor.get());
        QSignalSpy changed(&page, &CConnectionPageViewModel::ActiveInstrumentIndexChanged);
        page.setActiveInstrument(1);
        QCOMPARE(page.ActiveInstrumentIndex(), -1);
        publishInformation(kLan);
        QCOMPARE(page.ActiveInstrumentIndex(), 1);

        publishInformation(kLan, false);
        // The supervisor still counts the lost instrument as active, so the row cannot be derived
        // from HasActiveInstrument() alone.
        QVERIFY(m_Supervisor->HasActiveInstrument());
        QCOMPARE(page.ActiveInstrumentIndex(), -1);
        // An unchanged list while it is lost changes nothing.
        publish({kUsb, kLan, kSerial});
        QCOMPARE(page.ActiveInstrumentIndex(), -1);
        publishInformation(kLan);
        QCOMPARE(page.ActiveInstrumentIndex(), 1);
        // The three changes are -1 to 1 on connection, 1 to -1 on the loss and -1 to 1 on the
        // return. The unchanged list in between adds none.
        QCOMPARE(changed.count(), 3);

        // Information about another unit than the one asked for does not count.
        page.setActiveInstrument(0);
        // Asking for row 0 does not move the row yet: the last information still describes kLan.
        // When kLan reports again, it no longer matches the requested kUsb and the row drops to
        // -1; kUsb's own answer then gives 0.
        QCOMPARE(page.ActiveInstrumentIndex(), 1);
        publishInformation(kLan);
        QCOMPARE(page.ActiveInstrumentIndex(), -1);
        publishInformation(kUsb);
        QCOMPARE(page.ActiveInstrumentIndex(), 0);
    }

    // When the list changes, the default and the connected rows follow their instruments.
    void reorderedListKeepsDefaultAndActiveRows()
    {
        // The preference holds a resource and not a row number, which is what lets the page find
        // the instrument again after a reorder.
        testUserPreferences()->setDefaultInstrument(resource(kSerial));
        publish({kUsb, kLan, kSerial});
        CConnectionPageViewModel page(m_Supervisor.get());
        QCOMPARE(page.SelectedDefaultInstrumentIndex(), 2);
        page.setActiveInstrument(0);
        publishInformation(kUsb);
        QCOMPARE(page.ActiveInstrumentIndex(), 0);

        // Attached after the first list, so it watches how the model announces the replacement of
        // rows it already shows.
        QAbstractItemModelTester tester(page.ConnectedInstruments(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Reversed order: kSerial moves from row 2 to row 0 and kUsb from row 0 to row 2, so both
        // indexes have to change.
        publish({kSerial, kLan, kUsb});
        QCOMPARE(page.SelectedDefaultInstrumentIndex(), 0);
        QCOMPARE(page.ActiveInstrumentIndex(), 2);
        QCOMPARE(page.ConnectedInstruments()->data(page.ConnectedInstruments()->index(0), 257).toString(),
                 QStringLiteral("INSTR - COM3 (Serial)"));
        // The default left the list.
        publish({kLan, kUsb});
        // An absent default gives -1 and not the first row, unlike the serial port and baud rate
        // selections.
        QCOMPARE(page.SelectedDefaultInstrumentIndex(), -1);
        QCOMPARE(page.ActiveInstrumentIndex(), 1);
    }

    // The expected indexes also pin positions in the list of 15 rates: 9600 at 6, 115200 at 11 and
    // 921600 at 14. The port lookup ignores letter case, so "com3" finds COM3 at 1. An empty port
    // list still gives index 0.
    void restoreSelections_data()
    {
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<QString>("storedPort");
        QTest::addColumn<int>("storedBaudrate");
        QTest::addColumn<int>("portIndex");
        QTest::addColumn<int>("baudrateIndex");
        QTest::newRow("9600") << QStringList{"COM1", "COM3"} << "COM3" << 9600 << 1 << 6;
        QTest::newRow("unknown baud rate") << QStringList{"COM1", "COM3"} << "COM3" << 12345 << 1 << 0;
        QTest::newRow("letter case") << QStringList{"COM1", "COM3"} << "com3" << 115200 << 1 << 11;
        QTest::newRow("port not listed") << QStringList{"ttyS0", "ttyUSB0"} << "COM3" << 110 << 0 << 0;
        QTest::newRow("no port") << QStringList{} << "COM3" << 921600 << 0 << 14;
    }

    // A stored value not in the lists selects the first entry; the selection keeps the stored text.
    void restoreSelections()
    {
        QFETCH(QStringList, ports);
        QFETCH(QString, storedPort);
        QFETCH(int, storedBaudrate);
        QFETCH(int, portIndex);
        QFETCH(int, baudrateIndex);
        CSerialPorts installed(ports);
        testUserPreferences()->setSerialPort(storedPort);
        testUserPreferences()->setBaudrate(storedBaudrate);
        CConnectionPageViewModel page(m_Supervisor.get());
        QCOMPARE(page.SerialPortNames(), ports);
        QCOMPARE(page.Baudrates().size(), 15);
        QCOMPARE(page.SelectedSerialPortNameIndex(), portIndex);
        QCOMPARE(page.SelectedBaudrateIndex(), baudrateIndex);
        // The text may differ from the entry at the index. In the "unknown baud rate" row the
        // index is 0 while the text remains "12345", so opening the page does not replace a stored
        // value.
        QCOMPARE(page.SelectedSerialPortName(), storedPort);
        QCOMPARE(page.SelectedBaudrate(), QString::number(storedBaudrate));
    }

    // Saving has to reach the preferences, the serial settings record in the catalog and the INI
    // file, so the test looks at the three of them.
    void applyStoresTheSelections()
    {
        CSerialPorts ports({"COM1", "COM3", "COM7"});
        publish({kUsb, kLan});
        CConnectionPageViewModel page(m_Supervisor.get());
        QCOMPARE(page.SelectedDefaultInstrumentIndex(), -1);
        page.setSelectedSerialPortName("COM7");
        page.setSelectedBaudrate("19200");
        page.setSelectedDefaultInstrumentIndex(1);
        page.apply();
        CUserPreferences* user = testUserPreferences();
        QCOMPARE(user->SerialPort(), QStringLiteral("COM7"));
        QCOMPARE(user->Baudrate(), 19200);
        QCOMPARE(user->DefaultInstrument(), resource(kLan));
        // The catalog record is what the instrument side reads, so it must follow the preferences
        // on the same apply().
        const Catalog::sKVB5130SerialPortSettings serial = CManagerStandIn::read(m_Catalog->KVB5130SerialSettings);
        QCOMPARE(serial.Port, std::string("COM7"));
        QCOMPARE(serial.Baudrate, 19200);
        QSettings ini(user->fileName(), QSettings::IniFormat);
        QCOMPARE(ini.value("Instrument/DefaultInstrument").toString(), resource(kLan));
        QCOMPARE(ini.value("SerialCommunication/SerialPort").toString(), QStringLiteral("COM7"));

        // The default combo box empty, and an unreadable rate.
        page.setSelectedDefaultInstrumentIndex(-1);
        // Text that is no number is stored as rate 0, and row -1 clears the default instrument.
        page.setSelectedBaudrate("fast");
        page.apply();
        QCOMPARE(user->DefaultInstrument(), QString());
        QCOMPARE(user->Baudrate(), 0);

        // Reopened: the selections come back from the preferences.
        user->setBaudrate(19200);
        CConnectionPageViewModel reopened(m_Supervisor.get());
        // COM7 is the third of the three ports, hence 2; 19200 stands at 8 in the rate list.
        QCOMPARE(reopened.SelectedSerialPortNameIndex(), 2);
        QCOMPARE(reopened.SelectedBaudrateIndex(), 8);
    }

    // With no port listed the combo box writes an empty text; the stored port survives Save.
    void noSerialPortKeepsTheStoredPort()
    {
        CSerialPorts ports({});
        CConnectionPageViewModel page(m_Supervisor.get());
        QVERIFY(page.SerialPortNames().isEmpty());
        QCOMPARE(page.SelectedSerialPortNameIndex(), 0);
        // Plays the empty combo box. apply() must not take the empty text for a choice, neither in
        // the preferences nor in the catalog record.
        page.setSelectedSerialPortName(QString());
        page.apply();
        QCOMPARE(testUserPreferences()->SerialPort(), QStringLiteral("COM3"));
        QCOMPARE(CManagerStandIn::read(m_Catalog->KVB5130SerialSettings).Port, std::string("COM3"));
    }

    // Releasing the page drops its own connections only.
    void releaseKeepsOtherReceivers()
    {
        // With a default instrument stored, the first matching list triggers the connection and
        // its signal. A page that disconnected the supervisor's signals wholesale when destroyed
        // would silence the test's own receiver too, and the count would stay 0.
        testUserPreferences()->setDefaultInstrument(resource(kLan));
        int firstConnections = 0;
        connect(m_Supervisor.get(), &CInstrumentSupervisor::firstConnectionWithDefaultInstrument, this,
                [&firstConnections] { ++firstConnections; });
        auto* page = new CConnectionPageViewModel(m_Supervisor.get());
        page->deleteLater();
        // Forces the deferred deletion now; without it the page could still be alive when the list
        // is published.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        publish({kUsb, kLan});
        QCOMPARE(firstConnections, 1);
        QCOMPARE(current(), kLan);
    }

    // ---- settings page ----

    void settingsSaveWritesThePageValues()
    {
        // The starting values differ from those set later, so each comparison after save() shows a
        // real change. The unit indexes follow UnitsLabels(): 0 is MHz and 1 is tesla.
        CUserPreferences* user = testUserPreferences();
        user->setFieldUnit(CUnit::MHZ);
        user->setPlotUnit(CUnit::TESLA);
        user->setRecoveryEnabled(false);
        user->saveSettings();
        CSettingsPageViewModel page;
        QCOMPARE(page.Name(), QStringLiteral("Settings"));
        QCOMPARE(page.helpName(), QStringLiteral("settings"));
        QCOMPARE(page.UnitsLabels(), (QStringList{"MHz", "T"}));
        QCOMPARE(page.SelectedFieldUnitIndex(), 0);
        QCOMPARE(page.SelectedPlotUnitIndex(), 1);

        // The folder dialog's answer is stored as a local path.
        CFileDialogRecorder dialogs;
        // The recorder supplies the answer in place of a dialog. The escaped space in the URL must
        // arrive as a plain one in the path.
        dialogs.answerNext(QUrl("file:///data/kvb%20records"));
        const QString folder = CUtils::getExistingDirectory("Default location", page.ExportPath());
        QCOMPARE(folder, QStringLiteral("/data/kvb records"));
        page.setExportPath(folder);
        page.setSelectedFieldUnitIndex(1);
        page.setSelectedPlotUnitIndex(0);
        page.setLegacyExportFormatEnabled(true);
        page.setRecoveryEnabled(true);
        page.setRecoveryPath("/data/recovery");
        page.setRecoveryMaxUnsavedMeasurements(25);
        page.setCheckForNewVersion(false);
        page.save();
        QCOMPARE(user->FieldUnit(), CUnit::TESLA);
        QCOMPARE(user->PlotUnit(), CUnit::MHZ);
        QSettings ini(user->fileName(), QSettings::IniFormat);
        QCOMPARE(ini.value("Storage/ExportPath").toString(), QStringLiteral("/data/kvb records"));
        QCOMPARE(ini.value("Storage/RecoveryPath").toString(), QStringLiteral("/data/recovery"));
        QCOMPARE(ini.value("Storage/RecoveryMaxUnsavedMeasurements").toInt(), 25);
        QCOMPARE(ini.value("Storage/LegacyExportFormatEnabled").toBool(), true);
        QCOMPARE(ini.value("Storage/RecoveryEnabled").toBool(), true);
        QCOMPARE(ini.value("Version/CheckForNewVersion").toBool(), false);
    }

    void leavingWithoutSaveChangesNothing()
    {
        // The setters may change only the page's own copy. The inner scope destroys the page
        // without save(), and then both the preferences and the file's bytes must be as before.
        CUserPreferences* user = testUserPreferences();
        user->setFieldUnit(CUnit::MHZ);
        user->saveSettings();
        const QByteArray before = fileBytes(user->fileName());
        {
            CSettingsPageViewModel page;
            page.setSelectedFieldUnitIndex(1);
            page.setExportPath("/elsewhere");
        }
        QCOMPARE(user->FieldUnit(), CUnit::MHZ);
        QCOMPARE(fileBytes(user->fileName()), before);
    }

    // A stored unit other than MHz or tesla shows no selection, and Save keeps it.
    void otherStoredUnitIsKept()
    {
        CUserPreferences* user = testUserPreferences();
        user->setFieldUnit(CUnit::PPM);
        CSettingsPageViewModel page;
        QCOMPARE(page.SelectedFieldUnitIndex(), -1);
        // Saving with no unit selected must leave the stored unit alone; index -1 stands for no
        // label.
        page.save();
        QCOMPARE(user->FieldUnit(), CUnit::PPM);
        // init() does not reset the field unit, so it is put back here for the tests that follow.
        user->setFieldUnit(CUnit::MHZ);
    }

    void restoreDefaultsAsksWithCancelAsDefault()
    {
        // The value 77 differs from the factory value 10, so a reset is visible. Cancel must leave
        // the file byte for byte as it was; after Ok the preferences, the open page and the file
        // show 10.
        CUserPreferences* user = testUserPreferences();
        user->setRecoveryMaxUnsavedMeasurements(77);
        user->saveSettings();
        const QByteArray before = fileBytes(user->fileName());
        CSettingsPageViewModel page;
        CMessageBoxRecorder boxes;
        boxes.answerNext(QMessageBox::Cancel);
        page.restoreDefaults();
        QCOMPARE(boxes.count(), 1);
        QCOMPARE(boxes.last().Text, QStringLiteral("Are you sure you want to restore the factory settings ?"));
        QCOMPARE(boxes.last().InformativeText, QStringLiteral("Your current settings will be lost"));
        QCOMPARE(boxes.last().DefaultButton, QMessageBox::Cancel);
        QCOMPARE(fileBytes(user->fileName()), before);
        QCOMPARE(page.RecoveryMaxUnsavedMeasurements(), 77);

        boxes.answerNext(QMessageBox::Ok);
        page.restoreDefaults();
        QCOMPARE(user->RecoveryMaxUnsavedMeasurements(), 10);
        QCOMPARE(page.RecoveryMaxUnsavedMeasurements(), 10);
        QSettings ini(user->fileName(), QSettings::IniFormat);
        QCOMPARE(ini.value("Storage/RecoveryMaxUnsavedMeasurements").toInt(), 10);
    }
};

// The test class is declared in a .cpp file, so its moc code has to be included after it; without
// that include the program does not link.
QTEST_MAIN(tst_CConnectionAndSettingsPages)
#include "tst_CConnectionAndSettingsPages.moc"
