#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QFile;
class QFileDevice;
class QIODevice;
class QSaveFile;

// The file through which record files, the recovery file, legacy exports and normalization
// reports are written, and which can reopen a record file to insert measurement elements in
// front of its closing tags.
//
// open() starts a new file beside the old one; close() puts it in place only when something was
// written and every write and the final flush succeeded (the flush is checked before the new file
// is committed: a full disk met by the last buffered bytes fails the save, the old file stays). A save that writes nothing (an empty
// dataset) or fails therefore leaves the previous file as it was, and a file reported as written
// is complete. Files are binary (line ends are the writers' own) and byte positions are taken after
// flushing. GUI thread only (one thread at a time).
class CRecordFile
{
public:
    // The file object on the path; nothing is opened.
    explicit CRecordFile(const QString& path);
    // An open new file that was not closed is discarded (the old file stays); a reopened file
    // gets its tail back.
    ~CRecordFile();

    CRecordFile(const CRecordFile&) = delete;
    CRecordFile& operator=(const CRecordFile&) = delete;

    QString path() const;

    // Byte position where further measurement elements go: right after the last measurement
    // element written. 0 until a record was written.
    qint64 insertPosition() const;
    void setInsertPosition(qint64 position);

    // The open file to write to, or null.
    QIODevice* file() const;
    bool isOpen() const;

    // insertPosition := 0; creates the folder with its missing parents and starts the new file.
    // False (with errorString()) when either fails.
    bool open();

    // Opens the existing record file for reading and writing and moves to insertPosition, after
    // saving the bytes from there to the end (the closing tags) for close(). Refuses (false,
    // nothing changed on disk) unless the file exists, holds at least insertPosition bytes
    // (insertPosition > 0), and what follows it is only the closing tags of measurements,
    // dataset, body and root; the caller then writes the record whole instead. The new elements
    // go in with insert().
    bool reopenForInsert();

    // On a file of reopenForInsert: writes elements at the insert position followed by the saved
    // closing tags in one write call, so that the file lacks its closing tags only while that call
    // runs, and moves the insert position behind the elements. When the write fails the file is cut
    // back to the insert position and gets its closing tags again (as before the call, when the
    // disk allows it); false then, with errorString().
    bool insert(const QByteArray& elements);

    // Ends the current write. A new file replaces the old one when something was written and no
    // error occurred (its last buffered bytes are flushed and checked first); a reopened file
    // without a successful insert() gets its saved tail back at the insert position.
    // Returns true when the file on disk is complete; false otherwise and when nothing was open.
    bool close();

    // Gives up the new file of open() (the previous file stays); a write error met so far is kept
    // as errorString(). A reopened file is closed as by close().
    void discard();

    QString errorString() const;

    // The file naming of the save commands: the chosen path's folder, "/", its complete base name
    // (without the last suffix), "." and the extension: a.vxr.xml with "txm" gives a.vxr.txm.
    static QString pathWithExtension(const QString& chosenPath, const QString& extension);

    // True when bytes is nothing but white space and the closing tags
    // </measurements></dataset></body></VorquellXmlRecord>.
    static bool isClosingTail(const QByteArray& bytes);

private:
    // The reason of a failed write of `file`: its error text, or, when Qt has none (a write cut
    // short by a full disk or a file size limit is reported as "Unknown error"), the system's
    // refusal of a trial file in the same folder written in blocks up to `bytes` + one block
    // ("No space left on device"); the trial file is removed.
    QString l_WriteFailure(const QFileDevice& file, qint64 bytes) const;

    QString m_Path;
    qint64 m_InsertPosition = 0;
    std::unique_ptr<QSaveFile> m_NewFile;
    std::unique_ptr<QFile> m_File;
    QByteArray m_Tail;
    // The saved tail still has to be written by close() (no insert() since reopenForInsert()).
    bool m_TailPending = false;
    QString m_Error;
};
