/*
 * Drives the main view-model through its page switches, leave questions, help, update setting and
 * shutdown. A display call makes the loader inactive, exchanges the page view-model and, for
 * measurement pages, the operation, updates the QML context properties and then makes the loader
 * active again. The tests observe this through the context, the operations manager, the log and a
 * recorder that answers message boxes. init() builds a new set of objects for each test, while the
 * preferences are shared by the whole run. Released objects are mostly deleted by the event loop,
 * so tests deliver those deletes by hand before checking that an object is gone.
 */
#include "CApplicationCore.h"
#include "CLogRecorder.h"
#include "CMainViewModel.h"
#include "CMessageBoxRecorder.h"
#include "CModelTestEnvironment.h"
#include "CPageViewModel.h"
#include "CServices.h"
#include "instrument/CInstrumentSupervisor.h"
#include "operations/CAdvancedOperation.h"
#include "operations/CDriftOperation.h"
#include "operations/CFieldSearchOperation.h"
#include "operations/COperationsManager.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"

#include <CInstrumentCatalog.h>

#include <QPointer>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The main view-model on the real catalog endpoint, with no instrument side behind it.
class tst_CMainViewModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void constructionSetsTheContext();
    void toolPageSwitch();
    void operationPageSwitchOrderAndOwnership();
    void leaveQuestionDeclinedKeepsEverything_data();
    void leaveQuestionDeclinedKeepsEverything();
    void firstConnectionJumpsOnlyFromTheSelection();
    void help_data();
    void help();
    void ignoreSoftwareUpdateAlwaysSaves();
    void shutdownDeletesAtOnce();

private:
    // Returns null both for a property that holds a null object and for one that was never set. A
    // test that has to tell them apart must also check isValid(), as constructionSetsTheContext()
    // does.
    QObject* context(const char* name) const
    {
        return m_Engine->rootContext()->contextProperty(QString::fromLatin1(name)).value<QObject*>();
    }
    // deleteLater() takes effect only when control is back in the event loop, which does not
    // happen inside a test function. This sends the pending deletes at once, and gives the tests a
    // point before which an object must still exist.
    static void deliverDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::unique_ptr<CModelTestEnvironment> m_Environment;
    std::unique_ptr<VQL::CInstrumentCatalog> m_Catalog;
    std::unique_ptr<QQmlEngine> m_Engine;
    std::unique_ptr<COperationsManager> m_Operations;
    std::unique_ptr<CInstrumentSupervisor> m_Supervisor;
    std::unique_ptr<CMainViewModel> m_ViewModel;
    std::unique_ptr<CMessageBoxRecorder> m_Boxes;
};

// The environment is verified before the preferences are loaded: a failure here returns early and
// the tests are not run. The preferences then stay loaded for all tests, so a test that changes
// one has to put it back.
void tst_CMainViewModel::initTestCase()
{
    m_Environment = std::make_unique<CModelTestEnvironment>();
    QVERIFY(m_Environment->isValid());
    CApplicationCore::instance()->loadPreferences();
}

// The view-model gets plain pointers to the context, the manager, the instrument and the
// supervisor, so it is built last. The box recorder comes first and is released last, so it also
// covers set-up and tear-down.
void tst_CMainViewModel::init()
{
    m_Boxes = std::make_unique<CMessageBoxRecorder>();
    m_Catalog = std::make_unique<VQL::CInstrumentCatalog>();
    m_Engine = std::make_unique<QQmlEngine>();
    m_Operations = std::make_unique<COperationsManager>();
    m_Supervisor = std::make_unique<CInstrumentSupervisor>(*m_Catalog);
    m_ViewModel = std::make_unique<CMainViewModel>(m_Engine->rootContext(), m_Operations.get(),
                                                   m_Supervisor->Instrument(), m_Supervisor.get());
}

// The order matters: the view-model lets go of its page and operation while the manager and
// supervisor still exist. shutdown() must bear a second call, since shutdownDeletesAtOnce() has
// already made one when it arrives here.
void tst_CMainViewModel::cleanup()
{
    if (m_ViewModel)
        m_ViewModel->shutdown();
    m_ViewModel.reset();
    // An operation released by shutdown() may still be waiting for its deferred delete. It has to
    // go now, before the supervisor with its instrument is destroyed.
    deliverDeferredDeletes();
    m_Supervisor.reset();
    m_Operations.reset();
    m_Engine.reset();
    m_Catalog.reset();
    m_Boxes.reset();
}

void tst_CMainViewModel::constructionSetsTheContext()
{
    QCOMPARE(context("MainViewModel"), m_ViewModel.get());
    for (const char* name : {"ActivePageViewModel", "SettingsPageViewModel", "ConnectionPageViewModel"})
    {
        // The names must be defined even while no page exists: QML reads a null property without
        // trouble but raises a reference error for an unknown name.
        QVERIFY2(m_Engine->rootContext()->contextProperty(QString::fromLatin1(name)).isValid(), name);
        QVERIFY2(!context(name), name);
    }
    QVERIFY(!m_ViewModel->pActivePageViewModel());
    QCOMPARE(m_ViewModel->LogMessageProxy()->sourceModel(), m_ViewModel->LogMessageList());
}

void tst_CMainViewModel::toolPageSwitch()
{
    CLogRecorder log;
    // The first switch: no page view-model exists yet.
    m_ViewModel->displayInstrumentSelectionPage();
    CPageViewModel* connection = m_ViewModel->pActivePageViewModel();
    QVERIFY(connection);
    QCOMPARE(connection->Name(), QStringLiteral("Connection"));
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("Connection"));
    QCOMPARE(m_ViewModel->LoaderSource(), QStringLiteral("Pages/InstrumentSelectionPage.qml"));
    QVERIFY(!m_ViewModel->LoaderSourceChanging());
    QCOMPARE(context("ConnectionPageViewModel"), connection);
    QVERIFY(!context("ActiveOperation"));
    QCOMPARE(log.count(QStringLiteral("Open instrument settings page.")), 1);

    // The page shown again: nothing happens, nothing is logged.
    QSignalSpy changing(m_ViewModel.get(), &CMainViewModel::LoaderSourceChangingChanged);
    // The view-model must stay the same object and the loader must not reload, or the page would
    // lose its state.
    m_ViewModel->displayInstrumentSelectionPage();
    QCOMPARE(m_ViewModel->pActivePageViewModel(), connection);
    QCOMPARE(changing.count(), 0);
    QCOMPARE(log.count(QStringLiteral("Open instrument settings page.")), 1);

    // The QPointer turns null when the object is destroyed, which separates a delete still waiting
    // from one already done. The plain pointer would dangle after that.
    QPointer<CPageViewModel> released(connection);
    m_ViewModel->displaySettingsPage();
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("Settings"));
    QCOMPARE(context("SettingsPageViewModel"), m_ViewModel->pActivePageViewModel());
    // The released view-model is named by no context property and goes with the event loop.
    QVERIFY(!context("ConnectionPageViewModel"));
    QVERIFY(released);
    deliverDeferredDeletes();
    QVERIFY(!released);
    m_ViewModel->displaySettingsPage();
    QCOMPARE(log.count(QStringLiteral("Open main KVBTool settings page.")), 1);
}

void tst_CMainViewModel::operationPageSwitchOrderAndOwnership()
{
    m_ViewModel->displayInstrumentSelectionPage();
    QPointer<CPageViewModel> connection(m_ViewModel->pActivePageViewModel());

    // While the loader goes inactive the old page's objects still exist; when it becomes active
    // again every new object and the new source are in place.
    QStringList events;
    // Problems are added to the list as extra entries, because a QVERIFY inside the lambda would
    // return only from the lambda. The single comparison below then checks both the order and the
    // state at each signal.
    connect(m_ViewModel.get(), &CMainViewModel::LoaderSourceChangingChanged, this, [&](bool changing) {
        if (changing)
        {
            events << QStringLiteral("inactive");
            // The page's QML is still bound to the old view-model at this moment, so it must be
            // neither deleted nor replaced yet.
            if (!connection || m_ViewModel->pActivePageViewModel() != connection)
                events << QStringLiteral("old view-model gone too early");
            return;
        }
        events << QStringLiteral("active");
        CPageViewModel* active = m_ViewModel->pActivePageViewModel();
        if (!active || context("ActivePageViewModel") != active || !context("ActiveOperation")
            || m_ViewModel->LoaderSource() != QLatin1String("Pages/FieldSearchPage.qml")
            || m_ViewModel->ActiveViewName() != QLatin1String("FieldSearchOperation"))
            events << QStringLiteral("new objects missing");
    });
    m_ViewModel->displayFieldSearchPage();
    QCOMPARE(events, (QStringList{QStringLiteral("inactive"), QStringLiteral("active")}));
    // The lambda refers to local variables and is tied to the test object, which outlives this
    // function. Left connected, it would record the drift page as an error and be called with
    // dangling references during cleanup().
    disconnect(m_ViewModel.get(), &CMainViewModel::LoaderSourceChangingChanged, this, nullptr);

    QPointer<COperation> search(m_Operations->getCurrentOperation());
    QVERIFY(qobject_cast<CFieldSearchOperation*>(search.data()));
    QCOMPARE(context("ActiveOperation"), search.data());
    QVERIFY(!context("ConnectionPageViewModel"));
    QPointer<CPageViewModel> searchViewModel(m_ViewModel->pActivePageViewModel());
    QCOMPARE(searchViewModel->Name(), QStringLiteral("FieldSearchOperation"));

    // Another measurement page: the old operation is released, a new one created; the old
    // view-model and operation go with the event loop.
    m_ViewModel->displayDriftPage();
    QVERIFY(qobject_cast<CDriftOperation*>(m_Operations->getCurrentOperation()));
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("DriftOperation"));
    QCOMPARE(m_ViewModel->LoaderSource(), QStringLiteral("Pages/DriftPage.qml"));
    // The old view-model survives the switch itself and is gone only after the deferred deletes
    // have been delivered.
    QVERIFY(searchViewModel);
    deliverDeferredDeletes();
    QVERIFY(!searchViewModel);
    QVERIFY(!search);
    QVERIFY(!connection);

    // Back to a tool page: no operation is left.
    QPointer<COperation> drift(m_Operations->getCurrentOperation());
    m_ViewModel->displaySettingsPage();
    deliverDeferredDeletes();
    QVERIFY(!drift);
    // The manager must not keep a pointer to the deleted operation, so its current operation is
    // null on a tool page.
    QVERIFY(!m_Operations->getCurrentOperation());
    QVERIFY(!context("ActiveOperation"));
    // A tool page is published under its own property, here SettingsPageViewModel.
    // ActivePageViewModel is filled for measurement pages and is null again now, although
    // pActivePageViewModel() still returns the settings view-model.
    QVERIFY(!context("ActivePageViewModel"));
}

void tst_CMainViewModel::leaveQuestionDeclinedKeepsEverything_data()
{
    // The target is the name of a method invoked through the meta-object, so it has to match a
    // display method exactly. The rows cover both tool pages and a change to another measurement
    // page.
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("openMessage");
    QTest::newRow("settings") << QStringLiteral("displaySettingsPage") << QStringLiteral("Open main KVBTool settings page.");
    QTest::newRow("selection") << QStringLiteral("displayInstrumentSelectionPage")
                               << QStringLiteral("Open instrument settings page.");
    QTest::newRow("drift") << QStringLiteral("displayDriftPage") << QStringLiteral("Open drift operation page.");
}

void tst_CMainViewModel::leaveQuestionDeclinedKeepsEverything()
{
    QFETCH(QString, target);
    QFETCH(QString, openMessage);
    m_ViewModel->displayAdvancedPage();
    COperation* advanced = m_Operations->getCurrentOperation();
    CPageViewModel* viewModel = m_ViewModel->pActivePageViewModel();
    // The session in progress is what makes leaving the page raise the question.
    advanced->setSessionInProgress(true);

    CLogRecorder log;
    QSignalSpy changing(m_ViewModel.get(), &CMainViewModel::LoaderSourceChangingChanged);
    m_Boxes->answerNext(QMessageBox::Cancel);
    // invokeMethod() returns false when no invokable method has this name, so a misspelt target
    // fails here and does not pass as a declined switch.
    QVERIFY(QMetaObject::invokeMethod(m_ViewModel.get(), target.toLatin1().constData()));
    QCOMPARE(m_Boxes->count(), 1);
    QCOMPARE(m_Operations->getCurrentOperation(), advanced);
    QCOMPARE(m_ViewModel->pActivePageViewModel(), viewModel);
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("AdvancedOperation"));
    QCOMPARE(changing.count(), 0);
    // The log line belongs to a switch that was carried out, so a declined one must leave no trace
    // of it.
    QCOMPARE(log.count(openMessage), 0);
    // The close guard asks the same question.
    m_Boxes->answerNext(QMessageBox::Cancel);
    QVERIFY(!m_ViewModel->exitApplicationAllowed());

    m_Boxes->answerNext(QMessageBox::Ok);
    QVERIFY(QMetaObject::invokeMethod(m_ViewModel.get(), target.toLatin1().constData()));
    // Only the address is compared. Once leaving was accepted the old operation has been released,
    // so it must not be dereferenced here.
    QVERIFY(m_Operations->getCurrentOperation() != advanced);
    QCOMPARE(log.count(openMessage), 1);
}

// The jump to the field search needs two conditions at once: the selection page is shown and an
// instrument is active. The first two parts each leave out one of them, and the last meets both.
void tst_CMainViewModel::firstConnectionJumpsOnlyFromTheSelection()
{
    m_ViewModel->displaySettingsPage();
    // The flag is set before the signal is emitted, because the view-model looks at the
    // supervisor's state when the signal arrives.
    m_Supervisor->setHasActiveInstrument(true);
    emit m_Supervisor->firstConnectionWithDefaultInstrument();
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("Settings"));

    m_ViewModel->displayInstrumentSelectionPage();
    m_Supervisor->setHasActiveInstrument(false);
    emit m_Supervisor->firstConnectionWithDefaultInstrument();
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("Connection"));

    m_Supervisor->setHasActiveInstrument(true);
    emit m_Supervisor->firstConnectionWithDefaultInstrument();
    QCOMPARE(m_ViewModel->ActiveViewName(), QStringLiteral("FieldSearchOperation"));
}

void tst_CMainViewModel::help_data()
{
    QTest::addColumn<QString>("base");        // "@" stands for a folder beside the executable
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("openerSucceeds");
    QTest::addColumn<QString>("expected");    // the URL opened; empty: the error box
    QTest::addColumn<bool>("errorBox");

    QTest::newRow("relative folder") << QStringLiteral("@") << true << true << QStringLiteral("@/drift.html") << false;
    // A local file is looked for before anything is opened, so no URL reaches the opener. A web
    // address is passed on without such a check.
    QTest::newRow("missing local file") << QStringLiteral("@") << false << true << QString() << true;
    QTest::newRow("web address") << QStringLiteral("https://help.example.com/kvbtool") << false << true
                                 << QStringLiteral("https://help.example.com/kvbtool/drift.html") << false;
    // The URL is handed over and refused, so this row expects both an opened URL and the error
    // box.
    QTest::newRow("desktop refuses") << QStringLiteral("https://help.example.com/kvbtool") << false << false
                                     << QStringLiteral("https://help.example.com/kvbtool/drift.html") << true;
}

void tst_CMainViewModel::help()
{
    QFETCH(QString, base);
    QFETCH(bool, fileExists);
    QFETCH(bool, openerSucceeds);
    QFETCH(QString, expected);
    QFETCH(bool, errorBox);

    // A relative help base is resolved against the executable's folder, so the temporary folder
    // has to be created there. Its name is random, hence the "@" in the rows.
    QTemporaryDir besideExecutable(QCoreApplication::applicationDirPath() + QStringLiteral("/help-XXXXXX"));
    QVERIFY(besideExecutable.isValid());
    const QString folderName = QFileInfo(besideExecutable.path()).fileName();
    if (base == QLatin1String("@"))
        base = folderName;
    if (fileExists)
    {
        QFile file(besideExecutable.filePath(QStringLiteral("drift.html")));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The base gets only the folder's name, but the expected URL gets its full path:
    // "@/drift.html" turns into the file URL of that folder followed by /drift.html. Rows with a
    // web address contain no "@" and stay as they are.
    expected.replace(QLatin1Char('@'), QUrl::fromLocalFile(besideExecutable.path()).toString());

    CSystemPreferences* system = CApplicationCore::instance()->Services()->Preferences()->SystemPreferences();
    const QString previousBase = system->HelpUrlBase();
    system->setHelpUrlBase(base);
    QList<QUrl> opened;
    // Records the URL in place of starting a browser, and returns the row's result as the
    // desktop's answer.
    m_ViewModel->setUrlOpener([&](const QUrl& url) {
        opened << url;
        return openerSucceeds;
    });
    // The file name drift.html comes from the page that is active when help is asked for.
    m_ViewModel->displayDriftPage();
    m_ViewModel->displayHelp();
    // Restored before the first check, because a failing check returns from the function and would
    // leave the changed base to later tests.
    system->setHelpUrlBase(previousBase);

    if (!expected.isEmpty())
    {
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().toString(), expected);
    }
    else
    {
        QVERIFY(opened.isEmpty());
    }
    QCOMPARE(m_Boxes->count(), errorBox ? 1 : 0);
    if (errorBox)
    {
        QCOMPARE(m_Boxes->last().Text, QStringLiteral("Could not open help"));
        // A missing file and a refusing desktop give the same text, which ends with the path or
        // address that was tried.
        QVERIFY(m_Boxes->last().InformativeText.startsWith(QStringLiteral("Could not find file : ")));
        QVERIFY(m_Boxes->last().InformativeText.endsWith(QStringLiteral("/drift.html")));
    }
}

void tst_CMainViewModel::ignoreSoftwareUpdateAlwaysSaves()
{
    CUserPreferences* user = CApplicationCore::instance()->Services()->Preferences()->UserPreferences();
    QSignalSpy changed(user, &CUserPreferences::IgnoreSpecificVersionChanged);
    m_ViewModel->ignoreSoftwareUpdate(QStringLiteral("10.3.0"));
    QCOMPARE(changed.count(), 1);
    QSettings stored(user->fileName(), QSettings::IniFormat);
    QCOMPARE(stored.value(QStringLiteral("Version/IgnoreSpecificVersion")).toString(), QStringLiteral("10.3.0"));

    // The same version again: no change signal, the file is written all the same.
    QVERIFY(QFile::remove(user->fileName()));
    m_ViewModel->ignoreSoftwareUpdate(QStringLiteral("10.3.0"));
    QCOMPARE(changed.count(), 1);
    // The file was removed just before the call, so it can exist only if the call wrote it again,
    // even though the value had not changed.
    QVERIFY(QFile::exists(user->fileName()));

    m_ViewModel->ignoreSoftwareUpdate(QString());
    QCOMPARE(user->IgnoreSpecificVersion(), QString());
}

// At shutdown the page view-model must be gone without help from the event loop, which may not run
// again when the application ends. The operation is only required to be released at once, and may
// be deleted by a deferred delete.
void tst_CMainViewModel::shutdownDeletesAtOnce()
{
    m_ViewModel->displayAdvancedPage();
    QPointer<CPageViewModel> viewModel(m_ViewModel->pActivePageViewModel());
    QPointer<COperation> operation(m_Operations->getCurrentOperation());
    m_ViewModel->shutdown();
    QVERIFY(!viewModel);
    QVERIFY(!m_Operations->getCurrentOperation());
    deliverDeferredDeletes();
    QVERIFY(!operation);
    // The loader stays inactive after shutdown, so no page is loaded against the cleared context.
    QVERIFY(m_ViewModel->LoaderSourceChanging());
    QVERIFY(!context("ActivePageViewModel"));
    QVERIFY(!context("ActiveOperation"));
}

QTEST_MAIN(tst_CMainViewModel)
#include "tst_CMainViewModel.moc"
