/*
 * Decides row by row which log entries a view sees, joining the base class's text search with a
 * level threshold. A new search text refilters through the base class; a new level does so through
 * MinLevelChanged, which the object also receives itself.
 */
#include "CLogFilterProxyModel.h"

#include "CLogMessage.h"
#include "CLogMessageList.h"

CLogFilterProxyModel::CLogFilterProxyModel(QObject* parent)
    : QSortFilterProxyModel(parent)
{
    // The base class searches the display role by default, for which CLogMessageList returns no
    // data.
    setFilterRole(CLogMessageList::MessageRole);
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(this, &CLogFilterProxyModel::MinLevelChanged, this, &CLogFilterProxyModel::OnMinLevelChanged);
}

int CLogFilterProxyModel::MinLevel() const
{
    return m_MinLevel;
}

void CLogFilterProxyModel::setMinLevel(int level)
{
    if (m_MinLevel == level)
        return;
    m_MinLevel = level;
    // The constructor's connection turns this signal into a new filter run; storing m_MinLevel
    // alone would leave the shown rows unchanged.
    emit MinLevelChanged();
}

void CLogFilterProxyModel::setFilterString(const QString& text)
{
    setFilterCaseSensitivity(Qt::CaseInsensitive);
    setFilterFixedString(text);
}

void CLogFilterProxyModel::OnMinLevelChanged()
{
    invalidateFilter();
}

bool CLogFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    if (!QSortFilterProxyModel::filterAcceptsRow(sourceRow, sourceParent))
        return false;
    const QAbstractItemModel* source = sourceModel();
    if (source == nullptr)
        return false;
    const QModelIndex index = source->index(sourceRow, 0, sourceParent);
    if (!index.isValid())
        return false;
    const QVariant levelValue = source->data(index, CLogMessageList::LevelRole);
    bool ok = false;
    // A level that does not convert to a number hides the row. With the starting minimum of 1,
    // DEBUG (0) is hidden and INFO (1) is shown.
    const int level = levelValue.toInt(&ok);
    if (!levelValue.isValid() || !ok)
        return false;
    return level >= m_MinLevel;
}
