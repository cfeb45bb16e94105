/*
 * Creates the preferences object and hands out a pointer to it; as a QObject child it is deleted
 * with the services object, so callers must not delete it.
 */
#include "CServices.h"

#include "preferences/CPreferences.h"

CServices::CServices(const QString& systemOrganization, const QString& systemApplication,
                     const QString& userOrganization, const QString& userApplication, QObject* parent)
    : QObject(parent),
      m_Preferences(new CPreferences(systemOrganization, systemApplication, userOrganization, userApplication, this))
{
}

CServices::~CServices() = default;

CPreferences* CServices::Preferences() const
{
    return m_Preferences;
}
