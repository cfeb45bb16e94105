// The application as main() runs it (CApplication::run), on the default simulated bench, under
// Xvfb with the xcb platform. Each scenario is a process of its own (the application object is
// one per process); the scenario is the first argument:
//   default       DefaultInstrument is the bench's main unit
//   nomainunit    no default instrument, a bench without a main unit, DisplayAllLog on
//   novisa        no default instrument, a VISA library that cannot be loaded
//   brokenwindow  the main window's URL names no file
// The folders (HOME, XDG_*) are set by the test registration, before the process starts,
// because the per-user folders are taken before main(); the settings scopes are redirected here.
#include "CApplication.h"
#include "CLogFilterProxyModel.h"
#include "CLogMessageList.h"
#include "CLogger.h"
#include "CMainViewModel.h"
#include "CMessageBoxRecorder.h"
#include "KVBAppTest.h"
#include "CPageViewModel.h"
#include "CServices.h"
#include "operations/COperation.h"
#include "operations/COperationsManager.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"

#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cstdio>

namespace {

Q_LOGGING_CATEGORY(lcRouting, "KVBGUI.Test.Routing")
Q_LOGGING_CATEGORY(lcForeign, "Foreign.Test.Routing")


QString testRoot()
{
    return QString::fromLocal8Bit(qgetenv("KVBTOOL_TEST_ROOT"));
}

QString systemIni()
{
    return testRoot() + QStringLiteral("/settings/system/Vorquell/KVBTool_V10.2.1/KVBToolApplicationSettings.ini");
}

QString userIni()
{
    return testRoot() + QStringLiteral("/settings/user/Vorquell/KVBTool/KVBToolUserSettings.ini");
}

// A clean first start: no settings, log or script folders left from an earlier run; the user
// file holds only what the scenario needs (no version check in any scenario).
bool prepareFolders(const QString& scenario)
{
    QVariantMap user{{QStringLiteral("Version/CheckForNewVersion"), false}};
    if (scenario == QLatin1String("default"))
        user.insert(QStringLiteral("Instrument/DefaultInstrument"), QString::fromLatin1(kvbBenchMainUnit));
    if (scenario == QLatin1String("nomainunit"))
        user.insert(QStringLiteral("Log/AppLogDebug"), true);
    return kvbPrepareApplicationFolders(user);
}

QStringList logLines()
{
    QFile file(CApplication::application()->logger()->filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
}

int firstLineWith(const QStringList& lines, const QString& text, int from = 0)
{
    for (int i = from; i < lines.size(); ++i)
        if (lines.at(i).contains(text))
            return i;
    return -1;
}

} // namespace

class tst_KVBToolApp : public QObject
{
    Q_OBJECT

public:
    explicit tst_KVBToolApp(const QString& scenario)
        : m_Scenario(scenario)
    {
    }

private slots:
    void initTestCase();
    // A QML warning fails the test function that caused it.
    void cleanup() { KVB_VERIFY_NO_QML_WARNINGS(); }
    void cleanupTestCase();

    void startupOrderAndJumpToSearch();
    void windowTitleAndMinimumSize();
    void fontFamilyResolves();
    void statusBarShowsTheInstrument();
    void instrumentSelectionWithoutInstrument();
    void messageRouting_data();
    void messageRouting();
    void equalMessagesInOneMillisecond();
    void workerMessageBeforeLaterGuiMessage();
    void menuFollowsMaintenanceMode();
    void logDialogFilters();
    void logListKeysAndPlainMessages();
    void aboutDialogShowsTheProduct();
    void closeGuard();
    void settingsFilesAfterFirstStart();
    void customScriptFolderCreated();
    // Closes the main window: the last test.
    void closingTheWindowQuitsWithAnUpdateWindowOpen();

private:
    bool scenario(const char* name) const { return m_Scenario == QLatin1String(name); }
    QQuickItem* item(const char* objectName) const;
    void saveScreenshot(const QString& name);

    QString m_Scenario;
    CApplication* m_App = nullptr;
    CMainViewModel* m_ViewModel = nullptr;
    QQuickWindow* m_Window = nullptr;
    QtMessageHandler m_TestLogHandler = nullptr;
};

void tst_KVBToolApp::initTestCase()
{
    // Qt Test puts its own handler in place when it starts; the application's is the one under
    // test, and Qt Test's comes back at the end.
    m_TestLogHandler = qInstallMessageHandler(&CApplication::staticMessageHandler);
    m_App = CApplication::application();
    m_ViewModel = m_App->mainViewModel();
    QVERIFY(m_App->mainWindowLoaded());
    QCOMPARE(m_App->engine()->rootObjects().size(), 1);
    m_Window = qobject_cast<QQuickWindow*>(m_App->engine()->rootObjects().first());
    QVERIFY(m_Window);
    QVERIFY(QTest::qWaitForWindowExposed(m_Window));
}

void tst_KVBToolApp::cleanupTestCase()
{
    qInstallMessageHandler(m_TestLogHandler);
}


QQuickItem* tst_KVBToolApp::item(const char* objectName) const
{
    const QString name = QString::fromLatin1(objectName);
    if (QQuickItem* found = m_Window->findChild<QQuickItem*>(name))
        return found;
    return kvbFindItem(m_Window->contentItem(), name);
}

void tst_KVBToolApp::saveScreenshot(const QString& name)
{
    const QImage image = m_Window->grabWindow();
    QVERIFY(!image.isNull());
    const QString folder = QString::fromLocal8Bit(qgetenv("KVBTOOL_SCREENSHOT_DIR"));
    if (!folder.isEmpty())
    {
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
}

void tst_KVBToolApp::startupOrderAndJumpToSearch()
{
    if (!scenario("default"))
        QSKIP("default instrument scenario");
    // The bench's main unit is found, connected and its probe array read within a few ticks.
    QTRY_COMPARE_WITH_TIMEOUT(m_ViewModel->ActiveViewName(), QStringLiteral("FieldSearchOperation"), 20000);
    QTRY_VERIFY(m_Window->findChild<QQuickItem*>(QStringLiteral("fieldSearchPage")));

    const QStringList lines = logLines();
    const int start = firstLineWith(lines, QStringLiteral("Start KVBTool application"));
    const int selectionPage = firstLineWith(lines, QStringLiteral("Open instrument settings page."));
    const int select = firstLineWith(lines, QStringLiteral("Select your instrument."));
    const int searchPage = firstLineWith(lines, QStringLiteral("Open search operation page."));
    QVERIFY(start >= 0);
    QVERIFY2(start < selectionPage && selectionPage < select && select < searchPage,
             qPrintable(QStringLiteral("%1 %2 %3 %4").arg(start).arg(selectionPage).arg(select).arg(searchPage)));
    QVERIFY(lines.at(start).startsWith(QStringLiteral("[INFO] ")));

}

void tst_KVBToolApp::fontFamilyResolves()
{
    // The family the QML asks for is the embedded Oxygen, not a fallback.
    const QFontInfo info(QFont(QStringLiteral("VQL Oxygen")));
    QCOMPARE(info.family(), QStringLiteral("Oxygen-Sans"));
    const QStringList lines = logLines();
    QVERIFY(firstLineWith(lines, QStringLiteral("Load font Oxygen. ID : 0")) >= 0);
    QVERIFY(firstLineWith(lines, QStringLiteral("Load font Oxygen Bold. ID : 1")) >= 0);
}

void tst_KVBToolApp::windowTitleAndMinimumSize()
{
    QCOMPARE(m_Window->title(), QStringLiteral("Vorquell KVBTool v10.2.1"));
    QCOMPARE(m_Window->minimumWidth(), 1024);
    QCOMPARE(m_Window->minimumHeight(), 738);
    QVERIFY(m_Window->width() >= 1024 && m_Window->height() >= 738);
}

void tst_KVBToolApp::statusBarShowsTheInstrument()
{
    if (!scenario("default"))
        QSKIP("default instrument scenario");
    const auto text = [this](const char* name) { return item(name) ? item(name)->property("text").toString() : QString(); };
    const auto value = [this](const char* name) {
        QQuickItem* displayer = item(name);
        QQuickItem* shown = displayer ? displayer->findChild<QQuickItem*>(QStringLiteral("value")) : nullptr;
        return shown ? shown->property("text").toString() : QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(text("paSerialNum"), QStringLiteral("1234"), 20000);
    QCOMPARE(text("muModel"), QStringLiteral("RQ7310"));
    QCOMPARE(text("muSerialNum"), QStringLiteral("73100042"));
    QCOMPARE(text("paModel"), QStringLiteral("KVB8230"));
    QCOMPARE(value("probesCount"), QStringLiteral("32"));
    QVERIFY2(value("freqMin").startsWith(QStringLiteral("59.6")), qPrintable(value("freqMin")));
    QVERIFY2(value("freqMax").startsWith(QStringLiteral("68.1")), qPrintable(value("freqMax")));
    // The instrument side reports no angle: the no-value text, not "nan".
    QCOMPARE(value("angle"), QStringLiteral("--"));
    QVERIFY(!text("statusString").isEmpty());

    // The probe array has no script of its own: the default script beside the program ran
    // completely (its lines are commands the main unit accepts) before the array was announced.
    const QStringList lines = logLines();
    // The instrument side's text as it stands, not in quotes.
    QVERIFY(firstLineWith(lines, QStringLiteral("[INFO] "), 0) >= 0);
    const int scriptLine = firstLineWith(lines, QStringLiteral(" - Default command script file loaded: ")
                                                    + m_App->defaultCommandScriptPath() + QLatin1Char(' '));
    QVERIFY(scriptLine >= 0);
    QVERIFY(lines.at(scriptLine).startsWith(QStringLiteral("[INFO] ")));
    QCOMPARE(firstLineWith(lines, QStringLiteral("Command script file could be")), -1);
    QCOMPARE(firstLineWith(lines, QStringLiteral("Could not open Command Script File")), -1);

    saveScreenshot(QStringLiteral("KVBTool_default_search_page"));
    // The status bar is drawn: its strip holds more than the background colour.
    const QImage image = m_Window->grabWindow();
    QQuickItem* bar = item("statusBar");
    QVERIFY(bar);
    const QPointF origin = bar->mapToScene(QPointF(0, 0));
    const qreal ratio = image.width() / qreal(m_Window->width());
    QSet<QRgb> colours;
    for (int x = int(origin.x() * ratio); x < image.width(); x += 2)
        for (int y = int(origin.y() * ratio); y < int((origin.y() + bar->height()) * ratio) && y < image.height(); ++y)
            colours.insert(image.pixel(x, y));
    QVERIFY2(colours.size() > 10, qPrintable(QString::number(colours.size())));
}

void tst_KVBToolApp::instrumentSelectionWithoutInstrument()
{
    if (!scenario("nomainunit") && !scenario("novisa"))
        QSKIP("scenarios without a main unit");
    // Fifteen scan ticks: the page stays, and an error the instrument side repeats is shown once.
    QTest::qWait(3000);
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("Connection"));
    QVERIFY(m_Window->findChild<QQuickItem*>(QStringLiteral("instrumentSelectionPage")));
    saveScreenshot(QStringLiteral("KVBTool_%1_selection_page").arg(m_Scenario));

    // No instrument: the main unit's and the probe array's columns are empty but keep their
    // place, so the values after them do not move when an instrument is connected.
    QQuickItem* muColumn = item("muModel") ? item("muModel")->parentItem() : nullptr;
    QQuickItem* paColumn = item("paModel") ? item("paModel")->parentItem() : nullptr;
    QQuickItem* freqMin = item("freqMin");
    QVERIFY(muColumn && paColumn && freqMin);
    QVERIFY2(paColumn->x() == muColumn->x() + 80 && freqMin->x() == paColumn->x() + 80,
             qPrintable(QStringLiteral("%1 %2 %3").arg(muColumn->x()).arg(paColumn->x()).arg(freqMin->x())));

    // Nor is a probe count known: it shows the no-value text, as the other values.
    QQuickItem* probes = item("probesCount");
    QVERIFY(probes);
    QCOMPARE(probes->findChild<QQuickItem*>(QStringLiteral("value"))->property("text").toString(), QStringLiteral("--"));

    CLogMessageList* list = m_ViewModel->LogMessageList();
    QHash<QString, int> errors;
    for (int row = 0; row < list->rowCount(); ++row)
    {
        const QModelIndex index = list->index(row);
        if (list->data(index, CLogMessageList::LevelRole).toInt() >= CLogMessage::WARNING)
            ++errors[list->data(index, CLogMessageList::MessageRole).toString()];
    }
    for (auto it = errors.cbegin(); it != errors.cend(); ++it)
        QVERIFY2(it.value() == 1, qPrintable(it.key()));
    // Without a VISA library the failing search is reported, once.
    if (scenario("novisa"))
    {
        QVERIFY(!errors.isEmpty());
        QVERIFY2(m_ViewModel->LastLogMessage()->Level() >= CLogMessage::WARNING
                     || m_ViewModel->LastLogMessageStr().contains(QStringLiteral("[WARN]")),
                 qPrintable(m_ViewModel->LastLogMessageStr()));
    }
}

void tst_KVBToolApp::messageRouting_data()
{
    QTest::addColumn<bool>("worker");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("kvbCategory");
    QTest::addColumn<bool>("shown");

    for (const bool worker : {false, true})
    {
        const char* thread = worker ? "worker" : "gui";
        QTest::addRow("%s info KVBGUI", thread) << worker << int(QtInfoMsg) << true << true;
        QTest::addRow("%s debug KVBGUI", thread) << worker << int(QtDebugMsg) << true << false;
        QTest::addRow("%s warning KVBGUI", thread) << worker << int(QtWarningMsg) << true << true;
        QTest::addRow("%s warning foreign", thread) << worker << int(QtWarningMsg) << false << false;
        QTest::addRow("%s info foreign", thread) << worker << int(QtInfoMsg) << false << false;
        QTest::addRow("%s critical foreign", thread) << worker << int(QtCriticalMsg) << false << true;
    }
}

void tst_KVBToolApp::messageRouting()
{
    QFETCH(bool, worker);
    QFETCH(int, type);
    QFETCH(bool, kvbCategory);
    QFETCH(bool, shown);

    static int serial = 0;
    const QString text = QStringLiteral("routing %1 %2").arg(QTest::currentDataTag()).arg(++serial);
    const QString sentinel = text + QStringLiteral(" sentinel");
    const QLoggingCategory& category = kvbCategory ? lcRouting() : lcForeign();

    QSignalSpy statusSpy(m_ViewModel, &CMainViewModel::LastLogMessageStrChanged);
    CLogMessageList* list = m_ViewModel->LogMessageList();
    const int rowsBefore = list->rowCount();

    const auto log = [&] {
        switch (type)
        {
        case QtDebugMsg: qCDebug(category).noquote() << text; break;
        case QtInfoMsg: qCInfo(category).noquote() << text; break;
        case QtWarningMsg: qCWarning(category).noquote() << text; break;
        default: qCCritical(category).noquote() << text; break;
        }
        // Handed over after the message, in the same order.
        qCInfo(lcRouting).noquote() << sentinel;
    };
    if (worker)
    {
        std::unique_ptr<QThread> thread(QThread::create(log));
        thread->start();
        QVERIFY(thread->wait(5000));
    }
    else
    {
        log();
    }
    QTRY_COMPARE(m_ViewModel->LastLogMessage()->Message(), sentinel);

    const bool listed = shown || m_App->displayAllLog();
    int found = 0;
    for (int row = rowsBefore; row < list->rowCount(); ++row)
        found += list->data(list->index(row), CLogMessageList::MessageRole).toString() == text ? 1 : 0;
    QCOMPARE(found, listed ? 1 : 0);

    bool inStatus = false;
    for (const QList<QVariant>& emitted : statusSpy)
        inStatus = inStatus || emitted.at(0).toString().contains(text + QLatin1Char('\n'));
    QCOMPARE(inStatus, shown);
    QVERIFY(m_ViewModel->LastLogMessageStr().endsWith(sentinel + QLatin1Char('\n')));
    QVERIFY(m_ViewModel->LastLogMessageStr().startsWith(QStringLiteral("[INFO] ")));

    // Every message reaches the file, whatever is shown.
    QVERIFY(firstLineWith(logLines(), text) >= 0);
}

void tst_KVBToolApp::equalMessagesInOneMillisecond()
{
    CLogMessageList* list = m_ViewModel->LogMessageList();
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        const QString text = QStringLiteral("twice in one millisecond %1").arg(attempt);
        QSignalSpy statusSpy(m_ViewModel, &CMainViewModel::LastLogMessageStrChanged);
        const int rowsBefore = list->rowCount();
        qCInfo(lcRouting).noquote() << text;
        qCInfo(lcRouting).noquote() << text;
        QCOMPARE(list->rowCount(), rowsBefore + 2);
        const QVariant first = list->data(list->index(rowsBefore), CLogMessageList::TimestampRole);
        const QVariant second = list->data(list->index(rowsBefore + 1), CLogMessageList::TimestampRole);
        if (first != second)
            continue;
        QCOMPARE(statusSpy.count(), 1);
        QCOMPARE(m_ViewModel->LastLogMessage()->Message(), text);
        return;
    }
    QSKIP("no two messages fell into one millisecond");
}

// A message from another thread that is still on its way to the GUI thread comes before a
// message the GUI thread logs after it, in the list and in the status line.
void tst_KVBToolApp::workerMessageBeforeLaterGuiMessage()
{
    const QString first = QStringLiteral("order: worker first");
    const QString second = QStringLiteral("order: gui second");
    CLogMessageList* list = m_ViewModel->LogMessageList();
    const int rowsBefore = list->rowCount();
    QSignalSpy statusSpy(m_ViewModel, &CMainViewModel::LastLogMessageStrChanged);
    std::unique_ptr<QThread> thread(QThread::create([&first] { qCInfo(lcRouting).noquote() << first; }));
    thread->start();
    QVERIFY(thread->wait(5000));
    qCInfo(lcRouting).noquote() << second;

    // Other entries (the instrument side's) may come in between; these two keep their order.
    const auto rowOf = [list, rowsBefore](const QString& text) {
        for (int row = rowsBefore; row < list->rowCount(); ++row)
            if (list->data(list->index(row), CLogMessageList::MessageRole).toString() == text)
                return row;
        return -1;
    };
    QTRY_VERIFY(rowOf(first) >= 0 && rowOf(second) >= 0);
    QVERIFY2(rowOf(first) < rowOf(second), qPrintable(QStringLiteral("%1 %2").arg(rowOf(first)).arg(rowOf(second))));
    QStringList shown;
    for (const QList<QVariant>& emitted : statusSpy)
    {
        const QString status = emitted.at(0).toString();
        if (status.endsWith(first + QLatin1Char('\n')) || status.endsWith(second + QLatin1Char('\n')))
            shown << status;
    }
    QCOMPARE(shown.size(), 2);
    QVERIFY(shown.last().endsWith(second + QLatin1Char('\n')));
}

void tst_KVBToolApp::menuFollowsMaintenanceMode()
{
    CUserPreferences* user = m_App->Services()->Preferences()->UserPreferences();
    QQuickItem* search = item("menuButtonSearch");
    QQuickItem* normalization = item("menuButtonNormalization");
    QVERIFY(search && normalization);
    QVERIFY(search->isVisible());
    QVERIFY(!normalization->isVisible());
    user->setMaintenanceModeEnabled(true);
    QVERIFY(!search->isVisible());
    QVERIFY(normalization->isVisible());
    for (const char* name : {"menuButtonPositioning", "menuButtonMapping", "menuButtonDrift", "menuButtonRamping",
                             "menuButtonAdvanced"})
        QVERIFY2(item(name) && !item(name)->isVisible(), name);
    saveScreenshot(QStringLiteral("KVBTool_%1_maintenance_menu").arg(m_Scenario));
    user->setMaintenanceModeEnabled(false);
    QVERIFY(search->isVisible());
    QVERIFY(!normalization->isVisible());
}

void tst_KVBToolApp::logDialogFilters()
{
    QQuickItem* bar = item("statusLogBar");
    QVERIFY(bar);
    const QPointF centre = bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2));
    QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QObject* dialog = m_Window->findChild<QObject*>(QStringLiteral("logDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    saveScreenshot(QStringLiteral("KVBTool_%1_log_dialog").arg(m_Scenario));

    QQuickItem* combo = item("levelComboBox");
    QVERIFY(combo);
    const bool all = m_App->displayAllLog();
    QCOMPARE(combo->property("currentIndex").toInt(), 1);
    QCOMPARE(combo->property("count").toInt(), 5);
    QString firstEntry;
    QMetaObject::invokeMethod(combo, "textAt", Q_RETURN_ARG(QString, firstEntry), Q_ARG(int, 0));
    QCOMPARE(firstEntry, all ? QStringLiteral("Debug") : QString());

    CLogFilterProxyModel* proxy = m_ViewModel->LogMessageProxy();
    QQuickItem* search = item("searchField");
    QVERIFY(search);
    search->setProperty("text", QStringLiteral("Select your instrument"));
    QCOMPARE(proxy->rowCount(), 1);
    search->setProperty("text", QString());
    QVERIFY(proxy->rowCount() > 1);

    QObject* list = item("logList");
    QVERIFY(list);
    QTRY_COMPARE(list->property("count").toInt(), proxy->rowCount());

    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

// In the log dialog: a click on a row gives the list the keyboard; Up, Down, Home and End move
// the current row; each row is its content plus 5 high; a message's markup is shown as text.
void tst_KVBToolApp::logListKeysAndPlainMessages()
{
    const QString markup = QStringLiteral("<b>KVB markup check</b><img src=\"http://127.0.0.1:9/x.png\">");
    qCInfo(QLoggingCategory("KVBGUI.Test")).noquote() << markup;
    QQuickItem* bar = item("statusLogBar");
    QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, bar->mapToScene(QPointF(bar->width() / 2, bar->height() / 2)).toPoint());
    QObject* dialog = m_Window->findChild<QObject*>(QStringLiteral("logDialog"));
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* list = item("logList");
    QTRY_VERIFY(list->property("count").toInt() > 3);
    const int count = list->property("count").toInt();

    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    QQuickItem* row = nullptr;
    QTRY_VERIFY((row = kvbFindItem(list, QStringLiteral("logRow1"))) != nullptr && row->isVisible());
    QTest::qWait(100);
    QQuickItem* text = kvbFindItem(row, QStringLiteral("logMessageText"));
    QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, text->mapToScene(QPointF(5, 5)).toPoint());
    QTRY_VERIFY(list->hasActiveFocus());
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    QCOMPARE(row->height(), std::max(25.0, text->property("contentHeight").toDouble()) + 5);
    const auto press = [this](Qt::Key key) { QTest::keyClick(m_Window, key); };
    press(Qt::Key_Down);
    QCOMPARE(list->property("currentIndex").toInt(), 2);
    press(Qt::Key_Up);
    QCOMPARE(list->property("currentIndex").toInt(), 1);
    press(Qt::Key_End);
    QCOMPARE(list->property("currentIndex").toInt(), count - 1);
    press(Qt::Key_Home);
    QCOMPARE(list->property("currentIndex").toInt(), 0);
    saveScreenshot(QStringLiteral("KVBTool_%1_log_keys").arg(m_Scenario));

    QQuickItem* search = item("searchField");
    search->setProperty("text", QStringLiteral("KVB markup check"));
    QTRY_COMPARE(list->property("count").toInt(), 1);
    const auto firstMessage = [list]() -> QQuickItem* {
        QQuickItem* first = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, first), Q_ARG(int, 0));
        return first ? kvbFindItem(first, QStringLiteral("logMessageText")) : nullptr;
    };
    QTRY_VERIFY(firstMessage() && firstMessage()->property("text").toString() == markup);
    // Every character is shown: nothing of it was taken as markup.
    QCOMPARE(firstMessage()->property("length").toInt(), markup.size());
    search->setProperty("text", QString());
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void tst_KVBToolApp::aboutDialogShowsTheProduct()
{
    QQuickItem* button = item("aboutButton");
    QVERIFY(button);
    const QPointF centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2));
    QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    QObject* dialog = m_Window->findChild<QObject*>(QStringLiteral("aboutDialog"));
    QVERIFY(dialog);
    QTRY_VERIFY(dialog->property("opened").toBool());
    QQuickItem* title = item("aboutTitle");
    QVERIFY(title);
    QCOMPARE(title->property("text").toString(), QStringLiteral("Vorquell KVBTool v10.2.1 (2019)"));
    // The dialog lies inside the window.
    const QRectF shown = title->mapRectToScene(QRectF(0, 0, title->width(), title->height()));
    QVERIFY2(QRectF(0, 0, m_Window->width(), m_Window->height()).contains(shown),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height())));
    saveScreenshot(QStringLiteral("KVBTool_%1_about_dialog").arg(m_Scenario));
    QMetaObject::invokeMethod(dialog, "close");
    QTRY_VERIFY(!dialog->property("visible").toBool());
}

void tst_KVBToolApp::closeGuard()
{
    // An operation with an open session: the leave question; Cancel keeps the window.
    m_ViewModel->displayAdvancedPage();
    COperation* operation = m_App->operationsManager()->getCurrentOperation();
    QVERIFY(operation);
    operation->setSessionInProgress(true);
    {
        CMessageBoxRecorder boxes;
        boxes.answerNext(QMessageBox::Cancel);
        m_Window->close();
        QCOMPARE(boxes.count(), 1);
        QVERIFY(m_Window->isVisible());
        QCOMPARE(m_App->operationsManager()->getCurrentOperation(), operation);
    }
    operation->setSessionInProgress(false);
    m_ViewModel->displayInstrumentSelectionPage();
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("Connection"));
}

void tst_KVBToolApp::settingsFilesAfterFirstStart()
{
    QVERIFY2(QFile::exists(systemIni()), qPrintable(systemIni()));
    QVERIFY2(QFile::exists(userIni()), qPrintable(userIni()));
    QSettings system(systemIni(), QSettings::IniFormat);
    QVERIFY(system.contains(QStringLiteral("Storage/XmlExtension")));
    QSettings user(userIni(), QSettings::IniFormat);
    QVERIFY(user.contains(QStringLiteral("Parameters/AveragingRQ7310")) || !user.childGroups().isEmpty());
    QCOMPARE(user.value(QStringLiteral("Version/CheckForNewVersion")).toBool(), false);
    // The user file was read over the factory values and saved.
    const CUserPreferences* preferences = m_App->Services()->Preferences()->UserPreferences();
    QCOMPARE(preferences->AveragingRQ7310(), 5);
    QCOMPARE(preferences->fileName(), userIni());
}

void tst_KVBToolApp::customScriptFolderCreated()
{
    const QString folder = m_App->customPAScriptFolder();
    QVERIFY(folder.startsWith(testRoot() + QStringLiteral("/xdg/data/")));
    QVERIFY(folder.endsWith(QStringLiteral("Vorquell/KVBTool/CustomPAScripts")));
    QVERIFY(QDir(folder).exists());
    QVERIFY(QFile::exists(m_App->defaultCommandScriptPath()));
}

// The new-version window is a top-level window of its own; the program ends with the main
// window all the same, not behind the update offer.
void tst_KVBToolApp::closingTheWindowQuitsWithAnUpdateWindowOpen()
{
    QVERIFY(m_ViewModel->exitApplicationAllowed());
    m_App->onNewVersionAvailable(QStringLiteral("99.0.0"));
    QTRY_COMPARE(m_App->engine()->rootObjects().size(), 2);
    auto* offer = qobject_cast<QQuickWindow*>(m_App->engine()->rootObjects().last());
    QVERIFY(offer);
    QTRY_VERIFY(offer->isVisible());

    QSignalSpy quit(m_App->engine(), &QQmlEngine::quit);
    m_Window->close();
    QVERIFY(!m_Window->isVisible());
    QTRY_COMPARE(quit.count(), 1);
}

int main(int argc, char** argv)
{
    const QString scenario = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("default");
    if (!prepareFolders(scenario))
    {
        std::fprintf(stderr, "KVBTOOL_TEST_ROOT must name an absolute folder\n");
        return 2;
    }
    // Boxes are answered, never shown; a box nobody expects shows in the checks below.
    CMessageBoxRecorder boxes;

    if (scenario == QLatin1String("brokenwindow"))
    {
        CApplication::setMainWindowUrl(QUrl(QStringLiteral("qrc:/Resources/NoSuchWindow.qml")));
        int qtArgc = 1;
        const int result = CApplication::run(qtArgc, argv);
        const bool reported = boxes.count() == 1 && boxes.last().Text == QLatin1String("Could not start KVBTool");
        const bool logged = firstLineWith(logLines(), QStringLiteral("[CRIT]")) >= 0;
        std::printf("brokenwindow: exit code %d, error box %s, critical line %s\n", result, reported ? "yes" : "no",
                    logged ? "yes" : "no");
        return result != 0 && reported && logged ? 0 : 1;
    }

    // The Qt application gets the program name only; Qt Test gets the arguments after the scenario.
    tst_KVBToolApp test(scenario);
    int result = 1;
    const int testResult = kvbExecInApplication(&test, argc, argv, 2, &result);

    // After about-to-quit nothing reaches the log file any more.
    qCInfo(lcRouting) << "after quit";
    const QStringList lines = logLines();
    const bool quiet = firstLineWith(lines, QStringLiteral("after quit")) < 0
                       && firstLineWith(lines, QStringLiteral("CApplication terminated")) < 0;
    // A QML warning (unknown type, binding error, missing file) is a fault of the window.
    int qmlWarnings = 0;
    for (const QString& line : lines)
        if (line.startsWith(QStringLiteral("[WARN]")) && line.contains(QStringLiteral(".qml")))
        {
            std::fprintf(stderr, "%s\n", qPrintable(line));
            ++qmlWarnings;
        }
    std::printf("%s: exit code %d, log file quiet after quit: %s, QML warnings %d, tests %d\n", qPrintable(scenario),
                result, quiet ? "yes" : "no", qmlWarnings, testResult);
    return testResult == 0 && result == 0 && quiet && qmlWarnings == 0 ? 0 : 1;
}

#include "tst_KVBToolApp.moc"
