#pragma once

#include "CLogFilterProxyModel.h"
#include "CLogMessage.h"
#include "CLogMessageList.h"

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CInstrument;
class CInstrumentSupervisor;
class COperation;
class COperationsManager;
class CPageViewModel;
class QQmlContext;

// The main window's view-model (QML context property "MainViewModel"): switches pages, creating
// and releasing each page's view-model and, for measurement pages, its operation; opens the help
// page of the current page; answers whether the application may close; jumps from the
// instrument selection to the field search when the default instrument connects for the first
// time; holds the status line and the log list that the application's message handler fills.
// GUI thread only.
class CMainViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString LoaderSource READ LoaderSource WRITE setLoaderSource NOTIFY LoaderSourceChanged)
    Q_PROPERTY(bool LoaderSourceChanging READ LoaderSourceChanging WRITE setLoaderSourceChanging NOTIFY LoaderSourceChangingChanged)
    Q_PROPERTY(CPageViewModel* pActivePageViewModel READ pActivePageViewModel WRITE setActivePageViewModel NOTIFY pActivePageViewModelChanged)
    Q_PROPERTY(QString ActiveViewName READ ActiveViewName WRITE setActiveViewName NOTIFY ActiveViewNameChanged)
    Q_PROPERTY(QString LastLogMessageStr READ LastLogMessageStr WRITE setLastLogMessageStr NOTIFY LastLogMessageStrChanged)
    Q_PROPERTY(CLogMessage* LastLogMessage READ LastLogMessage CONSTANT)
    Q_PROPERTY(CLogMessageList* LogMessageList READ LogMessageList CONSTANT)
    Q_PROPERTY(CLogFilterProxyModel* LogMessageProxy READ LogMessageProxy CONSTANT)

public:
    // Opens a local help file or a web page; false when the desktop could not open it.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // Sets "MainViewModel" and null "ActivePageViewModel", "SettingsPageViewModel" and
    // "ConnectionPageViewModel" in the root context. None of the four is owned; all must outlive
    // this object.
    CMainViewModel(QQmlContext* rootContext, COperationsManager* operationsManager, CInstrument* instrument,
                   CInstrumentSupervisor* supervisor, QObject* parent = nullptr);
    ~CMainViewModel() override;

    QString LoaderSource() const { return m_LoaderSource; }
    void setLoaderSource(const QString& source);
    bool LoaderSourceChanging() const { return m_LoaderSourceChanging; }
    void setLoaderSourceChanging(bool changing);
    // The view-model of the page shown; null before the first switch and after shutdown().
    CPageViewModel* pActivePageViewModel() const { return m_ActivePageViewModel; }
    void setActivePageViewModel(CPageViewModel* viewModel);
    QString ActiveViewName() const { return m_ActiveViewName; }
    void setActiveViewName(const QString& name);
    QString LastLogMessageStr() const { return m_LastLogMessageStr; }
    void setLastLogMessageStr(const QString& text);
    CLogMessage* LastLogMessage() { return &m_LastLogMessage; }
    CLogMessageList* LogMessageList() { return &m_LogMessageList; }
    CLogFilterProxyModel* LogMessageProxy() { return &m_LogMessageProxy; }

    // Drops the page view-model at once and the active operation (the application is about to
    // quit). The loader stays inactive afterwards.
    void shutdown();

    // Replaces how help pages are opened (QDesktopServices::openUrl by default); returns the
    // previous opener. For tests.
    UrlOpener setUrlOpener(UrlOpener opener);

signals:
    void LoaderSourceChanged(const QString& source);
    void LoaderSourceChangingChanged(bool changing);
    void pActivePageViewModelChanged(CPageViewModel* viewModel);
    void ActiveViewNameChanged(const QString& name);
    void LastLogMessageStrChanged(const QString& text);
    // The settings page's "Check now"; the application object connects it to the version check.
    void checkForUpdate();

public slots:
    void displayFieldSearchPage();
    void displayAdvancedPage();
    void displayPositioningPage();
    void displayFieldMappingPage();
    void displayDriftPage();
    void displayFieldRampingPage();
    void displayNormalizationPage();
    void displayInstrumentSelectionPage();
    void displaySettingsPage();
    void displayHelp();
    bool exitApplicationAllowed();
    void onFirstConnectionWithDefaultInstrument();

public:
    // Stores the version the user wants to skip (empty: none) and saves the user preferences.
    Q_INVOKABLE void ignoreSoftwareUpdate(const QString& version);

private:
    using OperationFactory = std::function<COperation*(CInstrument*)>;
    using OperationViewModelFactory = std::function<CPageViewModel*(COperation*, QQmlContext*)>;

    void l_DisplayOperationPage(const OperationFactory& makeOperation, const OperationViewModelFactory& makeViewModel,
                                const QString& pageFile, const char* infoMessage);
    // The connection and settings pages: no operation; the view-model is also published under
    // its own context property.
    bool l_DisplayToolPage(const QString& viewName, const std::function<CPageViewModel*()>& makeViewModel,
                           const QString& contextProperty, const QString& pageFile);
    void l_ReleaseActivePageViewModel();
    void l_SetContextProperty(const QString& name, QObject* object);

    QString m_ActiveViewName;
    bool m_LoaderSourceChanging = false;
    CPageViewModel* m_ActivePageViewModel = nullptr;
    QString m_LoaderSource;
    QString m_LastLogMessageStr;
    CLogMessage m_LastLogMessage;
    CLogMessageList m_LogMessageList;
    CLogFilterProxyModel m_LogMessageProxy;

    QPointer<QQmlContext> m_RootContext;
    COperationsManager* m_OperationsManager;
    CInstrument* m_Instrument;
    CInstrumentSupervisor* m_Supervisor;
    QMetaObject::Connection m_FirstConnection;
    UrlOpener m_UrlOpener;
};
