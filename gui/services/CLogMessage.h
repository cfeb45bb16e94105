#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtGlobal>

// One entry of the log list: the level, the local time it was logged at and its text.
// Shared between the log list and the status line; belongs to the GUI thread once handed over.
class CLogMessage : public QObject
{
    Q_OBJECT
    Q_PROPERTY(eLevel Level READ Level WRITE setLevel NOTIFY LevelChanged)
    Q_PROPERTY(QDateTime Timestamp READ Timestamp WRITE setTimestamp NOTIFY TimestampChanged)
    Q_PROPERTY(QString Message READ Message WRITE setMessage NOTIFY MessageChanged)

public:
    // The list levels, in rising severity; QML sees them as LogMessageLevel.
    enum eLevel
    {
        DEBUG = 0,
        INFO = 1,
        WARNING = 2,
        CRITICAL = 3,
        FATAL = 4
    };
    Q_ENUM(eLevel)

    explicit CLogMessage(QObject* parent = nullptr);
    CLogMessage(eLevel level, const QString& message, const QDateTime& timestamp, QObject* parent = nullptr);

    eLevel Level() const;
    void setLevel(eLevel level);
    QDateTime Timestamp() const;
    void setTimestamp(const QDateTime& timestamp);
    QString Message() const;
    void setMessage(const QString& message);

    // The list level of a Qt message type (a type Qt does not define counts as DEBUG).
    static eLevel levelFromMsgType(QtMsgType type);
    // "DEBUG", "INFO", "WARN", "CRIT" or "FATAL"; empty for a type Qt does not define.
    static QString levelText(QtMsgType type);
    // The same texts for a list level; empty outside the enumeration.
    static QString levelText(eLevel level);
    // The time as the log file and the list show it: ISO 8601 with milliseconds, no zone suffix.
    static QString timestampText(const QDateTime& timestamp);

signals:
    void LevelChanged();
    void TimestampChanged();
    void MessageChanged();

private:
    eLevel m_Level = DEBUG;
    QDateTime m_Timestamp;
    QString m_Message;
};
