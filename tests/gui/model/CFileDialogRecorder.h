#pragma once

#include "utils/CUtils.h"

#include <QList>
#include <QQueue>
#include <QUrl>

// Answers every CUtils file dialog while it lives, without showing anything: each dialog is
// recorded, and the answer is the next queued URL, or Cancel (an empty URL) when the queue is
// empty. Restores the previous handler when destroyed. GUI thread.
class CFileDialogRecorder
{
public:
    CFileDialogRecorder();
    ~CFileDialogRecorder();

    CFileDialogRecorder(const CFileDialogRecorder&) = delete;
    CFileDialogRecorder& operator=(const CFileDialogRecorder&) = delete;

    // Queues the answer to the next dialog: a URL as the platform dialog gives it.
    void answerNext(const QUrl& choice);
    // Queues a local file or folder.
    void answerNextPath(const QString& path);

    const QList<CUtils::sFileDialogRequest>& requests() const;
    int count() const;
    const CUtils::sFileDialogRequest& last() const;
    void clear();

private:
    QList<CUtils::sFileDialogRequest> m_Requests;
    QQueue<QUrl> m_Answers;
    CUtils::FileDialogHandler m_Previous;
};
