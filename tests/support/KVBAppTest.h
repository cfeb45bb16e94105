#pragma once

#include "CApplication.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QStringList>
#include <QVariantMap>
#include <QtTest>

// Helpers of the tests that run the whole application as main() runs it. The per-user folders
// (HOME, XDG_*) and KVBTOOL_TEST_ROOT are set by the test registration before the process
// starts, because they are taken before main().

// A clean first start under KVBTOOL_TEST_ROOT: both settings scopes redirected there and the
// user file holding only the given keys ("Group/Key"). False when the root is not an absolute
// folder or the file cannot be written.
inline bool kvbPrepareApplicationFolders(const QVariantMap& userSettings)
{
    const QString root = QString::fromLocal8Bit(qgetenv("KVBTOOL_TEST_ROOT"));
    if (root.isEmpty() || !QDir::isAbsolutePath(root))
        return false;
    QDir(root).removeRecursively();
    for (const char* sub : {"settings/system", "settings/user", "home", "xdg/data", "xdg/config", "xdg/cache"})
        QDir().mkpath(root + QLatin1Char('/') + QLatin1String(sub));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, root + QStringLiteral("/settings/system"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, root + QStringLiteral("/settings/user"));
    QSettings user(root + QStringLiteral("/settings/user/Vorquell/KVBTool/KVBToolUserSettings.ini"), QSettings::IniFormat);
    for (auto it = userSettings.cbegin(); it != userSettings.cend(); ++it)
        user.setValue(it.key(), it.value());
    user.sync();
    return user.status() == QSettings::NoError;
}

// Runs the application with the test object executed once the window is up; Qt Test gets the
// program name and the arguments from `first` on, the Qt application the program name only.
// Returns Qt Test's result.
inline int kvbExecInApplication(QObject* test, int argc, char** argv, int first = 1)
{
    QStringList arguments{QString::fromLocal8Bit(argv[0])};
    for (int i = first; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int applicationArgc = 1;
    int result = 1;
    CApplication::run(applicationArgc, argv, [&] {
        result = QTest::qExec(test, arguments);
        QCoreApplication::quit();
    });
    return result;
}
