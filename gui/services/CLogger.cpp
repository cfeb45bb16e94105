#include "CLogger.h"

#include <QDateTime>
#include <QDir>
#include <QMutexLocker>

#include "CLogMessage.h"

CLogger::CLogger(const QString& logFolder, const QString& version, QObject* parent)
    : QObject(parent)
    , m_FilePath(QDir(logFolder).filePath(QStringLiteral("KVBTool_V") + version + QStringLiteral(".log")))
    , m_File(m_FilePath)
{
    // On a first run the per-user data folder does not exist yet; without it no log is written.
    QDir().mkpath(logFolder);
    if (QFile::exists(m_FilePath))
        QFile::remove(m_FilePath);
    if (m_File.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        m_Stream.setDevice(&m_File);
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
}
