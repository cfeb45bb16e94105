/*
 * Swaps a recording handler into CUtils for the object's lifetime; each request is logged before
 * the oldest queued answer is taken.
 */
#include "CFileDialogRecorder.h"

CFileDialogRecorder::CFileDialogRecorder()
{
    m_Previous = CUtils::setFileDialogHandler([this](const CUtils::sFileDialogRequest& request) {
        m_Requests.append(request);
        return m_Answers.isEmpty() ? QUrl() : m_Answers.dequeue();
    });
}

CFileDialogRecorder::~CFileDialogRecorder()
{
    // The handler captures this, so it must not outlive the object; nested recorders must be
    // destroyed in reverse order.
    CUtils::setFileDialogHandler(m_Previous);
}

void CFileDialogRecorder::answerNext(const QUrl& choice)
{
    m_Answers.enqueue(choice);
}

void CFileDialogRecorder::answerNextPath(const QString& path)
{
    m_Answers.enqueue(QUrl::fromLocalFile(path));
}

const QList<CUtils::sFileDialogRequest>& CFileDialogRecorder::requests() const
{
    return m_Requests;
}

int CFileDialogRecorder::count() const
{
    return m_Requests.size();
}

const CUtils::sFileDialogRequest& CFileDialogRecorder::last() const
{
    // Needs at least one recorded request; check count() first.
    return m_Requests.last();
}

void CFileDialogRecorder::clear()
{
    m_Requests.clear();
    m_Answers.clear();
}
