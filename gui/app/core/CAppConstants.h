#pragma once

#include <QString>

// The process-wide names and paths. The per-user folders are taken before main() sets the
// organisation and application names, from the bare per-user folders of the platform, and carry
// "Vorquell/KVBTool" themselves, so they do not move whatever names are set later.
class CAppConstants
{
public:
    static QString organizationName();      // "Vorquell"
    static QString organizationDomain();    // the maker's web domain (a build setting)
    static QString applicationName();       // "KVBTool"
    static QString version();               // "10.2.1"

    static QString systemSettingsOrganization();  // "Vorquell/KVBTool_V" + version
    static QString systemSettingsApplication();   // "KVBToolApplicationSettings"
    static QString userSettingsOrganization();    // "Vorquell/KVBTool"
    static QString userSettingsApplication();     // "KVBToolUserSettings"

    // Per-user local application-data folder + "/Vorquell/KVBTool" (the log file's folder).
    static QString localDataFolder();
    // Per-user roaming application-data folder + "/Vorquell/KVBTool/CustomPAScripts".
    static QString customPAScriptFolder();
    static QString defaultCommandScriptFileName();  // "DefaultCommandScript.scs"

    // Empty until main() stores the Qt application's directory, before the application object
    // is first used. Set once from the GUI thread.
    static QString applicationDirPath();
    static void setApplicationDirPath(const QString& path);

    CAppConstants() = delete;
};
