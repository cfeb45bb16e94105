/*
 * Checks the preferences classes against real ini files on disk, from first start through restart,
 * bad input and failed saves. Most tests follow one path: seed a file with writeIni, build a
 * CPreferences for a tag, call loadAtStartup, then compare getters, signals, log lines or the file
 * text from readIni. A restart is played by building a second CPreferences on the same tag. The
 * tests share one environment, made in initTestCase, which supplies the file paths, so a new test
 * needs a tag of its own.
 */
#include "CApplication.h"
#include "CAppConstants.h"
#include "CLogRecorder.h"
#include "CModelTestEnvironment.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// NaN is not equal to itself, so the tests check for it with std::isnan, or as the text "nan" in a
// file.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// The file's keys with their values as text, "Group/Key" form ("General" keys without group).
QMap<QString, QString> readIni(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    QMap<QString, QString> keys;
    // Values are compared as text, so a test sees the written form ("true", "nan", "60") and not a
    // converted number. The map sorts by key, which makes the order of keys in the file irrelevant
    // to a comparison.
    for (const QString& key : file.allKeys())
        keys.insert(key, file.value(key).toString());
    return keys;
}

// Creates the parent folders first, so a test can seed a file before any CPreferences exists for
// its tag. Keys already in the file and not named in values stay there.
void writeIni(const QString& path, const QMap<QString, QVariant>& values)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSettings file(path, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        file.setValue(it.key(), it.value());
    // Writes the pending values out now, so the seed is on disk before the caller goes on to
    // loadAtStartup.
    file.sync();
}

} // namespace

// Qt Test runs the private slots in the order of declaration, with initTestCase ahead of the
// tests. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row.
class tst_CPreferences : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void firstStartWritesBothFilesWithDefaults();
    void userValuesSurviveARestart();
    void systemDefaultsFlowIntoUnsetUserValues();
    void unitTextsAreReadCaseInsensitively_data();
    void unitTextsAreReadCaseInsensitively();
    void appLogDebugIsReadButNeverWritten();
    void nanIsWrittenAndReadBack();
    void wrongFormsConvertAsTheSettingsLibraryDoes();
    void wholeNumbersBeyondIntAreNotWrapped_data();
    void wholeNumbersBeyondIntAreNotWrapped();
    void exportFolderFromTheFileIsCreated();
    void writesSignalOnlyRealChanges();
    void unknownUnitFallsBackOnce();
    void unwritableFolderIsReported_data();
    void unwritableFolderIsReported();

private:
    // A fresh pair of files per test, so no two tests share a file.
    std::unique_ptr<CPreferences> makePreferences(const QString& tag);
    // These two helpers repeat the "Sys/" and "Usr/" prefixes and the file names used in
    // makePreferences. Change them together, or a test will seed and read files that its
    // CPreferences does not open.
    QString systemFile(const QString& tag) const;
    QString userFile(const QString& tag) const;

    // Lives as long as the test object, so files made by one test are still there when the next
    // one runs.
    std::unique_ptr<CModelTestEnvironment> m_Environment;
};

void tst_CPreferences::initTestCase()
{
    // Has to exist before any path is asked for, since systemFile and userFile go through it. A
    // failed check here stops Qt Test from running the test functions at all.
    m_Environment = std::make_unique<CModelTestEnvironment>();
    QVERIFY(m_Environment->isValid());
}

std::unique_ptr<CPreferences> tst_CPreferences::makePreferences(const QString& tag)
{
    // Builds the object without loading it: callers call loadAtStartup themselves, after seeding
    // the files if they need to. A second call with the same tag gives an object on the same two
    // files.
    return std::make_unique<CPreferences>(QStringLiteral("Sys/") + tag, QStringLiteral("SystemSettings"),
                                          QStringLiteral("Usr/") + tag, QStringLiteral("UserSettings"));
}

QString tst_CPreferences::systemFile(const QString& tag) const
{
    return m_Environment->systemSettingsFile(QStringLiteral("Sys/") + tag, QStringLiteral("SystemSettings"));
}

QString tst_CPreferences::userFile(const QString& tag) const
{
    return m_Environment->userSettingsFile(QStringLiteral("Usr/") + tag, QStringLiteral("UserSettings"));
}

// Uses the application's own file names instead of a tag, so it depends on no other test having
// written those files before it. Both files are compared whole, then the folders on disk, then a
// sample of the getters.
void tst_CPreferences::firstStartWritesBothFilesWithDefaults()
{
    // The application's own road and names.
    CApplication::instance()->loadPreferences();
    CPreferences* preferences = CApplication::instance()->Services()->Preferences();

    const QString systemPath = m_Environment->systemSettingsFile(CAppConstants::systemSettingsOrganization(),
                                                                 CAppConstants::systemSettingsApplication());
    const QString userPath = m_Environment->userSettingsFile(CAppConstants::userSettingsOrganization(),
                                                             CAppConstants::userSettingsApplication());
    QCOMPARE(preferences->SystemPreferences()->fileName(), systemPath);
    QCOMPARE(preferences->UserPreferences()->fileName(), userPath);
    // The expected paths above come from CAppConstants and would follow a changed constant. These
    // literal endings pin the names themselves. The system path carries a version and the user
    // path does not.
    QVERIFY(systemPath.endsWith(QStringLiteral("/Vorquell/KVBTool_V10.2.1/KVBToolApplicationSettings.ini")));
    QVERIFY(userPath.endsWith(QStringLiteral("/Vorquell/KVBTool/KVBToolUserSettings.ini")));

    // The whole map is compared, so an extra key fails the test just as a missing or changed one
    // does. A new system setting needs an entry here and a higher count in
    // systemDefaultsFlowIntoUnsetUserValues, which expects the same 22 keys. HelpUrlBase has no
    // group because it sits under "General".
    const QMap<QString, QString> expectedSystem{
        {"ExternalLibrary/ExternalLibrary", ""},
        {"ExternalLibrary/ExternalLibraryTimeoutSeconds", "5"},
        {"Parameters/DefaultAveragingKVB5130", "60"},
        {"Parameters/DefaultAveragingRQ7310", "5"},
        {"Storage/DefaultLegacyExportFormatEnabled", "false"},
        {"Storage/DefaultRecoveryEnabled", "true"},
        {"Storage/DefaultRecoveryMaxUnsavedMeasurements", "10"},
        {"Storage/TXMExtension", "txm"},
        {"Storage/XmlExtension", "xml"},
        {"Units/MHzDecimalPlaces", "7"},
        {"Units/TeslaDecimalPlaces", "8"},
        {"Units/PpmDecimalPlaces", "3"},
        {"Units/HourDecimalPlaces", "4"},
        {"Units/MinuteDecimalPlaces", "2"},
        {"Units/DHzDecimalPlaces", "0"},
        {"Units/HzDecimalPlaces", "2"},
        {"Units/DegreesDecimalPlaces", "1"},
        {"SerialCommunication/SerialParity", "0"},
        {"SerialCommunication/SerialStopBits", "0"},
        {"SerialCommunication/SerialDataBits", "8"},
        {"SerialCommunication/SerialHandshake", "0"},
        {"HelpUrlBase", "help/"},
    };
    QCOMPARE(readIni(systemPath), expectedSystem);

    const QString exportPath = m_Environment->documentsFolder() + QStringLiteral("/KVBTool/Measurements");
    // Per-user, never under the shared temporary folder.
    const QString recoveryPath = m_Environment->root() + QStringLiteral("/xdg/cache/Vorquell/KVBTool/recovery");
    // These 33 keys are also counted in three other tests (33, or 34 with a seeded extra key), so
    // a new user setting changes those numbers too. The averaging values 60 and 5 match the system
    // defaults above.
    const QMap<QString, QString> expectedUser{
        {"Parameters/Scenario", "0"},
        {"Parameters/UseProbeArray", "true"},
        {"Parameters/SelectedProbeNumber", "1"},
        {"Parameters/Target", "nan"},
        {"Parameters/Fcentral", "nan"},
        {"Parameters/RelativeRange", "nan"},
        {"Parameters/AveragingKVB5130", "60"},
        {"Parameters/AveragingRQ7310", "5"},
        {"Parameters/MinimalPresetRelativeRange", "100"},
        {"Parameters/StdDevMarginPpm", "10"},
        {"Parameters/StepByStepMode", "false"},
        {"Parameters/StopCondition", "false"},
        {"Parameters/StopConditionIsDuration", "false"},
        {"Parameters/MeasurementDuration", "1"},
        {"Parameters/MeasurementCount", "10"},
        {"Parameters/MinimalPeriod", "0"},
        {"Parameters/SlopeCalculationSamples", "10"},
        {"Parameters/PositionsCount", "10"},
        {"Parameters/AngleIncrement", "36"},
        {"Parameters/RepeatFirstPosition", "false"},
        {"Storage/LegacyExportFormatEnabled", "false"},
        {"Storage/RecoveryEnabled", "true"},
        {"Storage/RecoveryMaxUnsavedMeasurements", "10"},
        {"Storage/RecoveryPath", recoveryPath},
        {"Storage/ExportPath", exportPath},
        {"Units/PlotUnit", "MHz"},
        {"Units/FieldUnit", "MHz"},
        {"SerialCommunication/SerialPort", ""},
        {"SerialCommunication/Baudrate", "115200"},
        {"Instrument/DefaultInstrument", ""},
        {"Instrument/AngularSensorEnabled", "false"},
        {"Version/CheckForNewVersion", "true"},
        {"Version/IgnoreSpecificVersion", ""},
    };
    QCOMPARE(readIni(userPath), expectedUser);

    // Loading creates the export folder on disk, but merely records the recovery path: that folder
    // must not exist yet after a start.
    QVERIFY(QFileInfo(exportPath).isDir());
    QVERIFY(!QFileInfo::exists(recoveryPath));

    const CUserPreferences* user = preferences->UserPreferences();
    QCOMPARE(user->AveragingKVB5130(), 60);
    QCOMPARE(user->AveragingRQ7310(), 5);
    QCOMPARE(user->PlotUnit(), CUnit::MHZ);
    QCOMPARE(user->FieldUnit(), CUnit::MHZ);
    QVERIFY(std::isnan(user->Fcentral()));
    QVERIFY(!user->MaintenanceModeEnabled());
    QVERIFY(!user->DisplayAppLogDebug());
}

// The inner block destroys the first object before the second one is built, so what the second
// returns has come through the file.
void tst_CPreferences::userValuesSurviveARestart()
{
    const QString tag = QStringLiteral("Restart");
    {
        auto preferences = makePreferences(tag);
        preferences->loadAtStartup();
        CUserPreferences* user = preferences->UserPreferences();
        user->setFcentral(63.8765432);
        user->setRelativeRange(250.5);
        user->setAveragingRQ7310(17);
        user->setSerialPort(QStringLiteral("COM3"));
        user->setFieldUnit(CUnit::TESLA);
        user->setRecoveryEnabled(false);
        user->setIgnoreSpecificVersion(QStringLiteral("10.3.0"));
        user->setDefaultInstrument(QStringLiteral("USB0::0x1234::0x5678::SN42::INSTR"));
        // This value and the maintenance mode are set before the save, so the checks at the end
        // show that saveSettings leaves them out.
        user->setPresetFcentral(42.0);
        user->setMaintenanceModeEnabled(true);
        user->saveSettings();
    }
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    const CUserPreferences* user = preferences->UserPreferences();
    QCOMPARE(user->Fcentral(), 63.8765432);
    QCOMPARE(user->RelativeRange(), 250.5);
    QCOMPARE(user->AveragingRQ7310(), 17);
    // Not set above: saving the changed values must leave the neighbouring ones at their defaults,
    // as with the plot unit below.
    QCOMPARE(user->AveragingKVB5130(), 60);
    QCOMPARE(user->SerialPort(), QStringLiteral("COM3"));
    QCOMPARE(user->FieldUnit(), CUnit::TESLA);
    QCOMPARE(user->PlotUnit(), CUnit::MHZ);
    QCOMPARE(user->RecoveryEnabled(), false);
    QCOMPARE(user->IgnoreSpecificVersion(), QStringLiteral("10.3.0"));
    QCOMPARE(user->DefaultInstrument(), QStringLiteral("USB0::0x1234::0x5678::SN42::INSTR"));
    // Held in memory only.
    QVERIFY(std::isnan(user->PresetFcentral()));
    QVERIFY(!user->MaintenanceModeEnabled());
}

// A user value missing from the user file takes the system file's default; one that is present
// wins. Here the averaging of 30 comes from the system file, while the user's own 12 stands
// against the system default of 5.
void tst_CPreferences::systemDefaultsFlowIntoUnsetUserValues()
{
    const QString tag = QStringLiteral("Flow");
    writeIni(systemFile(tag), {{"Parameters/DefaultAveragingKVB5130", 30},
                               {"Storage/DefaultLegacyExportFormatEnabled", true},
                               {"Storage/DefaultRecoveryMaxUnsavedMeasurements", 25}});
    writeIni(userFile(tag), {{"Parameters/AveragingRQ7310", 12}});

    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    const CUserPreferences* user = preferences->UserPreferences();
    QCOMPARE(user->AveragingKVB5130(), 30);
    QCOMPARE(user->AveragingRQ7310(), 12);
    QCOMPARE(user->LegacyExportFormatEnabled(), true);
    QCOMPARE(user->RecoveryMaxUnsavedMeasurements(), 25);

    // Both files are written back complete.
    QCOMPARE(readIni(systemFile(tag)).size(), 22);
    QCOMPARE(readIni(systemFile(tag)).value("Parameters/DefaultAveragingKVB5130"), QStringLiteral("30"));
    QCOMPARE(readIni(userFile(tag)).size(), 33);
    // The inherited 30 is now written into the user file as well. On later starts it counts as a
    // set user value, and a set value wins over the system default.
    QCOMPARE(readIni(userFile(tag)).value("Parameters/AveragingKVB5130"), QStringLiteral("30"));
}

void tst_CPreferences::unitTextsAreReadCaseInsensitively_data()
{
    QTest::addColumn<QString>("text");
    // The unit travels as an int, so the table needs no meta-type for the enum; the test casts the
    // getters' results the same way.
    QTest::addColumn<int>("unit");
    QTest::newRow("t") << "t" << int(CUnit::TESLA);
    QTest::newRow("T") << "T" << int(CUnit::TESLA);
    QTest::newRow("mHz") << "mHz" << int(CUnit::MHZ);
    // Not a field unit: the factory unit stays.
    QTest::newRow("deg") << "deg" << int(CUnit::MHZ);
    QTest::newRow("ppm") << "ppm" << int(CUnit::MHZ);
    QTest::newRow("empty") << "" << int(CUnit::MHZ);
}

void tst_CPreferences::unitTextsAreReadCaseInsensitively()
{
    QFETCH(QString, text);
    QFETCH(int, unit);
    // The row name becomes part of the folder name, so it must be usable in a path.
    const QString tag = QStringLiteral("Unit_") + QString::fromLatin1(QTest::currentDataTag());
    // Both unit keys get the same text, which holds the field unit and the plot unit to one
    // reading rule.
    writeIni(userFile(tag), {{"Units/FieldUnit", text}, {"Units/PlotUnit", text}});
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    QCOMPARE(int(preferences->UserPreferences()->FieldUnit()), unit);
    QCOMPARE(int(preferences->UserPreferences()->PlotUnit()), unit);
}

void tst_CPreferences::appLogDebugIsReadButNeverWritten()
{
    const QString tag = QStringLiteral("Log");
    writeIni(userFile(tag), {{"Log/AppLogDebug", true}});
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    QVERIFY(preferences->UserPreferences()->DisplayAppLogDebug());

    // Memory now says false while the file says true, so the save would show if it wrote this
    // value.
    preferences->UserPreferences()->setDisplayAppLogDebug(false);
    preferences->UserPreferences()->saveSettings();
    const QMap<QString, QString> keys = readIni(userFile(tag));
    QCOMPARE(keys.value("Log/AppLogDebug"), QStringLiteral("true"));
    // The 33 regular user keys plus the seeded log key: a save keeps a key it does not write
    // itself instead of clearing the file.
    QCOMPARE(keys.size(), 34);
}

void tst_CPreferences::nanIsWrittenAndReadBack()
{
    const QString tag = QStringLiteral("NaN");
    {
        auto preferences = makePreferences(tag);
        preferences->loadAtStartup();
        // Target starts as NaN, so it is moved to 12.5 first to make the next call a real step
        // from a number to NaN.
        preferences->UserPreferences()->setTarget(12.5);
        preferences->UserPreferences()->setTarget(kNaN);
        // The duration defaults to 1 and the timeout below to 5, so reading NaN back shows that a
        // stored NaN is kept and not replaced by the default. Target alone could not show this, as
        // its default is NaN.
        preferences->UserPreferences()->setMeasurementDuration(kNaN);
        preferences->SystemPreferences()->setExternalLibraryTimeoutSeconds(kNaN);
        // The two files are saved separately; each object writes its own.
        preferences->UserPreferences()->saveSettings();
        preferences->SystemPreferences()->saveSettings();
    }
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    QVERIFY(std::isnan(preferences->UserPreferences()->Target()));
    QVERIFY(std::isnan(preferences->UserPreferences()->MeasurementDuration()));
    QVERIFY(std::isnan(preferences->SystemPreferences()->ExternalLibraryTimeoutSeconds()));
}

// Text that is no number turns into 0, not into the default: "abc" gives 0 where the default is 5,
// and "12,5" gives 0.0 where it is NaN, since a decimal comma is not accepted. This differs from a
// whole number too large for int, which leaves the default in place.
void tst_CPreferences::wrongFormsConvertAsTheSettingsLibraryDoes()
{
    const QString tag = QStringLiteral("Wrong");
    writeIni(userFile(tag), {{"Parameters/AveragingRQ7310", "abc"}, {"Parameters/Fcentral", "12,5"}});
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    QCOMPARE(preferences->UserPreferences()->AveragingRQ7310(), 0);
    QCOMPARE(preferences->UserPreferences()->Fcentral(), 0.0);
}

// A whole number the int property cannot hold leaves the property as it is without the key
// (the settings library would store it truncated: 99999999999999 as 276447231).
void tst_CPreferences::wholeNumbersBeyondIntAreNotWrapped_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("stored");

    QTest::newRow("unsaved measurements 99999999999999") << "Storage/RecoveryMaxUnsavedMeasurements" << "99999999999999" << false;
    QTest::newRow("averaging 3e9") << "Parameters/AveragingRQ7310" << "3000000000" << false;
    // Cut to 32 bits this would become 16, a believable count, so a wrapped value could pass
    // unnoticed. Likewise 3000000000 would turn into -1294967296, and -3000000000 into 1294967296.
    QTest::newRow("positions 2^32+16") << "Parameters/PositionsCount" << "4294967312" << false;
    QTest::newRow("count -3e9") << "Parameters/MeasurementCount" << "-3000000000" << false;
    // The largest int still fits and must be stored, which fixes the limit from the accepted side.
    QTest::newRow("count at int's top") << "Parameters/MeasurementCount" << "2147483647" << true;
}

void tst_CPreferences::wholeNumbersBeyondIntAreNotWrapped()
{
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(bool, stored);
    // Static, so it counts on from row to row and yields the tags IntRange1, IntRange2 and so on.
    // The row names hold spaces and signs and are not used for folders.
    static int row = 0;
    const QString tag = QStringLiteral("IntRange%1").arg(++row);
    // The part after the group is also the property's name: "Parameters/PositionsCount" gives
    // "PositionsCount". The bytes are kept in a named variable so that constData stays valid in
    // the calls below.
    const auto propertyName = key.section('/', 1).toLatin1();
    // Loaded from a separate pair of files without a seed, this object supplies the expected
    // default, so the test need not repeat each default as a number.
    auto untouched = makePreferences(tag + QStringLiteral("Default"));
    untouched->loadAtStartup();
    writeIni(userFile(tag), {{key, text}});
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    const QVariant value = preferences->UserPreferences()->property(propertyName.constData());
    if (stored)
        QCOMPARE(value.toLongLong(), text.toLongLong());
    else
        QCOMPARE(value, untouched->UserPreferences()->property(propertyName.constData()));
}

void tst_CPreferences::exportFolderFromTheFileIsCreated()
{
    const QString tag = QStringLiteral("Export");
    // Several levels deep, so the load has to create the parent folders as well as the last one.
    const QString folder = m_Environment->root() + QStringLiteral("/elsewhere/deep/results");
    writeIni(userFile(tag), {{"Storage/ExportPath", folder}});
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    QCOMPARE(preferences->UserPreferences()->ExportPath(), folder);
    QVERIFY(QFileInfo(folder).isDir());
}

// No file is loaded here: the setters work on the values the constructor left, which must already
// be the factory ones for the counts below to hold.
void tst_CPreferences::writesSignalOnlyRealChanges()
{
    auto preferences = makePreferences(QStringLiteral("Signals"));
    CUserPreferences* user = preferences->UserPreferences();
    CSystemPreferences* system = preferences->SystemPreferences();

    QSignalSpy fcentral(user, &CUserPreferences::FcentralChanged);
    user->setFcentral(kNaN);  // NaN over NaN still counts as a change
    user->setFcentral(63.0);
    user->setFcentral(63.0);
    // NaN over NaN and the step to 63.0 make two signals; setting 63.0 again adds none.
    QCOMPARE(fcentral.count(), 2);
    QCOMPARE(fcentral.last().at(0).toDouble(), 63.0);

    QSignalSpy unit(user, &CUserPreferences::FieldUnitChanged);
    // MHz is already the value after construction, so this call must stay silent and the one to
    // tesla gives the single signal. The decimal places below work alike: 7 over 7 is silent, 5
    // counts.
    user->setFieldUnit(CUnit::MHZ);
    user->setFieldUnit(CUnit::TESLA);
    QCOMPARE(unit.count(), 1);

    QSignalSpy decimals(system, &CSystemPreferences::MHzDecimalPlacesChanged);
    system->setMHzDecimalPlaces(7);
    system->setMHzDecimalPlaces(5);
    QCOMPARE(decimals.count(), 1);

    // QML reads the values through the properties.
    QCOMPARE(system->property("MHzDecimalPlaces").toInt(), 5);
    // Reads the property as the catalog's enum type, not as a plain int, so the property's
    // declared type is checked along with its value.
    QCOMPARE(system->property("SerialDataBits").value<VQL::CInstrumentCatalog::eSerialDataBits>(),
             VQL::CInstrumentCatalog::kDataBits8);
    QCOMPARE(preferences->property("UserPreferences").value<CUserPreferences*>(), user);
}


// An unknown unit in the file: the factory unit, a warning at this start, the file written back
// with the unit's text; the next start reads it without a warning.
void tst_CPreferences::unknownUnitFallsBackOnce()
{
    const QString tag = QStringLiteral("UnknownUnit");
    // The plot unit holds a known text, so the single warning expected below must belong to the
    // field unit alone.
    writeIni(userFile(tag), {{"Units/FieldUnit", "furlongs"}, {"Units/PlotUnit", "T"}});
    {
        // Built before the load, because the warning is logged during it. The block ends this
        // recorder, and the second start gets one of its own.
        CLogRecorder log;
        auto preferences = makePreferences(tag);
        preferences->loadAtStartup();
        QCOMPARE(preferences->UserPreferences()->FieldUnit(), CUnit::MHZ);
        QCOMPARE(preferences->UserPreferences()->PlotUnit(), CUnit::TESLA);
        QCOMPARE(log.count(QStringLiteral("Unknown unit")), 1);
        QVERIFY(log.contains(QStringLiteral("Unknown unit \"furlongs\" for Units/FieldUnit in %1: MHz is used instead.")
                                 .arg(userFile(tag))));
    }
    QCOMPARE(readIni(userFile(tag)).value("Units/FieldUnit"), QStringLiteral("MHz"));
    QCOMPARE(readIni(userFile(tag)).value("Units/PlotUnit"), QStringLiteral("T"));
    CLogRecorder log;
    auto again = makePreferences(tag);
    again->loadAtStartup();
    QCOMPARE(again->UserPreferences()->FieldUnit(), CUnit::MHZ);
    QVERIFY(!log.contains(QStringLiteral("Unknown unit")));
}

// A settings folder that cannot hold the file (a file in its place, or a file in place of a
// folder above it): the save says it failed and why, the file keeps what it held, and the values
// kept in memory are written by the first save after the folder is back.
void tst_CPreferences::unwritableFolderIsReported_data()
{
    QTest::addColumn<int>("levelsUp");  // 0: the file's own folder is replaced by a file
    QTest::newRow("folder replaced by a file") << 0;
    QTest::newRow("folder under a file") << 1;
}

void tst_CPreferences::unwritableFolderIsReported()
{
    QFETCH(int, levelsUp);
    // The extra "Inner" level keeps the row that goes one folder up inside this test's own
    // folders, away from those of other tests.
    const QString tag = QStringLiteral("Unwritable%1/Inner").arg(levelsUp);
    auto preferences = makePreferences(tag);
    preferences->loadAtStartup();
    CUserPreferences* user = preferences->UserPreferences();
    QVERIFY(user->saveError().isEmpty());
    // Shows that the file was written properly before the folder is taken away, so the later
    // failure comes from the blocked path.
    QCOMPARE(readIni(userFile(tag)).value("SerialCommunication/Baudrate"), QStringLiteral("115200"));

    QDir blocked = QFileInfo(userFile(tag)).absoluteDir();
    for (int i = 0; i < levelsUp; ++i)
        QVERIFY(blocked.cdUp());
    const QString blockedPath = blocked.absolutePath();
    // The settings file goes with the folder; a plain file of the same name then takes the
    // folder's place. The block around it closes that file before the save is tried.
    QVERIFY(QDir(blockedPath).removeRecursively());
    {
        QFile file(blockedPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a folder");
    }

    CLogRecorder log;
    user->setBaudrate(9600);
    QVERIFY(!user->saveSettings());
    // The system's own text for a path in which a folder is expected but a file is found. It is
    // the same for both rows, whichever level is blocked.
    QCOMPARE(user->saveError(), QStringLiteral("Not a directory"));
    QVERIFY(log.contains(QStringLiteral("The user settings could not be written to %1: Not a directory").arg(userFile(tag))));
    // A failed save does not roll the value back: memory keeps 9600, and the blocking file is
    // neither removed nor replaced.
    QCOMPARE(user->Baudrate(), 9600);
    QVERIFY(QFileInfo(blockedPath).isFile());

    // Just the blocking file is removed and no folder is made in its place, so the next save has
    // to create the missing folders itself. No setter is called in between; the 9600 must still be
    // waiting to be written.
    QVERIFY(QFile::remove(blockedPath));
    QVERIFY(user->saveSettings());
    QVERIFY(user->saveError().isEmpty());
    QCOMPARE(readIni(userFile(tag)).value("SerialCommunication/Baudrate"), QStringLiteral("9600"));
    // The old file was deleted with its folder, so the save must write the full set of 33 keys and
    // not merely the changed baud rate.
    QCOMPARE(readIni(userFile(tag)).size(), 33);
}

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below belongs
// here because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_CPreferences)
#include "tst_CPreferences.moc"
