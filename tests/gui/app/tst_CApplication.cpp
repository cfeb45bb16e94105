#include "CApplication.h"
#include "CModelTestEnvironment.h"
#include "CServices.h"
#include "preferences/CPreferences.h"

#include <QtTest>

#include <memory>

// A program that links the full application object: CApplication::instance() builds it.
class tst_CApplication : public QObject
{
    Q_OBJECT

private slots:
    // The settings and folders are redirected before any test function can build the
    // application object, so that a test run alone writes nothing into the real home either.
    void initTestCase();
    void instanceIsTheFullApplication();
    // The application object goes at process exit, after the Qt application; what needs the
    // Qt application is taken down before.
    void cleanupTestCase();

private:
    std::unique_ptr<CModelTestEnvironment> m_Environment;
};

void tst_CApplication::initTestCase()
{
    m_Environment = std::make_unique<CModelTestEnvironment>();
    QVERIFY(m_Environment->isValid());
}

void tst_CApplication::instanceIsTheFullApplication()
{
    CApplicationCore* core = CApplication::instance();
    QVERIFY(qobject_cast<CApplication*>(core));
    QCOMPARE(static_cast<CApplicationCore*>(CApplication::application()), core);
}

void tst_CApplication::cleanupTestCase()
{
    CApplication::application()->teardown();
    QVERIFY(!CApplication::application()->engine());
    QVERIFY(!CApplication::application()->mainViewModel());
}

QTEST_GUILESS_MAIN(tst_CApplication)
#include "tst_CApplication.moc"
