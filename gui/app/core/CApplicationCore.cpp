#include "CApplicationCore.h"

#include "CAppConstants.h"
#include "CServices.h"
#include "preferences/CPreferences.h"

#include <QLoggingCategory>

#include <atomic>
#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcApplicationCore, "KVBGUI.CApplicationCore")

// Constant-initialised, so a registration during static initialisation is never lost.
std::atomic<CApplicationCore::Factory> s_Factory{nullptr};

} // namespace

CApplicationCore* CApplicationCore::instance()
{
    static const std::unique_ptr<CApplicationCore> application([] {
        const Factory factory = s_Factory.load();
        return factory ? factory() : new CApplicationCore();
    }());
    return application.get();
}

bool CApplicationCore::setFactory(Factory factory)
{
    s_Factory.store(factory);
    return true;
}

CApplicationCore::CApplicationCore()
    : m_Services(new CServices(CAppConstants::systemSettingsOrganization(), CAppConstants::systemSettingsApplication(),
                               CAppConstants::userSettingsOrganization(), CAppConstants::userSettingsApplication()))
{
    qCDebug(lcApplicationCore) << "CApplicationCore()";
}

CApplicationCore::~CApplicationCore()
{
    // The services go last: every other member of the application object is gone by now.
    delete m_Services;
}

CServices* CApplicationCore::Services() const
{
    return m_Services;
}

void CApplicationCore::loadPreferences()
{
    m_Services->Preferences()->loadAtStartup();
}
