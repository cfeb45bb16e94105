#pragma once

#include <QList>
#include <QMessageLogContext>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QtGlobal>

// The Qt messages of a services test process (type, category, text), recorded by captureMessage
// once it is installed as the message handler. Qt's own threads (network, thread pool) log too,
// so the record is guarded and read as a copy.
struct SLogged
{
    QtMsgType Type;
    QString Category;
    QString Message;
};

inline QMutex& capturedMessagesMutex()
{
    static QMutex mutex;
    return mutex;
}

inline QList<SLogged>& capturedMessages()
{
    static QList<SLogged> messages;
    return messages;
}

inline void captureMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QMutexLocker lock(&capturedMessagesMutex());
    capturedMessages().append({type, QString::fromUtf8(context.category), message});
}

// What was recorded since the last clearLogged().
inline QList<SLogged> loggedMessages()
{
    QMutexLocker lock(&capturedMessagesMutex());
    return capturedMessages();
}

inline void clearLogged()
{
    QMutexLocker lock(&capturedMessagesMutex());
    capturedMessages().clear();
}
