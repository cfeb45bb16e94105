/*
 * Checks the application's fixed names and settings keys, the stored program folder, and that the
 * data folders keep their paths when the Qt application names are set afterwards.
 */
#include "CAppConstants.h"

#include <QCoreApplication>
#include <QtTest>

// XDG_DATA_HOME is set by the test's environment before the process starts; the folders are
// taken during static initialisation, before any name is set.
class tst_CAppConstants : public QObject
{
    Q_OBJECT

private slots:
    void names();
    void foldersIgnoreNamesSetLater();
};

void tst_CAppConstants::names()
{
    QCOMPARE(CAppConstants::organizationName(), QStringLiteral("Vorquell"));
    QCOMPARE(CAppConstants::applicationName(), QStringLiteral("KVBTool"));
    QCOMPARE(CAppConstants::version(), QStringLiteral("10.2.1"));
    QVERIFY(!CAppConstants::organizationDomain().isEmpty());
    // The version is part of this key, so a new version changes it along with the check above; the
    // user settings key carries none.
    QCOMPARE(CAppConstants::systemSettingsOrganization(), QStringLiteral("Vorquell/KVBTool_V10.2.1"));
    QCOMPARE(CAppConstants::systemSettingsApplication(), QStringLiteral("KVBToolApplicationSettings"));
    QCOMPARE(CAppConstants::userSettingsOrganization(), QStringLiteral("Vorquell/KVBTool"));
    QCOMPARE(CAppConstants::userSettingsApplication(), QStringLiteral("KVBToolUserSettings"));
    QCOMPARE(CAppConstants::defaultCommandScriptFileName(), QStringLiteral("DefaultCommandScript.scs"));

    // Must run before the setter, as the path is empty only until then.
    QVERIFY(CAppConstants::applicationDirPath().isEmpty());
    CAppConstants::setApplicationDirPath(QStringLiteral("/opt/kvbtool/bin"));
    QCOMPARE(CAppConstants::applicationDirPath(), QStringLiteral("/opt/kvbtool/bin"));
}

void tst_CAppConstants::foldersIgnoreNamesSetLater()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Vorquell"));
    QCoreApplication::setApplicationName(QStringLiteral("KVBTool"));
    const QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    // An empty value would turn the expected paths into ones starting at the root.
    QVERIFY(!dataHome.isEmpty());
    // A path that added the names just set once more would end in
    // /Vorquell/KVBTool/Vorquell/KVBTool and fail.
    QCOMPARE(CAppConstants::localDataFolder(), dataHome + QStringLiteral("/Vorquell/KVBTool"));
    QCOMPARE(CAppConstants::customPAScriptFolder(), dataHome + QStringLiteral("/Vorquell/KVBTool/CustomPAScripts"));
}

QTEST_GUILESS_MAIN(tst_CAppConstants)
#include "tst_CAppConstants.moc"
