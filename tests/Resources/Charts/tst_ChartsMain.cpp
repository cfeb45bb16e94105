// Quick tests of the chart and table components over real list and chart models.
#include "CChartsTestFixture.h"
#include "KVBQuickTest.h"
#include "ViewModelTestData.h"

#include "CDate3DAxisFormatter.h"
#include "CPageDialogs.h"
#include "CServices.h"
#include "results/CNormProbeResult.h"
#include "utils/CUnit.h"
#include "utils/CUtils.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqml.h>

// Prepares the process and then the QML engine for the tests. Quick Test finds the slots by name
// through the meta-object, so their names and signatures must stay as they are.
class ChartsTestSetup : public QObject
{
    Q_OBJECT
public slots:
    // Runs before an engine exists, so the types are registered by the time a test file imports
    // them.
    void applicationAvailable()
    {
        initModelTestEnvironment();
        qmlRegisterType<CDate3DAxisFormatter>("KVBGUI.Component.CDate3DAxisFormatter", 1, 0, "Date3DAxisFormatter");
        qmlRegisterType<CUnit>("KVBGUI.CUnit", 1, 0, "Unit");
        qmlRegisterType<CNormProbeResult>("KVBGUI.CNormProbeResult", 1, 0, "NormProbeResult");
        CPageDialogs::registerQmlTypes();
    }
    // Gives the engine its own operation, page view-model and fixture. All are children of the
    // engine and go with it, so no state passes to another engine.
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        auto* operation = new CChartsTestOperation(engine);
        auto* pageViewModel = new CChartsTestPageViewModel(engine);
        auto* fixture = new CChartsTestFixture(operation, pageViewModel, engine);
        auto* utils = new CUtils(engine);
        QQmlContext* context = engine->rootContext();
        context->setContextProperty("ActiveOperation", operation);
        context->setContextProperty("ActivePageViewModel", pageViewModel);
        context->setContextProperty("Fixture", fixture);
        context->setContextProperty("Utils", utils);
        // Taken from the application object, not created here, so changed preferences are not
        // undone with the engine.
        context->setContextProperty("Services", CApplication::instance()->Services());
    }
};

int main(int argc, char** argv)
{
    // On the stack of `main`, so it outlives the whole test run that calls its slots.
    ChartsTestSetup setup;
    return kvbQuickTestMain(argc, argv, KVB_QUICKTEST_NAME, QUICK_TEST_SOURCE_DIR, &setup);
}

#include "tst_ChartsMain.moc"
