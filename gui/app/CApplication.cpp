#include "CApplication.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QThread>

namespace {
Q_LOGGING_CATEGORY(lcApplication, "KVBGUI.CApplication")
}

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
{
    qCDebug(lcApplication) << "CApplication::CApplication() // thread " << QThread::currentThread();
}

CApplication::~CApplication()
{
    qCDebug(lcApplication) << "CApplication destructor";
}

bool CApplication::start()
{
    loadPreferences();
    return true;
}

#include "moc_CApplication.cpp"
