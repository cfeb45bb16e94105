/*
 * Supplies the program's names, settings identifiers and folders from fixed literals, two build
 * macros and the platform's per-user locations. The bare folders are cached in function-local
 * statics, which the initialisation of kFoldersTaken fills before main() runs; the folder getters
 * append the product path to those cached values. The application directory is the one value here
 * that can change at run time.
 */
#include "CAppConstants.h"

#include <QStandardPaths>

#ifndef KVBTOOL_VERSION
#error "KVBTOOL_VERSION must be defined by the build"
#endif
#ifndef KVBTOOL_ORGANIZATION_DOMAIN
#error "KVBTOOL_ORGANIZATION_DOMAIN must be defined by the build"
#endif

namespace {

const QString& productSubFolder()
{
    static const QString folder = QStringLiteral("Vorquell/KVBTool");
    return folder;
}

// Taken once; the first use is the static initialisation below, before main() names the
// application, so QStandardPaths gives the bare folders.
const QString& bareLocalDataFolder()
{
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return folder;
}

const QString& bareRoamingDataFolder()
{
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder;
}

// The comma operator runs both calls for their side effect and then yields true, so this constant
// exists to trigger them during static initialisation.
const bool kFoldersTaken = (bareLocalDataFolder(), bareRoamingDataFolder(), true);

QString& applicationDir()
{
    // Function-local, so the string is constructed on first use, whichever source file asks first.
    static QString dir;
    return dir;
}

} // namespace

QString CAppConstants::organizationName()
{
    return QStringLiteral("Vorquell");
}

QString CAppConstants::organizationDomain()
{
    return QStringLiteral(KVBTOOL_ORGANIZATION_DOMAIN);
}

QString CAppConstants::applicationName()
{
    return QStringLiteral("KVBTool");
}

QString CAppConstants::version()
{
    return QStringLiteral(KVBTOOL_VERSION);
}

QString CAppConstants::systemSettingsOrganization()
{
    // With version 10.2.1 this gives "Vorquell/KVBTool_V10.2.1", so the system settings name
    // changes with the version, while the user settings name does not.
    return QStringLiteral("Vorquell/KVBTool_V") + version();
}

QString CAppConstants::systemSettingsApplication()
{
    return QStringLiteral("KVBToolApplicationSettings");
}

QString CAppConstants::userSettingsOrganization()
{
    return QStringLiteral("Vorquell/KVBTool");
}

QString CAppConstants::userSettingsApplication()
{
    return QStringLiteral("KVBToolUserSettings");
}

QString CAppConstants::localDataFolder()
{
    Q_UNUSED(kFoldersTaken)
    return bareLocalDataFolder() + QLatin1Char('/') + productSubFolder();
}

QString CAppConstants::customPAScriptFolder()
{
    return bareRoamingDataFolder() + QLatin1Char('/') + productSubFolder() + QStringLiteral("/CustomPAScripts");
}

QString CAppConstants::defaultCommandScriptFileName()
{
    return QStringLiteral("DefaultCommandScript.scs");
}

QString CAppConstants::applicationDirPath()
{
    return applicationDir();
}

void CAppConstants::setApplicationDirPath(const QString& path)
{
    applicationDir() = path;
}
