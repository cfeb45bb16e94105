/*
 * Either logs that a version is skipped or shows the update window through the QML engine.
 */
#include "CNewVersionOffer.h"

#include <QLoggingCategory>
#include <QQmlApplicationEngine>
#include <QQmlContext>

QUrl CNewVersionOffer::defaultWindowUrl()
{
    return QUrl(QStringLiteral("qrc:/Resources/Widgets/NewSoftwareVersionDialog.qml"));
}

bool CNewVersionOffer::offer(QQmlApplicationEngine& engine, const QString& version, const QString& skippedVersion,
                             const QLoggingCategory& category, const QUrl& window)
{
    // The texts must match exactly: a skipped "10.3" does not hold back "10.3.0".
    if (version == skippedVersion)
    {
        qCInfo(category).noquote()
            << QStringLiteral("New KVBTool version %1 available but defined as skipped by user.").arg(version);
        return false;
    }
    // Set before the load so that the window's bindings find the value when they are first
    // evaluated.
    engine.rootContext()->setContextProperty(QStringLiteral("NewVersion"), version);
    engine.load(window);
    return true;
}
