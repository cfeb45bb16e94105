#include "CLogger.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>

#include "CLogMessage.h"

namespace {
// Whether a line of the log file begins an entry, and then whether that entry is a debug one.
// A line that begins no entry continues the entry before it (a message with line ends).
bool beginsEntry(const QByteArray& line, bool& debug)
{
    if (!line.startsWith('['))
        return false;
    static const QByteArray debugTag = "[" + CLogMessage::levelText(QtDebugMsg).toLatin1() + "] ";
    if (line.startsWith(debugTag))
    {
        debug = true;
        return true;
    }
    for (QtMsgType type : {QtInfoMsg, QtWarningMsg, QtCriticalMsg, QtFatalMsg})
    {
        if (line.startsWith("[" + CLogMessage::levelText(type).toLatin1() + "] "))
        {
            debug = false;
            return true;
        }
    }
    return false;
}
} // namespace

CLogger::CLogger(const QString& logFolder, const QString& version, QObject* parent, qint64 fileLimit)
    : QObject(parent)
    , m_FilePath(QDir(logFolder).filePath(QStringLiteral("KVBTool_V") + version + QStringLiteral(".log")))
    , m_PreviousPath(m_FilePath + QStringLiteral(".1"))
    , m_EarlierPath(QDir(logFolder).filePath(QStringLiteral("KVBTool_V") + version + QStringLiteral(".earlier.log")))
    , m_FileLimit(fileLimit)
    , m_File(m_FilePath)
{
    // On a first run the per-user data folder does not exist yet; without it no log is written.
    QDir().mkpath(logFolder);
    for (const QString& path : {m_FilePath, m_PreviousPath, m_EarlierPath})
        if (QFile::exists(path))
            QFile::remove(path);
    l_Open();
}

CLogger::~CLogger()
{
    QMutexLocker lock(&m_Mutex);
    m_Stream.flush();
    m_Stream.setDevice(nullptr);
    m_File.close();
}

QString CLogger::filePath() const
{
    return m_FilePath;
}

QString CLogger::previousFilePath() const
{
    return m_PreviousPath;
}

QString CLogger::earlierFilePath() const
{
    return m_EarlierPath;
}

bool CLogger::isOpen() const
{
    QMutexLocker lock(&m_Mutex);
    return m_Stream.device() != nullptr;
}

void CLogger::write(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    // The time is taken under the lock so that the file's times never run backwards.
    QMutexLocker lock(&m_Mutex);
    if (m_Stream.device() == nullptr)
        return;
    m_Stream << QStringLiteral("[%1] %2 - %3 (%4:%5, %6)\n")
                    .arg(CLogMessage::levelText(type),
                         CLogMessage::timestampText(QDateTime::currentDateTime()), message,
                         QString::fromUtf8(context.file), QString::number(context.line),
                         QString::fromUtf8(context.function));
    m_Stream.flush();
    // Whole lines only: the file is rotated after the line that reached the limit.
    if (m_FileLimit > 0 && m_File.size() >= m_FileLimit)
        l_Rotate();
}

bool CLogger::l_Open()
{
    if (!m_File.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    m_Stream.setDevice(&m_File);
    return true;
}

void CLogger::l_Rotate()
{
    m_Stream.setDevice(nullptr);
    m_File.close();
    if (QFile::exists(m_PreviousPath))
    {
        l_KeepInfoLines(m_PreviousPath);
        QFile::remove(m_PreviousPath);
    }
    // Should the rename fail, the log file starts again from empty rather than growing on, its
    // Info-or-above lines kept.
    if (!QFile::rename(m_FilePath, m_PreviousPath))
    {
        l_KeepInfoLines(m_FilePath);
        QFile::remove(m_FilePath);
    }
    l_Open();
}

void CLogger::l_KeepInfoLines(const QString& fromPath)
{
    QFile from(fromPath);
    QFile to(m_EarlierPath);
    if (!from.open(QIODevice::ReadOnly) || !to.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    // The lines are copied as they stand (same encoding and line ends).
    QByteArray kept;
    bool debug = false;
    while (!from.atEnd())
    {
        const QByteArray line = from.readLine();
        if (line.isEmpty())
            break;
        beginsEntry(line, debug);
        if (debug)
            continue;
        kept += line;
        if (kept.size() >= (1 << 20))
        {
            to.write(kept);
            kept.clear();
        }
    }
    to.write(kept);
}
