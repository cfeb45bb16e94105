#pragma once

#include "CApplication.h"
#include "KVBAppTest.h"
#include "KVBInput.h"

#include <QDir>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtTest>

#include <cstdio>
#include <functional>

// Helpers of the tests that drive the operation pages of the running application: the main
// window, the active operation, a page opened and ready, screenshots, and the runs and
// normalization rounds the tests start. Helpers that check fail the running test and return; the
// test function then stops with KVB_RETURN_IF_FAILED().

// Stops the test function when a helper failed in it.
#define KVB_RETURN_IF_FAILED()          \
    do                                  \
    {                                   \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (false)

// Opens a page with the test's showPage() and stops the test when that failed.
#define KVB_SHOW_PAGE(name)     \
    do                          \
    {                           \
        showPage(name);         \
        KVB_RETURN_IF_FAILED(); \
    } while (false)

// A clicker of items, as the test clicks them (its checks fail the running test).
using KVBClick = std::function<void(QQuickItem*)>;

inline QObject* kvbContextObject(CApplication* app, const char* name)
{
    return app->engine()->rootContext()->contextProperty(QLatin1String(name)).value<QObject*>();
}

// The operation of the page shown, or null.
inline QObject* kvbActiveOperation(CApplication* app)
{
    return kvbContextObject(app, "ActiveOperation");
}

// The view-model of the page shown, or null.
inline QObject* kvbActivePageViewModel(CApplication* app)
{
    return kvbContextObject(app, "ActivePageViewModel");
}

// The application's main window, once it is loaded and exposed, goes to `window`.
inline void kvbTakeMainWindow(CApplication* app, QQuickWindow*& window)
{
    QVERIFY(app->mainWindowLoaded());
    window = qobject_cast<QQuickWindow*>(app->engine()->rootObjects().first());
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

// Waits until the active operation is ready to operate.
inline void kvbWaitForReadyOperation(CApplication* app, int timeout)
{
    QTRY_VERIFY_WITH_TIMEOUT(kvbActiveOperation(app) && kvbActiveOperation(app)->property("ReadyToOperate").toBool(),
                             timeout);
}

// Waits until the page of that object name is in the window and its operation is ready.
inline void kvbWaitForReadyPage(CApplication* app, QQuickWindow* window, const QString& pageName, int timeout)
{
    QTRY_VERIFY_WITH_TIMEOUT(kvbFindItem(window->contentItem(), pageName) != nullptr, timeout);
    kvbWaitForReadyOperation(app, timeout);
}

// Once the window has drawn a frame, grabs it and saves it as <name>.png in the folder
// KVBTOOL_SCREENSHOT_DIR names, if it names one.
inline void kvbSaveScreenshot(QQuickWindow* window, const QString& name)
{
    QVERIFY(KVBInput::waitForFrame(window));
    const QImage image = window->grabWindow();
    QVERIFY(!image.isNull());
    const QString folder = QString::fromLocal8Bit(qgetenv("KVBTOOL_SCREENSHOT_DIR"));
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QVERIFY(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Continuous measurement, every measurement kept, with or without a stop after `count`.
inline void kvbContinuousRun(QObject* duration, bool stopCondition, int count)
{
    duration->setProperty("StepByStepMode", false);
    duration->setProperty("StopCondition", stopCondition);
    duration->setProperty("StopConditionIsDuration", false);
    duration->setProperty("MeasurementCount", count);
    duration->setProperty("MinimalPeriod", 0.0);
}

// On a first start an operation's range has no values yet: the user takes the probe array's
// default range.
inline void kvbTakeDefaultRange(QQuickItem* page, const KVBClick& click)
{
    QQuickItem* rangeBox = kvbFindItem(page, QStringLiteral("rangeBox"));
    QVERIFY(rangeBox);
    if (!rangeBox->property("valid").toBool())
        click(kvbFindItem(rangeBox, QStringLiteral("defaultButton")));
    QTRY_VERIFY(rangeBox->property("valid").toBool());
}

// A normalization around the bench's field: a range of 200 ppm (readings outside it are NaN)
// without averaging, and a fixed reference at the field with a tolerance wider than the probes'
// spread along the gradient, so that every probe is validated by its first measurement.
inline void kvbAimNormalizationAtBench(QObject* operation)
{
    QObject* range = operation->property("RangeParameters").value<QObject*>();
    QVERIFY(range);
    range->setProperty("Averaging", 1);
    range->setProperty("Fcentral", 63.866);
    range->setProperty("RelativeRange", 200.0);
    QVERIFY(QMetaObject::invokeMethod(range, "computeFminFmax"));
    QObject* reference = operation->property("ReferenceParameters").value<QObject*>();
    QVERIFY(reference);
    reference->setProperty("UsePAAverage", false);
    reference->setProperty("ReferenceFreq", 63.866);
    reference->setProperty("RelativeTolerance", 10.0);
}

// Measures probe after probe with Start until all `probes` probes are validated: once every
// probe is measured, the out-of-tolerance ones are brought to the reference by a click on the
// button `autoCorrect` gives (looked up at each use) and are measured again.
inline void kvbMeasureUntilValidated(QObject* operation, int probes, QQuickItem* start,
                                     const std::function<QQuickItem*()>& autoCorrect, const KVBClick& click,
                                     int timeout)
{
    for (int round = 0; round < 120 && operation->property("ProbesValidated").toInt() < probes; ++round)
    {
        if (operation->property("ProbesOutOfTolerance").toInt() > 0
            && operation->property("ProbesToBeValidated").toInt() == 0)
        {
            click(autoCorrect());
            KVB_RETURN_IF_FAILED();
            QTRY_VERIFY_WITH_TIMEOUT(operation->property("ProbesOutOfTolerance").toInt() == 0, timeout);
            continue;
        }
        QTRY_VERIFY_WITH_TIMEOUT(start->isEnabled(), timeout);
        click(start);
        KVB_RETURN_IF_FAILED();
        QTRY_VERIFY_WITH_TIMEOUT(!operation->property("MeasurementInProgress").toBool(), timeout);
    }
    QTRY_COMPARE_WITH_TIMEOUT(operation->property("ProbesValidated").toInt(), probes, timeout);
}

// A clean first start on the simulated bench (kvbPrepareApplicationFolders): no look for a new
// version, the bench's main unit the default instrument. False, and said on stderr, when the
// folders cannot be prepared.
inline bool kvbPrepareBenchStart()
{
    if (kvbPrepareApplicationFolders({{QStringLiteral("Version/CheckForNewVersion"), false},
                                      {QStringLiteral("Instrument/DefaultInstrument"), QString::fromLatin1(kvbBenchMainUnit)}}))
        return true;
    std::fprintf(stderr, "KVBTOOL_TEST_ROOT must name an absolute folder\n");
    return false;
}

// Runs the test in the application (kvbExecInApplication, its arguments from argv[1] on) and
// prints both results; 0 when the tests passed and the application ended well.
inline int kvbRunInApplication(QObject* test, int argc, char** argv)
{
    int result = 1;
    const int testResult = kvbExecInApplication(test, argc, argv, 1, &result);
    std::printf("exit code %d, tests %d\n", result, testResult);
    return testResult == 0 && result == 0 ? 0 : 1;
}
