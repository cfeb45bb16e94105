#pragma once

#include "CApplication.h"
#include "KVBQmlWarnings.h"

#include <QCoreApplication>
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QSettings>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>
#include <QtTest>

// Helpers of the tests that run the whole application as main() runs it. The per-user folders
// (HOME, XDG_*) and KVBTOOL_TEST_ROOT are set by the test registration before the process
// starts, because they are taken before main().

// The bench's main unit, the default instrument of the tests that need one connected.
constexpr const char* kvbBenchMainUnit = "USB0::0x7E51::0x1C8E::73100042::INSTR";

// The item of that object name at or below `root`, through the visual tree (items a Repeater
// makes have no QObject parent to find them by); null when there is none.
inline QQuickItem* kvbFindItem(QQuickItem* root, const QString& objectName)
{
    if (root->objectName() == objectName)
        return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = kvbFindItem(child, objectName))
            return found;
    return nullptr;
}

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
// Returns Qt Test's result, made a failure when the window's QML logged a warning (the test's
// cleanup() may check with KVB_VERIFY_NO_QML_WARNINGS to name the test function); the
// application's exit code goes to `applicationResult` when given.
inline int kvbExecInApplication(QObject* test, int argc, char** argv, int first = 1, int* applicationResult = nullptr)
{
    QStringList arguments{QString::fromLocal8Bit(argv[0])};
    for (int i = first; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    int applicationArgc = 1;
    int result = 1;
    const int exitCode = CApplication::run(applicationArgc, argv, [&] {
        kvbWatchQmlEngine(CApplication::application()->engine());
        // Runs at the first event Qt Test lets through, on top of the handler it installed.
        QTimer::singleShot(0, &kvbInstallQmlWarningHandler);
        result = QTest::qExec(test, arguments);
        QCoreApplication::quit();
    });
    if (applicationResult != nullptr)
        *applicationResult = exitCode;
    return kvbFailOnQmlWarnings(result);
}
