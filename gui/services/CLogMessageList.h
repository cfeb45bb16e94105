#pragma once

#include <QAbstractListModel>
#include <QSharedPointer>
#include <QVector>

#include "CLogMessage.h"

// The log list: every shown entry in arrival order, never shortened. GUI thread only.
class CLogMessageList : public QAbstractListModel
{
    Q_OBJECT

public:
    enum eRoles
    {
        TimestampRole = 1,
        LevelRole = 2,
        MessageRole = 3
    };

    explicit CLogMessageList(QObject* parent = nullptr);

    // Adds the entry as the new last row; the list keeps it for the life of the process.
    void append(const QSharedPointer<CLogMessage>& message);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QVector<QSharedPointer<CLogMessage>> m_Messages;
};
