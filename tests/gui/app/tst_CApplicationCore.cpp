#include "CApplication.h"
#include "CModelTestEnvironment.h"
#include "CServices.h"
#include "preferences/CPreferences.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

std::atomic<int> s_Constructions{0};

// Counts how often the application object is built.
class CCountingApplication : public CApplicationCore
{
public:
    CCountingApplication() { ++s_Constructions; }
    static CApplicationCore* create() { return new CCountingApplication(); }
};

} // namespace

// A program without the full application: CApplication::instance() gives the core, which is all
// the model needs to reach the preferences.
class tst_CApplicationCore : public QObject
{
    Q_OBJECT

private slots:
    // The settings and folders are redirected before any test function can build the
    // application object, so that a test run alone writes nothing into the real home either.
    void initTestCase();
    void concurrentFirstUseBuildsOneObject();
    void theRoadToThePreferences();

private:
    std::unique_ptr<CModelTestEnvironment> m_Environment;
};

void tst_CApplicationCore::initTestCase()
{
    m_Environment = std::make_unique<CModelTestEnvironment>();
    QVERIFY(m_Environment->isValid());
}

void tst_CApplicationCore::concurrentFirstUseBuildsOneObject()
{
    QVERIFY(CApplicationCore::setFactory(&CCountingApplication::create));

    constexpr int kThreads = 8;
    std::atomic<bool> go{false};
    std::vector<CApplicationCore*> seen(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            while (!go.load())
                std::this_thread::yield();
            seen[static_cast<std::size_t>(i)] = CApplication::instance();
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();

    QCOMPARE(s_Constructions.load(), 1);
    for (CApplicationCore* application : seen)
        QCOMPARE(application, seen.front());
    QVERIFY(dynamic_cast<CCountingApplication*>(seen.front()));
    // Not the full application: this program does not link it.
    QVERIFY(!seen.front()->inherits("CApplication"));
}

void tst_CApplicationCore::theRoadToThePreferences()
{
    CServices* services = CApplication::instance()->Services();
    QVERIFY(services);
    QCOMPARE(CApplication::instance()->property("Services").value<CServices*>(), services);
    CPreferences* preferences = services->Preferences();
    QVERIFY(preferences);
    QCOMPARE(preferences->parent(), services);
    QCOMPARE(services->property("Preferences").value<CPreferences*>(), preferences);
    QVERIFY(preferences->UserPreferences());
    QVERIFY(preferences->SystemPreferences());
    // Built-in defaults until the start-up sequence reads the files.
    QCOMPARE(preferences->UserPreferences()->AveragingKVB5130(), CUserPreferences::kUnsetAveraging);
    CApplication::instance()->loadPreferences();
    QCOMPARE(preferences->UserPreferences()->AveragingKVB5130(), 60);
    QVERIFY(QFile::exists(preferences->UserPreferences()->fileName()));
    QVERIFY(QFile::exists(preferences->SystemPreferences()->fileName()));
}

QTEST_GUILESS_MAIN(tst_CApplicationCore)
#include "tst_CApplicationCore.moc"
