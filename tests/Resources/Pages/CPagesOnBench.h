#pragma once

#include "KVBQmlWarnings.h"
#include "CInstrumentCatalog.h"
#include "CModelTestEnvironment.h"

#include <QObject>
#include <QQuickItem>
#include <QQuickView>
#include <QStringList>

#include <memory>

class CInstrumentSupervisor;
class CUtils;
namespace VQL {
class CKVBManager;
}

// The members of the main view-model that the settings page calls, recorded: the version check
// request and the skipped version. (The real main view-model's effects are checked in the
// application test.)
class CMainViewModelStandIn : public QObject
{
    Q_OBJECT
public:
    CMainViewModelStandIn()
    {
        connect(this, &CMainViewModelStandIn::checkForUpdate, this, [this] { ++checkForUpdateCount; });
    }
    int checkForUpdateCount = 0;
    QStringList ignoredVersions;
    Q_INVOKABLE void ignoreSoftwareUpdate(const QString& version) { ignoredVersions << version; }
signals:
    void checkForUpdate();
};

// The instrument side and the user interface's model as the application joins them at start-up
// (supervisor and manager synced, subscribed and operating) against the default simulated bench,
// with a window that shows one page file of the resource tree. Settings and folders live in a
// temporary folder. The engine's QML warnings are recorded (KVBQmlWarnings.h); a test checks
// that there are none.
class CPagesOnBench
{
public:
    CPagesOnBench();
    ~CPagesOnBench();

    bool isValid() const;
    CModelTestEnvironment& environment() { return m_Environment; }
    CInstrumentSupervisor* supervisor() const { return m_Supervisor.get(); }
    CMainViewModelStandIn* mainViewModel() const { return m_MainViewModel.get(); }
    QQuickView* view() const { return m_View.get(); }

    // Shows the page file ("Pages/SettingsPage.qml") with the context property name set to the
    // page view-model, as the page switch does; a previous page is unloaded first.
    bool showPage(const QString& page, const QString& viewModelName, QObject* viewModel);
    void unloadPage();

    // The named item of the page, null when absent. The visual tree is searched too: view
    // delegates have no QObject parent.
    QQuickItem* item(const QString& objectName) const;
    static QQuickItem* findItem(QQuickItem* root, const QString& objectName);
    // Scrolls the flickables around the item until it is in view.
    static void ensureVisibleIn(QQuickItem* item);
    // Lets the window lay out and draw what changed (positioners place their children then).
    void settle() const;
    // Clicks the middle of the item as the user does, after scrolling it into view.
    void click(QQuickItem* item) const;
    // Saves a screenshot of the window where KVBTOOL_SCREENSHOT_DIR names a folder.
    void screenshot(const QString& name) const;

private:
    CModelTestEnvironment m_Environment;
    VQL::CInstrumentCatalog m_Catalog;
    std::unique_ptr<CUtils> m_Utils;
    std::unique_ptr<CMainViewModelStandIn> m_MainViewModel;
    std::unique_ptr<CInstrumentSupervisor> m_Supervisor;
    std::unique_ptr<VQL::CKVBManager> m_Manager;
    std::unique_ptr<QQuickView> m_View;
    bool m_Operating = false;
};
