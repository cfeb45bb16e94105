// The instrument-selection and settings pages inside the real application window, as main()
// runs it on the default simulated bench, under Xvfb: connect by clicking, the settings page
// from the menu foot, the maintenance switch changing the menu; screenshots of both pages.
// The folders are set by the test registration (the per-user folders are taken before main()).
#include "CApplication.h"
#include "KVBAppTest.h"
#include "KVBInput.h"
#include "CMainViewModel.h"
#include "CMessageBoxRecorder.h"
#include "CPagesOnBench.h"
#include "CServices.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentSupervisor.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"

#include <KVBSimBench.h>

#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>

namespace {

constexpr int kWait = 20000;

CUserPreferences* prefs()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

} // namespace

class tst_QmlPagesApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // A QML warning fails the test function that caused it.
    void cleanup() { KVB_VERIFY_NO_QML_WARNINGS(); }
    void connectFromTheInstrumentSelectionPage();
    void lostConnectionIsShownAndMadeAgain_data();
    void lostConnectionIsShownAndMadeAgain();
    void settingsPageFromTheMenuFoot();
    void clearRemovesIgnoredVersion();

private:
    QQuickItem* item(const QString& name) const { return CPagesOnBench::findItem(m_Window->contentItem(), name); }
    void settle()
    {
        QVERIFY(KVBInput::waitForFrame(m_Window));
    }
    void click(QQuickItem* target)
    {
        QVERIFY(target);
        settle();
        CPagesOnBench::ensureVisibleIn(target);
        settle();
        const QPointF middle = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(m_Window, Qt::LeftButton, Qt::NoModifier, middle.toPoint());
    }
    void screenshot(const QString& name)
    {
        const QImage image = m_Window->grabWindow();
        QVERIFY(!image.isNull());
        const QString folder = qEnvironmentVariable("KVBTOOL_SCREENSHOT_DIR");
        if (folder.isEmpty())
            return;
        QDir().mkpath(folder);
        QVERIFY(image.save(folder + QLatin1Char('/') + name));
    }

    QQuickWindow* m_Window = nullptr;
};

void tst_QmlPagesApp::initTestCase()
{
    CApplication* app = CApplication::application();
    QVERIFY(app->mainWindowLoaded());
    m_Window = qobject_cast<QQuickWindow*>(app->engine()->rootObjects().first());
    QVERIFY(m_Window);
    QVERIFY(QTest::qWaitForWindowExposed(m_Window));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("instrumentSelectionPage")), kWait);
}

void tst_QmlPagesApp::connectFromTheInstrumentSelectionPage()
{
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("instrumentRow0")), kWait);
    auto button = [this] { return CPagesOnBench::findItem(item(QStringLiteral("instrumentRow0")), QStringLiteral("connectButton")); };
    auto info = [this](int row) { return item(QStringLiteral("infoRow%1").arg(row))->property("value").toString(); };
    click(button());
    QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connected"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(info(0), QStringLiteral("RQ7310"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(info(7), QStringLiteral("32"), kWait);
    // A connection made by hand keeps the page.
    QTest::qWait(500);
    QVERIFY(item(QStringLiteral("instrumentSelectionPage")));
    screenshot(QStringLiteral("app-instrument-selection-page.png"));
}

void tst_QmlPagesApp::lostConnectionIsShownAndMadeAgain_data()
{
    QTest::addColumn<QString>("faults");
    // The fault lasts until it is cleared (else it ends by itself).
    QTest::addColumn<bool>("lasting");
    QTest::newRow("sticky error bit") << QStringLiteral(R"({"stickyErrorBit": true})") << true;
    QTest::newRow("drop-out of 50 ms") << QStringLiteral(R"({"unplugAtMs": 0, "replugAfterMs": 50})") << false;
}

// The unit connected by the case before stops answering: neither the page nor the status bar
// shows it connected, and it is connected again by itself once it answers, its probe array read
// again.
void tst_QmlPagesApp::lostConnectionIsShownAndMadeAgain()
{
    QFETCH(QString, faults);
    QFETCH(bool, lasting);
    auto button = [this] { return CPagesOnBench::findItem(item(QStringLiteral("instrumentRow0")), QStringLiteral("connectButton")); };
    auto text = [this](const char* name) { return item(QLatin1String(name))->property("text").toString(); };
    const QString unit = QString::fromStdString(KVBSim::KVBSimBench::Resources().front());
    QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connected"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(text("statusString"), QStringLiteral("Ready"), kWait);
    QCOMPARE(text("muModel"), QStringLiteral("RQ7310"));

    CInstrument* instrument = CApplication::application()->supervisor()->Instrument();
    QSignalSpy errors(instrument, &CInstrument::newError);
    QSignalSpy probeArrays(instrument, &CInstrument::newPAinformation);
    KVBSim::KVBSimBench::SetFaults(unit.toStdString(), faults.toStdString());
    if (lasting)
    {
        QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connect"), kWait);
        QVERIFY(!button()->property("down").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(text("muModel") != QStringLiteral("RQ7310"), kWait);
        QVERIFY(text("muSerialNum") != QStringLiteral("73100042"));
        QCOMPARE(text("statusString"), QStringLiteral("Waiting for PA"));
        screenshot(QStringLiteral("app-connection-lost.png"));
        // Still lost while the fault lasts.
        QTest::qWait(1000);
        QCOMPARE(button()->property("text").toString(), QStringLiteral("Connect"));
        KVBSim::KVBSimBench::SetFaults(unit.toStdString(), "{}");
    }
    // (The information itself is read live: after a short drop-out the window may never see
    // the disconnected record, only the error.)
    auto notResponding = [&errors] {
        for (const QList<QVariant>& error : errors)
        {
            if (error.first().value<VQL::CInstrumentCatalog::sError>().Message == "Instrument is not responding")
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(notResponding(), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(button()->property("text").toString(), QStringLiteral("Connected"), kWait);
    QTRY_COMPARE_WITH_TIMEOUT(text("statusString"), QStringLiteral("Ready"), kWait);
    QCOMPARE(text("muModel"), QStringLiteral("RQ7310"));
    QCOMPARE(text("muSerialNum"), QStringLiteral("73100042"));
    QCOMPARE(item(QStringLiteral("infoRow7"))->property("value").toString(), QStringLiteral("32"));
    QVERIFY(!probeArrays.isEmpty());
    QCOMPARE(probeArrays.last().first().value<VQL::CInstrumentCatalog::sProbeArrayInformation>().ProbeList.size(), 32u);
}

void tst_QmlPagesApp::settingsPageFromTheMenuFoot()
{
    click(item(QStringLiteral("settingsButton")));
    QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("settingsPage")), kWait);
    QVERIFY(item(QStringLiteral("menuButtonSearch"))->isVisible());
    QVERIFY(!item(QStringLiteral("menuButtonNormalization"))->isVisible());
    screenshot(QStringLiteral("app-settings-page.png"));

    click(item(QStringLiteral("maintenanceButton")));
    QVERIFY(prefs()->MaintenanceModeEnabled());
    QTRY_VERIFY(item(QStringLiteral("menuButtonNormalization"))->isVisible());
    QVERIFY(!item(QStringLiteral("menuButtonSearch"))->isVisible());
    QVERIFY(!item(QStringLiteral("menuButtonAdvanced"))->isVisible());
    // Not a stored setting: the file does not hold it.
    QCOMPARE(QSettings(prefs()->fileName(), QSettings::IniFormat).contains(QStringLiteral("MaintenanceModeEnabled")), false);

    click(item(QStringLiteral("maintenanceButton")));
    QTRY_VERIFY(item(QStringLiteral("menuButtonSearch"))->isVisible());
    QVERIFY(!item(QStringLiteral("menuButtonNormalization"))->isVisible());
}

void tst_QmlPagesApp::clearRemovesIgnoredVersion()
{
    // The settings page is shown; the skipped version appears as soon as there is one.
    QVERIFY(item(QStringLiteral("settingsPage")));
    QQuickItem* row = item(QStringLiteral("ignoredVersionRow"));
    QVERIFY(!row->isVisible());
    prefs()->setIgnoreSpecificVersion(QStringLiteral("10.3.0"));
    prefs()->saveSettings();
    QVERIFY(row->isVisible());
    click(item(QStringLiteral("clearIgnoredButton")));
    QCOMPARE(prefs()->IgnoreSpecificVersion(), QString());
    QVERIFY(!row->isVisible());
    // Stored at once, without "Save".
    QCOMPARE(QSettings(prefs()->fileName(), QSettings::IniFormat).value(QStringLiteral("Version/IgnoreSpecificVersion")).toString(),
             QString());
}

int main(int argc, char** argv)
{
    // A first start without a default instrument, so that the application stays on the
    // instrument-selection page, and without the version check.
    if (!kvbPrepareApplicationFolders({{QStringLiteral("Version/CheckForNewVersion"), false}}))
    {
        std::fprintf(stderr, "KVBTOOL_TEST_ROOT must name an absolute folder\n");
        return 2;
    }
    // Boxes are answered, never shown.
    CMessageBoxRecorder boxes;
    tst_QmlPagesApp test;
    return kvbExecInApplication(&test, argc, argv);
}

#include "tst_QmlPagesApp.moc"
