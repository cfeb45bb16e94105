/*
 * Creates the system and user preference objects as its children and fixes the order in which they
 * are filled at start-up.
 */
#include "CPreferences.h"

#include "CSystemPreferences.h"
#include "CUserPreferences.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcPreferences, "KVBGUI.Model.Preferences.CPreferences")
}

CPreferences::CPreferences(const QString& systemOrganization, const QString& systemApplication,
                           const QString& userOrganization, const QString& userApplication, QObject* parent)
    : QObject(parent),
      m_UserPreferences(new CUserPreferences(userOrganization, userApplication, this)),
      m_SystemPreferences(new CSystemPreferences(systemOrganization, systemApplication, this))
{
    qCDebug(lcPreferences) << "CPreferences()";
}

CPreferences::~CPreferences()
{
    qCDebug(lcPreferences) << "~CPreferences()";
}

CUserPreferences* CPreferences::UserPreferences() const
{
    return m_UserPreferences;
}

CSystemPreferences* CPreferences::SystemPreferences() const
{
    return m_SystemPreferences;
}

void CPreferences::loadAtStartup()
{
    m_SystemPreferences->loadSettings();
    // Has to come after the system load, which supplies the factory values, and before the user
    // load, whose stored values would otherwise be overwritten by them.
    m_UserPreferences->restoreFactorySettings(m_SystemPreferences);
    m_UserPreferences->loadSettings();
    m_UserPreferences->saveSettings();
}
