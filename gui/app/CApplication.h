#pragma once

#include "CApplicationCore.h"

#include <QLoggingCategory>
#include <QString>
#include <QUrl>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

class CExternalLibraryManager;
class CInstrumentSupervisor;
class CLogger;
class CMainViewModel;
class COperationsManager;
class CVersionChecker;
class QQmlApplicationEngine;

namespace VQL {
class CInstrumentCatalog;
class CKVBManager;
} // namespace VQL

// The application object: owns every long-lived object of the program for the life of the
// process, runs the start-up sequence, routes every Qt message into the log file, the status
// line and the log list, and takes everything down. Reached through CApplication::instance()
// (the core's accessor, which every layer uses for the preferences); code that needs the full
// object uses CApplication::application().
class CApplication : public CApplicationCore
{
    Q_OBJECT

public:
    // The application object as the full type. It is the object instance() returns.
    static CApplication* application();

    ~CApplication() override;

    // The whole program as main() runs it: names and Qt attributes, the Qt application, start(),
    // the event loop, then teardown() while the Qt application still exists. Returns the event
    // loop's exit code, or 1 when the main window could not be loaded. started, when given, is
    // called once from the running event loop (tests drive the application from there).
    static int run(int argc, char** argv, const std::function<void()>& started = {});

    // The Qt attributes that must be set before the Qt application object exists.
    static void setApplicationAttributes();

    // The start-up sequence; returns whether the instrument side started (false also when the
    // main window failed to load, which is then reported). GUI thread.
    bool start();

    // Takes the engine, view-models and instrument side down in dependency order; the Qt
    // application object must still exist. Idempotent. GUI thread.
    void teardown();

    // Whether the main window was loaded by start().
    bool mainWindowLoaded() const { return m_MainWindowLoaded; }
    // The window start() loads; tests point it elsewhere before start().
    static void setMainWindowUrl(const QUrl& url);
    static QUrl mainWindowUrl();

    QQmlApplicationEngine* engine() const { return m_Engine.get(); }
    CMainViewModel* mainViewModel() const { return m_MainViewModel.get(); }
    CInstrumentSupervisor* supervisor() const { return m_Supervisor.get(); }
    COperationsManager* operationsManager() const { return m_OperationsManager.get(); }
    CLogger* logger() const { return m_Logger; }
    bool displayAllLog() const { return m_DisplayAllLog; }
    QString defaultCommandScriptPath() const { return m_DefaultCommandScriptPath; }
    QString customPAScriptFolder() const { return m_CustomPAScriptFolder; }

    // The function given to Qt as message handler: forwards to messageHandler() of the instance.
    static void staticMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

public slots:
    void onAboutToQuit();
    // Writes the log file and the platform's output in the logging thread; the status line and
    // the log list are updated on the GUI thread. Any thread.
    void messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);
    void onAskCheckUpdate();
    void onNewVersionAvailable(const QString& version);

private:
    CApplication();
    static CApplicationCore* create();

    void loadFonts();
    void setContextProperties();
    void l_ShowLogEntry(QtMsgType type, const QString& message, const QDateTime& timestamp, bool shown);

    // Makes instance() build this class in every program that links it; the moc output is
    // compiled into the same object file, so any use of the class brings the registration along.
    static const bool s_Registered;

    // Members in construction order (the services are the core's).
    const QString m_DefaultCommandScriptPath;
    const QString m_CustomPAScriptFolder;
    std::unique_ptr<QQmlApplicationEngine> m_Engine;
    std::unique_ptr<COperationsManager> m_OperationsManager;
    std::unique_ptr<VQL::CInstrumentCatalog> m_Catalog;
    std::unique_ptr<CInstrumentSupervisor> m_Supervisor;
    std::unique_ptr<VQL::CKVBManager> m_Manager;
    std::unique_ptr<CMainViewModel> m_MainViewModel;
    std::unique_ptr<CExternalLibraryManager> m_ExternalLibrary;
    CLogger* m_Logger = nullptr;
    CVersionChecker* m_VersionChecker = nullptr;
    bool m_DisplayAllLog = false;

    bool m_MainWindowLoaded = false;
    bool m_TornDown = false;
    // Set between the installation and the removal of the message handler.
    bool m_HandlerInstalled = false;
    // Entries handed to the GUI thread and not yet shown: while there are any, an entry logged
    // on the GUI thread queues behind them, so the list and the status line keep arrival order.
    std::atomic<int> m_QueuedEntries{0};
};
