#include "CApplication.h"

#include "CAppConstants.h"
#include "CExternalLibraryManager.h"
#include "CInstrumentCatalog.h"
#include "CKVBManager.h"
#include "CLogMessage.h"
#include "CLogger.h"
#include "CMainViewModel.h"
#include "CNewVersionOffer.h"
#include "CQmlTypes.h"
#include "CServices.h"
#include "CVersionChecker.h"
#include "InstrumentSides.h"
#include "instrument/CInstrument.h"
#include "instrument/CInstrumentSupervisor.h"
#include "operations/COperationsManager.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFont>
#include <QFontDatabase>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

namespace {

Q_LOGGING_CATEGORY(lcApplication, "KVBGUI.CApplication")

// Qt's default handler, taken before main() runs: installing the null handler restores the
// default and returns it. The application's handler hands every message on to it.
const QtMessageHandler s_DefaultHandler = [] {
    qInstallMessageHandler(nullptr);
    const QtMessageHandler handler = qInstallMessageHandler(nullptr);
    return handler;
}();

QUrl& mainWindowUrlStorage()
{
    static QUrl url(QStringLiteral("qrc:/Resources/MainWindow.qml"));
    return url;
}

// Set while the GUI thread updates the status line and the list: a message logged by what
// that update triggers (a QML binding warning) is queued instead of nesting.
thread_local bool t_ShowingEntry = false;

} // namespace

const bool CApplication::s_Registered = CApplicationCore::setFactory(&CApplication::create);

CApplication* CApplication::application()
{
    Q_UNUSED(s_Registered)
    auto* application = qobject_cast<CApplication*>(instance());
    if (!application)
        qFatal("The application object was built before the application registered itself");
    return application;
}

CApplicationCore* CApplication::create()
{
    return new CApplication();
}

CApplication::CApplication()
    : m_DefaultCommandScriptPath(CAppConstants::applicationDirPath() + QLatin1Char('/')
                                 + CAppConstants::defaultCommandScriptFileName())
    , m_CustomPAScriptFolder(CAppConstants::customPAScriptFolder())
    , m_Engine(std::make_unique<QQmlApplicationEngine>())
    , m_OperationsManager(std::make_unique<COperationsManager>())
    , m_Catalog(std::make_unique<VQL::CInstrumentCatalog>())
    , m_Supervisor(std::make_unique<CInstrumentSupervisor>(*m_Catalog))
    , m_Manager(std::make_unique<VQL::CKVBManager>(*m_Catalog, m_DefaultCommandScriptPath.toStdString(),
                                                    m_CustomPAScriptFolder.toStdString()))
    , m_MainViewModel(std::make_unique<CMainViewModel>(m_Engine->rootContext(), m_OperationsManager.get(),
                                                       m_Supervisor->Instrument(), m_Supervisor.get()))
    , m_ExternalLibrary(std::make_unique<CExternalLibraryManager>())
    , m_Logger(new CLogger(CAppConstants::localDataFolder(), CAppConstants::version(), this))
{
    qCDebug(lcApplication) << "CApplication::CApplication() // thread " << QThread::currentThread();
}

CApplication::~CApplication()
{
    // Normally done by run() while the Qt application still exists; a program that never ran
    // it (a test of the object alone) takes everything down here.
    teardown();
    qCDebug(lcApplication) << "CApplication destructor";
}

void CApplication::setApplicationAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_Use96Dpi);
}

int CApplication::run(int argc, char** argv, const std::function<void()>& started)
{
    QCoreApplication::setOrganizationName(CAppConstants::organizationName());
    QCoreApplication::setOrganizationDomain(CAppConstants::organizationDomain());
    QCoreApplication::setApplicationName(CAppConstants::applicationName());
    setApplicationAttributes();
    QApplication qtApplication(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/Resources/Icons/KVBTool.svg")));
    CAppConstants::setApplicationDirPath(QCoreApplication::applicationDirPath());

    CApplication* application = CApplication::application();
    application->start();
    QObject::connect(&qtApplication, &QCoreApplication::aboutToQuit, application, &CApplication::onAboutToQuit);
    if (!application->mainWindowLoaded())
    {
        application->onAboutToQuit();
        application->teardown();
        return 1;
    }
    if (started)
        QTimer::singleShot(0, application, started);
    const int result = QApplication::exec();
    // The engine and everything QML binds to go while the Qt application still exists.
    application->teardown();
    return result;
}

bool CApplication::start()
{
    qInstallMessageHandler(&CApplication::staticMessageHandler);
    m_HandlerInstalled = true;
    qCInfo(lcApplication) << "Start KVBTool application";

    // A failure shows later, when the instrument side looks for a custom script.
    if (!QDir(m_CustomPAScriptFolder).exists())
        QDir().mkpath(m_CustomPAScriptFolder);

    loadFonts();
    CQmlTypes::registerTypes();

    loadPreferences();
    CUserPreferences* user = Services()->Preferences()->UserPreferences();
    m_DisplayAllLog = user->DisplayAppLogDebug();
    m_Engine->rootContext()->setContextProperty(QStringLiteral("DisplayAllLog"), m_DisplayAllLog);
    QLoggingCategory::setFilterRules(QStringLiteral("qt.qml.binding.removal.info=true"));
    setContextProperties();

    m_VersionChecker = new CVersionChecker(CAppConstants::applicationName(), CAppConstants::version(),
                                           CAppConstants::applicationDirPath() + QStringLiteral("/VersionsURL"), this);
    connect(m_VersionChecker, &CVersionChecker::NewVersionAvailable, this, &CApplication::onNewVersionAvailable);
    connect(m_MainViewModel.get(), &CMainViewModel::checkForUpdate, m_VersionChecker, &CVersionChecker::checkVersion);
    if (user->CheckForNewVersion())
        m_VersionChecker->checkVersion();

    m_ExternalLibrary->Initialize(Services()->Preferences()->SystemPreferences()->ExternalLibrary());
    CInstrument* instrument = m_Supervisor->Instrument();
    connect(instrument, &CInstrument::newInstrumentInformation, m_ExternalLibrary.get(),
            &CExternalLibraryManager::onNewInstrumentInformation);
    connect(instrument, &CInstrument::newInstrumentStatus, m_ExternalLibrary.get(),
            &CExternalLibraryManager::onNewInstrumentStatus);
    connect(instrument, &CInstrument::newMeasurement, m_ExternalLibrary.get(),
            &CExternalLibraryManager::onNewMeasurements);

    m_MainViewModel->displayInstrumentSelectionPage();
    qCInfo(lcApplication) << "Select your instrument.";

    const QUrl window = mainWindowUrl();
    m_Engine->load(window);
    m_MainWindowLoaded = !m_Engine->rootObjects().isEmpty();
    if (!m_MainWindowLoaded)
    {
        // Without a window the user could neither see nor close the program.
        qCCritical(lcApplication).noquote() << "Could not load the main window" << window.toString();
        CUtils::showErrorMessage(QStringLiteral("Could not start KVBTool"),
                                 QStringLiteral("The main window could not be loaded: ") + window.toString());
        return false;
    }

    return startInstrumentSides(*m_Supervisor, *m_Manager);
}

void CApplication::loadFonts()
{
    struct sFont
    {
        const char* file;
        const char* message;
    };
    const sFont fonts[] = {{":/Resources/Fonts/VQL-Oxygen-Regular.ttf", "Load font Oxygen. ID :"},
                           {":/Resources/Fonts/VQL-Oxygen-Bold.ttf", "Load font Oxygen Bold. ID :"},
                           {":/Resources/Fonts/VQL-Oxygen-Light.ttf", "Load font Oxygen Light. ID :"}};
    for (const sFont& font : fonts)
    {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(font.file));
        qCDebug(lcApplication) << font.message << id;
        // The files carry their own family name ("Oxygen-Sans"); the QML asks for "VQL Oxygen".
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        for (const QString& family : families)
            QFont::insertSubstitution(QStringLiteral("VQL Oxygen"), family);
    }
}

void CApplication::setContextProperties()
{
    QQmlContext* context = m_Engine->rootContext();
    context->setContextProperty(QStringLiteral("InstrumentSupervisor"), m_Supervisor.get());
    context->setContextProperty(QStringLiteral("Services"), Services());
    // Alive for the rest of the process, like the engine's use of it.
    static CUtils* const utils = new CUtils();
    context->setContextProperty(QStringLiteral("Utils"), utils);
    context->setContextProperty(QStringLiteral("Version"), CAppConstants::version());
    context->setContextProperty(QStringLiteral("NewVersion"), QVariant());
    context->setContextProperty(QStringLiteral("AppName"), CAppConstants::applicationName());
}

void CApplication::onAboutToQuit()
{
    if (m_HandlerInstalled)
    {
        m_Manager->Stop();
        m_MainViewModel->shutdown();
        qInstallMessageHandler(nullptr);
        m_HandlerInstalled = false;
    }
    qCDebug(lcApplication) << "CApplication terminated";
}

void CApplication::teardown()
{
    if (m_TornDown)
        return;
    m_TornDown = true;
    if (m_HandlerInstalled)
        onAboutToQuit();
    // The instrument side stops writing the catalog the user interface subscribed to.
    m_Manager->Stop();
    m_MainViewModel->shutdown();
    // The windows and the engine go before the objects their bindings read.
    if (m_Engine)
    {
        const QList<QObject*> roots = m_Engine->rootObjects();
        for (QObject* root : roots)
            delete root;
        m_Engine.reset();
    }
    // Deferred deletions of released page view-models.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_MainViewModel.reset();
    // The plug-in is terminated once no notification task runs any more.
    QThreadPool::globalInstance()->waitForDone();
    m_ExternalLibrary->Terminate();
    m_ExternalLibrary.reset();
    m_Supervisor.reset();
    // The manager's last catalog writes are done; the catalog goes after it.
    m_Manager.reset();
    m_Catalog.reset();
    m_OperationsManager.reset();
    delete m_VersionChecker;
    m_VersionChecker = nullptr;
}

void CApplication::setMainWindowUrl(const QUrl& url)
{
    mainWindowUrlStorage() = url;
}

QUrl CApplication::mainWindowUrl()
{
    return mainWindowUrlStorage();
}

void CApplication::onAskCheckUpdate()
{
    if (m_VersionChecker)
        m_VersionChecker->checkVersion();
}

void CApplication::onNewVersionAvailable(const QString& version)
{
    if (m_Engine)
        CNewVersionOffer::offer(*m_Engine, version, Services()->Preferences()->UserPreferences()->IgnoreSpecificVersion(),
                                lcApplication());
}

// ---- messages ----

void CApplication::staticMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    application()->messageHandler(type, context, message);
}

void CApplication::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    m_Logger->write(type, context, message);
    if (s_DefaultHandler)
        s_DefaultHandler(type, context, message);

    const QDateTime timestamp = QDateTime::currentDateTime();
    const bool kvbCategory = context.category && qstrncmp(context.category, "KVBGUI.", 7) == 0;
    const bool shown = type == QtCriticalMsg || type == QtFatalMsg || (type != QtDebugMsg && kvbCategory);
    // Qt ends the process when the handler returns; and without DisplayAllLog a message that
    // is not shown reaches only the file and the platform's output.
    if (type == QtFatalMsg || (!shown && !m_DisplayAllLog))
        return;

    // The status line, the list and their bindings belong to the GUI thread.
    if (QThread::currentThread() == thread() && !t_ShowingEntry && m_QueuedEntries.load() == 0)
    {
        l_ShowLogEntry(type, message, timestamp, shown);
        return;
    }
    ++m_QueuedEntries;
    QMetaObject::invokeMethod(
        this,
        [this, type, message, timestamp, shown] {
            --m_QueuedEntries;
            l_ShowLogEntry(type, message, timestamp, shown);
        },
        Qt::QueuedConnection);
}

void CApplication::l_ShowLogEntry(QtMsgType type, const QString& message, const QDateTime& timestamp, bool shown)
{
    // An entry queued before the handler was removed arrives too late to be shown.
    if (!m_HandlerInstalled || !m_MainViewModel)
        return;
    if (!shown && !m_DisplayAllLog)
        return;
    t_ShowingEntry = true;
    auto entry = QSharedPointer<CLogMessage>::create(CLogMessage::levelFromMsgType(type), message, timestamp);
    if (shown)
    {
        m_MainViewModel->setLastLogMessageStr(QStringLiteral("[%1] %2 - %3\n")
                                                  .arg(CLogMessage::levelText(type),
                                                       CLogMessage::timestampText(timestamp), message));
        CLogMessage* last = m_MainViewModel->LastLogMessage();
        last->setLevel(entry->Level());
        last->setMessage(entry->Message());
        last->setTimestamp(entry->Timestamp());
    }
    m_MainViewModel->LogMessageList()->append(entry);
    t_ShowingEntry = false;
}

#include "moc_CApplication.cpp"
