/*
 * Builds a folder tree under a temporary root, then points QSettings and the environment variables
 * behind QStandardPaths at it. The path getters derive from the same root, and isValid() compares
 * them with what Qt reports.
 */
#include "CModelTestEnvironment.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

CModelTestEnvironment::CModelTestEnvironment()
{
    // Without a root nothing is redirected, and isValid() returns false, so test it before going
    // on.
    if (!m_Root.isValid())
        return;
    const QString base = m_Root.path();
    for (const char* sub : {"system", "user", "home/Documents", "tmp", "xdg/config", "xdg/data", "xdg/cache"})
        QDir().mkpath(base + QLatin1Char('/') + QLatin1String(sub));

    // setPath does not affect QSettings objects that already exist, so this has to run before the
    // first one is made.
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, systemSettingsFolder());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, userSettingsFolder());

    // QStandardPaths reads these on every call.
    qputenv("HOME", QFile::encodeName(base + QStringLiteral("/home")));
    qputenv("TMPDIR", QFile::encodeName(tempFolder()));
    // The fresh configuration folder holds no user-dirs.dirs, so on Linux Qt falls back to
    // Documents under HOME, as documentsFolder() expects.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(base + QStringLiteral("/xdg/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(base + QStringLiteral("/xdg/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(base + QStringLiteral("/xdg/cache")));
}

bool CModelTestEnvironment::isValid() const
{
    return m_Root.isValid()
           && QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) == documentsFolder()
           && QStandardPaths::writableLocation(QStandardPaths::TempLocation) == tempFolder();
}

QString CModelTestEnvironment::root() const
{
    return m_Root.path();
}

QString CModelTestEnvironment::systemSettingsFolder() const
{
    return m_Root.path() + QStringLiteral("/system");
}

QString CModelTestEnvironment::userSettingsFolder() const
{
    return m_Root.path() + QStringLiteral("/user");
}

QString CModelTestEnvironment::documentsFolder() const
{
    return m_Root.path() + QStringLiteral("/home/Documents");
}

QString CModelTestEnvironment::tempFolder() const
{
    return m_Root.path() + QStringLiteral("/tmp");
}

QString CModelTestEnvironment::systemSettingsFile(const QString& organization, const QString& application) const
{
    // Follows the INI layout of QSettings: "Org" and "App" give system/Org/App.ini under the root.
    return systemSettingsFolder() + QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".ini");
}

QString CModelTestEnvironment::userSettingsFile(const QString& organization, const QString& application) const
{
    return userSettingsFolder() + QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".ini");
}
