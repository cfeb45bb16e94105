/*
 * Loads a plug-in library, checks that it offers the required entry points and passes instrument
 * information, status and measurements on to it from thread-pool threads. Initialize must succeed
 * first: it fills the function addresses and then raises m_Initialized, which each queued task
 * reads before it calls the plug-in. Tasks are counted under m_TasksMutex from before they are
 * queued until they end. Terminate and the destructor rely on that count to wait for them.
 */
#include "CExternalLibraryManager.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QMutexLocker>
#include <QThreadPool>
#include <QtConcurrent>

#include <utility>

#include "utils/CUtils.h"

namespace
{
Q_LOGGING_CATEGORY(lcExternalLibrary, "KVBGUI.CExternalLibraryManager")

const char* const kErrorLoadingText = "Error loading external library";

// A missing name resolves to null, and the cast does not check the signature, so Function has to
// match the real export exactly.
template <typename Function>
Function resolveExport(QLibrary& library, const char* name)
{
    return reinterpret_cast<Function>(library.resolve(name));
}
} // namespace

CExternalLibraryManager::CExternalLibraryManager(QObject* parent)
    : QObject(parent)
{
}

// Waits for queued work only; the plug-in's own shutdown call is made by Terminate, which the
// owner calls beforehand.
CExternalLibraryManager::~CExternalLibraryManager()
{
    // The tasks use this object's function addresses and flag.
    waitForNotifications();
}

void CExternalLibraryManager::Initialize(const QString& libraryName)
{
    if (libraryName.isEmpty())
        return;

    m_Library.setFileName(libraryName);
    qCDebug(lcExternalLibrary).noquote() << m_Library.fileName();
    if (!m_Library.load())
    {
        qCCritical(lcExternalLibrary).noquote()
            << QStringLiteral("The external library '%1' could not be loaded.").arg(libraryName);
        CUtils::showErrorMessage(
            QString::fromLatin1(kErrorLoadingText),
            QStringLiteral("The external library '%1' could not be loaded, features provided by this library will be disabled")
                .arg(libraryName));
        return;
    }

    // Resolved into locals first: a library missing any export keeps every address empty.
    const auto initialize = resolveExport<KVBToolPlugin::tInitialize>(m_Library, KVBToolPlugin::kInitialize);
    const auto isInitialized = resolveExport<KVBToolPlugin::tIsInitialized>(m_Library, KVBToolPlugin::kIsInitialized);
    const auto newInformation =
        resolveExport<KVBToolPlugin::tNewInstrumentInformation>(m_Library, KVBToolPlugin::kNewInstrumentInformation);
    const auto newStatus = resolveExport<KVBToolPlugin::tNewInstrumentStatus>(m_Library, KVBToolPlugin::kNewInstrumentStatus);
    const auto newMeasurements = resolveExport<KVBToolPlugin::tNewMeasurements>(m_Library, KVBToolPlugin::kNewMeasurements);
    const auto terminate = resolveExport<KVBToolPlugin::tTerminate>(m_Library, KVBToolPlugin::kTerminate);
    const auto isTerminated = resolveExport<KVBToolPlugin::tIsTerminated>(m_Library, KVBToolPlugin::kIsTerminated);
    if (!initialize || !isInitialized || !newInformation || !newStatus || !newMeasurements || !terminate || !isTerminated)
    {
        CUtils::showErrorMessage(QString::fromLatin1(kErrorLoadingText),
                                 QStringLiteral("The external library '%1' does not meet the requirements").arg(libraryName));
        qCCritical(lcExternalLibrary).noquote()
            << QStringLiteral("The external library '%1' does not meet the requirements.").arg(libraryName);
        return;
    }
    // Stored before the flag is raised, because a task that sees the flag set calls these
    // addresses without testing them for null.
    m_Initialize = initialize;
    m_IsInitialized = isInitialized;
    m_NewInstrumentInformation = newInformation;
    m_NewInstrumentStatus = newStatus;
    m_NewMeasurements = newMeasurements;
    m_Terminate = terminate;
    m_IsTerminated = isTerminated;

    qCInfo(lcExternalLibrary).noquote()
        << QStringLiteral("Library %1 has been loaded successfully, initializing...").arg(libraryName);
    // A repeated call while initialized skips the plug-in's set-up and just asks for its state
    // again.
    if (!m_Initialized.load())
        m_Initialize();
    // The plug-in's own answer decides, not the fact that its set-up returned. While it is false,
    // notifications are dropped and Terminate leaves the plug-in alone.
    m_Initialized.store(m_IsInitialized());
    // Without this the log's last word on the plug-in would read as success.
    if (!m_Initialized.load())
        qCWarning(lcExternalLibrary).noquote()
            << QStringLiteral("The external library '%1' reports that it is not initialized, features provided by this library will be disabled.")
                   .arg(libraryName);
    qCDebug(lcExternalLibrary).noquote() << QStringLiteral("CExternalLibraryManager::Initialize exit");
}

void CExternalLibraryManager::Terminate()
{
    // Clearing the flag first keeps tasks that have not yet reached the plug-in away from it;
    // those already inside it are waited for, so Terminate is the plug-in's last call.
    const bool wasInitialized = m_Initialized.exchange(false);
    // Covers a second call and a failed Initialize, so m_Terminate is not called through an empty
    // address.
    if (!wasInitialized)
        return;
    waitForNotifications();
    m_Terminate();
}

bool CExternalLibraryManager::isInitialized() const
{
    return m_Initialized.load();
}

// A negative timeout waits without limit, 0 merely tests. An unlimited wait from inside a
// notification would hang, since the calling task is itself counted.
bool CExternalLibraryManager::waitForNotifications(int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    QMutexLocker lock(&m_TasksMutex);
    while (m_RunningTasks > 0)
    {
        // The last task may finish just as the time runs out, so the count decides the result, not
        // the timeout.
        if (!m_TasksDone.wait(&m_TasksMutex, deadline))
            return m_RunningTasks == 0;
    }
    return true;
}

// The arguments are moved into the task, which can outlive this call. Pool threads may run several
// tasks at once, so the plug-in can receive notifications concurrently and out of order.
void CExternalLibraryManager::onNewInstrumentInformation(VQL::CInstrumentCatalog::sInstrumentInformation information,
                                                         VQL::CInstrumentCatalog::sProbeArrayInformation probeArray)
{
    l_StartNotification([this, information = std::move(information), probeArray = std::move(probeArray)]() {
        m_NewInstrumentInformation(information, probeArray);
    });
}

void CExternalLibraryManager::onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status)
{
    l_StartNotification([this, status]() { m_NewInstrumentStatus(status); });
}

void CExternalLibraryManager::onNewMeasurements(float angle, VQL::CInstrumentCatalog::sMeasurementResults results)
{
    l_StartNotification([this, angle, results = std::move(results)]() { m_NewMeasurements(angle, results); });
}

template <typename Call>
void CExternalLibraryManager::l_StartNotification(Call call)
{
    {
        // Counted here and not in the task: otherwise a waiter could see 0 while a task is still
        // queued and let the object be destroyed under it.
        QMutexLocker lock(&m_TasksMutex);
        ++m_RunningTasks;
    }
    QtConcurrent::run(QThreadPool::globalInstance(), [this, call = std::move(call)]() {
        // The flag is read inside the counted task, so Terminate either keeps this call away
        // from the plug-in or waits for it to return.
        if (m_Initialized.load())
        {
            try
            {
                call();
            }
            catch (...)
            {
                // Kept inside the task so that the task is still counted as finished.
                qCWarning(lcExternalLibrary).noquote()
                    << QStringLiteral("The external library failed to handle a notification.");
            }
        }
        // Runs whether the call was skipped, returned or threw; a missed decrement would leave
        // Terminate waiting forever.
        l_NotificationFinished();
    });
}

void CExternalLibraryManager::l_NotificationFinished()
{
    // Holding the mutex for the decrement and the wake-up keeps a waiter from missing the signal
    // between its test and its wait.
    QMutexLocker lock(&m_TasksMutex);
    --m_RunningTasks;
    if (m_RunningTasks == 0)
        m_TasksDone.wakeAll();
}
