// The instrument-selection and settings pages with their real view-models, on the default
// simulated bench, clicked as a user does (Xvfb).
#include "CPagesOnBench.h"

#include "CApplication.h"
#include "CConnectionPageViewModel.h"
#include "CLogRecorder.h"
#include "CMessageBoxRecorder.h"
#include "CServices.h"
#include "CSettingsPageViewModel.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentProperties.h"
#include "instrument/CInstrumentSupervisor.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QtTest>

#include <memory>

namespace {

// The serial field 73100042 is repeated as a literal in the checks on infoRow1 and on the saved
// settings file, so a change here has to be made there too.
const QString kMainUnit = QStringLiteral("USB0::0x7E51::0x1C8E::73100042::INSTR");
// Milliseconds, as an upper limit: the QTRY macros poll and go on as soon as the condition holds,
// so a long limit costs time only in a failing test.
constexpr int kWait = 15000;

// The application's live preferences object, shared by the tests. A value set by one test stays in
// memory for the next, which is why tests first set the preferences they depend on and some put
// them back at the end.
CUserPreferences* prefs()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

// An empty result means either an empty file or one that could not be opened. A test that compares
// two readings should therefore make sure that the first one is not empty.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Drives one shared bench through Qt Test, which runs the private slots in the order they are
// declared, with initTestCase() first, cleanup() after each test function and cleanupTestCase()
// last. The open helpers put a page with a fresh view-model on the bench; the tests then act on it
// by mouse and keyboard and compare three places: the page's items, the view-model and the stored
// preferences.
class tst_QmlPages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void instrumentListShowsMainUnitWithInterface();
    void connectFillsInformationAndDisconnectClearsIt();
    void defaultInstrumentStaysShownWhenTheListIsRefreshed();
    void saveStoresSelectionsAndReopeningRestoresThem();

    void settingsSaveWritesThePageValues();
    void settingsKeepAWholeNumberBeyondItsRange();
    void dropDownListIsReadable();
    void restoreDefaultsCancelledLeavesFileAsItWas();
    void maintenanceSwitchActsAtOnce();
    void recoveryControlsHideWhileRecoveryIsOff();
    void clearRemovesIgnoredVersion();
    void folderChoiceGoesToThePage();
    void saveReportsAnUnwritableSettingsFolder_data();
    void saveReportsAnUnwritableSettingsFolder();

private:
    // Returns null and logs the name when the item does not exist. Loops that wait for an item to
    // appear call m_Bench->item() directly instead, so that their early polls do not fill the log
    // with warnings.
    QQuickItem* item(const QString& name) const
    {
        QQuickItem* found = m_Bench->item(name);
        if (!found)
            qWarning("no item %s", qPrintable(name));
        return found;
    }
    // The combo box inside a KVBComboBox.
    QQuickItem* combo(const QString& name) const { return CPagesOnBench::findItem(item(name), QStringLiteral("comboBox")); }
    // Selects the entry after the current one with the keyboard, leaving the list closed. Key
    // events go to the item with active focus, so the focus has to be set first. From index -1 the
    // step leads to the first entry, and from 9600 in the rate list to 14400.
    void chooseNext(const QString& comboName)
    {
        QQuickItem* box = combo(comboName);
        box->forceActiveFocus();
        QTest::keyClick(m_Bench->view(), Qt::Key_Down);
    }
    // Clicks the text beside the box instead of the box itself, so the tests also show that the
    // label toggles the setting.
    void clickLabel(const QString& checkName)
    {
        m_Bench->click(CPagesOnBench::findItem(item(checkName), QStringLiteral("checkBoxLabel")));
    }
    void openConnectionPage()
    {
        // The old page has to go before the next line, because assigning the new view-model
        // destroys the one that the loaded page is bound to.
        m_Bench->unloadPage();
        m_Connection = std::make_unique<CConnectionPageViewModel>(m_Bench->supervisor());
        QVERIFY(m_Bench->showPage(QStringLiteral("Pages/InstrumentSelectionPage.qml"),
                                  QStringLiteral("ConnectionPageViewModel"), m_Connection.get()));
    }
    void openSettingsPage()
    {
        // Unloaded first for the same reason as in openConnectionPage(): the page must not outlive
        // the view-model it is bound to.
        m_Bench->unloadPage();
        m_Settings = std::make_unique<CSettingsPageViewModel>();
        QVERIFY(m_Bench->showPage(QStringLiteral("Pages/SettingsPage.qml"), QStringLiteral("SettingsPageViewModel"),
                                  m_Settings.get()));
    }
    // Taken from the preferences object, so the tests read the very file that belongs to it and
    // need no path of their own.
    QString userFile() const { return prefs()->fileName(); }

    // Owns the window, the supervisor and the environment that the tests use. The view-models
    // below are handed to its page as plain pointers, so they must stay alive while that page is
    // loaded.
    std::unique_ptr<CPagesOnBench> m_Bench;
    std::unique_ptr<CConnectionPageViewModel> m_Connection;
    std::unique_ptr<CSettingsPageViewModel> m_Settings;
    // The provider that was in place before initTestCase(), put back by cleanupTestCase().
    CConnectionPageViewModel::SerialPortProvider m_PreviousPorts;
};

void tst_QmlPages::initTestCase()
{
    // Installed before the bench exists, so that warnings from the first QML loading are caught as
    // well.
    kvbInstallQmlWarningHandler();
    // Two fixed names make the port list independent of the computer running the test. Their order
    // matters: saveStoresSelectionsAndReopeningRestoresThem() steps from ttyS0 to ttyUSB0 with a
    // single key press.
    m_PreviousPorts = CConnectionPageViewModel::setSerialPortProvider(
        [] { return QStringList{QStringLiteral("ttyS0"), QStringLiteral("ttyUSB0")}; });
    m_Bench = std::make_unique<CPagesOnBench>();
    QVERIFY(m_Bench->isValid());
}

void tst_QmlPages::cleanup()
{
    // Checked after each test function, so a QML warning is charged to the test during which it
    // appeared.
    KVB_VERIFY_NO_QML_WARNINGS();
}

void tst_QmlPages::cleanupTestCase()
{
    // Taken down from user to used: first the page bound to the view-models, then the view-models,
    // and last the bench, whose supervisor the connection view-model was given.
    m_Bench->unloadPage();
    m_Connection.reset();
    m_Settings.reset();
    m_Bench.reset();
    CConnectionPageViewModel::setSerialPortProvider(m_PreviousPorts);
}

void tst_QmlPages::instrumentListShowsMainUnitWithInterface()
{
    openConnectionPage();
    // The rows are not expected to be there as soon as the page is loaded, so the test waits for
    // the first one before it looks inside it.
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
    // Both lambdas look their item up again on each call. A row rebuilt while the connection state
    // changes then cannot leave the test holding a pointer to a deleted item.
    auto button = [this] { return CPagesOnBench::findItem(item(QStringLiteral("instrumentRow0")), QStringLiteral("connectButton")); };
    auto info = [this](int row) { return item(QStringLiteral("infoRow%1").arg(row))->property("value").toString(); };

    m_Bench->click(button());
    // Compared without waiting: the supervisor must know the chosen resource as soon as the click
    // returns, while the button text and the information rows may follow later.
    QCOMPARE(m_Bench->supervisor()->activeInstrumentResource(), kMainUnit);
    QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connected"), kWait);
    QVERIFY(button()->property("down").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(info(0), QStringLiteral("RQ7310"), kWait);
    QCOMPARE(info(1), QStringLiteral("73100042"));
    // Row 7 shows the number of probes, as the comparison with ProbesCount() at the end confirms.
    // It gets a wait of its own because it may be filled later than the identity rows; row 5 is
    // read only after it.
    QTRY_COMPARE_WITH_TIMEOUT(info(7), QStringLiteral("32"), kWait);
    QCOMPARE(info(5), QStringLiteral("1234"));
    // The description without the line feed of the unit's reply, level with its label.
    const QString description = m_Bench->supervisor()->Instrument()->InstrumentProperties()->MUDescription();
    // Without this check a blank description would pass the next comparison, as two empty strings
    // are equal.
    QVERIFY(!description.trimmed().isEmpty());
    QCOMPARE(info(3), description.trimmed());
    QQuickItem* descriptionRow = item(QStringLiteral("infoRow3"));
    // A line feed left at the end of the text would count as a second line here.
    QCOMPARE(CPagesOnBench::findItem(descriptionRow, QStringLiteral("value"))->property("lineCount").toInt(), 1);
    QCOMPARE(CPagesOnBench::findItem(descriptionRow, QStringLiteral("value"))->y(),
             CPagesOnBench::findItem(descriptionRow, QStringLiteral("label"))->y());
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(info(2)).hasMatch());
    m_Bench->screenshot(QStringLiteral("instrument-selection-page.png"));

    // The same button disconnects, so its text must return to Connect and its pressed look must
    // go.
    m_Bench->click(button());
    QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connect"), kWait);
    QVERIFY(!button()->property("down").toBool());
    // The instrument model's text for a disconnected unit replaces the identity.
    QTRY_VERIFY_WITH_TIMEOUT(info(0) != QStringLiteral("RQ7310"), kWait);
    // The expected text comes from the instrument model, so the test does not depend on the
    // wording used for a disconnected unit.
    QCOMPARE(info(0), m_Bench->supervisor()->Instrument()->InstrumentProperties()->MUModel());
    QVERIFY(info(1) != QStringLiteral("73100042"));
    QCOMPARE(info(7), QString::number(m_Bench->supervisor()->Instrument()->InstrumentProperties()->ProbesCount()));
}

// A new instrument list with the stored default still in it: the combo box shows the default,
// and Save writes what it shows.
void tst_QmlPages::defaultInstrumentStaysShownWhenTheListIsRefreshed()
{
    // Stored before the page is opened, so that the new view-model finds a default to select.
    prefs()->setDefaultInstrument(kMainUnit);
    prefs()->saveSettings();
    openConnectionPage();
    QTRY_VERIFY_WITH_TIMEOUT(m_Bench->item(QStringLiteral("instrumentRow0")) != nullptr, kWait);
    QQuickItem* defaultCombo = item(QStringLiteral("defaultInstrumentCombo"));
    QTRY_COMPARE(defaultCombo->property("currentIndex").toInt(), 0);
    // Kept for the comparison after the refresh. It must not be empty, or a combo box that shows
    // nothing would pass both times.
    const QString shown = defaultCombo->property("currentText").toString();
    QVERIFY(!shown.isEmpty());
    CInstrumentSupervisor* supervisor = m_Bench->supervisor();
    // Sends the unchanged list once more, which stands for a refresh in which no instrument came
    // or went.
    emit supervisor->newInstrumentList(supervisor->ConnectedInstruments());
    m_Bench->settle();
    QCOMPARE(m_Connection->SelectedDefaultInstrumentIndex(), 0);
    QCOMPARE(defaultCombo->property("currentIndex").toInt(), 0);
    QCOMPARE(defaultCombo->property("currentText").toString(), shown);
    m_Bench->screenshot(QStringLiteral("instrument-selection-after-refresh.png"));
    // Save gives the final proof: if the refresh had dropped the selection behind the combo box,
    // the stored default would no longer be the main unit.
    m_Bench->click(item(QStringLiteral("saveButton")));
    QCOMPARE(prefs()->DefaultInstrument(), kMainUnit);
}

void tst_QmlPages::saveStoresSelectionsAndReopeningRestoresThem()
{
    // Known starting points for the three single steps below: 9600 leads to 14400, ttyS0 to
    // ttyUSB0, and no default instrument (index -1) to index 0.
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
    // The checks above read the preferences in memory; these read the file, so a Save that changes
    // only the object fails. They search for fragments and so do not depend on how the file writes
    // the rest of the line.
    const QByteArray file = fileBytes(userFile());
    QVERIFY(file.contains("Baudrate=14400"));
    QVERIFY(file.contains("ttyUSB0"));
    QVERIFY(file.contains("73100042"));

    // Opening the page again creates a new view-model, so the selections below can only come from
    // the preferences and not from the earlier page.
    openConnectionPage();
    QTRY_COMPARE_WITH_TIMEOUT(combo(QStringLiteral("defaultInstrumentCombo"))->property("currentIndex").toInt(), 0, kWait);
    QCOMPARE(combo(QStringLiteral("serialPortCombo"))->property("currentText").toString(), QStringLiteral("ttyUSB0"));
    QCOMPARE(combo(QStringLiteral("baudrateCombo"))->property("currentText").toString(), QStringLiteral("14400"));
    QVERIFY(combo(QStringLiteral("defaultInstrumentCombo"))->property("currentText").toString().endsWith(QStringLiteral(" (USB)")));
    // Removes the stored default again, in memory and on disk, so that later tests do not start
    // with it.
    prefs()->setDefaultInstrument(QString());
    prefs()->saveSettings();
}

void tst_QmlPages::settingsSaveWritesThePageValues()
{
    // Starting values that each differ from the result: the unit goes from MHZ to the next entry,
    // TESLA at index 1, the legacy format from off to on, and the count from 10 to 25. Recovery is
    // on because the count field is hidden without it.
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
    // The text is replaced as a whole, and Return then ends the edit as a user would.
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
    // Puts the unit back to MHZ, since the preferences outlive this test.
    prefs()->setFieldUnit(CUnit::MHZ);
    prefs()->saveSettings();
}

// A count typed beyond the int property's range is red and stored nowhere: Save writes the
// value the page had.
void tst_QmlPages::settingsKeepAWholeNumberBeyondItsRange()
{
    prefs()->setRecoveryEnabled(true);
    prefs()->setRecoveryMaxUnsavedMeasurements(10);
    prefs()->saveSettings();
    openSettingsPage();
    auto* maxField = item(QStringLiteral("recoveryMaxField"));
    auto* input = maxField->findChild<QQuickItem*>(QStringLiteral("valueTextField"));
    // A mouse click needs a position inside the window, so the field is brought into view before
    // it is clicked.
    CPagesOnBench::ensureVisibleIn(input);
    m_Bench->settle();
    m_Bench->click(input);
    QTRY_VERIFY(input->hasActiveFocus());
    // Selects the old 10, so that the digits typed next replace it and are not added to it.
    QTest::keyClick(m_Bench->view(), Qt::Key_A, Qt::ControlModifier);
    // Typed key by key, so the input passes through the field's own key handling. 3000000000 is a
    // whole number, but lies above 2147483647, the largest 32-bit int.
    for (const char digit : QByteArray("3000000000"))
        QTest::keyClick(m_Bench->view(), digit);
    QTest::keyClick(m_Bench->view(), Qt::Key_Return);
    QCOMPARE(m_Settings->RecoveryMaxUnsavedMeasurements(), 10);
    QVERIFY(!maxField->property("valid").toBool());
    QCOMPARE(input->property("color").value<QColor>(), QColor(Qt::red));
    m_Bench->click(item(QStringLiteral("saveButton")));
    QCOMPARE(prefs()->RecoveryMaxUnsavedMeasurements(), 10);
    QVERIFY(fileBytes(userFile()).contains("RecoveryMaxUnsavedMeasurements=10"));
}

// The field-unit list opened with a click and walked with Down: the highlighted entry is dark
// text on the selected-row colour (a screenshot shows it).
void tst_QmlPages::dropDownListIsReadable()
{
    // Puts the current entry at index 0, so that one press of Down highlights index 1.
    prefs()->setFieldUnit(CUnit::MHZ);
    openSettingsPage();
    QQuickItem* box = combo(QStringLiteral("fieldUnitCombo"));
    m_Bench->settle();
    m_Bench->click(box);
    QObject* popup = box->property("popup").value<QObject*>();
    QVERIFY(popup);
    // A popup counts as opened only when its opening transition is over; the test waits for that
    // before it sends the key.
    QTRY_VERIFY(popup->property("opened").toBool());
    QTest::keyClick(m_Bench->view(), Qt::Key_Down);
    QTRY_COMPARE(box->property("highlightedIndex").toInt(), 1);
    m_Bench->settle();
    QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
    QQuickItem* entry = nullptr;
    // invokeMethod() reports only whether the call was made. itemAtIndex() returns null if the
    // view has no item for that index, so the entry is checked separately.
    QVERIFY(QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, entry), Q_ARG(int, 1)));
    QVERIFY(entry && entry->property("highlighted").toBool());
    const QColor background = CPagesOnBench::findItem(entry, QStringLiteral("entryBackground"))->property("color").value<QColor>();
    const QColor text = CPagesOnBench::findItem(entry, QStringLiteral("entryText"))->property("color").value<QColor>();
    QCOMPARE(background, QColor(QStringLiteral("#77c3ff")));
    QCOMPARE(text, QColor(Qt::black));
    // On screen too: the entry's pixels hold both colours.
    const QImage image = m_Bench->view()->grabWindow();
    // Scene coordinates are used directly as image pixels, which holds at a device pixel ratio of
    // 1. The intersection keeps pixelColor() within the image if the entry reaches past its edge.
    const QRect area = entry->mapRectToScene(QRectF(0, 0, entry->width(), entry->height())).toRect() & image.rect();
    int dark = 0;
    int highlight = 0;
    // QRect's bottom() and right() are the last row and column inside the rectangle, hence the <=
    // in both loops.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
        {
            const QColor pixel = image.pixelColor(x, y);
            // Lightness runs from 0 to 255. A limit of 80 also counts the dark grey edge pixels of
            // smoothed black text, while the background must match exactly.
            dark += pixel.lightness() < 80 ? 1 : 0;
            highlight += pixel == background ? 1 : 0;
        }
    // The highlight must fill more than half of the entry, so that a thin border in that colour is
    // not enough. An entry of 200 by 30 pixels has 6000, of which at least 3001 must match. On
    // failure both counts are printed.
    QVERIFY2(dark > 10 && highlight > area.width() * area.height() / 2, qPrintable(QStringLiteral("%1 %2").arg(dark).arg(highlight)));
    m_Bench->screenshot(QStringLiteral("settings-field-unit-list.png"));
    // Closes the list so that it is not left open over the page for the next test.
    QTest::keyClick(m_Bench->view(), Qt::Key_Escape);
    QTRY_VERIFY(!popup->property("opened").toBool());
}

void tst_QmlPages::restoreDefaultsCancelledLeavesFileAsItWas()
{
    // A folder of the test's own, which differs from the factory value, so that a restore can be
    // seen in the file and on the page.
    prefs()->setExportPath(m_Bench->environment().root() + QStringLiteral("/exports"));
    prefs()->saveSettings();
    openSettingsPage();
    const QByteArray before = fileBytes(userFile());
    // Rules out a file that could not be read, which would make the later comparison with it
    // meaningless.
    QVERIFY(!before.isEmpty());
    CMessageBoxRecorder boxes;
    m_Bench->click(item(QStringLiteral("restoreDefaultsButton")));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().Text, QStringLiteral("Are you sure you want to restore the factory settings ?"));
    // Unanswered, the question takes its default: Cancel.
    QCOMPARE(boxes.last().DefaultButton, QMessageBox::Cancel);
    QCOMPARE(fileBytes(userFile()), before);
    QCOMPARE(item(QStringLiteral("exportFolder"))->property("path").toString(), prefs()->ExportPath());

    // The answer is set before the click, because the question is asked and answered while the
    // click is being handled.
    boxes.answerNext(QMessageBox::Ok);
    m_Bench->click(item(QStringLiteral("restoreDefaultsButton")));
    // No Save is clicked here: confirming the question is enough to change the file.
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
    // The preference itself is read right after the click and without Save, unlike the other
    // settings, which stay on the page until then.
    QVERIFY(prefs()->MaintenanceModeEnabled());
    QCOMPARE(text(), QStringLiteral("Maintenance mode is enabled"));
    QCOMPARE(item(QStringLiteral("maintenanceButton"))->property("text").toString(), QStringLiteral("Disable"));
    // Also leaves maintenance mode off for the tests that follow.
    m_Bench->click(item(QStringLiteral("maintenanceButton")));
    QVERIFY(!prefs()->MaintenanceModeEnabled());
}

void tst_QmlPages::recoveryControlsHideWhileRecoveryIsOff()
{
    prefs()->setRecoveryEnabled(false);
    openSettingsPage();
    QVERIFY(!item(QStringLiteral("recoveryFolder"))->isVisible());
    QVERIFY(!item(QStringLiteral("recoveryMaxField"))->isVisible());
    // Switches recovery on in the view-model only; the folder and the count field must appear at
    // once, before anything is stored.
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
    // recoveryControlsHideWhileRecoveryIsOff() leaves this preference off in memory. Switching it
    // on brings the recovery controls into the screenshot taken below.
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
    // Clearing is passed on as a request to ignore an empty version, so the bench's main
    // view-model must hold exactly one entry, an empty string.
    QCOMPARE(m_Bench->mainViewModel()->ignoredVersions, QStringList{QString()});
    // The row follows the preference, which the main view-model clears.
    prefs()->setIgnoreSpecificVersion(QString());
    QVERIFY(!row->isVisible());
}

void tst_QmlPages::folderChoiceGoesToThePage()
{
    openSettingsPage();
    // The space in the name shows that the folder passes from URL to path unchanged: the page must
    // show "chosen folder", without %20.
    const QString chosen = m_Bench->environment().root() + QStringLiteral("/chosen folder");
    QString asked;
    // The handler stands in for the file dialog, noting the folder it was asked to start in and
    // answering at once. It refers to local variables, so it must be replaced before this function
    // ends.
    const CUtils::FileDialogHandler previous = CUtils::setFileDialogHandler([&](const CUtils::sFileDialogRequest& request) {
        asked = request.Directory;
        return QUrl::fromLocalFile(chosen);
    });
    // Read before the click, which changes it; the dialog must start in the folder chosen so far.
    const QString start = m_Settings->ExportPath();
    QQuickItem* selector = item(QStringLiteral("exportFolder"));
    m_Bench->click(selector->findChild<QQuickItem*>(QStringLiteral("browseButton")));
    CUtils::setFileDialogHandler(previous);
    QCOMPARE(asked, start);
    QCOMPARE(m_Settings->ExportPath(), chosen);
    QCOMPARE(selector->findChild<QQuickItem*>(QStringLiteral("folderPath"))->property("text").toString(), chosen);
    // The choice reaches the page and its view-model, but not the preferences, as Save was not
    // clicked.
    QVERIFY(prefs()->ExportPath() != chosen);
}

// With a file in place of the settings folder, Save on either page writes nothing and says so,
// with the system's reason; once the folder is back, Save writes the file and says it is saved.
void tst_QmlPages::saveReportsAnUnwritableSettingsFolder_data()
{
    // The flag selects the page that the test opens. Each row runs the whole test once, with that
    // page's own two messages.
    QTest::addColumn<bool>("settingsPage");
    QTest::addColumn<QString>("savedText");
    QTest::addColumn<QString>("failedText");
    QTest::newRow("instrument selection") << false << QStringLiteral("Instrument settings saved.")
                                          << QStringLiteral("Instrument settings could not be saved.");
    QTest::newRow("settings") << true << QStringLiteral("KVBTool user settings saved.")
                              << QStringLiteral("KVBTool user settings could not be saved.");
}

void tst_QmlPages::saveReportsAnUnwritableSettingsFolder()
{
    QFETCH(bool, settingsPage);
    QFETCH(QString, savedText);
    QFETCH(QString, failedText);
    // Makes sure the file exists and matches the preferences. The last check relies on this:
    // saving unchanged page values must give the same bytes again.
    QVERIFY(prefs()->saveSettings());
    const QByteArray before = fileBytes(userFile());
    const QString folder = QFileInfo(userFile()).absolutePath();
    if (settingsPage)
        openSettingsPage();
    else
        openConnectionPage();
    // Removed only after the page is open, so that loading the page is not affected and Save is
    // the first to meet the missing folder.
    QVERIFY(QDir(folder).removeRecursively());
    {
        // A plain file under the folder's name makes opening a path below it fail with "Not a
        // directory". Unlike withdrawn write permission, this also stops a process running as
        // root. The inner block closes the file before Save is clicked.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }

    // Both recorders must exist before the click, since the message box and the log entry come up
    // while it is handled.
    CMessageBoxRecorder boxes;
    CLogRecorder log;
    m_Bench->click(item(QStringLiteral("saveButton")));
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(boxes.last().Icon, QMessageBox::Critical);
    QCOMPARE(boxes.last().Text, failedText);
    QCOMPARE(boxes.last().InformativeText,
             QStringLiteral("The settings file %1 could not be written: Not a directory.").arg(userFile()));
    QVERIFY(!log.contains(savedText));
    QVERIFY(log.contains(failedText));
    // The failed Save must leave the obstacle in place and not replace it with a folder.
    QVERIFY(QFileInfo(folder).isFile());

    // Only the obstacle is removed and the folder is not created again, so the next Save has to
    // create it before it can write the file.
    QVERIFY(QFile::remove(folder));
    boxes.clear();
    m_Bench->click(item(QStringLiteral("saveButton")));
    QCOMPARE(boxes.count(), 0);
    QVERIFY(log.contains(savedText));
    QCOMPARE(fileBytes(userFile()), before);
}

// Supplies main(), which creates the application object and runs the slots. The .moc file is
// included after it because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(tst_QmlPages)
#include "tst_QmlPages.moc"
