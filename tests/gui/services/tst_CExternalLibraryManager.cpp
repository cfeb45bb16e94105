/*
 * Checks the plug-in bridge from both ends: what it reports to the user and the log, and what a
 * real plug-in library receives from it. A test drives the bridge's slots, waits for the
 * notifications to finish and then compares the journal kept inside the plug-in with the records
 * it sent. Message boxes and Qt messages are caught by handlers that init() installs and cleanup()
 * takes out again. The journal outlives each test, so it is emptied before every test and often
 * again after the bridge has initialised.
 */
#include <QLibrary>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <cmath>
#include <set>
#include <thread>

#include "CCapturedMessages.h"
#include "CExternalLibraryManager.h"
#include "CTestPluginJournal.h"
#include "instrument/CInstrument.h"
#include "utils/CUtils.h"

using Catalog = VQL::CInstrumentCatalog;

namespace
{
// Keeps only the bridge's own category, so messages logged by Qt or other classes can't upset the
// exact comparisons in the tests.
QList<QPair<QtMsgType, QString>> bridgeMessages()
{
    QList<QPair<QtMsgType, QString>> result;
    for (const SLogged& entry : loggedMessages())
        if (entry.Category == QLatin1String("KVBGUI.CExternalLibraryManager"))
            result.append({entry.Type, entry.Message});
    return result;
}

// Returns null if the library can't be loaded or lacks the export. The QLibrary object goes away
// here, but its destructor does not unload the library. The bridge therefore works with the same
// loaded image, and the returned pointer stays valid after the bridge has let go of its own
// handle.
CTestPluginJournal* journalOf(const char* path)
{
    QLibrary library(QString::fromUtf8(path));
    if (!library.load())
        return nullptr;
    auto journal = reinterpret_cast<tTestPluginJournal>(library.resolve("TestPluginJournal"));
    return journal ? journal() : nullptr;
}

Catalog::sInstrumentInformation sampleInformation()
{
    Catalog::sInstrumentInformation information;
    information.Connection = Catalog::sInstrumentConnection("RQ7310 #1042", "USB0::0x1A2B::0x7310::1042::INSTR", 1);
    information.Type = Catalog::kRQ7310;
    information.SerialNumber = "1042";
    information.Description = "VORQUELL,RQ7310,1042,2.14";
    information.CalibrationDate = "260915";
    return information;
}

Catalog::sProbeArrayInformation sampleProbeArray()
{
    Catalog::sProbeArrayInformation probeArray;
    probeArray.Type = Catalog::kKVB8330;
    probeArray.SerialNumber = "PA-77";
    probeArray.Description = std::string(300, 'd');  // longer than any small-string buffer
    probeArray.NormalizationDate = "2026-10-01";
    probeArray.FreqMin = 40.5;
    probeArray.FreqMax = 130.25;
    // Midpoint of the range above: (40.5 + 130.25) / 2 = 85.375.
    probeArray.FreqCentral = 85.375;
    probeArray.GyroRatio = 42.577478518;
    // Each probe gets its own range, 41.5 to 129.25 for probe 1 and 72.5 to 98.25 for probe 32, so
    // a swapped or lost entry shows up in the comparison.
    for (std::uint8_t probe = 1; probe <= 32; ++probe)
        probeArray.ProbeList.push_back({probe, 40.5 + probe, 130.25 - probe});
    return probeArray;
}

// Only the timestamp varies between calls; the 32 measurements are the same each time. A test can
// therefore rebuild the expected record from the timestamp it finds in the journal.
Catalog::sMeasurementResults sampleResults(std::uint64_t timestamp)
{
    Catalog::sMeasurementResults results;
    results.Timestamp = timestamp;
    // Probe 1 gets 127.700001, 201 and 0.01, probe 32 gets 127.700032, 232 and 0.32. The
    // frequencies differ only in the sixth decimal, so a loss of precision on the way would be
    // noticed.
    for (std::uint8_t probe = 1; probe <= 32; ++probe)
        results.Measurements.push_back({probe, 127.7 + probe * 1e-6, 200u + probe, 0.01f * probe});
    return results;
}

bool sameInformation(const Catalog::sInstrumentInformation& a, const Catalog::sInstrumentInformation& b)
{
    return a.Connection == b.Connection && a.Type == b.Type && a.SerialNumber == b.SerialNumber
           && a.Description == b.Description && a.CalibrationDate == b.CalibrationDate;
}

bool sameProbeArray(const Catalog::sProbeArrayInformation& a, const Catalog::sProbeArrayInformation& b)
{
    // Floating-point fields are compared exactly, because the values are meant to arrive unchanged
    // and not merely close. The list sizes are compared here too, which keeps the index into b in
    // range in the loop below.
    if (a.Type != b.Type || a.SerialNumber != b.SerialNumber || a.Description != b.Description
        || a.NormalizationDate != b.NormalizationDate || a.FreqMin != b.FreqMin || a.FreqMax != b.FreqMax
        || a.FreqCentral != b.FreqCentral || a.GyroRatio != b.GyroRatio || a.ProbeList.size() != b.ProbeList.size())
        return false;
    for (std::size_t i = 0; i < a.ProbeList.size(); ++i)
        if (a.ProbeList[i].ProbeNumber != b.ProbeList[i].ProbeNumber || a.ProbeList[i].FreqMin != b.ProbeList[i].FreqMin
            || a.ProbeList[i].FreqMax != b.ProbeList[i].FreqMax)
            return false;
    return true;
}

bool sameResults(const Catalog::sMeasurementResults& a, const Catalog::sMeasurementResults& b)
{
    if (a.Timestamp != b.Timestamp || a.Measurements.size() != b.Measurements.size())
        return false;
    for (std::size_t i = 0; i < a.Measurements.size(); ++i)
    {
        const Catalog::sProbeMeasurement& x = a.Measurements[i];
        const Catalog::sProbeMeasurement& y = b.Measurements[i];
        if (x.ProbeNumber != y.ProbeNumber || x.Frequency != y.Frequency || x.NbValid != y.NbValid || x.StdDev != y.StdDev)
            return false;
    }
    return true;
}

// Builds real strings, so that a comparison with the journal's names() goes by text and order and
// not by pointer.
std::vector<std::string> names(std::initializer_list<const char*> list)
{
    return std::vector<std::string>(list.begin(), list.end());
}
} // namespace

class tst_CExternalLibraryManager : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void emptyNameDoesNothing();
    void refusals_data();
    void refusals();
    void initialises();
    void notificationsCarryTheRecords();
    void burstOfMeasurementsAllDelivered();
    void forwardsInstrumentSignals();
    void bareNameUsesTheSearchPath();
    void notificationsRunSideBySide();
    void notInitializedReceivesNothingMore();
    void terminateWaitsForRunningNotifications();
    void nothingAfterTerminate();

private:
    QList<CUtils::sMessageBoxRequest> m_Boxes;
    CUtils::MessageBoxHandler m_PreviousBoxHandler;
    // The handler that was active before init(), put back by cleanup() so that QtTest's own
    // message handling works between tests.
    QtMessageHandler m_PreviousHandler = nullptr;
    CTestPluginJournal* m_Journal = nullptr;
};

void tst_CExternalLibraryManager::initTestCase()
{
    // Done once for the whole run: the plug-in stays loaded from here on, so the pointer serves
    // every test, whichever bridge loads the library in between.
    m_Journal = journalOf(TEST_PLUGIN);
    QVERIFY(m_Journal != nullptr);
}

void tst_CExternalLibraryManager::init()
{
    m_Journal->clear();
    m_Boxes.clear();
    clearLogged();
    // Stands in for the real box: it stores the request and answers Ok at once, so a test neither
    // blocks nor needs a GUI application.
    m_PreviousBoxHandler = CUtils::setMessageBoxHandler([this](const CUtils::sMessageBoxRequest& request) {
        m_Boxes.append(request);
        return QMessageBox::Ok;
    });
    m_PreviousHandler = qInstallMessageHandler(captureMessage);
}

void tst_CExternalLibraryManager::cleanup()
{
    // A failed check returns from its test early, perhaps with the gate still held. Opening it
    // here keeps the next test from starting with a closed gate.
    m_Journal->release();
    qInstallMessageHandler(m_PreviousHandler);
    CUtils::setMessageBoxHandler(m_PreviousBoxHandler);
}

void tst_CExternalLibraryManager::emptyNameDoesNothing()
{
    CExternalLibraryManager bridge;
    // An empty name is not an error: the bridge stays uninitialised without a box or a message,
    // and the later slot calls and Terminate must be harmless.
    bridge.Initialize(QString());
    bridge.onNewInstrumentStatus({});
    bridge.onNewMeasurements(1.0f, sampleResults(1));
    // With nothing pending the wait must report success, not run into its time limit.
    QVERIFY(bridge.waitForNotifications(10000));
    bridge.Terminate();
    QVERIFY(!bridge.isInitialized());
    QVERIFY(m_Boxes.isEmpty());
    QVERIFY(bridgeMessages().isEmpty());
}

void tst_CExternalLibraryManager::refusals_data()
{
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("informative");
    QTest::addColumn<QString>("critical");

    const QString missing = QDir::temp().filePath(QStringLiteral("kvb-no-such-plugin/libnothing.so"));
    // The box and the log use different wordings: the box adds that the features will be disabled,
    // while the log line ends after the first statement with a full stop.
    QTest::newRow("missing file")
        << missing
        << QStringLiteral("The external library '%1' could not be loaded, features provided by this library will be disabled").arg(missing)
        << QStringLiteral("The external library '%1' could not be loaded.").arg(missing);
    // This variant loads but lacks one export, so it reaches the check of the required functions,
    // which the missing file never does.
    const QString incomplete = QString::fromUtf8(TEST_PLUGIN_INCOMPLETE);
    QTest::newRow("missing IsTerminated")
        << incomplete << QStringLiteral("The external library '%1' does not meet the requirements").arg(incomplete)
        << QStringLiteral("The external library '%1' does not meet the requirements.").arg(incomplete);
}

void tst_CExternalLibraryManager::refusals()
{
    QFETCH(QString, library);
    QFETCH(QString, informative);
    QFETCH(QString, critical);

    // Loading the incomplete variant here keeps it in memory after the bridge has refused it, so
    // its journal can still be read at the end. In the row with the missing file the journal
    // simply has to stay empty.
    CTestPluginJournal* incompleteJournal = journalOf(TEST_PLUGIN_INCOMPLETE);
    QVERIFY(incompleteJournal != nullptr);
    incompleteJournal->clear();

    CExternalLibraryManager bridge;
    bridge.Initialize(library);
    QVERIFY(!bridge.isInitialized());

    QCOMPARE(m_Boxes.size(), 1);
    QCOMPARE(m_Boxes.first().Icon, QMessageBox::Critical);
    QCOMPARE(m_Boxes.first().Text, QStringLiteral("Error loading external library"));
    QCOMPARE(m_Boxes.first().InformativeText, informative);

    const auto messages = bridgeMessages();
    QList<QString> criticals;
    for (const auto& message : messages)
    {
        // Debug output may accompany the refusal, but a warning or info line would fail the test.
        QVERIFY2(message.first == QtDebugMsg || message.first == QtCriticalMsg, qPrintable(message.second));
        if (message.first == QtCriticalMsg)
            criticals << message.second;
    }
    // Comparing the whole list demands exactly one critical message, so a second report of the
    // same failure is caught as well.
    QCOMPARE(criticals, QList<QString>{critical});

    // Nothing of a refused library is ever called.
    bridge.onNewInstrumentInformation(sampleInformation(), sampleProbeArray());
    bridge.onNewInstrumentStatus({});
    bridge.onNewMeasurements(0.0f, sampleResults(2));
    QVERIFY(bridge.waitForNotifications(10000));
    bridge.Terminate();
    QVERIFY(incompleteJournal->names().empty());
}

void tst_CExternalLibraryManager::initialises()
{
    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN));
    QVERIFY(bridge.isInitialized());
    QVERIFY(m_Boxes.isEmpty());

    const auto calls = m_Journal->calls();
    QCOMPARE(m_Journal->names(), names({"Initialize", "IsInitialized"}));
    // These two calls are made directly on the thread that called the bridge, unlike the
    // notifications, which arrive on other threads.
    for (const sTestPluginCall& call : calls)
        QVERIFY(call.Thread == std::this_thread::get_id());

    const auto messages = bridgeMessages();
    QVERIFY(messages.size() >= 2);
    // Only the last two messages are fixed, so they are counted from the end; the number of
    // messages before them is left open.
    QCOMPARE(messages.at(messages.size() - 2),
             qMakePair(QtInfoMsg, QStringLiteral("Library %1 has been loaded successfully, initializing...")
                                      .arg(QString::fromUtf8(TEST_PLUGIN))));
    QCOMPARE(messages.last(), qMakePair(QtDebugMsg, QStringLiteral("CExternalLibraryManager::Initialize exit")));
    for (const auto& message : messages)
        QVERIFY2(message.first != QtWarningMsg && message.first != QtCriticalMsg, qPrintable(message.second));
}

void tst_CExternalLibraryManager::notificationsCarryTheRecords()
{
    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN));
    // Drops the entries for Initialize and IsInitialized, so that the counts below cover the
    // notifications alone.
    m_Journal->clear();

    Catalog::sInstrumentStatus status;
    status.State = Catalog::kSearching;
    status.SearchProgress = 73;
    {
        // The slots copy their arguments: the caller's values may go away at once.
        Catalog::sInstrumentInformation information = sampleInformation();
        Catalog::sProbeArrayInformation probeArray = sampleProbeArray();
        Catalog::sMeasurementResults results = sampleResults(1766000000123ULL);
        bridge.onNewInstrumentInformation(information, probeArray);
        bridge.onNewInstrumentStatus(status);
        bridge.onNewMeasurements(-12.5f, results);
        // Changing the values as well as letting them go makes a kept reference show up as a wrong
        // record in the comparisons below.
        information.Description.assign(500, 'x');
        probeArray.ProbeList.clear();
        results.Measurements.clear();
    }
    QVERIFY(bridge.waitForNotifications(10000));

    const auto calls = m_Journal->calls();
    QCOMPARE(int(calls.size()), 3);
    // One bit per kind of notification: 1, 2 and 4. The order of arrival is not fixed, so the loop
    // looks at names instead of positions. Three calls that together give 1 | 2 | 4 = 7 mean that
    // each kind came exactly once.
    int seen = 0;
    for (const sTestPluginCall& call : calls)
    {
        QVERIFY(call.Thread != std::this_thread::get_id());
        if (call.Name == "NewInstrumentInformation")
        {
            QVERIFY(sameInformation(call.Information, sampleInformation()));
            QVERIFY(sameProbeArray(call.ProbeArray, sampleProbeArray()));
            seen |= 1;
        }
        else if (call.Name == "NewInstrumentStatus")
        {
            QCOMPARE(call.Status.State, std::int32_t(Catalog::kSearching));
            QCOMPARE(int(call.Status.SearchProgress), 73);
            seen |= 2;
        }
        else if (call.Name == "NewMeasurements")
        {
            QCOMPARE(call.Angle, -12.5f);
            QVERIFY(sameResults(call.Results, sampleResults(1766000000123ULL)));
            seen |= 4;
        }
    }
    QCOMPARE(seen, 7);

    // A NaN angle (no angle sensor) arrives as NaN.
    m_Journal->clear();
    bridge.onNewMeasurements(std::numeric_limits<float>::quiet_NaN(), sampleResults(5));
    QVERIFY(bridge.waitForNotifications(10000));
    QCOMPARE(int(m_Journal->calls().size()), 1);
    // NaN is not equal to itself, so the value has to be tested with isnan and not with ==.
    QVERIFY(std::isnan(m_Journal->calls().front().Angle));
}

void tst_CExternalLibraryManager::burstOfMeasurementsAllDelivered()
{
    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN));
    m_Journal->clear();

    constexpr int burst = 200;
    // Angle and timestamp are tied together: call i carries angle i and timestamp 1000 + i. A
    // record with timestamp 1042 must therefore come with angle 42, which reveals arguments mixed
    // up between notifications, whatever order they arrive in.
    for (int i = 0; i < burst; ++i)
        bridge.onNewMeasurements(float(i), sampleResults(std::uint64_t(1000 + i)));
    QVERIFY(bridge.waitForNotifications(20000));

    const auto calls = m_Journal->calls();
    QCOMPARE(int(calls.size()), burst);
    std::set<std::uint64_t> stamps;
    for (const sTestPluginCall& call : calls)
    {
        QCOMPARE(call.Name, std::string("NewMeasurements"));
        QCOMPARE(call.Angle, float(call.Results.Timestamp - 1000));
        QVERIFY(sameResults(call.Results, sampleResults(call.Results.Timestamp)));
        stamps.insert(call.Results.Timestamp);
    }
    // 200 different whole numbers with 1000 as the smallest and 1199 as the largest can only be
    // the full range, so no measurement was lost or delivered twice.
    QCOMPARE(int(stamps.size()), burst);
    QCOMPARE(*stamps.begin(), std::uint64_t(1000));
    QCOMPARE(*stamps.rbegin(), std::uint64_t(1000 + burst - 1));
}

void tst_CExternalLibraryManager::forwardsInstrumentSignals()
{
    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN));
    m_Journal->clear();

    // The connections the application object makes.
    CInstrument instrument;
    // Sender and receiver live in the test's thread, so the slots run directly inside each emit
    // and no event loop is needed before waiting for the notifications.
    connect(&instrument, &CInstrument::newInstrumentInformation, &bridge,
            &CExternalLibraryManager::onNewInstrumentInformation);
    connect(&instrument, &CInstrument::newInstrumentStatus, &bridge, &CExternalLibraryManager::onNewInstrumentStatus);
    connect(&instrument, &CInstrument::newMeasurement, &bridge, &CExternalLibraryManager::onNewMeasurements);

    Catalog::sInstrumentStatus status;
    status.State = Catalog::kMeasuring;
    emit instrument.newInstrumentInformation(sampleInformation(), sampleProbeArray());
    emit instrument.newInstrumentStatus(status);
    emit instrument.newMeasurement(33.0f, sampleResults(77));
    QVERIFY(bridge.waitForNotifications(10000));

    std::set<std::string> received;
    for (const sTestPluginCall& call : m_Journal->calls())
    {
        received.insert(call.Name);
        if (call.Name == "NewInstrumentInformation")
            QVERIFY(sameInformation(call.Information, sampleInformation())
                    && sameProbeArray(call.ProbeArray, sampleProbeArray()));
        else if (call.Name == "NewInstrumentStatus")
            QCOMPARE(call.Status.State, std::int32_t(Catalog::kMeasuring));
        else if (call.Name == "NewMeasurements")
            QVERIFY(call.Angle == 33.0f && sameResults(call.Results, sampleResults(77)));
    }
    // The set proves that each kind arrived; the count of three after it rules out duplicates,
    // which the set would hide.
    QCOMPARE(received, (std::set<std::string>{"NewInstrumentInformation", "NewInstrumentStatus", "NewMeasurements"}));
    QCOMPARE(int(m_Journal->calls().size()), 3);
}

void tst_CExternalLibraryManager::bareNameUsesTheSearchPath()
{
    // The test's environment puts the plug-in's folder on the library search path.
    CExternalLibraryManager bridge;
    // The name has no folder, prefix or suffix. That the calls turn up in m_Journal shows that the
    // search found the same library that initTestCase loaded by path.
    bridge.Initialize(QStringLiteral("kvb_test_plugin"));
    QVERIFY(bridge.isInitialized());
    QVERIFY(m_Boxes.isEmpty());
    QCOMPARE(m_Journal->names(), names({"Initialize", "IsInitialized"}));
    const auto messages = bridgeMessages();
    QVERIFY(!messages.isEmpty());
    // The first message is the name as it was passed in, before it is resolved to a file.
    QCOMPARE(messages.first(), qMakePair(QtDebugMsg, QStringLiteral("kvb_test_plugin")));
}

void tst_CExternalLibraryManager::notificationsRunSideBySide()
{
    // With one thread the second notification would queue behind the held one, and Inside could
    // not reach 2 while the gate is closed.
    if (QThreadPool::globalInstance()->maxThreadCount() < 2)
        QSKIP("the global thread pool has a single thread");
    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN));
    m_Journal->clear();

    // Held notifications stay inside the plug-in; the slots return regardless, and a second
    // notification does not wait for the first.
    m_Journal->hold();
    bridge.onNewInstrumentStatus({});
    bridge.onNewMeasurements(0.0f, sampleResults(9));
    // Polls until both calls are at the gate. The gate itself gives way after 10 s, so the checks
    // up to release() rely on both arriving well before that.
    QTRY_COMPARE_WITH_TIMEOUT(m_Journal->Inside.load(), 2, 10000);
    // Entries are written after the gate, so the journal must still be empty while both calls are
    // held.
    QVERIFY(m_Journal->names().empty());
    m_Journal->release();
    QVERIFY(bridge.waitForNotifications(10000));
    QCOMPARE(int(m_Journal->calls().size()), 2);
}

void tst_CExternalLibraryManager::notInitializedReceivesNothingMore()
{
    CTestPluginJournal* journal = journalOf(TEST_PLUGIN_UNINITIALIZED);
    QVERIFY(journal != nullptr);
    journal->clear();

    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN_UNINITIALIZED));
    QVERIFY(!bridge.isInitialized());
    // The library itself was accepted, so its answer leads to a logged warning and not to an error
    // box.
    QVERIFY(m_Boxes.isEmpty());

    bridge.onNewInstrumentInformation(sampleInformation(), sampleProbeArray());
    bridge.onNewInstrumentStatus({});
    bridge.onNewMeasurements(0.0f, sampleResults(3));
    QVERIFY(bridge.waitForNotifications(10000));
    bridge.Terminate();
    // Terminate is missing from the expected names on purpose: a plug-in that reports itself
    // uninitialised gets neither notifications nor a call to Terminate.
    QCOMPARE(journal->names(), names({"Initialize", "IsInitialized"}));

    QStringList warnings;
    for (const auto& message : bridgeMessages())
        if (message.first == QtWarningMsg)
            warnings << message.second;
    QCOMPARE(warnings,
             QStringList{QStringLiteral("The external library '%1' reports that it is not initialized, features "
                                        "provided by this library will be disabled.")
                             .arg(QString::fromUtf8(TEST_PLUGIN_UNINITIALIZED))});
}

void tst_CExternalLibraryManager::terminateWaitsForRunningNotifications()
{
    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN));
    m_Journal->clear();

    m_Journal->hold();
    bridge.onNewInstrumentStatus({});
    // The notification must be inside the plug-in before Terminate is called; otherwise the test
    // would not cover a call that is already running.
    QTRY_COMPARE_WITH_TIMEOUT(m_Journal->Inside.load(), 1, 10000);

    // Releases the held notification once Terminate has started, or after a bound if the
    // plug-in's Terminate was (wrongly) called first.
    std::unique_ptr<QThread> releaser(QThread::create([this, &bridge] {
        QElapsedTimer timer;
        timer.start();
        // isInitialized() turning false is the sign that Terminate has begun. The time limit ends
        // the wait even if that never happens.
        while (bridge.isInitialized() && timer.elapsed() < 10000)
            QThread::msleep(1);
        QElapsedTimer grace;
        grace.start();
        // Leaves the gate shut for up to 300 ms more, which gives a Terminate call that doesn't
        // wait the time to reach the journal ahead of the held notification. If one is seen, the
        // loop stops early.
        while (grace.elapsed() < 300)
        {
            const auto calls = m_Journal->names();
            if (!calls.empty() && calls.back() == "Terminate")
                break;
            QThread::msleep(5);
        }
        m_Journal->release();
    }));
    releaser->start();
    bridge.Terminate();
    // The thread uses the bridge and the journal, so it has to finish before the results are read
    // and the bridge is destroyed.
    QVERIFY(releaser->wait(20000));

    // The order is the point: the held notification is recorded before Terminate. The exact list
    // also means that a call to IsTerminated would fail the test, although the bridge refuses a
    // library without it.
    QCOMPARE(m_Journal->names(), names({"NewInstrumentStatus", "Terminate"}));
    QVERIFY(!bridge.isInitialized());
}

void tst_CExternalLibraryManager::nothingAfterTerminate()
{
    CExternalLibraryManager bridge;
    bridge.Initialize(QString::fromUtf8(TEST_PLUGIN));
    bridge.Terminate();
    // The second call must do nothing, which is why Terminate appears only once in the expected
    // names.
    bridge.Terminate();
    bridge.onNewInstrumentInformation(sampleInformation(), sampleProbeArray());
    bridge.onNewInstrumentStatus({});
    bridge.onNewMeasurements(0.0f, sampleResults(4));
    QVERIFY(bridge.waitForNotifications(10000));
    QCOMPARE(m_Journal->names(), names({"Initialize", "IsInitialized", "Terminate"}));
}

// A console application object is enough here, since init() diverts the message boxes.
QTEST_GUILESS_MAIN(tst_CExternalLibraryManager)
#include "tst_CExternalLibraryManager.moc"
