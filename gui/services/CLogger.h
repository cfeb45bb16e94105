#pragma once

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

// Writes every Qt message as one line to the log file of this program version, which is
// recreated at each start. write() may be called from any thread.
class CLogger : public QObject
{
    Q_OBJECT

public:
    // Removes any previous "KVBTool_V<version>.log" in the folder (created when missing) and
    // opens a new one. A file that cannot be opened costs only the file output.
    CLogger(const QString& logFolder, const QString& version, QObject* parent = nullptr);
    ~CLogger() override;

    // The log file's full path.
    QString filePath() const;
    // Whether lines reach the file.
    bool isOpen() const;

    // One line "[LEVEL] time - text (file:line, function)", flushed at once. Any thread.
    void write(QtMsgType type, const QMessageLogContext& context, const QString& message);

private:
    QString m_FilePath;
    QFile m_File;
    QTextStream m_Stream;
    mutable QMutex m_Mutex;
};
