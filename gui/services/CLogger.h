#pragma once

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTextStream>
#include <QtGlobal>

// Writes every Qt message as one line to the log file of this program version, which is
// recreated at each start. write() may be called from any thread.
//
// The log stays bounded on disk however long the program runs: when the log file reaches the
// file limit, it becomes the previous file ("KVBTool_V<version>.log.1", every line) and a new log
// file is begun under the same name. The file that was previous until then is not simply
// dropped: its lines of level Info and above are appended to the earlier-messages file
// ("KVBTool_V<version>.earlier.log") first, so that only debug traces older than the previous
// file are ever lost. On disk: at most two files of about the limit each, plus the Info-or-above
// lines of the older part of the run.
class CLogger : public QObject
{
    Q_OBJECT

public:
    // Size at which the log file is rotated: two such files and the earlier Info-or-above
    // lines of a 24-hour run at 20 measurements per second stay below 200 MB.
    static constexpr qint64 kDefaultFileLimit = 64LL * 1024 * 1024;

    // Removes any previous "KVBTool_V<version>.log" in the folder (created when missing), with
    // its previous and earlier-messages files, and opens a new one. A file that cannot be opened
    // costs only the file output. fileLimit <= 0 means no rotation.
    CLogger(const QString& logFolder, const QString& version, QObject* parent = nullptr,
            qint64 fileLimit = kDefaultFileLimit);
    ~CLogger() override;

    // The log file's full path.
    QString filePath() const;
    // The previous log file (every line of the part of the run before the log file).
    QString previousFilePath() const;
    // The Info-or-above lines of the part of the run before the previous file.
    QString earlierFilePath() const;
    // Whether lines reach the file.
    bool isOpen() const;

    // One line "[LEVEL] time - text (file:line, function)", flushed at once. Any thread.
    void write(QtMsgType type, const QMessageLogContext& context, const QString& message);

private:
    bool l_Open();
    void l_Rotate();
    void l_KeepInfoLines(const QString& fromPath);

    QString m_FilePath;
    QString m_PreviousPath;
    QString m_EarlierPath;
    qint64 m_FileLimit;
    QFile m_File;
    QTextStream m_Stream;
    mutable QMutex m_Mutex;
};
