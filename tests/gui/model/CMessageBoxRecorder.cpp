/*
 * Swaps a recording handler into CUtils for the object's lifetime; requests are logged whether or
 * not an answer is queued.
 */
#include "CMessageBoxRecorder.h"

CMessageBoxRecorder::CMessageBoxRecorder()
{
    m_Previous = CUtils::setMessageBoxHandler([this](const CUtils::sMessageBoxRequest& request) {
        m_Requests.append(request);
        return m_Answers.isEmpty() ? request.DefaultButton : m_Answers.dequeue();
    });
}

CMessageBoxRecorder::~CMessageBoxRecorder()
{
    // The handler captures this, so it must be replaced here; destroy nested recorders in reverse
    // order.
    CUtils::setMessageBoxHandler(m_Previous);
}

void CMessageBoxRecorder::answerNext(QMessageBox::StandardButton button)
{
    m_Answers.enqueue(button);
}

const QList<CUtils::sMessageBoxRequest>& CMessageBoxRecorder::requests() const
{
    return m_Requests;
}

int CMessageBoxRecorder::count() const
{
    return m_Requests.size();
}

const CUtils::sMessageBoxRequest& CMessageBoxRecorder::last() const
{
    // Needs at least one recorded request; check count() first.
    return m_Requests.last();
}

void CMessageBoxRecorder::clear()
{
    m_Requests.clear();
    m_Answers.clear();
}
