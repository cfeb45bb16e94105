// The instrument-selection and settings pages with their real view-models, on the default
// simulated bench, clicked as a user does (Xvfb).
#include "CPagesOnBench.h"

#include "CApplication.h"
#include "CConnectionPageViewModel.h"
#include "CMessageBoxRecorder.h"
#include "CServices.h"
#include "CSettingsPageViewModel.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "instrument/CInstrumentSupervisor.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace {

const QString kMainUnit = QStringLiteral("USB0::0x7E51::0x1C8E::73100042::INSTR");
constexpr int kWait = 15000;

CUserPreferences* prefs()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class tst_QmlPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void instrumentListShowsMainUnitWithInterface();
    void connectFillsInformationAndDisconnectClearsIt();
    void saveStoresSelectionsAndReopeningRestoresThem();

    void settingsSaveWritesThePageValues();
    void restoreDefaultsCancelledLeavesFileAsItWas();
    void maintenanceSwitchActsAtOnce();
    void recoveryControlsHideWhileRecoveryIsOff();
    void clearRemovesIgnoredVersion();
    void folderChoiceGoesToThePage();

private:
    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = m_Bench->item(name);
        if (!found)
            qWarning("no item %s", qPrintable(name));
        return found;
    }
    // The combo box inside a KVBComboBox.
    QQuickItem* combo(const QString& name) const { return CPagesOnBench::findItem(item(name), QStringLiteral("comboBox")); }
    void chooseNext(const QString& comboName)
    {
        QQuickItem* box = combo(comboName);
        box->forceActiveFocus();
        QTest::keyClick(m_Bench->view(), Qt::Key_Down);
    }
    void clickLabel(const QString& checkName)
    {
        m_Bench->click(CPagesOnBench::findItem(item(checkName), QStringLiteral("checkBoxLabel")));
    }
    void openConnectionPage()
    {
        m_Bench->unloadPage();
        m_Connection = std::make_unique<CConnectionPageViewModel>(m_Bench->supervisor());
        QVERIFY(m_Bench->showPage(QStringLiteral("Pages/InstrumentSelectionPage.qml"),
                                  QStringLiteral("ConnectionPageViewModel"), m_Connection.get()));
    }
    void openSettingsPage()
    {
        m_Bench->unloadPage();
        m_Settings = std::make_unique<CSettingsPageViewModel>();
        QVERIFY(m_Bench->showPage(QStringLiteral("Pages/SettingsPage.qml"), QStringLiteral("SettingsPageViewModel"),
                                  m_Settings.get()));
    }
    QString userFile() const { return prefs()->fileName(); }

    std::unique_ptr<CPagesOnBench> m_Bench;
    std::unique_ptr<CConnectionPageViewModel> m_Connection;
    std::unique_ptr<CSettingsPageViewModel> m_Settings;
    CConnectionPageViewModel::SerialPortProvider m_PreviousPorts;
};

void tst_QmlPages::initTestCase()
{
    kvbInstallQmlWarningHandler();
    m_PreviousPorts = CConnectionPageViewModel::setSerialPortProvider(
        [] { return QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}; });
    m_Bench = std::make_unique<CPagesOnBench>();
    QVERIFY(m_Bench->isValid());
}

void tst_QmlPages::cleanup()
{
    KVB_VERIFY_NO_QML_WARNINGS();
}

void tst_QmlPages::cleanupTestCase()
{
    m_Bench->unloadPage();
    m_Connection.reset();
    m_Settings.reset();
    m_Bench.reset();
    CConnectionPageViewModel::setSerialPortProvider(m_PreviousPorts);
}

void tst_QmlPages::instrumentListShowsMainUnitWithInterface()
{
    openConnectionPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_Bench->item(QStringLiteral("instrumentRow0")) != nullptr, kWait);
    QQuickItem* row = item(QStringLiteral("instrumentRow0"));
    const QString label = CPagesOnBench::findItem(row, QStringLiteral("instrumentLabel"))->property("text").toString();
    QVERIFY2(label.endsWith(QStringLiteral(" (USB)")), qPrintable(label));
    QVERIFY(CPagesOnBench::findItem(row, QStringLiteral("interfaceImage"))->property("source").toString().endsWith(QStringLiteral("Usb.svg")));
    QCOMPARE(CPagesOnBench::findItem(row, QStringLiteral("connectButton"))->property("text").toString(), QStringLiteral("Connect"));
    // The serial ports of the machine and the 15 rates.
    QCOMPARE(item(QStringLiteral("serialPortCombo"))->property("count").toInt(), 2);
    QCOMPARE(item(QStringLiteral("baudrateCombo"))->property("count").toInt(), 15);
}

void tst_QmlPages::connectFillsInformationAndDisconnectClearsIt()
{
    openConnectionPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_Bench->item(QStringLiteral("instrumentRow0")) != nullptr, kWait);
    auto button = [this] { return CPagesOnBench::findItem(item(QStringLiteral("instrumentRow0")), QStringLiteral("connectButton")); };
    auto info = [this](int row) { return item(QStringLiteral("infoRow%1").arg(row))->property("value").toString(); };

    m_Bench->click(button());
    QCOMPARE(m_Bench->supervisor()->activeInstrumentResource(), kMainUnit);
    QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connected"), kWait);
    QVERIFY(button()->property("down").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(info(0), QStringLiteral("RQ7310"), kWait);
    QCOMPARE(info(1), QStringLiteral("73100042"));
    QTRY_COMPARE_WITH_TIMEOUT(info(7), QStringLiteral("32"), kWait);
    QCOMPARE(info(5), QStringLiteral("1234"));
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(info(2)).hasMatch());
    m_Bench->screenshot(QStringLiteral("instrument-selection-page.png"));

    m_Bench->click(button());
    QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connect"), kWait);
    QVERIFY(!button()->property("down").toBool());
    // The instrument model's text for a disconnected unit replaces the identity.
    QTRY_VERIFY_WITH_TIMEOUT(info(0) != QStringLiteral("RQ7310"), kWait);
    QCOMPARE(info(0), m_Bench->supervisor()->Instrument()->InstrumentProperties()->MUModel());
    QVERIFY(info(1) != QStringLiteral("73100042"));
    QCOMPARE(info(7), QString::number(m_Bench->supervisor()->Instrument()->InstrumentProperties()->ProbesCount()));
}

void tst_QmlPages::saveStoresSelectionsAndReopeningRestoresThem()
{
    prefs()->setBaudrate(9600);
    prefs()->setSerialPort(QStringLiteral("TTYS0"));
    prefs()->setDefaultInstrument(QString());
    openConnectionPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_Bench->item(QStringLiteral("instrumentRow0")) != nullptr, kWait);
    // A stored port in another letter case selects the listed one, which the page writes back.
    QCOMPARE(combo(QStringLiteral("serialPortCombo"))->property("currentText").toString(), QStringLiteral("ttyS0"));
    QCOMPARE(m_Connection->SelectedSerialPortName(), QStringLiteral("ttyS0"));
    QCOMPARE(combo(QStringLiteral("baudrateCombo"))->property("currentText").toString(), QStringLiteral("9600"));
    QCOMPARE(combo(QStringLiteral("defaultInstrumentCombo"))->property("currentIndex").toInt(), -1);

    chooseNext(QStringLiteral("serialPortCombo"));
    chooseNext(QStringLiteral("baudrateCombo"));
    chooseNext(QStringLiteral("defaultInstrumentCombo"));
    QCOMPARE(m_Connection->SelectedDefaultInstrumentIndex(), 0);
    // Nothing is stored before Save.
    QCOMPARE(prefs()->Baudrate(), 9600);
    m_Bench->click(item(QStringLiteral("saveButton")));
    QCOMPARE(prefs()->Baudrate(), 14400);
    QCOMPARE(prefs()->SerialPort(), QStringLiteral("ttyUSB0"));
    QCOMPARE(prefs()->DefaultInstrument(), kMainUnit);
    const QByteArray file = fileBytes(userFile());
    QVERIFY(file.contains("Baudrate=14400"));
    QVERIFY(file.contains("ttyUSB0"));
    QVERIFY(file.contains("73100042"));

    openConnectionPage();
    QTRY_COMPARE_WITH_TIMEOUT(combo(QStringLiteral("defaultInstrumentCombo"))->property("currentIndex").toInt(), 0, kWait);
    QCOMPARE(combo(QStringLiteral("serialPortCombo"))->property("currentText").toString(), QStringLiteral("ttyUSB0"));
    QCOMPARE(combo(QStringLiteral("baudrateCombo"))->property("currentText").toString(), QStringLiteral("14400"));
    QVERIFY(combo(QStringLiteral("defaultInstrumentCombo"))->property("currentText").toString().endsWith(QStringLiteral(" (USB)")));
    prefs()->setDefaultInstrument(QString());
    prefs()->saveSettings();
}

void tst_QmlPages::settingsSaveWritesThePageValues()
{
    prefs()->setFieldUnit(CUnit::MHZ);
    prefs()->setLegacyExportFormatEnabled(false);
    prefs()->setRecoveryEnabled(true);
    prefs()->setRecoveryMaxUnsavedMeasurements(10);
    prefs()->saveSettings();
    openSettingsPage();
    chooseNext(QStringLiteral("fieldUnitCombo"));
    QCOMPARE(m_Settings->SelectedFieldUnitIndex(), 1);
    clickLabel(QStringLiteral("legacyCheck"));
    QVERIFY(m_Settings->LegacyExportFormatEnabled());
    auto* maxField = item(QStringLiteral("recoveryMaxField"));
    auto* input = maxField->findChild<QQuickItem*>(QStringLiteral("valueTextField"));
    input->forceActiveFocus();
    input->setProperty("text", QStringLiteral("25"));
    QTest::keyClick(m_Bench->view(), Qt::Key_Return);
    QCOMPARE(m_Settings->RecoveryMaxUnsavedMeasurements(), 25);
    // Edits stay on the page until Save.
    QCOMPARE(prefs()->FieldUnit(), CUnit::MHZ);

    m_Bench->click(item(QStringLiteral("saveButton")));
    QCOMPARE(prefs()->FieldUnit(), CUnit::TESLA);
    QVERIFY(prefs()->LegacyExportFormatEnabled());
    QCOMPARE(prefs()->RecoveryMaxUnsavedMeasurements(), 25);
    const QByteArray file = fileBytes(userFile());
    QVERIFY(file.contains("FieldUnit=T"));
    QVERIFY(file.contains("RecoveryMaxUnsavedMeasurements=25"));
    prefs()->setFieldUnit(CUnit::MHZ);
    prefs()->saveSettings();
}

void tst_QmlPages::restoreDefaultsCancelledLeavesFileAsItWas()
{
    prefs()->setExportPath(m_Bench->environment().root() + QStringLiteral("/exports"));
    prefs()->saveSettings();
    openSettingsPage();
    const QByteArray before = fileBytes(userFile());
    QVERIFY(!before.isEmpty());
    CMessageBoxRecorder boxes;
    m_Bench->click(item(QStringLiteral("restoreDefaultsButton")));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().Text, QStringLiteral("Are you sure you want to restore the factory settings ?"));
    // Unanswered, the question takes its default: Cancel.
    QCOMPARE(boxes.last().DefaultButton, QMessageBox::Cancel);
    QCOMPARE(fileBytes(userFile()), before);
    QCOMPARE(item(QStringLiteral("exportFolder"))->property("path").toString(), prefs()->ExportPath());

    boxes.answerNext(QMessageBox::Ok);
    m_Bench->click(item(QStringLiteral("restoreDefaultsButton")));
    QVERIFY(fileBytes(userFile()) != before);
    QCOMPARE(item(QStringLiteral("exportFolder"))->property("path").toString(), prefs()->ExportPath());
    QVERIFY(prefs()->ExportPath() != m_Bench->environment().root() + QStringLiteral("/exports"));
}

void tst_QmlPages::maintenanceSwitchActsAtOnce()
{
    prefs()->setMaintenanceModeEnabled(false);
    openSettingsPage();
    auto text = [this] { return item(QStringLiteral("maintenanceText"))->property("text").toString(); };
    QCOMPARE(text(), QStringLiteral("Maintenance mode is disabled"));
    QCOMPARE(item(QStringLiteral("maintenanceButton"))->property("text").toString(), QStringLiteral("Enable"));
    m_Bench->click(item(QStringLiteral("maintenanceButton")));
    QVERIFY(prefs()->MaintenanceModeEnabled());
    QCOMPARE(text(), QStringLiteral("Maintenance mode is enabled"));
    QCOMPARE(item(QStringLiteral("maintenanceButton"))->property("text").toString(), QStringLiteral("Disable"));
    m_Bench->click(item(QStringLiteral("maintenanceButton")));
    QVERIFY(!prefs()->MaintenanceModeEnabled());
}

void tst_QmlPages::recoveryControlsHideWhileRecoveryIsOff()
{
    prefs()->setRecoveryEnabled(false);
    openSettingsPage();
    QVERIFY(!item(QStringLiteral("recoveryFolder"))->isVisible());
    QVERIFY(!item(QStringLiteral("recoveryMaxField"))->isVisible());
    clickLabel(QStringLiteral("recoveryCheck"));
    QVERIFY(m_Settings->RecoveryEnabled());
    QVERIFY(item(QStringLiteral("recoveryFolder"))->isVisible());
    QVERIFY(item(QStringLiteral("recoveryMaxField"))->isVisible());
    QCOMPARE(item(QStringLiteral("recoveryFolder"))->property("path").toString(), m_Settings->RecoveryPath());
    // Not stored before Save.
    QVERIFY(!prefs()->RecoveryEnabled());
}

void tst_QmlPages::clearRemovesIgnoredVersion()
{
    prefs()->setIgnoreSpecificVersion(QStringLiteral("10.3.0"));
    prefs()->setRecoveryEnabled(true);
    openSettingsPage();
    QQuickItem* row = item(QStringLiteral("ignoredVersionRow"));
    QVERIFY(row->isVisible());
    QCOMPARE(item(QStringLiteral("ignoredVersionText"))->property("text").toString(),
             QStringLiteral("Ignore update for this specific version: 10.3.0"));
    m_Bench->screenshot(QStringLiteral("settings-page.png"));
    m_Bench->click(item(QStringLiteral("checkNowButton")));
    QCOMPARE(m_Bench->mainViewModel()->checkForUpdateCount, 1);
    m_Bench->click(item(QStringLiteral("clearIgnoredButton")));
    QCOMPARE(m_Bench->mainViewModel()->ignoredVersions, QStringList{QString()});
    // The row follows the preference, which the main view-model clears.
    prefs()->setIgnoreSpecificVersion(QString());
    QVERIFY(!row->isVisible());
}

void tst_QmlPages::folderChoiceGoesToThePage()
{
    openSettingsPage();
    const QString chosen = m_Bench->environment().root() + QStringLiteral("/chosen folder");
    QString asked;
    const CUtils::FileDialogHandler previous = CUtils::setFileDialogHandler([&](const CUtils::sFileDialogRequest& request) {
        asked = request.Directory;
        return QUrl::fromLocalFile(chosen);
    });
    const QString start = m_Settings->ExportPath();
    QQuickItem* selector = item(QStringLiteral("exportFolder"));
    m_Bench->click(selector->findChild<QQuickItem*>(QStringLiteral("browseButton")));
    CUtils::setFileDialogHandler(previous);
    QCOMPARE(asked, start);
    QCOMPARE(m_Settings->ExportPath(), chosen);
    QCOMPARE(selector->findChild<QQuickItem*>(QStringLiteral("folderPath"))->property("text").toString(), chosen);
    QVERIFY(prefs()->ExportPath() != chosen);
}

QTEST_MAIN(tst_QmlPages)
#include "tst_QmlPages.moc"
