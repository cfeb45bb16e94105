/*
 * Offers new versions through CNewVersionOffer and checks the QML windows that open, their
 * buttons, and the skipped version that ends up in the user settings. Each test gets a fresh QML
 * engine, whose root objects are the windows offered so far, and a recorder that the QML reaches
 * as MainViewModel. Settings go to a temporary folder shared by all tests, so the file is removed
 * before each one. Qt messages are captured while a test runs, and some tests inspect them.
 */
#include <QFile>
#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "CCapturedMessages.h"
#include "KVBQmlWarnings.h"
#include "CNewVersionOffer.h"
#include "CVersionChecker.h"
#include "preferences/CUserPreferences.h"

namespace
{
// The category handed to offer. skippedVersionFromUserFile looks for the skip message under this
// very name.
Q_LOGGING_CATEGORY(lcTestApplication, "KVBGUI.CApplication")

const QString userOrganization = QStringLiteral("Vorquell/KVBTool");
// The slash in the organization makes a subfolder, so the INI file is
// Vorquell/KVBTool/KVBToolUserSettings.ini below the user path. init removes it by that path.
const QString userApplication = QStringLiteral("KVBToolUserSettings");
} // namespace

// Stands in for the main view-model's skip: stores the version in the user preferences and
// saves them at once, as the settings of the real program do.
class CSkipRecorder : public QObject
{
    Q_OBJECT

public:
    // A list rather than the last value, so that a second call for one click would show.
    QStringList Skipped;

    // Invokable so that QML can call it by name. The preferences are saved before it returns, so
    // skippedInUserFile finds the version with an object of its own.
    Q_INVOKABLE void ignoreSoftwareUpdate(const QString& version)
    {
        Skipped << version;
        CUserPreferences preferences(userOrganization, userApplication);
        preferences.loadSettings();
        preferences.setIgnoreSpecificVersion(version);
        preferences.saveSettings();
    }
};

class tst_CNewVersionOffer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowOffersTheVersion();
    void skippedVersionFromUserFile();
    void eachOfferOpensAWindow();
    void skipButtonStoresTheVersion();
    void closeButtonOnlyCloses();
    void eachWindowKeepsItsVersion();
    void newerVersionFromCheckerOpensWindow();

private:
    QQuickWindow* lastWindow() const;
    bool click(QQuickWindow* window, const char* objectName);
    QString skippedInUserFile() const;

    QTemporaryDir m_Dir;
    // The engine's root context keeps a plain pointer to m_Recorder, so cleanup destroys the
    // engine while the recorder still exists.
    std::unique_ptr<QQmlApplicationEngine> m_Engine;
    CSkipRecorder m_Recorder;
    QtMessageHandler m_Previous = nullptr;
};

void tst_CNewVersionOffer::initTestCase()
{
    QVERIFY(m_Dir.isValid());
    // Only QSettings objects created later follow these paths, so they are set once before any
    // test touches the settings. Without them the tests would read and change the settings of
    // whoever runs them.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Dir.filePath(QStringLiteral("user")));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, m_Dir.filePath(QStringLiteral("system")));
    QStandardPaths::setTestModeEnabled(true);
}

void tst_CNewVersionOffer::init()
{
    // A version skipped by one test would still be stored in the next: closeButtonOnlyCloses
    // expects none, right after skipButtonStoresTheVersion has saved one.
    QFile::remove(m_Dir.filePath(QStringLiteral("user/Vorquell/KVBTool/KVBToolUserSettings.ini")));
    m_Recorder.Skipped.clear();
    clearLogged();
    // A new engine starts without root objects, which the window counts in the tests rely on.
    m_Engine = std::make_unique<QQmlApplicationEngine>();
    // The test's own handler below passes nothing on: the engine's warnings are taken directly.
    kvbWatchQmlEngine(m_Engine.get());
    // Set before any offer loads QML, so the name is known when the window is created. The engine
    // doesn't take ownership.
    m_Engine->rootContext()->setContextProperty(QStringLiteral("MainViewModel"), &m_Recorder);
    m_Previous = qInstallMessageHandler(captureMessage);
}

void tst_CNewVersionOffer::cleanup()
{
    // Destroying the engine closes its windows while messages are still captured. The old handler
    // is put back before the check, so that happens whatever the check finds.
    m_Engine.reset();
    qInstallMessageHandler(m_Previous);
    KVB_VERIFY_NO_QML_WARNINGS();
}

// Root objects are listed in the order they were loaded, so the last is the newest window. Null if
// there is none or if it is not a window.
QQuickWindow* tst_CNewVersionOffer::lastWindow() const
{
    const QList<QObject*> roots = m_Engine->rootObjects();
    return roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.last());
}

// True only means that the click was sent. What it does shows later, so callers wait for the
// effect. False if the window never appears or the button is missing or hidden.
bool tst_CNewVersionOffer::click(QQuickWindow* window, const char* objectName)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    auto* button = window->findChild<QQuickItem*>(QString::fromLatin1(objectName));
    if (button == nullptr || !button->isVisible())
        return false;
    // The mouse position is relative to the window, while the item's size is in its own
    // coordinates. An 80 by 24 button at (300, 110) in the scene is clicked at (340, 122).
    const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, centre);
    return true;
}

QString tst_CNewVersionOffer::skippedInUserFile() const
{
    CUserPreferences preferences(userOrganization, userApplication);
    preferences.loadSettings();
    return preferences.IgnoreSpecificVersion();
}

void tst_CNewVersionOffer::windowOffersTheVersion()
{
    // The third argument is the skipped version. Empty means that none is skipped.
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.3.0"), QString(), lcTestApplication()));
    QCOMPARE(m_Engine->rootObjects().size(), 1);
    QQuickWindow* window = lastWindow();
    QVERIFY(window != nullptr);
    QCOMPARE(m_Engine->rootContext()->contextProperty(QStringLiteral("NewVersion")).toString(), QStringLiteral("10.3.0"));
    QCOMPARE(window->title(), QStringLiteral("Software update available"));
    QCOMPARE(window->width(), 400);
    // The height may grow with the text and its font, so only the lower bound is fixed.
    QVERIFY(window->height() >= 150);
    QCOMPARE(window->minimumHeight(), 150);
    QCOMPARE(window->color(), QColor(Qt::white));
    // The flags also hold hints such as title bar buttons. The mask leaves just the window type to
    // compare.
    QVERIFY((window->flags() & Qt::WindowType_Mask) == Qt::Dialog);
    QVERIFY(window->isVisible());

    auto* version = window->findChild<QQuickItem*>(QStringLiteral("versionText"));
    QVERIFY(version != nullptr);
    QCOMPARE(version->property("text").toString(), QStringLiteral("The new version 10.3.0 of this software is available."));
    QCOMPARE(version->property("font").value<QFont>().pointSizeF(), 10.0);
    auto* link = window->findChild<QQuickItem*>(QStringLiteral("linkText"));
    QVERIFY(link != nullptr);
    const QString linkText = link->property("text").toString();
    QVERIFY2(linkText.startsWith(QStringLiteral("Please visit <a href=\"https://")), qPrintable(linkText));
    QVERIFY2(linkText.endsWith(QStringLiteral("</a> to get the latest version.")), qPrintable(linkText));

    // Loading the window must log nothing above Info, in any category.
    for (const SLogged& entry : loggedMessages())
        QVERIFY2(entry.Type == QtDebugMsg || entry.Type == QtInfoMsg, qPrintable(entry.Message));
}

void tst_CNewVersionOffer::skippedVersionFromUserFile()
{
    {
        // The block matters: the QSettings destructor writes the value out before the preferences
        // are loaded.
        QSettings file(QSettings::IniFormat, QSettings::UserScope, userOrganization, userApplication);
        file.setValue(QStringLiteral("Version/IgnoreSpecificVersion"), QStringLiteral("10.3.0"));
    }
    const QString skipped = skippedInUserFile();
    QCOMPARE(skipped, QStringLiteral("10.3.0"));

    QVERIFY(!CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.3.0"), skipped, lcTestApplication()));
    QCOMPARE(m_Engine->rootObjects().size(), 0);
    // Other messages may have been captured as well, so the whole list is searched for one entry
    // with the right level, category and text.
    bool skipLogged = false;
    for (const SLogged& entry : loggedMessages())
        skipLogged |= entry.Type == QtInfoMsg && entry.Category == QLatin1String("KVBGUI.CApplication")
                      && entry.Message == QLatin1String("New KVBTool version 10.3.0 available but defined as skipped by user.");
    QVERIFY(skipLogged);

    // A version newer than the skipped one is offered again.
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.3.1"), skipped, lcTestApplication()));
    QCOMPARE(m_Engine->rootObjects().size(), 1);
}

void tst_CNewVersionOffer::eachOfferOpensAWindow()
{
    // Offering the same version twice must give two separate windows. The first one is neither
    // reused nor replaced.
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.3.0"), QString(), lcTestApplication()));
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.3.0"), QString(), lcTestApplication()));
    QCOMPARE(m_Engine->rootObjects().size(), 2);
    QVERIFY(m_Engine->rootObjects().at(0) != m_Engine->rootObjects().at(1));
    for (QObject* root : m_Engine->rootObjects())
        QVERIFY(qobject_cast<QQuickWindow*>(root)->isVisible());
}

void tst_CNewVersionOffer::skipButtonStoresTheVersion()
{
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.4.2"), QString(), lcTestApplication()));
    QQuickWindow* window = lastWindow();
    QVERIFY(window != nullptr);
    QVERIFY(click(window, "skipButton"));
    // The window closes only once events are processed, so this polls for up to five seconds
    // instead of checking once.
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    QCOMPARE(m_Recorder.Skipped, QStringList{QStringLiteral("10.4.2")});

    const QString skipped = skippedInUserFile();
    QCOMPARE(skipped, QStringLiteral("10.4.2"));
    QVERIFY(!CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.4.2"), skipped, lcTestApplication()));
    // Still one, not zero: the closed window is only hidden and stays a root object. A second
    // window would make it two.
    QCOMPARE(m_Engine->rootObjects().size(), 1);
}

void tst_CNewVersionOffer::closeButtonOnlyCloses()
{
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.4.2"), QString(), lcTestApplication()));
    QQuickWindow* window = lastWindow();
    QVERIFY(window != nullptr);
    QVERIFY(click(window, "closeButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!window->isVisible(), 5000);
    // Checked after the window has closed, when a wrong call from the button would already have
    // been recorded.
    QVERIFY(m_Recorder.Skipped.isEmpty());
    QCOMPARE(skippedInUserFile(), QString());
}

void tst_CNewVersionOffer::eachWindowKeepsItsVersion()
{
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.3.0"), QString(), lcTestApplication()));
    QQuickWindow* first = lastWindow();
    // Both windows share the engine's root context, where NewVersion now becomes 10.4.0. The first
    // window must go on showing 10.3.0.
    QVERIFY(CNewVersionOffer::offer(*m_Engine, QStringLiteral("10.4.0"), QString(), lcTestApplication()));
    QQuickWindow* second = lastWindow();
    QVERIFY(first != nullptr && second != nullptr && first != second);
    QCOMPARE(first->findChild<QQuickItem*>(QStringLiteral("versionText"))->property("text").toString(),
             QStringLiteral("The new version 10.3.0 of this software is available."));
    QCOMPARE(second->findChild<QQuickItem*>(QStringLiteral("versionText"))->property("text").toString(),
             QStringLiteral("The new version 10.4.0 of this software is available."));

    // Clicked in the older window on purpose: it has to report its own 10.3.0, not the version
    // offered last.
    QVERIFY(click(first, "skipButton"));
    QTRY_VERIFY_WITH_TIMEOUT(!first->isVisible(), 5000);
    QCOMPARE(m_Recorder.Skipped, QStringList{QStringLiteral("10.3.0")});
    QVERIFY(second->isVisible());
}

void tst_CNewVersionOffer::newerVersionFromCheckerOpensWindow()
{
    const QString versions = m_Dir.filePath(QStringLiteral("Versions.xml"));
    {
        // The block closes the file, so its content is complete before the checker reads it.
        QFile file(versions);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<Root><Header><Version>1.0</Version></Header>"
                   "<Products><KVBTool><Software>10.5.0</Software></KVBTool></Products></Root>");
    }
    const QString addressFile = m_Dir.filePath(QStringLiteral("VersionsURL"));
    {
        QFile file(addressFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The address is a local file URL, so no network is needed. The line end has to be
        // tolerated by whoever reads the address.
        file.write(QUrl::fromLocalFile(versions).toString().toUtf8() + "\n");
    }
    CVersionChecker checker(QStringLiteral("KVBTool"), QStringLiteral("10.2.1"), addressFile);
    // Connected before the check starts, so the signal can't be missed. 10.5.0 in the file is
    // newer than the 10.2.1 given to the checker.
    connect(&checker, &CVersionChecker::NewVersionAvailable, this, [this](const QString& version) {
        CNewVersionOffer::offer(*m_Engine, version, QString(), lcTestApplication());
    });
    checker.checkVersion();
    // The answer may come later through the event loop, so this waits up to ten seconds. On a
    // timeout the test ends here, before lastWindow() is dereferenced.
    QTRY_COMPARE_WITH_TIMEOUT(m_Engine->rootObjects().size(), 1, 10000);
    auto* version = lastWindow()->findChild<QQuickItem*>(QStringLiteral("versionText"));
    QVERIFY(version != nullptr);
    QCOMPARE(version->property("text").toString(), QStringLiteral("The new version 10.5.0 of this software is available."));
}

// Needs a GUI application, unlike the logger tests, because real windows are shown and clicked.
QTEST_MAIN(tst_CNewVersionOffer)
#include "tst_CNewVersionOffer.moc"
