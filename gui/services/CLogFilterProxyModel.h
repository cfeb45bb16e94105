#pragma once

#include <QSortFilterProxyModel>

// The log dialog's view of the log list: rows at or above a minimum level whose message holds
// a search text (any letter case, no pattern syntax). GUI thread only.
class CLogFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
    Q_PROPERTY(int MinLevel READ MinLevel WRITE setMinLevel NOTIFY MinLevelChanged)

public:
    explicit CLogFilterProxyModel(QObject* parent = nullptr);

    int MinLevel() const;
    // A CLogMessage::eLevel value; rows below it are hidden.
    void setMinLevel(int level);

    // Shows only rows whose message contains the text; an empty text shows every row.
    Q_INVOKABLE void setFilterString(const QString& text);

signals:
    void MinLevelChanged();

public slots:
    void OnMinLevelChanged();

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    int m_MinLevel = 1;
};
