// A user's journeys through the application as main() runs it (CApplication::run), on the
// default simulated bench, under Xvfb with the xcb platform. Everything happens through input
// at the items' places in the window: clicks, typing, combo entries picked in their lists,
// message boxes and file dialogs answered by their buttons and fields. Models, properties and
// files are only read, to check the results. Each scenario is a process of its own, the
// scenario its first argument:
//   firststart    no settings: connect from the list, choose the default instrument, Save;
//                 then a second run of the program in the same folders ("restart") connects
//                 by itself and opens the search page
//   menu          the menu, the settings, help and about buttons, the status bar's
//                 instrument button, the log bar and the log dialog
//   advanced, drift, mapping, search, positioning, ramping, normalization
//                 the operation page of that name: parameters typed, a bad value refused, a
//                 run with its results, Stop, Save, Load, the leave question; closing the
//                 window with unsaved results (advanced)
// A QML warning during a test fails it.
#include "CApplication.h"
#include "CMainViewModel.h"
#include "KVBAppTest.h"
#include "KVBInput.h"
#include "KVBPageTest.h"

#include <QDateTime>
#include <QFile>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using KVBInput::CDialogAnswers;

namespace {

constexpr int kLongWait = 30000;
constexpr int kRunWait = 60000;

QString testRoot()
{
    return QString::fromLocal8Bit(qgetenv("KVBTOOL_TEST_ROOT"));
}

QString userIni()
{
    return testRoot() + QStringLiteral("/settings/user/Vorquell/KVBTool/KVBToolUserSettings.ini");
}

// An operation page: its scenario, menu entry and object name; whether it saves and loads its
// results and whether Stop asks first.
struct sPage
{
    QString Scenario;
    QString Menu;
    QString Page;
    bool SaveAndLoad;
    bool ConfirmStop;
};

const QList<sPage>& pages()
{
    static const QList<sPage> list{
        {QStringLiteral("advanced"), QStringLiteral("Advanced"), QStringLiteral("advancedPage"), true, true},
        {QStringLiteral("drift"), QStringLiteral("Drift"), QStringLiteral("driftPage"), true, true},
        {QStringLiteral("mapping"), QStringLiteral("Mapping"), QStringLiteral("fieldMappingPage"), true, true},
        {QStringLiteral("search"), QStringLiteral("Search"), QStringLiteral("fieldSearchPage"), false, false},
        {QStringLiteral("positioning"), QStringLiteral("Positioning"), QStringLiteral("positioningPage"), false, false},
        {QStringLiteral("ramping"), QStringLiteral("Ramping"), QStringLiteral("fieldRampingPage"), false, false},
        {QStringLiteral("normalization"), QStringLiteral("Normalization"), QStringLiteral("normalizationPage"), true, true}};
    return list;
}

} // namespace

class tst_KVBToolJourneys : public QObject
{
    Q_OBJECT

public:
    explicit tst_KVBToolJourneys(const QString& scenario)
        : m_Scenario(scenario)
    {
        for (const sPage& page : pages())
            if (page.Scenario == scenario)
                m_Page = page;
    }

private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    // firststart, restart
    void connectFromTheListAndSaveTheDefault();
    void restartConnectsAndOpensSearch();

    // menu
    void menuEntryOpensItsPage_data();
    void menuEntryOpensItsPage();
    void maintenanceModeShowsOnlyNormalization();
    void helpAndAboutButtons();
    void statusBarOpensTheInstrumentSelection();
    void logBarAndLogDialog();

    // operation pages
    void typedParameters();
    void badValueIsRefused();
    void stopAsksFirst();
    void runSaveAndLoad();
    void searchPreset();
    void mappingPositions();
    void driftSlopes();
    void stepByStep();
    void normalizationSequence();
    void normalizationCorrectAndCommit();
    void leaveQuestion();
    // Closes the window: the last test.
    void closingWithUnsavedResults();

private:
    bool scenario(const char* name) const { return m_Scenario == QLatin1String(name); }
    bool operationScenario() const { return !m_Page.Scenario.isEmpty(); }
    QQuickItem* item(const QString& objectName) const { return KVBInput::find(m_Window, objectName); }
    QQuickItem* pageItem(const QString& objectName) const;
    QObject* operation() const;
    void saveScreenshot(const QString& name);
    // Clicks the menu entry and waits for its page and its operation.
    void openPage(const QString& menuEntry, const QString& pageName);
    void typeValue(const QString& box, const QString& field, const QString& text);
    void typePageParameters();
    void startRun(bool endless);
    void stopRun(bool askTwice = true);
    // Save through the save dialog, under that name in the test's home folder, and check the
    // file; then load it back through the load dialog.
    void saveTo(const QString& name);
    void saveAndLoadBack(int measured);
    int measuredCount() const;
    // A chart's series (its first, probe 1) as the chart holds it now: a chart may build its
    // series again, so it is never kept.
    static QObject* seriesOf(QQuickItem* chart, int index = 0);
    // Whether an item at or below `root` shows that text.
    static bool showsText(QQuickItem* root, const QString& text);
    static int pointCount(QQuickItem* chart, int index = 0);

    QString m_Scenario;
    sPage m_Page;
    CApplication* m_App = nullptr;
    CMainViewModel* m_ViewModel = nullptr;
    QQuickWindow* m_Window = nullptr;
    QtMessageHandler m_TestLogHandler = nullptr;
    CDialogAnswers* m_Answers = nullptr;
    QString m_SavedFile;
    // The page the page's controls are looked for on, when not the scenario's.
    QString m_ShownPage;
};

#define CLICK(name) KVB_INPUT(KVBInput::click(m_Window, QStringLiteral(name)))

void tst_KVBToolJourneys::initTestCase()
{
    // Qt Test puts its own handler in place when it starts; the application's stays the one that
    // writes the log and feeds the log bar, behind the check for QML warnings.
    m_TestLogHandler = qInstallMessageHandler(&CApplication::staticMessageHandler);
    m_App = CApplication::application();
    m_ViewModel = m_App->mainViewModel();
    kvbTakeMainWindow(m_App, m_Window);
    KVB_RETURN_IF_FAILED();
    // The user brings the window to the front: key presses go to it.
    m_Window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(m_Window));
    m_Answers = new CDialogAnswers;
    if (operationScenario() || scenario("menu") || scenario("restart"))
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("fieldSearchPage")) != nullptr, kLongWait);
}

void tst_KVBToolJourneys::cleanup()
{
    KVB_VERIFY_NO_QML_WARNINGS();
    if (m_Answers)
    {
        const QStringList unexpected = m_Answers->unexpected();
        const int pending = m_Answers->pendingCount();
        m_Answers->clear();
        QVERIFY2(unexpected.isEmpty(), qPrintable(QStringLiteral("unexpected dialog: ") + unexpected.join(QStringLiteral(" | "))));
        QVERIFY2(pending == 0, qPrintable(QStringLiteral("%1 expected dialogs never came").arg(pending)));
    }
}

void tst_KVBToolJourneys::cleanupTestCase()
{
    delete m_Answers;
    m_Answers = nullptr;
    qInstallMessageHandler(m_TestLogHandler);
}

QQuickItem* tst_KVBToolJourneys::pageItem(const QString& objectName) const
{
    QQuickItem* page = item(m_ShownPage.isEmpty() ? m_Page.Page : m_ShownPage);
    return page ? KVBInput::find(page, objectName, true) : nullptr;
}

QObject* tst_KVBToolJourneys::operation() const
{
    return kvbActiveOperation(m_App);
}

void tst_KVBToolJourneys::saveScreenshot(const QString& name)
{
    kvbSaveScreenshot(m_Window, QStringLiteral("Journey_") + name);
}

void tst_KVBToolJourneys::openPage(const QString& menuEntry, const QString& pageName)
{
    KVB_INPUT(KVBInput::click(m_Window, QStringLiteral("menuButton") + menuEntry));
    QTRY_VERIFY_WITH_TIMEOUT(item(pageName) != nullptr && item(pageName)->isVisible(), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("menuButton") + menuEntry)->property("isCurrentPage").toBool(), kLongWait);
    if (pageName != QLatin1String("settingsPage") && pageName != QLatin1String("instrumentSelectionPage"))
        kvbWaitForReadyOperation(m_App, kLongWait);
}

void tst_KVBToolJourneys::typeValue(const QString& box, const QString& field, const QString& text)
{
    QQuickItem* boxItem = pageItem(box);
    QVERIFY2(boxItem, qPrintable(box));
    QQuickItem* fieldItem = KVBInput::find(boxItem, field, true);
    QVERIFY2(fieldItem, qPrintable(box + QLatin1Char('/') + field));
    QQuickItem* textField = KVBInput::find(fieldItem, QStringLiteral("valueTextField"));
    QVERIFY(textField);
    // The field hands a finished entry over in a QML signal, which has no member pointer.
    QSignalSpy edited(fieldItem, SIGNAL(edited(double)));
    QVERIFY(edited.isValid());
    KVB_INPUT(KVBInput::typeInto(m_Window, textField, text));
    QTRY_COMPARE(edited.count(), 1);
}

// The range around the bench's field, and what else the page needs, typed into its fields.
void tst_KVBToolJourneys::typePageParameters()
{
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("centralField"), QStringLiteral("63.866"));
    KVB_RETURN_IF_FAILED();
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("relativeRangeField"), QStringLiteral("200"));
    KVB_RETURN_IF_FAILED();
    if (m_Page.Scenario != QLatin1String("search"))
    {
        typeValue(QStringLiteral("rangeBox"), QStringLiteral("averagingField"), QStringLiteral("1"));
        KVB_RETURN_IF_FAILED();
    }
    if (m_Page.Scenario == QLatin1String("advanced") || m_Page.Scenario == QLatin1String("drift"))
    {
        // A count as the stop condition.
        QQuickItem* stopCondition = KVBInput::find(pageItem(QStringLiteral("durationBox")), QStringLiteral("stopConditionCheck"));
        QVERIFY(stopCondition);
        if (!stopCondition->property("checked").toBool())
            KVB_INPUT(KVBInput::click(m_Window, stopCondition));
        QTRY_VERIFY(stopCondition->property("checked").toBool());
        KVB_INPUT(KVBInput::click(m_Window, KVBInput::find(pageItem(QStringLiteral("durationBox")), QStringLiteral("countRadio"))));
        typeValue(QStringLiteral("durationBox"), QStringLiteral("countField"), QStringLiteral("3"));
        KVB_RETURN_IF_FAILED();
        typeValue(QStringLiteral("durationBox"), QStringLiteral("periodField"), QStringLiteral("0"));
        KVB_RETURN_IF_FAILED();
    }
    if (m_Page.Scenario == QLatin1String("drift"))
    {
        // A slope from every two measurements.
        typeValue(QStringLiteral("driftBox"), QStringLiteral("samplesField"), QStringLiteral("2"));
        KVB_RETURN_IF_FAILED();
    }
    if (m_Page.Scenario == QLatin1String("mapping"))
    {
        typeValue(QStringLiteral("positionsBox"), QStringLiteral("countField"), QStringLiteral("4"));
        KVB_RETURN_IF_FAILED();
    }
    if (m_Page.Scenario == QLatin1String("ramping"))
    {
        typeValue(QStringLiteral("targetBox"), QStringLiteral("thresholdField"), QStringLiteral("63.85"));
        KVB_RETURN_IF_FAILED();
    }
    if (m_Page.Scenario == QLatin1String("normalization"))
    {
        QQuickItem* average = KVBInput::find(pageItem(QStringLiteral("referenceBox")), QStringLiteral("averageCheck"), true);
        QVERIFY(average);
        if (average->property("checked").toBool())
            KVB_INPUT(KVBInput::click(m_Window, average));
        typeValue(QStringLiteral("referenceBox"), QStringLiteral("referenceField"), QStringLiteral("63.866"));
        KVB_RETURN_IF_FAILED();
        typeValue(QStringLiteral("referenceBox"), QStringLiteral("toleranceField"), QStringLiteral("10"));
        KVB_RETURN_IF_FAILED();
    }
}

QObject* tst_KVBToolJourneys::seriesOf(QQuickItem* chart, int index)
{
    QVariant series;
    if (!chart || !QMetaObject::invokeMethod(chart, "seriesAt", Q_RETURN_ARG(QVariant, series), Q_ARG(QVariant, index)))
        return nullptr;
    return series.value<QObject*>();
}

bool tst_KVBToolJourneys::showsText(QQuickItem* root, const QString& text)
{
    if (!root || !root->isVisible())
        return false;
    if (root->property("text").toString() == text)
        return true;
    for (QQuickItem* child : root->childItems())
        if (showsText(child, text))
            return true;
    return false;
}

int tst_KVBToolJourneys::pointCount(QQuickItem* chart, int index)
{
    QObject* series = seriesOf(chart, index);
    return series ? series->property("count").toInt() : -1;
}

// Measurements kept by the run on the page.
int tst_KVBToolJourneys::measuredCount() const
{
    if (!operation())
        return 0;
    if (m_Page.Scenario == QLatin1String("mapping"))
        return operation()->property("IsPositionMeasured").value<QList<bool>>().count(true);
    return operation()->property("MeasureIndex").toInt();
}

// Start on a page whose parameters are typed; an endless run has no stop condition.
void tst_KVBToolJourneys::startRun(bool endless)
{
    if (m_Page.Scenario == QLatin1String("advanced") || m_Page.Scenario == QLatin1String("drift"))
    {
        QQuickItem* stopCondition = KVBInput::find(pageItem(QStringLiteral("durationBox")), QStringLiteral("stopConditionCheck"));
        QVERIFY(stopCondition);
        if (stopCondition->property("checked").toBool() == endless)
            KVB_INPUT(KVBInput::click(m_Window, stopCondition));
        QTRY_COMPARE(stopCondition->property("checked").toBool(), !endless);
        if (!endless)
            KVB_INPUT(KVBInput::click(m_Window, KVBInput::find(pageItem(QStringLiteral("durationBox")), QStringLiteral("countRadio"))));
    }
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("startButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("SessionInProgress").toBool()
                                 || operation()->property("MeasurementInProgress").toBool() || measuredCount() > 0,
                             kLongWait);
}

// Stop, answered Cancel first (the run goes on) and then Ok where the page asks.
void tst_KVBToolJourneys::stopRun(bool askTwice)
{
    QQuickItem* stop = pageItem(QStringLiteral("stopButton"));
    QVERIFY(stop);
    if (m_Page.ConfirmStop)
    {
        m_Answers->answerBox(QMessageBox::Cancel);
        KVB_INPUT(KVBInput::click(m_Window, stop));
        QVERIFY(m_Answers->allAnswered());
        QCOMPARE(m_Answers->answered().last(), QStringLiteral("Are you sure you want to stop ?"));
        // A chronological run goes on measuring; a mapping stays at its positions.
        const int before = measuredCount();
        if (m_Page.Scenario != QLatin1String("mapping"))
            QTRY_VERIFY_WITH_TIMEOUT(measuredCount() > before, kRunWait);
        QVERIFY(operation()->property("SessionInProgress").toBool());
        if (!askTwice)
            return;
        m_Answers->answerBox(QMessageBox::Ok);
    }
    KVB_INPUT(KVBInput::click(m_Window, stop));
    QVERIFY(m_Answers->allAnswered());
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool()
                                 && !operation()->property("MeasurementInProgress").toBool(),
                             kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(!stop->isEnabled(), kLongWait);
}

void tst_KVBToolJourneys::saveTo(const QString& name)
{
    m_SavedFile = testRoot() + QStringLiteral("/home/") + name;
    QFile::remove(m_SavedFile);
    m_Answers->answerFile(m_SavedFile);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("saveButton"))));
    QVERIFY(m_Answers->allAnswered());
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(m_SavedFile), kLongWait);
    QFile saved(m_SavedFile);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray content = saved.readAll();
    QVERIFY2(content.startsWith("<?xml"), content.left(100).constData());
}

void tst_KVBToolJourneys::saveAndLoadBack(int measured)
{
    saveTo(QStringLiteral("journey_") + m_Page.Scenario + QStringLiteral(".vxr.xml"));
    KVB_RETURN_IF_FAILED();
    // Load it back: the same measurements.
    m_Answers->answerFile(m_SavedFile);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("loadButton"))));
    QVERIFY(m_Answers->allAnswered());
    QTRY_COMPARE_WITH_TIMEOUT(measuredCount(), measured, kLongWait);
    saveScreenshot(m_Page.Scenario + QStringLiteral("_loaded"));
}

// ---- first start and restart ----

void tst_KVBToolJourneys::connectFromTheListAndSaveTheDefault()
{
    if (!scenario("firststart"))
        QSKIP("first start");
    // No default instrument: the selection page, with the bench's main unit in its list.
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("instrumentSelectionPage")) != nullptr, kLongWait);
    QQuickItem* row = nullptr;
    QString label;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            for (int index = 0; index < 10 && !row; ++index)
                if (QQuickItem* candidate = item(QStringLiteral("instrumentRow%1").arg(index)))
                {
                    label = KVBInput::find(candidate, QStringLiteral("instrumentLabel"))->property("text").toString();
                    if (label.contains(QLatin1String("73100042")))
                        row = candidate;
                }
            return row != nullptr;
        }(),
        kLongWait);
    saveScreenshot(QStringLiteral("firststart_selection"));
    // Nothing connected yet: the status bar shows no value, as for the field limits.
    QQuickItem* probes = KVBInput::find(item(QStringLiteral("probesCount")), QStringLiteral("value"));
    QVERIFY(probes);
    QCOMPARE(probes->property("text").toString(), QStringLiteral("--"));
    QQuickItem* connect = KVBInput::find(row, QStringLiteral("connectButton"));
    QCOMPARE(connect->property("text").toString(), QStringLiteral("Connect"));
    KVB_INPUT(KVBInput::click(m_Window, connect));
    QTRY_COMPARE_WITH_TIMEOUT(connect->property("text").toString(), QStringLiteral("Connected"), kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("paSerialNum"))->property("text").toString(), QStringLiteral("1234"), kLongWait);
    // Connecting does not change the default: nothing written until Save.
    QVERIFY(QSettings(userIni(), QSettings::IniFormat).value(QStringLiteral("Instrument/DefaultInstrument")).toString().isEmpty());

    QQuickItem* combo = KVBInput::find(item(QStringLiteral("defaultInstrumentCombo")), QStringLiteral("comboBox"));
    KVB_INPUT(KVBInput::chooseInCombo(m_Window, combo, label));
    QTRY_COMPARE(combo->property("currentText").toString(), label);
    CLICK("saveButton");
    QTRY_COMPARE(QSettings(userIni(), QSettings::IniFormat).value(QStringLiteral("Instrument/DefaultInstrument")).toString(),
                 QString::fromLatin1(kvbBenchMainUnit));
    saveScreenshot(QStringLiteral("firststart_connected"));
}

void tst_KVBToolJourneys::restartConnectsAndOpensSearch()
{
    if (!scenario("restart"))
        QSKIP("second start");
    QTRY_COMPARE_WITH_TIMEOUT(m_ViewModel->ActiveViewName(), QStringLiteral("FieldSearchOperation"), kLongWait);
    QVERIFY(item(QStringLiteral("menuButtonSearch"))->property("isCurrentPage").toBool());
    QTRY_COMPARE_WITH_TIMEOUT(item(QStringLiteral("muSerialNum"))->property("text").toString(), QStringLiteral("73100042"), kLongWait);
    saveScreenshot(QStringLiteral("restart_search"));
}

// ---- menu and buttons ----

void tst_KVBToolJourneys::menuEntryOpensItsPage_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("page");
    // From the search page, each entry in turn; the last one goes back.
    QTest::newRow("positioning") << "Positioning" << "positioningPage";
    QTest::newRow("mapping") << "Mapping" << "fieldMappingPage";
    QTest::newRow("drift") << "Drift" << "driftPage";
    QTest::newRow("ramping") << "Ramping" << "fieldRampingPage";
    QTest::newRow("advanced") << "Advanced" << "advancedPage";
    QTest::newRow("search") << "Search" << "fieldSearchPage";
}

void tst_KVBToolJourneys::menuEntryOpensItsPage()
{
    if (!scenario("menu"))
        QSKIP("menu");
    QFETCH(QString, entry);
    QFETCH(QString, page);
    openPage(entry, page);
    KVB_RETURN_IF_FAILED();
    // Only that entry is marked current.
    for (const char* other : {"Search", "Positioning", "Mapping", "Drift", "Ramping", "Advanced"})
        QCOMPARE(item(QStringLiteral("menuButton") + QLatin1String(other))->property("isCurrentPage").toBool(),
                 entry == QLatin1String(other));
    saveScreenshot(QStringLiteral("menu_") + page);
}

void tst_KVBToolJourneys::maintenanceModeShowsOnlyNormalization()
{
    if (!scenario("menu"))
        QSKIP("menu");
    CLICK("settingsButton");
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("settingsPage")) != nullptr, kLongWait);
    for (const char* entry : {"Search", "Advanced"})
        QVERIFY(!item(QStringLiteral("menuButton") + QLatin1String(entry))->property("isCurrentPage").toBool());
    saveScreenshot(QStringLiteral("menu_settingsPage"));
    CLICK("maintenanceButton");
    QTRY_VERIFY(item(QStringLiteral("menuButtonNormalization"))->isVisible());
    for (const char* entry : {"Search", "Positioning", "Mapping", "Drift", "Ramping", "Advanced"})
        QVERIFY2(!item(QStringLiteral("menuButton") + QLatin1String(entry))->isVisible(), entry);
    openPage(QStringLiteral("Normalization"), QStringLiteral("normalizationPage"));
    KVB_RETURN_IF_FAILED();
    saveScreenshot(QStringLiteral("menu_normalizationPage"));
    // Back to the normal mode through the settings page.
    CLICK("settingsButton");
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("settingsPage")) != nullptr, kLongWait);
    CLICK("maintenanceButton");
    QTRY_VERIFY(!item(QStringLiteral("menuButtonNormalization"))->isVisible());
    QVERIFY(item(QStringLiteral("menuButtonSearch"))->isVisible());
    openPage(QStringLiteral("Search"), QStringLiteral("fieldSearchPage"));
}

void tst_KVBToolJourneys::helpAndAboutButtons()
{
    if (!scenario("menu"))
        QSKIP("menu");
    openPage(QStringLiteral("Advanced"), QStringLiteral("advancedPage"));
    KVB_RETURN_IF_FAILED();
    // No help files beside this build: the page's help is named in the error box.
    m_Answers->answerBox(QMessageBox::Ok);
    CLICK("helpButton");
    QVERIFY(m_Answers->allAnswered());
    QCOMPARE(m_Answers->answered().last(), QStringLiteral("Could not open help"));

    CLICK("aboutButton");
    QObject* about = m_Window->findChild<QObject*>(QStringLiteral("aboutDialog"));
    QVERIFY(about);
    QTRY_VERIFY(about->property("opened").toBool());
    QCOMPARE(item(QStringLiteral("aboutTitle"))->property("text").toString(), QStringLiteral("Vorquell KVBTool v10.2.1 (2019)"));
    saveScreenshot(QStringLiteral("menu_about"));
    CLICK("aboutOkButton");
    QTRY_VERIFY(!about->property("visible").toBool());
}

void tst_KVBToolJourneys::statusBarOpensTheInstrumentSelection()
{
    if (!scenario("menu"))
        QSKIP("menu");
    CLICK("instrumentSelectionButton");
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("instrumentSelectionPage")) != nullptr, kLongWait);
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("Connection"));
    for (const char* entry : {"Search", "Advanced"})
        QVERIFY(!item(QStringLiteral("menuButton") + QLatin1String(entry))->property("isCurrentPage").toBool());
    // The connected unit shows as such.
    QTRY_COMPARE_WITH_TIMEOUT(KVBInput::find(item(QStringLiteral("instrumentRow0")), QStringLiteral("connectButton"))
                                  ->property("text").toString(),
                              QStringLiteral("Connected"), kLongWait);
    saveScreenshot(QStringLiteral("menu_instrumentSelectionPage"));
}

void tst_KVBToolJourneys::logBarAndLogDialog()
{
    if (!scenario("menu"))
        QSKIP("menu");
    QObject* dialog = m_Window->findChild<QObject*>(QStringLiteral("logDialog"));
    QVERIFY(dialog);
    // Opened, Escape closes it at once.
    CLICK("logBarArea");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QTest::keyClick(m_Window, Qt::Key_Escape);
    QTRY_VERIFY(!dialog->property("visible").toBool());

    CLICK("logBarArea");
    QTRY_VERIFY(dialog->property("opened").toBool());
    QObject* list = item(QStringLiteral("logList"));
    QVERIFY(list);
    const int all = list->property("count").toInt();
    QVERIFY(all > 1);

    // The search text filters the list as it is typed.
    QQuickItem* search = item(QStringLiteral("searchField"));
    KVB_INPUT(KVBInput::typeInto(m_Window, search, QStringLiteral("Select your instrument"), false));
    QTRY_COMPARE(search->property("text").toString(), QStringLiteral("Select your instrument"));
    QTRY_VERIFY(list->property("count").toInt() >= 1 && list->property("count").toInt() < all);
    saveScreenshot(QStringLiteral("menu_logdialog_search"));
    KVB_INPUT(KVBInput::typeInto(m_Window, search, QString(), false));
    QTRY_COMPARE(list->property("count").toInt(), all);

    // A higher minimum level shows fewer entries; Info shows them again.
    QQuickItem* level = item(QStringLiteral("levelComboBox"));
    KVB_INPUT(KVBInput::chooseInCombo(m_Window, level, QStringLiteral("Critical")));
    QTRY_VERIFY(list->property("count").toInt() < all);
    KVB_INPUT(KVBInput::chooseInCombo(m_Window, level, QStringLiteral("Info")));
    QTRY_VERIFY(list->property("count").toInt() >= all);

    CLICK("closeButton");
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

// ---- operation pages ----

void tst_KVBToolJourneys::typedParameters()
{
    if (!operationScenario())
        QSKIP("operation pages");
    if (m_Page.Scenario == QLatin1String("normalization"))
    {
        CLICK("settingsButton");
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("settingsPage")) != nullptr, kLongWait);
        CLICK("maintenanceButton");
    }
    if (m_Page.Scenario != QLatin1String("search"))
        openPage(m_Page.Menu, m_Page.Page);
    KVB_RETURN_IF_FAILED();
    if (m_Page.Scenario == QLatin1String("normalization"))
        QTRY_VERIFY_WITH_TIMEOUT(operation()->property("NormalizationInitDone").toBool(), kLongWait);
    typePageParameters();
    KVB_RETURN_IF_FAILED();
    QObject* range = operation()->property("RangeParameters").value<QObject*>();
    QVERIFY(range);
    QCOMPARE(range->property("Fcentral").toDouble(), 63.866);
    QCOMPARE(range->property("RelativeRange").toDouble(), 200.0);
    QVERIFY(std::abs(range->property("Fmin").toDouble() - 63.866 * (1 - 200e-6)) < 1e-6);
    // What else was typed reached the page's parameters.
    const auto parameter = [this](const char* group, const char* name) {
        QObject* parameters = operation()->property(group).value<QObject*>();
        return parameters ? parameters->property(name) : QVariant();
    };
    if (m_Page.Scenario == QLatin1String("advanced") || m_Page.Scenario == QLatin1String("drift"))
    {
        QCOMPARE(parameter("DurationParameters", "MeasurementCount").toInt(), 3);
        QCOMPARE(parameter("DurationParameters", "MinimalPeriod").toDouble(), 0.0);
        QCOMPARE(parameter("DurationParameters", "StopCondition").toBool(), true);
        QCOMPARE(parameter("DurationParameters", "StopConditionIsDuration").toBool(), false);
    }
    if (m_Page.Scenario == QLatin1String("drift"))
        QCOMPARE(parameter("DriftParameters", "SlopeCalculationSamples").toInt(), 2);
    if (m_Page.Scenario == QLatin1String("mapping"))
        QCOMPARE(parameter("PositionsParameters", "PositionsCount").toInt(), 4);
    if (m_Page.Scenario == QLatin1String("ramping"))
        QCOMPARE(parameter("TargetParameters", "Threshold").toDouble(), 63.85);
    if (m_Page.Scenario == QLatin1String("normalization"))
    {
        QCOMPARE(parameter("ReferenceParameters", "UsePAAverage").toBool(), false);
        QCOMPARE(parameter("ReferenceParameters", "ReferenceFreq").toDouble(), 63.866);
        QCOMPARE(parameter("ReferenceParameters", "RelativeTolerance").toDouble(), 10.0);
    }
    QTRY_VERIFY(pageItem(QStringLiteral("startButton"))->isEnabled());
    saveScreenshot(m_Page.Scenario + QStringLiteral("_parameters"));
    // Nothing measured yet.
    if (m_Page.Scenario == QLatin1String("normalization"))
    {
        QQuickItem* table = pageItem(QStringLiteral("normalizationTable"));
        QVERIFY(table);
        QVERIFY(!showsText(table, QStringLiteral("nan")));
    }
}

void tst_KVBToolJourneys::badValueIsRefused()
{
    if (!operationScenario())
        QSKIP("operation pages");
    QQuickItem* field = KVBInput::find(pageItem(QStringLiteral("rangeBox")), QStringLiteral("centralField"), true);
    QVERIFY(field);
    QQuickItem* text = KVBInput::find(field, QStringLiteral("valueTextField"));
    QQuickItem* start = pageItem(QStringLiteral("startButton"));
    // Far beyond the probe array's range: shown red, Start disabled.
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("centralField"), QStringLiteral("1000"));
    KVB_RETURN_IF_FAILED();
    QTRY_VERIFY(!field->property("valid").toBool());
    QCOMPARE(text->property("color").value<QColor>(), QColor(Qt::red));
    QTRY_VERIFY(!start->isEnabled());
    saveScreenshot(m_Page.Scenario + QStringLiteral("_badvalue"));
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("centralField"), QStringLiteral("63.866"));
    KVB_RETURN_IF_FAILED();
    QTRY_VERIFY(field->property("valid").toBool());
    QVERIFY(text->property("color").value<QColor>() != QColor(Qt::red));
    QTRY_VERIFY(start->isEnabled());

    // An unreadable entry: the old text comes back, red; a readable entry clears it.
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("centralField"), QStringLiteral("x"));
    KVB_RETURN_IF_FAILED();
    QTRY_VERIFY(!field->property("valid").toBool());
    QTRY_VERIFY(!start->isEnabled());
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("centralField"), QStringLiteral("63.866"));
    KVB_RETURN_IF_FAILED();
    QVERIFY(field->property("valid").toBool());
    // Another value first, then the range again.
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("centralField"), QStringLiteral("63.867"));
    KVB_RETURN_IF_FAILED();
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("centralField"), QStringLiteral("63.866"));
    KVB_RETURN_IF_FAILED();
    QTRY_VERIFY(field->property("valid").toBool());
    QTRY_VERIFY(start->isEnabled());
}

void tst_KVBToolJourneys::stopAsksFirst()
{
    if (!operationScenario())
        QSKIP("operation pages");
    if (m_Page.Scenario == QLatin1String("search") || m_Page.Scenario == QLatin1String("normalization"))
        QSKIP("a search ends by itself; a normalization measures one probe per Start");
    startRun(true);
    KVB_RETURN_IF_FAILED();
    QTRY_VERIFY_WITH_TIMEOUT(measuredCount() >= 1 || m_Page.Scenario == QLatin1String("ramping"), kRunWait);
    // Results arrive in the page's views.
    if (m_Page.Scenario == QLatin1String("positioning"))
    {
        // The chart's value axis follows the field measured.
        QTRY_VERIFY_WITH_TIMEOUT(measuredCount() >= 2, kRunWait);
        QQuickItem* chart = pageItem(QStringLiteral("positioningChart"));
        QVERIFY(chart);
        QTRY_VERIFY_WITH_TIMEOUT(chart->property("valueMin").toDouble() > 63.8 && chart->property("valueMax").toDouble() < 63.9,
                                 kLongWait);
        QVERIFY(KVBInput::waitForFrame(m_Window));
    }
    if (m_Page.Scenario == QLatin1String("ramping"))
        QTRY_VERIFY_WITH_TIMEOUT(KVBInput::find(pageItem(QStringLiteral("rampingGauge")), QStringLiteral("valueDisplayer"))
                                         ->property("text").toString()
                                     != QLatin1String("--"),
                                 kLongWait);
    saveScreenshot(m_Page.Scenario + QStringLiteral("_running"));
    // A mapping's session goes on to its other positions.
    stopRun(m_Page.Scenario != QLatin1String("mapping"));
    KVB_RETURN_IF_FAILED();
    // The stopped run's results are kept: saved before the next Start.
    if (m_Page.SaveAndLoad && m_Page.Scenario != QLatin1String("mapping"))
        saveTo(QStringLiteral("journey_") + m_Page.Scenario + QStringLiteral("_stopped.vxr.xml"));
}

void tst_KVBToolJourneys::runSaveAndLoad()
{
    if (!operationScenario())
        QSKIP("operation pages");
    if (!m_Page.SaveAndLoad)
        QSKIP("the page keeps no results");
    if (m_Page.Scenario == QLatin1String("normalization"))
        QSKIP("not yet");
    // A run of three measurements (a mapping: its positions) that ends by itself.
    if (m_Page.Scenario != QLatin1String("mapping"))
    {
        m_Answers->answerBox(QMessageBox::Ok);
        startRun(false);
        KVB_RETURN_IF_FAILED();
        QVERIFY(m_Answers->allAnswered(kRunWait * 2));
        QCOMPARE(m_Answers->answered().last(), QStringLiteral("Measure has finished"));
        QCOMPARE(measuredCount(), 3);
        // The time chart: one series per probe with the three measurements.
        KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("timeTab"))));
        QTRY_VERIFY_WITH_TIMEOUT(pageItem(QStringLiteral("timeChart")) != nullptr, kLongWait);
        QQuickItem* chart = pageItem(QStringLiteral("timeChart"));
        QTRY_VERIFY(chart->property("seriesCount").toInt() > 0);
        QTRY_COMPARE(pointCount(chart), 3);
        saveScreenshot(m_Page.Scenario + QStringLiteral("_time"));
        // The chart's series go with its tab.
        const auto timeOf = [chart](int index) {
            QPointF point;
            QMetaObject::invokeMethod(seriesOf(chart), "at", Q_RETURN_ARG(QPointF, point), Q_ARG(int, index));
            return QDateTime::fromMSecsSinceEpoch(qint64(point.x())).toString(QStringLiteral("hh:mm:ss.zzz"));
        };
        const QString firstTime = timeOf(0);
        const QString lastTime = timeOf(2);
        if (m_Page.Scenario == QLatin1String("advanced"))
        {
            KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("tableTab"))));
            QTRY_VERIFY_WITH_TIMEOUT(pageItem(QStringLiteral("measurementsTable")) != nullptr, kLongWait);
            QQuickItem* table = pageItem(QStringLiteral("measurementsTable"));
            QTRY_COMPARE(table->property("rowCount").toInt(), 32);
            QTRY_COMPARE_WITH_TIMEOUT(pageItem(QStringLiteral("viewLoader"))->property("status").toInt(), 1, kLongWait);
            QVERIFY(KVBInput::waitForFrame(m_Window));
            saveScreenshot(m_Page.Scenario + QStringLiteral("_table"));
            // The rows are those of the measurement the selector names (the latest): probe 1's
            // time is the time of its third point in the time chart.
            const auto shown = [table](const QString& text) { return showsText(table, text); };
            QVERIFY2(shown(firstTime) || shown(lastTime), qPrintable(firstTime + QLatin1Char(' ') + lastTime));
            QVERIFY2(shown(lastTime), qPrintable(lastTime));
        }
    }
    else
    {
        return;
    }
    saveAndLoadBack(3);
}

void tst_KVBToolJourneys::searchPreset()
{
    if (!scenario("search"))
        QSKIP("search page");
    QQuickItem* frequency = pageItem(QStringLiteral("frequencyDisplayer"));
    QVERIFY(frequency);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("startButton"))));
    QTRY_COMPARE_WITH_TIMEOUT(operation()->property("ProgressPercent").toInt(), 100, kRunWait);
    QTRY_VERIFY(frequency->property("text").toString() != QLatin1String("--"));
    QVERIFY2(frequency->property("text").toString().startsWith(QLatin1String("63.8")), qPrintable(frequency->property("text").toString()));
    saveScreenshot(QStringLiteral("search_result"));
    QQuickItem* preset = pageItem(QStringLiteral("saveAsPresetButton"));
    KVB_INPUT(KVBInput::click(m_Window, preset));
    QTRY_VERIFY(!preset->isEnabled());
    // The advanced page's range takes the preset.
    openPage(QStringLiteral("Advanced"), QStringLiteral("advancedPage"));
    KVB_RETURN_IF_FAILED();
    m_ShownPage = QStringLiteral("advancedPage");
    typeValue(QStringLiteral("rangeBox"), QStringLiteral("relativeRangeField"), QStringLiteral("500"));
    KVB_RETURN_IF_FAILED();
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("presetButton"))));
    QObject* range = operation()->property("RangeParameters").value<QObject*>();
    QTRY_VERIFY(std::abs(range->property("Fcentral").toDouble() - 63.866) < 0.01);
    QTRY_VERIFY(range->property("RelativeRange").toDouble() != 500.0);
}

// Four positions; Start measures the current one, a click on a row makes another current. The
// measured positions are saved and loaded back.
void tst_KVBToolJourneys::mappingPositions()
{
    if (!scenario("mapping"))
        QSKIP("mapping page");
    QCOMPARE(operation()->property("TotalPositionsCount").toInt(), 4);
    QVERIFY(operation()->property("IsPositionMeasured").value<QList<bool>>().value(0));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    KVB_INPUT(KVBInput::click(m_Window, QStringLiteral("positionRow2")));
    QTRY_COMPARE(operation()->property("CurrentPosition").toInt(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(pageItem(QStringLiteral("startButton"))->isEnabled(), kLongWait);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("startButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("IsPositionMeasured").value<QList<bool>>().value(2), kRunWait);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    QCOMPARE(measuredCount(), 2);
    // The angular chart: one series per probe, a point at each measured position.
    QQuickItem* chart = pageItem(QStringLiteral("angularChart"));
    QVERIFY(chart);
    QTRY_COMPARE(chart->property("seriesCount").toInt(), 32);
    QTRY_COMPARE(pointCount(chart), 2);
    QQuickItem* row2 = pageItem(QStringLiteral("positionRow2"));
    QTRY_VERIFY(KVBInput::find(row2, QStringLiteral("positionStatus"))->property("source").toString().endsWith(QLatin1String("Check.svg")));
    saveScreenshot(QStringLiteral("mapping_positions"));
    m_Answers->answerBox(QMessageBox::Ok);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("stopButton"))));
    QVERIFY(m_Answers->allAnswered());
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    saveAndLoadBack(2);
    KVB_RETURN_IF_FAILED();
    QVERIFY(operation()->property("IsPositionMeasured").value<QList<bool>>().value(2));
}

void tst_KVBToolJourneys::driftSlopes()
{
    if (!scenario("drift"))
        QSKIP("drift page");
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("slopeTab"))));
    QTRY_VERIFY_WITH_TIMEOUT(pageItem(QStringLiteral("slopeChart")) != nullptr, kLongWait);
    // The loaded run's slopes: measurements 2 and 3 of each probe have one.
    QQuickItem* chart = pageItem(QStringLiteral("slopeChart"));
    QTRY_VERIFY(chart->property("seriesCount").toInt() > 0);
    QTRY_COMPARE(pointCount(chart), 2);
    QVERIFY(KVBInput::waitForFrame(m_Window));
    saveScreenshot(QStringLiteral("drift_slopes"));
}

void tst_KVBToolJourneys::stepByStep()
{
    if (!scenario("advanced"))
        QSKIP("advanced page");
    QQuickItem* step = KVBInput::find(pageItem(QStringLiteral("durationBox")), QStringLiteral("stepByStepCheck"));
    KVB_INPUT(KVBInput::click(m_Window, step));
    QTRY_VERIFY(step->property("checked").toBool());
    QQuickItem* start = pageItem(QStringLiteral("startButton"));
    KVB_INPUT(KVBInput::click(m_Window, start));
    QTRY_COMPARE_WITH_TIMEOUT(start->property("text").toString(), QStringLiteral("Step"), kLongWait);
    QTRY_COMPARE_WITH_TIMEOUT(measuredCount(), 1, kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), kLongWait);
    KVB_INPUT(KVBInput::click(m_Window, start));
    QTRY_COMPARE_WITH_TIMEOUT(measuredCount(), 2, kLongWait);
    saveScreenshot(QStringLiteral("advanced_step"));
    m_Answers->answerBox(QMessageBox::Ok);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("stopButton"))));
    QVERIFY(m_Answers->allAnswered());
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    KVB_INPUT(KVBInput::click(m_Window, step));
    QTRY_VERIFY(!step->property("checked").toBool());
}

// The sequence pop-up: saved to a file, a sequence with a repeated probe refused, the file
// loaded back, a sequence of its own accepted.
void tst_KVBToolJourneys::normalizationSequence()
{
    if (!scenario("normalization"))
        QSKIP("normalization page");
    QObject* popup = item(m_Page.Page)->property("sequencePopup").value<QObject*>();
    QVERIFY(popup);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("editSequenceButton"))));
    QTRY_VERIFY(popup->property("opened").toBool());
    QQuickItem* text = item(QStringLiteral("sequenceText"));
    QVERIFY(text);
    const QString initial = text->property("text").toString();
    QVERIFY2(initial.startsWith(QLatin1String("1\n2\n")), qPrintable(initial));

    const QString file = testRoot() + QStringLiteral("/home/journey_sequence.txt");
    QFile::remove(file);
    m_Answers->answerFile(file);
    CLICK("sequenceSaveButton");
    QVERIFY(m_Answers->allAnswered());
    QTRY_VERIFY(QFile::exists(file));
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly | QIODevice::Text));
    QCOMPARE(QString::fromUtf8(saved.readAll()), initial);

    // A probe twice: refused, the pop-up stays open with the text typed.
    KVB_INPUT(KVBInput::typeInto(m_Window, text, QStringLiteral("2\n2\n1"), false));
    QTRY_COMPARE(text->property("text").toString(), QStringLiteral("2\n2\n1"));
    m_Answers->answerBox(QMessageBox::Ok);
    CLICK("sequenceOkButton");
    QVERIFY(m_Answers->allAnswered());
    QCOMPARE(m_Answers->answered().last(), QStringLiteral("Validation error"));
    QVERIFY(popup->property("opened").toBool());
    QCOMPARE(text->property("text").toString(), QStringLiteral("2\n2\n1"));
    saveScreenshot(QStringLiteral("normalization_sequence"));

    m_Answers->answerFile(file);
    CLICK("sequenceLoadButton");
    QVERIFY(m_Answers->allAnswered());
    QTRY_COMPARE(text->property("text").toString(), initial);

    // The probes from the last to the first: accepted, the pop-up closes, the first probe
    // measured is the last one.
    QStringList reversed;
    for (int probe = 32; probe >= 1; --probe)
        reversed << QString::number(probe);
    KVB_INPUT(KVBInput::typeInto(m_Window, text, reversed.join(QLatin1Char('\n')), false));
    CLICK("sequenceOkButton");
    QTRY_VERIFY(!popup->property("visible").toBool());
    QObject* viewModel = kvbActivePageViewModel(m_App);
    QVERIFY(viewModel->property("Sequence").toString().startsWith(QLatin1String("32\n31\n")));
    QTRY_COMPARE(operation()->property("CurrentProbe").toInt(), 32);
}

// Every probe measured (Start, Step...), Stop answered Cancel once, the out-of-tolerance probes
// auto-corrected, a correction typed into the table, then the commit and its report saved.
void tst_KVBToolJourneys::normalizationCorrectAndCommit()
{
    if (!scenario("normalization"))
        QSKIP("normalization page");
    QQuickItem* start = pageItem(QStringLiteral("startButton"));
    KVB_INPUT(KVBInput::click(m_Window, start));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("SessionInProgress").toBool(), kLongWait);
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("MeasurementInProgress").toBool(), kLongWait);
    m_Answers->answerBox(QMessageBox::Cancel);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("stopButton"))));
    QVERIFY(m_Answers->allAnswered());
    QVERIFY(operation()->property("SessionInProgress").toBool());
    // "Auto-correct all" brings the measured probe to the reference: it is measured again.
    QObject* viewModel = kvbActivePageViewModel(m_App);
    const auto corrections = [viewModel] {
        QList<double> values;
        for (QObject* result : viewModel->property("NormProbeResults").value<QList<QObject*>>())
            values << result->property("Correction").toDouble();
        return values;
    };
    const QList<double> beforeAll = corrections();
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("autoCorrectAllButton"))));
    QTRY_VERIFY(corrections() != beforeAll);
    QCOMPARE(operation()->property("ProbesValidated").toInt(), 0);


    const auto measureUntilValidated = [&] {
        kvbMeasureUntilValidated(
            operation(), 32, start, [this] { return pageItem(QStringLiteral("autoCorrectButton")); },
            [this](QQuickItem* target) { KVB_INPUT(KVBInput::click(m_Window, target)); }, kLongWait);
    };
    measureUntilValidated();
    KVB_RETURN_IF_FAILED();
    saveScreenshot(QStringLiteral("normalization_validated"));

    // Probe 1's correction typed 2 Hz higher into its cell: it is to be measured again.
    QObject* first = nullptr;
    for (QObject* result : viewModel->property("NormProbeResults").value<QList<QObject*>>())
        if (result->property("ProbeNumber").toInt() == 1)
            first = result;
    QVERIFY(first);
    const double before = first->property("Correction").toDouble();
    // The table makes only the rows in view (in the order of the sequence): the wheel brings
    // probe 1's row in, down first, then up.
    QQuickItem* cell = nullptr;
    for (int turn = 0; turn < 40 && !cell; ++turn)
    {
        for (int row = 0; row < 32 && !cell; ++row)
        {
            QQuickItem* candidate = item(QStringLiteral("correctionEditor%1").arg(row));
            if (candidate && candidate->isVisible() && candidate->property("result").value<QObject*>() == first)
                cell = candidate;
        }
        if (!cell)
        {
            KVBInput::wheel(m_Window, pageItem(QStringLiteral("normalizationTable")), turn < 20 ? -1 : 1);
            QTest::qWait(50);
        }
    }
    QVERIFY(cell);
    KVB_INPUT(KVBInput::click(m_Window, cell));
    QQuickItem* input = KVBInput::find(cell, QStringLiteral("correctionInput"));
    QTRY_VERIFY(input->isVisible() && input->hasActiveFocus());
    const QString typed = QString::number(before * 1e6 + 2.0, 'f', 3);
    KVB_INPUT(KVBInput::typeInto(m_Window, input, typed));
    // The editor keeps the correction to the hundredth of a hertz.
    QTRY_VERIFY(std::abs(first->property("Correction").toDouble() - before - 2e-6) < 1e-8);
    QTRY_VERIFY(operation()->property("ProbesValidated").toInt() < 32);
    measureUntilValidated();
    KVB_RETURN_IF_FAILED();

    // The commit writes the table; its box offers to save the report, through the save dialog.
    const QString report = testRoot() + QStringLiteral("/home/journey_report.nrm.xml");
    QFile::remove(report);
    m_Answers->answerBox(QMessageBox::Save);
    m_Answers->answerFile(report);
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("commitEepromButton"))));
    QVERIFY(m_Answers->allAnswered(kLongWait));
    QVERIFY(m_Answers->answered().contains(QStringLiteral("Correction table written to Prob-Array EEPROM.")));
    QTRY_VERIFY_WITH_TIMEOUT(operation()->property("CorrectionsCommited").toBool(), kLongWait);
    QTRY_VERIFY(pageItem(QStringLiteral("savedInPaLabel")) != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(report), kLongWait);
    QFile saved(report);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QVERIFY(saved.readAll().startsWith("<?xml"));
    saveScreenshot(QStringLiteral("normalization_committed"));
    // Committed: Stop asks nothing.
    KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("stopButton"))));
    QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
}

// With unsaved results, another menu entry asks first: Cancel stays, Ok leaves.
void tst_KVBToolJourneys::leaveQuestion()
{
    if (!operationScenario())
        QSKIP("operation pages");
    if (!m_Page.SaveAndLoad || m_Page.Scenario == QLatin1String("normalization"))
        QSKIP("the page keeps no results");
    // The step-by-step run (advanced) or the mapping's positions left results unsaved; other
    // pages measure once more.
    if (m_Page.Scenario == QLatin1String("drift"))
    {
        startRun(true);
        KVB_RETURN_IF_FAILED();
        QTRY_VERIFY_WITH_TIMEOUT(measuredCount() >= 1, kRunWait);
        m_Answers->answerBox(QMessageBox::Ok);
        KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("stopButton"))));
        QVERIFY(m_Answers->allAnswered());
        QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    }
    if (m_Page.Scenario == QLatin1String("mapping"))
    {
        KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("startButton"))));
        QTRY_VERIFY_WITH_TIMEOUT(measuredCount() >= 1 && !operation()->property("MeasurementInProgress").toBool(), kRunWait);
        m_Answers->answerBox(QMessageBox::Ok);
        KVB_INPUT(KVBInput::click(m_Window, pageItem(QStringLiteral("stopButton"))));
        QVERIFY(m_Answers->allAnswered());
        QTRY_VERIFY_WITH_TIMEOUT(!operation()->property("SessionInProgress").toBool(), kLongWait);
    }
    const QString other = m_Page.Scenario == QLatin1String("advanced") ? QStringLiteral("Drift") : QStringLiteral("Advanced");
    m_Answers->answerBox(QMessageBox::Cancel);
    KVB_INPUT(KVBInput::click(m_Window, QStringLiteral("menuButton") + other));
    QVERIFY(m_Answers->allAnswered());
    QCOMPARE(m_Answers->answered().last(), QStringLiteral("Are you sure you want to quit the current operation ?"));
    QTest::qWait(200);
    QVERIFY(item(QStringLiteral("menuButton") + m_Page.Menu)->property("isCurrentPage").toBool());
    QVERIFY(item(m_Page.Page) != nullptr);

    if (m_Page.Scenario == QLatin1String("advanced"))
        return; // the window's close question comes next
    m_Answers->answerBox(QMessageBox::Ok);
    KVB_INPUT(KVBInput::click(m_Window, QStringLiteral("menuButton") + other));
    QVERIFY(m_Answers->allAnswered());
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("menuButton") + other)->property("isCurrentPage").toBool(), kLongWait);
}

// The window's close request (what the window manager sends) with unsaved results: Cancel
// keeps the window, Ok ends the program.
void tst_KVBToolJourneys::closingWithUnsavedResults()
{
    if (!scenario("advanced"))
        QSKIP("advanced page");
    m_Answers->answerBox(QMessageBox::Cancel);
    {
        QCloseEvent close;
        QCoreApplication::sendEvent(m_Window, &close);
        QVERIFY(!close.isAccepted());
    }
    QVERIFY(m_Answers->allAnswered());
    QVERIFY(m_Window->isVisible());
    QVERIFY(item(m_Page.Page) != nullptr);

    QSignalSpy quit(m_App->engine(), &QQmlEngine::quit);
    m_Answers->answerBox(QMessageBox::Ok);
    QCloseEvent close;
    QCoreApplication::sendEvent(m_Window, &close);
    QVERIFY(m_Answers->allAnswered());
    QVERIFY(close.isAccepted());
    QTRY_COMPARE(quit.count(), 1);
}

int main(int argc, char** argv)
{
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("menu");
    const QString root = QString::fromLocal8Bit(qgetenv("KVBTOOL_TEST_ROOT"));
    if (scenario == QLatin1String("restart"))
    {
        // The folders of the first start, as that run left them.
        if (root.isEmpty())
            return 2;
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, root + QStringLiteral("/settings/system"));
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/settings/user"));
    }
    else
    {
        QVariantMap user{{QStringLiteral("Version/CheckForNewVersion"), false}};
        if (scenario != QLatin1String("firststart"))
            user.insert(QStringLiteral("Instrument/DefaultInstrument"), QString::fromLatin1(kvbBenchMainUnit));
        if (!kvbPrepareApplicationFolders(user))
        {
            std::fprintf(stderr, "KVBTOOL_TEST_ROOT must name an absolute folder\n");
            return 2;
        }
    }

    tst_KVBToolJourneys test(scenario);
    int result = 1;
    const int testResult = kvbExecInApplication(&test, argc, argv, 2, &result);
    std::printf("%s: exit code %d, tests %d\n", qPrintable(scenario), result, testResult);
    if (testResult != 0 || result != 0)
        return 1;
    if (scenario != QLatin1String("firststart"))
        return 0;
    // The program started again in the same folders.
    const QString again = QStringLiteral("'%1' restart").arg(QString::fromLocal8Bit(argv[0]));
    const int restart = std::system(again.toLocal8Bit().constData());
    std::printf("restart: %d\n", restart);
    return restart == 0 ? 0 : 1;
}

#include "tst_KVBToolJourneys.moc"
