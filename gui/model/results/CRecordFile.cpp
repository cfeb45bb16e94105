/*
 * Writes a record file in two ways: open() fills a temporary file that takes the place of the
 * previous one only when close() commits it, while reopenForInsert() edits the existing file in
 * place and insert() puts elements ahead of its closing tags. At most one of m_NewFile and m_File
 * is set, since both ways of opening first discard what is open. The insert position links them:
 * open() zeroes it, setInsertPosition() must give the offset of the closing tags before reopening,
 * and a successful insert() advances it.
 */
#include "CRecordFile.h"

#include "CRecordVocabulary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

bool isXmlSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

void skipSpace(const QByteArray& bytes, int& at)
{
    while (at < bytes.size() && isXmlSpace(bytes.at(at)))
        ++at;
}

// Moves on only after an exact match; near the end mid() returns fewer bytes, which cannot match.
bool expectEndTag(const QByteArray& bytes, int& at, const char* name)
{
    const QByteArray tag = QByteArray("</") + name + '>';
    if (bytes.mid(at, tag.size()) != tag)
        return false;
    at += tag.size();
    return true;
}

} // namespace

CRecordFile::CRecordFile(const QString& path) : m_Path(path)
{
}

CRecordFile::~CRecordFile()
{
    // A new file that was not closed is dropped and the previous one stays; a reopened file is
    // closed, which writes back closing tags still pending.
    if (m_NewFile)
        discard();
    else if (m_File)
        close();
}

QString CRecordFile::path() const
{
    return m_Path;
}

qint64 CRecordFile::insertPosition() const
{
    return m_InsertPosition;
}

void CRecordFile::setInsertPosition(qint64 position)
{
    m_InsertPosition = position;
}

// When the device has only Qt's generic text, finds a reason by writing zeros to a trial file in
// the same folder until the system refuses. Without a refusal the generic text is returned.
QString CRecordFile::l_WriteFailure(const QFileDevice& file, qint64 bytes) const
{
    const QString reported = file.errorString();
    if (reported != QFile().errorString())
        return reported;
    const QFileInfo info(m_Path);
    QFile trial(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".trial"));
    // NewOnly leaves an existing file of that name untouched.
    if (!trial.open(QIODevice::WriteOnly | QIODevice::Unbuffered | QIODevice::NewOnly))
        return reported;
    const QByteArray block(4096, '\0');
    QString reason = reported;
    // Goes past the size by up to one block: 8192 bytes take three blocks, 0 bytes one.
    for (qint64 written = 0; written <= bytes;)
    {
        const qint64 result = trial.write(block);
        if (result == block.size())
        {
            written += result;
            continue;
        }
        // A short write has no error text; the next write meets the refusal.
        if (result > 0)
        {
            written += result;
            continue;
        }
        if (trial.errorString() != QFile().errorString())
            reason = trial.errorString();
        break;
    }
    trial.remove();
    return reason;
}

QIODevice* CRecordFile::file() const
{
    if (m_NewFile)
        return m_NewFile.get();
    return m_File.get();
}

bool CRecordFile::isOpen() const
{
    return m_NewFile || m_File;
}

bool CRecordFile::open()
{
    if (isOpen())
        discard();
    // Zero makes reopenForInsert() refuse until setInsertPosition() gives a position.
    m_InsertPosition = 0;
    m_Error.clear();
    const QString folder = QFileInfo(m_Path).absolutePath();
    if (!QDir().mkpath(folder))
    {
        // Opening the file names the system's reason (a file in the place of a folder: "Not a
        // directory"); nothing is written.
        QSaveFile trial(m_Path);
        trial.open(QIODevice::WriteOnly);
        trial.cancelWriting();
        m_Error = QStringLiteral("Cannot create the folder %1: %2").arg(folder, trial.errorString());
        return false;
    }
    auto file = std::make_unique<QSaveFile>(m_Path);
    if (!file->open(QIODevice::WriteOnly))
    {
        m_Error = file->errorString();
        return false;
    }
    m_NewFile = std::move(file);
    return true;
}

bool CRecordFile::reopenForInsert()
{
    if (isOpen())
        discard();
    m_Error.clear();
    m_Tail.clear();
    auto file = std::make_unique<QFile>(m_Path);
    // Unbuffered: insert() reaches the file in one write call.
    if (!file->open(QIODevice::ReadWrite | QIODevice::ExistingOnly | QIODevice::Unbuffered))
    {
        m_Error = file->errorString();
        return false;
    }
    // A position equal to the size passes here, but its empty tail fails the next check.
    if (m_InsertPosition <= 0 || file->size() < m_InsertPosition || !file->seek(m_InsertPosition))
    {
        m_Error = QStringLiteral("The file is shorter than its insert position");
        return false;
    }
    QByteArray tail = file->readAll();
    if (file->error() != QFileDevice::NoError || !isClosingTail(tail) || !file->seek(m_InsertPosition))
    {
        m_Error = QStringLiteral("The file does not end with the closing tags at its insert position");
        return false;
    }
    m_Tail = std::move(tail);
    // Pending though the tags are still on disk: closing without an insert writes the same bytes
    // over themselves.
    m_TailPending = true;
    m_File = std::move(file);
    return true;
}

bool CRecordFile::insert(const QByteArray& elements)
{
    if (!m_File)
    {
        m_Error = QStringLiteral("The file is not open for inserting");
        return false;
    }
    // Elements and tags go out together, so the file is complete after each success. With position
    // 1000, 300 bytes of elements and a 40-byte tail, 340 bytes land at 1000 and the next insert
    // starts at 1300, over the tail.
    const QByteArray bytes = elements + m_Tail;
    if (m_File->seek(m_InsertPosition) && m_File->write(bytes) == bytes.size()
        && m_File->error() == QFileDevice::NoError)
    {
        m_InsertPosition += elements.size();
        // What was written is longer than the old tail it covers: nothing stale stays behind it.
        m_TailPending = false;
        return true;
    }
    // A write cut short without an error code is a full disk as well.
    m_Error = m_File->error() != QFileDevice::NoError ? m_File->errorString()
                                                      : QStringLiteral("Only part of the data could be written");
    // Back to the state before the call: the elements written in part go, the closing tags return.
    const bool restored = m_File->resize(m_InsertPosition) && m_File->seek(m_InsertPosition)
                          && m_File->write(m_Tail) == m_Tail.size();
    m_TailPending = !restored;
    return false;
}

bool CRecordFile::close()
{
    if (m_NewFile)
    {
        // Taken out of the member first, so that isOpen() is false however the call ends.
        std::unique_ptr<QSaveFile> file = std::move(m_NewFile);
        if (file->pos() == 0)
        {
            // Nothing to put in place of the previous file.
            file->cancelWriting();
            file->commit();
            m_Error = QStringLiteral("Nothing was written");
            return false;
        }
        // commit() does not report a failure of the write of its buffer: the bytes still buffered
        // (all of a small file) must reach the disk here, or the previous file would be replaced
        // by an incomplete one.
        if (!file->flush() || file->error() != QFileDevice::NoError)
        {
            m_Error = l_WriteFailure(*file, file->pos());
            file->cancelWriting();
            file->commit();
            return false;
        }
        if (!file->commit())
        {
            m_Error = file->errorString();
            return false;
        }
        return true;
    }
    if (m_File)
    {
        std::unique_ptr<QFile> file = std::move(m_File);
        bool ok = true;
        if (m_TailPending && !m_Tail.isEmpty())
        {
            ok = file->seek(m_InsertPosition) && file->write(m_Tail) == m_Tail.size();
            if (!ok)
                m_Error = file->errorString();
        }
        m_Tail.clear();
        m_TailPending = false;
        // The call stands before "&& ok" so that the flush runs even after a failed write.
        ok = file->flush() && ok;
        ok = file->error() == QFileDevice::NoError && ok;
        if (!ok && m_Error.isEmpty())
            m_Error = file->errorString();
        file->close();
        if (file->error() != QFileDevice::NoError)
        {
            m_Error = file->errorString();
            ok = false;
        }
        return ok;
    }
    return false;
}

void CRecordFile::discard()
{
    if (m_NewFile)
    {
        // cancelWriting() sets an error of its own, so the reason for the failed write is read
        // first.
        if (m_NewFile->error() != QFileDevice::NoError)
            m_Error = l_WriteFailure(*m_NewFile, m_NewFile->pos());
        m_NewFile->cancelWriting();
        m_NewFile->commit();
        m_NewFile.reset();
        return;
    }
    // A reopened file has no undo: what insert() wrote stays.
    close();
}

QString CRecordFile::errorString() const
{
    return m_Error;
}

// Accepts exactly these four end tags in this order, with only white space around them; empty
// input fails. This keeps reopenForInsert() from overwriting the file at a position that is not
// where the closing tags start.
bool CRecordFile::isClosingTail(const QByteArray& bytes)
{
    int at = 0;
    for (const char* name : {CRecordVocabulary::kMeasurements, CRecordVocabulary::kDataset,
                             CRecordVocabulary::kBody, CRecordVocabulary::kRecordRoot})
    {
        skipSpace(bytes, at);
        if (!expectEndTag(bytes, at, name))
            return false;
    }
    skipSpace(bytes, at);
    return at == bytes.size();
}

// Only the last suffix is replaced: data/run.v2.txt with xml gives data/run.v2.xml. A bare file
// name comes back with ./ in front, as path() is then a dot.
QString CRecordFile::pathWithExtension(const QString& chosenPath, const QString& extension)
{
    const QFileInfo info(chosenPath);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QLatin1Char('.') + extension;
}
