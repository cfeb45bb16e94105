#pragma once

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Records every Qt message (type, category, text) while alive, in place of the default output.
// Messages of any thread are recorded. One recorder at a time.
class CLogRecorder
{
public:
    struct sEntry
    {
        QtMsgType Type;
        QString Category;
        QString Message;
    };

    // `debugCategories`: filter rules that switch debug output on while recording.
    explicit CLogRecorder(const QString& debugRules = QString())
    {
        {
            QMutexLocker lock(&mutex());
            entries().clear();
        }
        if (!debugRules.isEmpty())
            QLoggingCategory::setFilterRules(debugRules);
        m_Previous = qInstallMessageHandler(&CLogRecorder::handler);
    }
    ~CLogRecorder()
    {
        qInstallMessageHandler(m_Previous);
        QLoggingCategory::setFilterRules(QStringLiteral("KVBGUI.*.debug=false\ndefault.debug=false"));
    }
    CLogRecorder(const CLogRecorder&) = delete;
    CLogRecorder& operator=(const CLogRecorder&) = delete;

    QVector<sEntry> all() const
    {
        QMutexLocker lock(&mutex());
        return entries();
    }
    // Whether a message containing the text was logged.
    bool contains(const QString& text) const { return count(text) > 0; }
    int count(const QString& text) const
    {
        int n = 0;
        for (const sEntry& entry : all())
            if (entry.Message.contains(text))
                ++n;
        return n;
    }
    bool has(QtMsgType type, const QString& category, const QString& message) const
    {
        for (const sEntry& entry : all())
            if (entry.Type == type && entry.Category == category && entry.Message == message)
                return true;
        return false;
    }
    // The messages of one category.
    QVector<sEntry> of(const QString& category) const
    {
        QVector<sEntry> result;
        for (const sEntry& entry : all())
            if (entry.Category == category)
                result << entry;
        return result;
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QVector<sEntry>& entries()
    {
        static QVector<sEntry> e;
        return e;
    }
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        QMutexLocker lock(&mutex());
        entries().append({type, QString::fromLatin1(context.category ? context.category : ""), message});
    }

    QtMessageHandler m_Previous = nullptr;
};
