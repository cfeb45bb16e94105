#pragma once

#include <QLibrary>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QWaitCondition>

#include <atomic>

#include "CInstrumentCatalog.h"
#include "plugin/KVBToolPlugin.h"

// The bridge to the optional plug-in library named by the system setting ExternalLibrary: loads
// it, checks its seven exports, initialises it, hands it the instrument information, every
// status and every measurement on Qt's global thread pool, and terminates it at exit.
// Initialize, Terminate and the slots are called on the GUI thread; the plug-in's notification
// exports run on pool threads, one task per notification.
class CExternalLibraryManager : public QObject
{
    Q_OBJECT

public:
    explicit CExternalLibraryManager(QObject* parent = nullptr);
    // Waits for notification tasks still running; the plug-in itself is not terminated here.
    ~CExternalLibraryManager() override;

    // Loads the named library (the platform's search rules apply to a bare name). An empty name
    // means no plug-in and does nothing; a library that cannot be loaded or lacks an export is
    // reported in a modal error box and never called.
    void Initialize(const QString& libraryName);
    // Calls the plug-in's Terminate once every notification still running has returned, if it
    // reported itself initialised; afterwards nothing reaches the plug-in.
    void Terminate();

    // True while notifications reach the plug-in.
    bool isInitialized() const;
    // Blocks until every notification task started so far has finished (for orderly shut-down
    // and tests); false when the time-out (milliseconds, negative: none) ran out first.
    bool waitForNotifications(int timeoutMs = -1);

public slots:
    void onNewInstrumentInformation(VQL::CInstrumentCatalog::sInstrumentInformation information,
                                    VQL::CInstrumentCatalog::sProbeArrayInformation probeArray);
    void onNewInstrumentStatus(VQL::CInstrumentCatalog::sInstrumentStatus status);
    void onNewMeasurements(float angle, VQL::CInstrumentCatalog::sMeasurementResults results);

private:
    // Runs the call on the global pool; it reaches the plug-in only if the plug-in is still
    // initialised when the task runs.
    template <typename Call>
    void l_StartNotification(Call call);
    void l_NotificationFinished();

    QLibrary m_Library;
    KVBToolPlugin::tInitialize m_Initialize = nullptr;
    KVBToolPlugin::tIsInitialized m_IsInitialized = nullptr;
    KVBToolPlugin::tNewInstrumentInformation m_NewInstrumentInformation = nullptr;
    KVBToolPlugin::tNewInstrumentStatus m_NewInstrumentStatus = nullptr;
    KVBToolPlugin::tNewMeasurements m_NewMeasurements = nullptr;
    KVBToolPlugin::tTerminate m_Terminate = nullptr;
    KVBToolPlugin::tIsTerminated m_IsTerminated = nullptr;
    std::atomic<bool> m_Initialized{false};

    // Notification tasks started and not yet finished.
    QMutex m_TasksMutex;
    QWaitCondition m_TasksDone;
    int m_RunningTasks = 0;
};
