#pragma once

#include <QObject>

class CSystemPreferences;
class CUserPreferences;

// Base of the operation parameter classes: each copies its values from and into the user
// preferences. GUI thread only.
class CParameters : public QObject
{
    Q_OBJECT

public:
    explicit CParameters(QObject* parent = nullptr);
    ~CParameters() override;

public slots:
    // Copies the values from the user preferences into this object.
    virtual void loadParameters() = 0;
    // Writes the values into the user preferences (in memory; saving the file is the caller's).
    virtual void saveParameters() = 0;

protected:
    // The application's preferences; never null once the application object exists.
    static CUserPreferences* userPreferences();
    static CSystemPreferences* systemPreferences();
};
