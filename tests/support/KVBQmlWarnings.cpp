/*
 * Collects QML warnings in one mutex-guarded list, fed by the message handler and by direct calls
 * to the record function. Taking the list empties it, so a warning is reported by whichever check
 * takes it first. The end-of-run check sees only what earlier takes left.
 */
#include "KVBQmlWarnings.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace {

QMutex g_Lock;
QStringList g_Warnings;
QtMessageHandler g_Previous = nullptr;

bool isQmlLocation(const QString& text)
{
    return text.startsWith(QLatin1String("qrc:")) || text.startsWith(QLatin1String("file:"));
}

void recordingHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (kvbIsQmlWarning(type, context, message))
        kvbRecordQmlWarning(isQmlLocation(message) ? message
                                                    : QStringLiteral("%1:%2: %3").arg(QString::fromUtf8(context.file))
                                                          .arg(context.line).arg(message));
    if (g_Previous)
        g_Previous(type, context, message);
}

} // namespace

bool kvbIsQmlWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // QtInfoMsg is numerically above QtFatalMsg: the levels are named.
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return false;
    return (context.file && isQmlLocation(QString::fromUtf8(context.file))) || isQmlLocation(message);
}

void kvbInstallQmlWarningHandler()
{
    const QtMessageHandler current = qInstallMessageHandler(&recordingHandler);
    // Saving our own handler here would make it call itself without end.
    if (current != &recordingHandler)
        g_Previous = current;
}

void kvbRecordQmlWarning(const QString& warning)
{
    QMutexLocker lock(&g_Lock);
    if (!g_Warnings.contains(warning))
        g_Warnings << warning;
}

QStringList kvbTakeQmlWarnings()
{
    QMutexLocker lock(&g_Lock);
    QStringList warnings;
    // Swapping under the lock leaves a warning from another thread either in this take or in the
    // next.
    warnings.swap(g_Warnings);
    return warnings;
}

int kvbFailOnQmlWarnings(int result)
{
    const QStringList warnings = kvbTakeQmlWarnings();
    if (warnings.isEmpty())
        return result;
    std::fprintf(stderr, "FAIL: %d QML warning(s) were logged:\n", int(warnings.size()));
    for (const QString& warning : warnings)
        std::fprintf(stderr, "  %s\n", qPrintable(warning));
    // A failing result keeps its value: 0 becomes 1, 3 stays 3.
    return result == 0 ? 1 : result;
}
