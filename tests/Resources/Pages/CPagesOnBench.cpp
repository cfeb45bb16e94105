/*
 * Joins an instrument supervisor and a manager over one shared catalog, then loads single page
 * files into a window whose root context exposes them. The constructor does the joining and may
 * stop early, so `isValid` has to be checked before a page is shown. `showPage` swaps the
 * view-model and the page; `item` then finds controls in it and `click` scrolls to them and
 * presses them with real mouse events. The destructor takes things down from the view to the
 * instrument side, since QML holds plain pointers to these objects.
 */
#include "CPagesOnBench.h"

#include "CApplication.h"
#include "CKVBManager.h"
#include "CQmlTypes.h"
#include "CServices.h"
#include "InstrumentSides.h"
#include "KVBInput.h"
#include "instrument/CInstrumentSupervisor.h"
#include "preferences/CPreferences.h"
#include "preferences/CUserPreferences.h"
#include "utils/CUtils.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QtTest>

CPagesOnBench::CPagesOnBench()
{
    // Returning here or after the script file below leaves the view null and `m_Operating` false,
    // which `isValid` reports.
    if (!m_Environment.isValid())
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("KVBGUI.*.debug=false\ndefault.debug=false"));
    CApplication::instance()->loadPreferences();
    CQmlTypes::registerTypes();

    const QString scripts = m_Environment.root() + QStringLiteral("/scripts");
    QDir().mkpath(scripts);
    const QString defaultScript = m_Environment.root() + QStringLiteral("/DefaultCommandScript.scs");
    QFile script(defaultScript);
    if (!script.open(QIODevice::WriteOnly) || script.write("*CLS\n") < 0)
        return;
    // Closed before the manager is given the path, so the written text is flushed to disk.
    script.close();

    m_Utils = std::make_unique<CUtils>();
    m_MainViewModel = std::make_unique<CMainViewModelStandIn>();
    m_Supervisor = std::make_unique<CInstrumentSupervisor>(m_Catalog);
    m_Manager = std::make_unique<VQL::CKVBManager>(m_Catalog, defaultScript.toStdString(), scripts.toStdString());
    m_Operating = startInstrumentSides(*m_Supervisor, *m_Manager);

    m_View = std::make_unique<QQuickView>();
    m_View->setResizeMode(QQuickView::SizeRootObjectToView);
    m_View->resize(907, 667);
    QQmlEngine* engine = m_View->engine();
    // Watched before any page is loaded, so warnings from the first load are recorded too.
    kvbWatchQmlEngine(engine);
    QQmlContext* context = engine->rootContext();
    context->setContextProperty(QStringLiteral("InstrumentSupervisor"), m_Supervisor.get());
    context->setContextProperty(QStringLiteral("Services"), CApplication::instance()->Services());
    context->setContextProperty(QStringLiteral("Utils"), m_Utils.get());
    context->setContextProperty(QStringLiteral("MainViewModel"), m_MainViewModel.get());
    // Names that pages may refer to are defined as null; an undefined name would raise a
    // ReferenceError in a binding.
    context->setContextProperty(QStringLiteral("ActiveOperation"), nullptr);
    context->setContextProperty(QStringLiteral("ActivePageViewModel"), nullptr);
    context->setContextProperty(QStringLiteral("ConnectionPageViewModel"), nullptr);
    context->setContextProperty(QStringLiteral("SettingsPageViewModel"), nullptr);
    m_View->show();
}

CPagesOnBench::~CPagesOnBench()
{
    // The page and view go first, while the objects their bindings read still exist. The manager
    // is stopped before it and the supervisor are destroyed, and is null when the constructor
    // returned early.
    unloadPage();
    m_View.reset();
    if (m_Manager)
        m_Manager->Stop();
    m_Manager.reset();
    m_Supervisor.reset();
}

bool CPagesOnBench::isValid() const
{
    return m_Environment.isValid() && m_Operating && m_View;
}

// Returns false when the page has QML errors or its window is not exposed in time. The view-model
// stays the caller's and has to outlive the page.
bool CPagesOnBench::showPage(const QString& page, const QString& viewModelName, QObject* viewModel)
{
    unloadPage();
    // Set before the source, so the page's bindings find the view-model at their first evaluation.
    // "Pages/SettingsPage.qml" is then loaded from "qrc:/Resources/Pages/SettingsPage.qml".
    m_View->engine()->rootContext()->setContextProperty(viewModelName, viewModel);
    m_View->setSource(QUrl(QStringLiteral("qrc:/Resources/") + page));
    if (m_View->status() != QQuickView::Ready)
        return false;
    return QTest::qWaitForWindowExposed(m_View.get());
}

void CPagesOnBench::unloadPage()
{
    if (!m_View)
        return;
    // An empty source destroys the root item; the cache is cleared after that, when the page no
    // longer uses its components.
    m_View->setSource(QUrl());
    m_View->engine()->clearComponentCache();
}

QQuickItem* CPagesOnBench::item(const QString& objectName) const
{
    return findItem(m_View->rootObject(), objectName);
}

// Searches depth first and returns the first match. The QObject fallback at the end runs at each
// level, so a background inside an earlier child is found before a visual item of the same name in
// a later one.
QQuickItem* CPagesOnBench::findItem(QQuickItem* root, const QString& objectName)
{
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems())
    {
        if (QQuickItem* found = findItem(child, objectName))
            return found;
    }
    // Items that are not in the visual tree (a control's background is) are QObject children.
    return root->findChild<QQuickItem*>(objectName);
}

// Goes from the innermost flickable outwards, and scrolls vertically only. The outer ones are thus
// measured with the inner scroll already applied.
void CPagesOnBench::ensureVisibleIn(QQuickItem* item)
{
    for (QQuickItem* parent = item->parentItem(); parent; parent = parent->parentItem())
    {
        if (!parent->inherits("QQuickFlickable"))
            continue;
        QQuickItem* content = parent->property("contentItem").value<QQuickItem*>();
        // An item can sit in a flickable but outside its content, as a scroll bar does; scrolling
        // would not move it.
        if (!content || !content->isAncestorOf(item))
            continue;
        const QRectF box = item->mapRectToItem(content, QRectF(0, 0, item->width(), item->height()));
        const qreal top = parent->property("contentY").toReal();
        const qreal height = parent->height();
        if (box.top() >= top && box.bottom() <= top + height)
            continue;
        // For a view 200 high over content 500 high the limit is 300. An item at 350 asks for 340
        // and gets 300, so it shows at 50. Content shorter than the view gives 0, which keeps the
        // bounds in order.
        const qreal limit = qMax<qreal>(0, parent->property("contentHeight").toReal() - height);
        parent->setProperty("contentY", qBound<qreal>(0, box.top() - 10, limit));
        QCoreApplication::processEvents();
    }
}

void CPagesOnBench::settle() const
{
    KVBInput::waitForFrame(m_View.get(), 5000);
}

// The item must not be null. The first settle gives it its final geometry for the scroll, the
// second lets the scroll take effect before the middle is worked out.
void CPagesOnBench::click(QQuickItem* item) const
{
    settle();
    ensureVisibleIn(item);
    settle();
    const QPointF middle = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(m_View.get(), Qt::LeftButton, Qt::NoModifier, middle.toPoint());
}

// The name needs its extension, such as ".png", because the image format is chosen from it.
void CPagesOnBench::screenshot(const QString& name) const
{
    const QString folder = qEnvironmentVariable("KVBTOOL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_View->grabWindow().save(folder + QLatin1Char('/') + name);
}
