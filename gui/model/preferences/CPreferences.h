#pragma once

#include "CSystemPreferences.h"
#include "CUserPreferences.h"

#include <QObject>
#include <QString>

// The application's settings: the machine-wide system preferences and the user's preferences,
// each kept in its own INI file. QML reaches them as Services.Preferences.SystemPreferences and
// .UserPreferences; C++ through CApplication::instance()->Services()->Preferences(). GUI thread only.
class CPreferences : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CUserPreferences* UserPreferences READ UserPreferences CONSTANT)
    Q_PROPERTY(CSystemPreferences* SystemPreferences READ SystemPreferences CONSTANT)

public:
    // Builds the user preferences from the two user names first, then the system preferences;
    // nothing is read yet (every value holds its built-in default).
    CPreferences(const QString& systemOrganization, const QString& systemApplication,
                 const QString& userOrganization, const QString& userApplication, QObject* parent = nullptr);
    ~CPreferences() override;

    CUserPreferences* UserPreferences() const;
    CSystemPreferences* SystemPreferences() const;

    // The start-up sequence: the system file is read and written back complete, the user values
    // take their factory values from it, the user file is read over them and written back.
    void loadAtStartup();

private:
    CUserPreferences* const m_UserPreferences;
    CSystemPreferences* const m_SystemPreferences;
};
