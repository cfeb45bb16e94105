#pragma once

#include "utils/CUtils.h"

#include <QList>
#include <QMessageBox>
#include <QQueue>

// Answers every CUtils message box while it lives, without showing anything: each box is
// recorded, and the answer is the next queued button, or the box's default button when the
// queue is empty. Restores the previous handler when destroyed. GUI thread.
class CMessageBoxRecorder
{
public:
    CMessageBoxRecorder();
    ~CMessageBoxRecorder();

    CMessageBoxRecorder(const CMessageBoxRecorder&) = delete;
    CMessageBoxRecorder& operator=(const CMessageBoxRecorder&) = delete;

    // Queues the answer to the next box not answered yet.
    void answerNext(QMessageBox::StandardButton button);

    const QList<CUtils::sMessageBoxRequest>& requests() const;
    int count() const;
    const CUtils::sMessageBoxRequest& last() const;
    void clear();

private:
    QList<CUtils::sMessageBoxRequest> m_Requests;
    QQueue<QMessageBox::StandardButton> m_Answers;
    CUtils::MessageBoxHandler m_Previous;
};
