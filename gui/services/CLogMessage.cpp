/*
 * Holds the values of one log entry and turns levels and times into the texts used for display and
 * for the log file. The levelText overload for Qt types goes through levelFromMsgType to the one
 * for list levels, so both give the same words. The setters store and signal only a real change,
 * so a binding that writes back the same value ends there.
 */
#include "CLogMessage.h"

CLogMessage::CLogMessage(QObject* parent)
    : QObject(parent)
{
}

CLogMessage::CLogMessage(eLevel level, const QString& message, const QDateTime& timestamp, QObject* parent)
    : QObject(parent)
    , m_Level(level)
    , m_Timestamp(timestamp)
    , m_Message(message)
{
}

CLogMessage::eLevel CLogMessage::Level() const
{
    return m_Level;
}

void CLogMessage::setLevel(eLevel level)
{
    if (m_Level == level)
        return;
    m_Level = level;
    emit LevelChanged();
}

QDateTime CLogMessage::Timestamp() const
{
    return m_Timestamp;
}

void CLogMessage::setTimestamp(const QDateTime& timestamp)
{
    if (m_Timestamp == timestamp)
        return;
    m_Timestamp = timestamp;
    emit TimestampChanged();
}

QString CLogMessage::Message() const
{
    return m_Message;
}

void CLogMessage::setMessage(const QString& message)
{
    if (m_Message == message)
        return;
    m_Message = message;
    emit MessageChanged();
}

CLogMessage::eLevel CLogMessage::levelFromMsgType(QtMsgType type)
{
    // Qt's own numbers do not rise with severity: QtInfoMsg is 4 and QtFatalMsg 3, so a plain cast
    // would turn INFO into FATAL.
    switch (type)
    {
    case QtDebugMsg:
        return DEBUG;
    case QtInfoMsg:
        return INFO;
    case QtWarningMsg:
        return WARNING;
    case QtCriticalMsg:
        return CRITICAL;
    case QtFatalMsg:
        return FATAL;
    }
    return DEBUG;
}

QString CLogMessage::levelText(QtMsgType type)
{
    // Undefined types are sorted out first, because levelFromMsgType answers DEBUG for them and
    // they would get that text instead of an empty one.
    switch (type)
    {
    case QtDebugMsg:
    case QtInfoMsg:
    case QtWarningMsg:
    case QtCriticalMsg:
    case QtFatalMsg:
        return levelText(levelFromMsgType(type));
    }
    return QString();
}

QString CLogMessage::levelText(eLevel level)
{
    switch (level)
    {
    case DEBUG:
        return QStringLiteral("DEBUG");
    case INFO:
        return QStringLiteral("INFO");
    case WARNING:
        return QStringLiteral("WARN");
    case CRITICAL:
        return QStringLiteral("CRIT");
    case FATAL:
        return QStringLiteral("FATAL");
    }
    return QString();
}

// An invalid time gives an empty text. Milliseconds keep three digits, so 7 ms prints as .007.
QString CLogMessage::timestampText(const QDateTime& timestamp)
{
    // A local time carries no zone suffix in this form; the format is spelled out so that a
    // time given in UTC or with an offset still prints the same way.
    return timestamp.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}
