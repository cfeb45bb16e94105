/*
 * Switches the main window between pages and keeps the QML context in step with the objects behind
 * each page. Every switch first asks the operations manager whether the current operation may be
 * left, then marks the loader as changing, releases the old view-model, builds and initializes the
 * new one, publishes it and only then sets the page file. Measurement pages also get a new
 * operation, while the connection and settings pages clear it. Help, the closing question and the
 * jump after a first connection all depend on the page view-model active at that moment.
 */
#include "CMainViewModel.h"

#include "CAdvancedOperationViewModel.h"
#include "CApplicationCore.h"
#include "CConnectionPageViewModel.h"
#include "CDriftOperationViewModel.h"
#include "CFieldMappingOperationViewModel.h"
#include "CFieldRampingOperationViewModel.h"
#include "CFieldSearchOperationViewModel.h"
#include "CNormalizationOperationViewModel.h"
#include "CPageViewModel.h"
#include "CPositioningOperationViewModel.h"
#include "CServices.h"
#include "CSettingsPageViewModel.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentSupervisor.h"
#include "operations/CAdvancedOperation.h"
#include "operations/CDriftOperation.h"
#include "operations/CFieldMappingOperation.h"
#include "operations/CFieldRampingOperation.h"
#include "operations/CFieldSearchOperation.h"
#include "operations/CNormalizationOperation.h"
#include "operations/COperationsManager.h"
#include "operations/CPositioningOperation.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QQmlContext>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcMainViewModel, "KVBGUI.ViewModel.CMainViewModel")

const QString kActivePageViewModel = QStringLiteral("ActivePageViewModel");
const QString kActiveOperation = QStringLiteral("ActiveOperation");
const QString kConnectionPageViewModel = QStringLiteral("ConnectionPageViewModel");
const QString kSettingsPageViewModel = QStringLiteral("SettingsPageViewModel");
// Compared with the Name() of the active view-model, so both must stay equal to what the two tool
// pages report. Otherwise choosing an open page would rebuild it, and the jump after the first
// connection would not happen.
const QString kConnectionView = QStringLiteral("Connection");
const QString kSettingsView = QStringLiteral("Settings");

CPreferences* preferences()
{
    return CApplicationCore::instance()->Services()->Preferences();
}

// Each instantiation has the signature of OperationFactory, so a display method only has to name
// its types.
template <typename Operation>
COperation* makeOperation(CInstrument* instrument)
{
    return new Operation(instrument);
}

// No parent is passed: the view-model is freed by l_ReleaseActivePageViewModel, shutdown() or the
// destructor.
template <typename ViewModel>
CPageViewModel* makeOperationViewModel(COperation* operation, QQmlContext* rootContext)
{
    return new ViewModel(operation, rootContext);
}

} // namespace

CMainViewModel::CMainViewModel(QQmlContext* rootContext, COperationsManager* operationsManager, CInstrument* instrument,
                               CInstrumentSupervisor* supervisor, QObject* parent)
    : QObject(parent)
    , m_RootContext(rootContext)
    , m_OperationsManager(operationsManager)
    , m_Instrument(instrument)
    , m_Supervisor(supervisor)
    , m_UrlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    qCDebug(lcMainViewModel) << "CMainViewModel()";
    // The context may be null; l_SetContextProperty then does nothing either.
    if (m_RootContext)
    {
        m_RootContext->setContextProperty(QStringLiteral("MainViewModel"), this);
        // Every context property the pages read exists, null, before any QML loads.
        m_RootContext->setContextProperty(kActivePageViewModel, nullptr);
        m_RootContext->setContextProperty(kActiveOperation, nullptr);
        m_RootContext->setContextProperty(kSettingsPageViewModel, nullptr);
        m_RootContext->setContextProperty(kConnectionPageViewModel, nullptr);
    }
    m_LogMessageProxy.setSourceModel(&m_LogMessageList);
    m_FirstConnection = connect(m_Supervisor, &CInstrumentSupervisor::firstConnectionWithDefaultInstrument, this,
                                &CMainViewModel::onFirstConnectionWithDefaultInstrument);
}

CMainViewModel::~CMainViewModel()
{
    // Cut first, so that the supervisor cannot call into an object that is being destroyed.
    disconnect(m_FirstConnection);
    // Normally gone through shutdown(); a view-model still here must not outlive its page's
    // objects (the operation it drives belongs to the operations manager).
    delete m_ActivePageViewModel;
    qCDebug(lcMainViewModel) << "~CMainViewModel()";
}

void CMainViewModel::setLoaderSource(const QString& source)
{
    // An unchanged value emits nothing. Opening the same measurement page twice therefore gives no
    // LoaderSourceChanged; LoaderSourceChanging still goes true and back to false, and that is
    // what shows the loader a switch.
    if (m_LoaderSource == source)
        return;
    m_LoaderSource = source;
    emit LoaderSourceChanged(m_LoaderSource);
}

void CMainViewModel::setLoaderSourceChanging(bool changing)
{
    if (m_LoaderSourceChanging == changing)
        return;
    m_LoaderSourceChanging = changing;
    emit LoaderSourceChangingChanged(m_LoaderSourceChanging);
}

void CMainViewModel::setActivePageViewModel(CPageViewModel* viewModel)
{
    // Only the pointer is stored. The previous view-model is not deleted, so the caller must keep
    // hold of it and release it.
    if (m_ActivePageViewModel == viewModel)
        return;
    m_ActivePageViewModel = viewModel;
    emit pActivePageViewModelChanged(m_ActivePageViewModel);
}

void CMainViewModel::setActiveViewName(const QString& name)
{
    if (m_ActiveViewName == name)
        return;
    m_ActiveViewName = name;
    emit ActiveViewNameChanged(m_ActiveViewName);
}

void CMainViewModel::setLastLogMessageStr(const QString& text)
{
    if (m_LastLogMessageStr == text)
        return;
    m_LastLogMessageStr = text;
    emit LastLogMessageStrChanged(m_LastLogMessageStr);
}

CMainViewModel::UrlOpener CMainViewModel::setUrlOpener(UrlOpener opener)
{
    // The old opener is moved out before the member is overwritten, so a caller can put it back
    // later.
    UrlOpener previous = std::move(m_UrlOpener);
    m_UrlOpener = std::move(opener);
    return previous;
}

void CMainViewModel::shutdown()
{
    // Not set back to false here, which keeps the loader inactive.
    setLoaderSourceChanging(true);
    CPageViewModel* viewModel = m_ActivePageViewModel;
    // Cleared before the delete, so listeners never see a dangling pointer and the destructor
    // later deletes null, which does nothing.
    setActivePageViewModel(nullptr);
    l_SetContextProperty(kActivePageViewModel, nullptr);
    l_SetContextProperty(kConnectionPageViewModel, nullptr);
    l_SetContextProperty(kSettingsPageViewModel, nullptr);
    // Deleted directly rather than with deleteLater(), which needs an event loop that still runs.
    // The operation is cleared only afterwards, because the view-model drives it.
    delete viewModel;
    m_OperationsManager->clearCurrentOperation();
    l_SetContextProperty(kActiveOperation, nullptr);
}

// ---- page switching ----

void CMainViewModel::displayFieldSearchPage()
{
    l_DisplayOperationPage(&makeOperation<CFieldSearchOperation>, &makeOperationViewModel<CFieldSearchOperationViewModel>,
                           QStringLiteral("Pages/FieldSearchPage.qml"), "Open search operation page.");
}

void CMainViewModel::displayAdvancedPage()
{
    l_DisplayOperationPage(&makeOperation<CAdvancedOperation>, &makeOperationViewModel<CAdvancedOperationViewModel>,
                           QStringLiteral("Pages/AdvancedPage.qml"), "Open advanced operation page.");
}

void CMainViewModel::displayPositioningPage()
{
    l_DisplayOperationPage(&makeOperation<CPositioningOperation>, &makeOperationViewModel<CPositioningOperationViewModel>,
                           QStringLiteral("Pages/PositioningPage.qml"), "Open position operation page.");
}

void CMainViewModel::displayFieldMappingPage()
{
    l_DisplayOperationPage(&makeOperation<CFieldMappingOperation>,
                           &makeOperationViewModel<CFieldMappingOperationViewModel>,
                           QStringLiteral("Pages/FieldMappingPage.qml"), "Open mapping operation page.");
}

void CMainViewModel::displayDriftPage()
{
    l_DisplayOperationPage(&makeOperation<CDriftOperation>, &makeOperationViewModel<CDriftOperationViewModel>,
                           QStringLiteral("Pages/DriftPage.qml"), "Open drift operation page.");
}

void CMainViewModel::displayFieldRampingPage()
{
    l_DisplayOperationPage(&makeOperation<CFieldRampingOperation>,
                           &makeOperationViewModel<CFieldRampingOperationViewModel>,
                           QStringLiteral("Pages/FieldRampingPage.qml"), "Open ramping operation page.");
}

void CMainViewModel::displayNormalizationPage()
{
    l_DisplayOperationPage(&makeOperation<CNormalizationOperation>,
                           &makeOperationViewModel<CNormalizationOperationViewModel>,
                           QStringLiteral("Pages/NormalizationPage.qml"), "Open normalization operation page.");
}

void CMainViewModel::displayInstrumentSelectionPage()
{
    // Copied to a local so that the lambda captures the supervisor alone and not this object.
    CInstrumentSupervisor* supervisor = m_Supervisor;
    if (l_DisplayToolPage(kConnectionView, [supervisor] { return new CConnectionPageViewModel(supervisor); },
                          kConnectionPageViewModel, QStringLiteral("Pages/InstrumentSelectionPage.qml")))
        qCInfo(lcMainViewModel) << "Open instrument settings page.";
}

void CMainViewModel::displaySettingsPage()
{
    if (l_DisplayToolPage(kSettingsView, [] { return new CSettingsPageViewModel(); }, kSettingsPageViewModel,
                          QStringLiteral("Pages/SettingsPage.qml")))
        qCInfo(lcMainViewModel) << "Open main KVBTool settings page.";
}

// Opens a measurement page with a new operation and view-model. Unlike l_DisplayToolPage it does
// not compare names, so choosing the page already shown asks for confirmation and builds it anew.
void CMainViewModel::l_DisplayOperationPage(const OperationFactory& makeOperation,
                                            const OperationViewModelFactory& makeViewModel, const QString& pageFile,
                                            const char* infoMessage)
{
    // Declined: page, operation and view-model stay, and nothing was opened.
    if (!m_OperationsManager->confirmQuitCurrentOperation())
        return;
    // The loader unloads the page shown before anything it binds to goes away.
    setLoaderSourceChanging(true);
    l_ReleaseActivePageViewModel();
    // The released view-model still exists here, as its deletion waits for the event loop. Its
    // destructor runs after the manager has taken the new operation, so it must not count on the
    // old one.
    m_OperationsManager->setCurrentOperation(makeOperation(m_Instrument));
    COperation* operation = m_OperationsManager->getCurrentOperation();
    l_SetContextProperty(kActiveOperation, operation);
    CPageViewModel* viewModel = makeViewModel(operation, m_RootContext);
    setActivePageViewModel(viewModel);
    // Initialized before it is published and before the loader becomes active again, so the page's
    // first bindings read a view-model that is ready.
    viewModel->initialize();
    setActiveViewName(viewModel->Name());
    l_SetContextProperty(kActivePageViewModel, viewModel);
    setLoaderSource(pageFile);
    // Must stay last: by now the operation, the view-model and the file name are all in place for
    // the loader.
    setLoaderSourceChanging(false);
    qCInfo(lcMainViewModel) << infoMessage;
}

// Returns true only when the page was really opened. It returns false when the page is already
// shown, in which case the user is not asked, and when the user declines to leave the operation;
// callers log the opening on true alone.
bool CMainViewModel::l_DisplayToolPage(const QString& viewName, const std::function<CPageViewModel*()>& makeViewModel,
                                       const QString& contextProperty, const QString& pageFile)
{
    // Before the first switch there is no page view-model to compare with.
    if (m_ActivePageViewModel && m_ActivePageViewModel->Name() == viewName)
        return false;
    if (!m_OperationsManager->confirmQuitCurrentOperation())
        return false;
    setLoaderSourceChanging(true);
    l_ReleaseActivePageViewModel();
    m_OperationsManager->clearCurrentOperation();
    // A tool page has no operation, so the name is set to null rather than left on the one just
    // cleared.
    l_SetContextProperty(kActiveOperation, nullptr);
    CPageViewModel* viewModel = makeViewModel();
    setActivePageViewModel(viewModel);
    viewModel->initialize();
    setActiveViewName(viewName);
    // Published under the page's own name only; ActivePageViewModel stays null in the context
    // while a tool page is shown.
    l_SetContextProperty(contextProperty, viewModel);
    setLoaderSource(pageFile);
    setLoaderSourceChanging(false);
    return true;
}

void CMainViewModel::l_ReleaseActivePageViewModel()
{
    // Kept in a local because the member is set to null before the object is scheduled for
    // deletion.
    CPageViewModel* viewModel = m_ActivePageViewModel;
    if (!viewModel)
        return;
    // No context property keeps naming the released view-model; the new page sets its own.
    l_SetContextProperty(kActivePageViewModel, nullptr);
    l_SetContextProperty(kConnectionPageViewModel, nullptr);
    l_SetContextProperty(kSettingsPageViewModel, nullptr);
    setActivePageViewModel(nullptr);
    // Destroyed when control returns to the event loop: the slot that switches may run inside
    // a signal of the page being unloaded.
    viewModel->deleteLater();
}

void CMainViewModel::l_SetContextProperty(const QString& name, QObject* object)
{
    // The QPointer turns null if the context is destroyed first, and the call is then skipped.
    if (m_RootContext)
        m_RootContext->setContextProperty(name, object);
}

// ---- help, closing, first connection, skipped version ----

void CMainViewModel::displayHelp()
{
    const QString helpName = m_ActivePageViewModel ? m_ActivePageViewModel->helpName() : QString();
    const QString base = QUrl(preferences()->SystemPreferences()->HelpUrlBase()).toString();
    // With base "help" and help name "mapping" this gives "help/mapping.html". Resolving it
    // replaces the last part of the executable's path, so /opt/app/tool leads to
    // /opt/app/help/mapping.html.
    const QUrl relative(base + QLatin1Char('/') + helpName + QStringLiteral(".html"));
    // A relative base lies beside the executable; an absolute URL stays as it is.
    const QUrl url = QUrl::fromLocalFile(QCoreApplication::applicationFilePath()).resolved(relative);
    qCDebug(lcMainViewModel) << "Opening contextual help :" << url;
    // The desktop's handler reports success for a local file that does not exist.
    const bool missingFile = url.isLocalFile() && !QFileInfo::exists(url.toLocalFile());
    // For a missing local file the opener is not called at all; the message covers both this case
    // and an opener that returns false.
    if (missingFile || !m_UrlOpener(url))
        CUtils::showErrorMessage(QStringLiteral("Could not open help"),
                                 QStringLiteral("Could not find file : ") + url.toString());
}

bool CMainViewModel::exitApplicationAllowed()
{
    // Asks the same question as a page switch. A positive answer releases nothing by itself; that
    // is left to shutdown().
    return m_OperationsManager->confirmQuitCurrentOperation();
}

void CMainViewModel::onFirstConnectionWithDefaultInstrument()
{
    // Jumps only while the connection page is still shown and an instrument is active, so a user
    // who has already moved on is not pulled away. The connection view-model is released with
    // deleteLater(), so it outlives the signal being handled.
    if (m_ActivePageViewModel && m_ActivePageViewModel->Name() == kConnectionView && m_Supervisor->HasActiveInstrument())
        displayFieldSearchPage();
}

void CMainViewModel::ignoreSoftwareUpdate(const QString& version)
{
    CUserPreferences* user = preferences()->UserPreferences();
    user->setIgnoreSpecificVersion(version);
    // Saved at once, so the choice does not depend on a later save.
    user->saveSettings();
}
