#pragma once

#include <QString>
#include <QTemporaryDir>

// Sends everything the model writes outside the process into a fresh temporary folder: both
// QSettings INI scopes (system and user), the home, documents, XDG and temporary folders.
// Create it first thing in initTestCase(), before anything reaches CApplication::instance();
// the folder is removed with the object.
class CModelTestEnvironment
{
public:
    CModelTestEnvironment();

    bool isValid() const;
    QString root() const;
    QString systemSettingsFolder() const;  // the system scope's INI folder
    QString userSettingsFolder() const;    // the user scope's INI folder
    QString documentsFolder() const;       // what QStandardPaths gives as documents folder
    QString tempFolder() const;            // what QStandardPaths gives as temporary folder

    // The INI file that QSettings uses for the names in the scope's folder.
    QString systemSettingsFile(const QString& organization, const QString& application) const;
    QString userSettingsFile(const QString& organization, const QString& application) const;

private:
    QTemporaryDir m_Root;
};
