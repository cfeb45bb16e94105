/*
 * Offers the log entries to views as a flat model with one column. Entries come in through append,
 * which announces the new row; views then fetch its values by role through data, and QML finds the
 * roles by the names from roleNames.
 */
#include "CLogMessageList.h"

CLogMessageList::CLogMessageList(QObject* parent)
    : QAbstractListModel(parent)
{
}

void CLogMessageList::append(const QSharedPointer<CLogMessage>& message)
{
    if (message.isNull())
        return;
    // The new row's index is the size before the append: with 3 entries it is row 3. The begin
    // call must come before the vector changes and the end call after it, or attached views and
    // proxies lose track of the rows.
    const int row = m_Messages.size();
    beginInsertRows(QModelIndex(), row, row);
    m_Messages.append(message);
    endInsertRows();
}

int CLogMessageList::rowCount(const QModelIndex& parent) const
{
    // Entries have no children; only the invisible root has rows.
    if (parent.isValid())
        return 0;
    return m_Messages.size();
}

QVariant CLogMessageList::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.parent().isValid() || index.column() != 0 || index.row() < 0
        || index.row() >= m_Messages.size())
        return QVariant();

    const CLogMessage& message = *m_Messages.at(index.row());
    switch (role)
    {
    case TimestampRole:
        return CLogMessage::timestampText(message.Timestamp());
    case LevelRole:
        // Passed as a plain int because CLogFilterProxyModel reads it with toInt and compares
        // numbers.
        return static_cast<int>(message.Level());
    case MessageRole:
        return message.Message();
    default:
        return QVariant();
    }
}

QHash<int, QByteArray> CLogMessageList::roleNames() const
{
    return {{TimestampRole, QByteArrayLiteral("timestamp")},
            {LevelRole, QByteArrayLiteral("level")},
            {MessageRole, QByteArrayLiteral("message")}};
}
