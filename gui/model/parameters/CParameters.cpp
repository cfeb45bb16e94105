/*
 * Gives derived parameter classes one route to the preferences, through the application object and
 * its services; both accessors look the object up on each call and cache nothing.
 */
#include "parameters/CParameters.h"

#include "CApplication.h"
#include "CServices.h"
#include "preferences/CPreferences.h"
#include "preferences/CSystemPreferences.h"
#include "preferences/CUserPreferences.h"

CParameters::CParameters(QObject* parent) : QObject(parent) {}

CParameters::~CParameters() = default;

CUserPreferences* CParameters::userPreferences()
{
    return CApplication::instance()->Services()->Preferences()->UserPreferences();
}

CSystemPreferences* CParameters::systemPreferences()
{
    return CApplication::instance()->Services()->Preferences()->SystemPreferences();
}
