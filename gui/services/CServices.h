#pragma once

#include "preferences/CPreferences.h"

#include <QObject>
#include <QString>

// The services object: how QML ("Services") and, through CApplication::instance()->Services(),
// the model and view-models reach the preferences. GUI thread only.
class CServices : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CPreferences* Preferences READ Preferences CONSTANT)

public:
    // Builds the preferences on the two settings files named by the four texts (nothing is read).
    CServices(const QString& systemOrganization, const QString& systemApplication,
              const QString& userOrganization, const QString& userApplication, QObject* parent = nullptr);
    ~CServices() override;

    CPreferences* Preferences() const;

private:
    CPreferences* const m_Preferences;
};
