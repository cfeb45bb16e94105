/*
 * Copies cells of an item model into charts in batches. The add and set calls register targets:
 * two columns or two rows as an XY series, or three roles as scatter items. Model signals go to
 * l_MarkStale(), which decides per target whether it can be continued or must be rebuilt, and
 * l_Schedule() starts a single-shot timer that ends in feed(). While the feeder is inactive,
 * changes only collect in flags until setActive(true). Column and scatter targets remember in
 * FedRows and Stride how far they got, and are thinned by doubling the stride when they grow too
 * long.
 */
#include "CSeriesFeeder.h"

#include <QDateTime>
#include <QPointF>
#include <QtCharts/QXYSeries>
#include <QtDataVisualization/QScatterDataProxy>
#include <QtQml/qqml.h>

#include <cmath>

Q_LOGGING_CATEGORY(lcSeriesFeeder, "KVBGUI.ViewModel.Charts.CSeriesFeeder")

using QtCharts::QXYSeries;
using QtDataVisualization::QScatterDataArray;
using QtDataVisualization::QScatterDataItem;
using QtDataVisualization::QScatterDataProxy;

namespace {
// Changes within 250 ms share one feed, so steady data cause about four redraws a second at most.
constexpr int kDefaultIntervalMs = 250;
}

CSeriesFeeder::CSeriesFeeder(QObject* parent) : QObject(parent)
{
    qCDebug(lcSeriesFeeder) << "CSeriesFeeder()";
    m_Timer.setSingleShot(true);
    m_Timer.setInterval(kDefaultIntervalMs);
    connect(&m_Timer, &QTimer::timeout, this, &CSeriesFeeder::feed);
}

CSeriesFeeder::~CSeriesFeeder()
{
    qCDebug(lcSeriesFeeder) << "~CSeriesFeeder()";
}

void CSeriesFeeder::registerQmlType()
{
    qmlRegisterType<CSeriesFeeder>("KVBGUI.Component.CSeriesFeeder", 1, 0, "SeriesFeeder");
}

void CSeriesFeeder::setModel(QAbstractItemModel* model)
{
    if (m_Model == model)
        return;
    // The connections lead to lambdas, which a disconnect cannot name, so their handles are kept.
    // Without this the former model would go on marking targets stale.
    for (const QMetaObject::Connection& connection : qAsConst(m_ModelConnections))
        disconnect(connection);
    m_ModelConnections.clear();
    m_Model = model;
    if (model)
    {
        // An append at the end is fed as a batch; every other change rebuilds.
        m_ModelConnections << connect(model, &QAbstractItemModel::rowsInserted, this,
                                      [this](const QModelIndex&, int first, int) { l_MarkStale(false, first); });
        m_ModelConnections << connect(model, &QAbstractItemModel::dataChanged, this,
                                      [this](const QModelIndex& topLeft, const QModelIndex&) {
                                          l_MarkStale(false, topLeft.row());
                                      });
        m_ModelConnections << connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { l_MarkStale(true); });
        m_ModelConnections << connect(model, &QAbstractItemModel::modelReset, this, [this] { l_MarkStale(true); });
        m_ModelConnections << connect(model, &QAbstractItemModel::layoutChanged, this, [this] { l_MarkStale(true); });
        m_ModelConnections << connect(model, &QAbstractItemModel::columnsInserted, this, [this] { l_MarkStale(true); });
        m_ModelConnections << connect(model, &QAbstractItemModel::columnsRemoved, this, [this] { l_MarkStale(true); });
    }
    for (sTarget& target : m_Targets)
    {
        // Role numbers belong to one model, so those found in the former one are looked up again
        // at the next feed. With a null model that feed empties the series.
        target.XRole = target.YRole = target.ZRole = -1;
        target.XRoleResolved = false;
    }
    l_MarkStale(true);
    emit modelChanged();
}

void CSeriesFeeder::setActive(bool value)
{
    if (m_Active == value)
        return;
    m_Active = value;
    if (!m_Active)
    {
        // m_Stale is left as it is, so changes still waiting are fed at the next activation.
        m_Timer.stop();
    }
    else if (m_Stale)
    {
        // Becoming visible shows the data at once. Not with m_Timer.start(0): that would keep 0 as
        // the timer's interval, and every later change of the model would be fed (and the chart
        // redrawn) on its own.
        m_Timer.stop();
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Asked again because the call runs later from the event loop: the feeder may be
                // inactive by then, or another feed may have done the work.
                if (m_Active && m_Stale)
                    feed();
            },
            Qt::QueuedConnection);
    }
    emit activeChanged();
}

void CSeriesFeeder::setInterval(int value)
{
    if (value < 0 || value == m_Timer.interval())
        return;
    m_Timer.setInterval(value);
    emit intervalChanged();
}

void CSeriesFeeder::setXOrigin(double value)
{
    if (value == m_XOrigin || !std::isfinite(value))
        return;
    m_XOrigin = value;
    // The origin enters scatter items only, so column and row series can stay as they are. Items
    // already in the proxy hold x relative to the former origin and must be built anew.
    for (sTarget& target : m_Targets)
        if (target.Kind == KScatter)
            target.Rebuild = true;
    m_Stale = true;
    l_Schedule();
    emit xOriginChanged();
}

void CSeriesFeeder::setMaxPoints(int value)
{
    if (value < 0 || value == m_MaxPoints)
        return;
    m_MaxPoints = value;
    // 0 means no limit. Everything starts over because a stride only grows between rebuilds; a
    // higher limit would otherwise not bring back the rows left out.
    for (sTarget& target : m_Targets)
        target.Rebuild = true;
    m_Stale = true;
    l_Schedule();
    emit maxPointsChanged();
}

void CSeriesFeeder::addColumnSeries(QObject* series, int xColumn, int yColumn, int firstRow, bool dateTimeX)
{
    // feed() casts the object to QXYSeries without checking again, so other types must be turned
    // away here.
    if (!qobject_cast<QXYSeries*>(series))
    {
        qCWarning(lcSeriesFeeder) << "addColumnSeries: not an XY series" << series;
        return;
    }
    sTarget target;
    target.Kind = KColumns;
    target.Object = series;
    target.XIndex = xColumn;
    target.YIndex = yColumn;
    target.First = qMax(0, firstRow);
    target.Flag = dateTimeX;
    m_Targets.append(target);
    l_MarkStale(false);
}

void CSeriesFeeder::addRowSeries(QObject* series, int xRow, int fromEnd, int firstColumn, bool swapped)
{
    if (!qobject_cast<QXYSeries*>(series))
    {
        qCWarning(lcSeriesFeeder) << "addRowSeries: not an XY series" << series;
        return;
    }
    sTarget target;
    target.Kind = KRows;
    target.Object = series;
    target.XIndex = xRow;
    // The x row counts from the top, the y row from the end: 0 is the latest row, 1 the one before
    // it.
    target.YIndex = qMax(0, fromEnd);
    target.First = qMax(0, firstColumn);
    target.Flag = swapped;
    m_Targets.append(target);
    l_MarkStale(false);
}

void CSeriesFeeder::setScatterProxy(QObject* proxy, const QString& xRole, const QString& yRole, const QString& zRole)
{
    if (!qobject_cast<QScatterDataProxy*>(proxy))
    {
        qCWarning(lcSeriesFeeder) << "setScatterProxy: not a scatter data proxy" << proxy;
        return;
    }
    // There is at most one scatter target, so an earlier one goes even if it had another proxy.
    // Running backwards keeps the indexes still to visit valid.
    for (int i = m_Targets.size() - 1; i >= 0; --i)
        if (m_Targets.at(i).Kind == KScatter)
            m_Targets.remove(i);
    sTarget target;
    target.Kind = KScatter;
    target.Object = proxy;
    target.XRoleName = xRole;
    target.YRoleName = yRole;
    target.ZRoleName = zRole;
    m_Targets.append(target);
    l_MarkStale(false);
}

void CSeriesFeeder::clearSeries()
{
    // Only the registrations go; points already handed to the charts stay there.
    m_Targets.clear();
    m_Stale = false;
    m_Timer.stop();
}

int CSeriesFeeder::fedRows(QObject* seriesOrProxy) const
{
    // The count is of model rows taken in, not of points drawn: a thinned series of 250 points may
    // report 1000. An object that is not registered gives -1.
    for (const sTarget& target : m_Targets)
        if (target.Object == seriesOrProxy)
            return target.FedRows;
    return -1;
}

// With 100 rows fed, an insertion at row 100 leaves the target to be continued, while one at row
// 40 forces a rebuild. Row series always rebuild, since their y row is counted from the end and
// moves with each new row.
void CSeriesFeeder::l_MarkStale(bool rebuild, int fromRow)
{
    for (sTarget& target : m_Targets)
    {
        // A change inside rows already handed over cannot be appended.
        if (rebuild || target.Kind == KRows || (fromRow >= 0 && fromRow < target.FedRows))
            target.Rebuild = true;
    }
    m_Stale = true;
    l_Schedule();
}

void CSeriesFeeder::l_Schedule()
{
    // A running timer is left alone. Restarting it at each change would put the feed off for as
    // long as changes come faster than the interval.
    if (m_Active && m_Stale && !m_Timer.isActive())
        m_Timer.start();
}

void CSeriesFeeder::feed()
{
    m_Timer.stop();
    // Cleared before the targets are fed, so a change reported meanwhile marks the data stale
    // again and gets a feed of its own.
    m_Stale = false;
    bool changed = false;
    for (int i = m_Targets.size() - 1; i >= 0; --i)
    {
        sTarget& target = m_Targets[i];
        if (!target.Object)
        {
            m_Targets.remove(i);
            continue;
        }
        const int before = target.FedRows;
        // Remembered because the feeding methods clear the flag, and a rebuild with an unchanged
        // row count must still emit fed().
        const bool rebuild = target.Rebuild;
        switch (target.Kind)
        {
        case KColumns:
            l_FeedColumns(target, static_cast<QXYSeries*>(target.Object.data()));
            break;
        case KRows:
            l_FeedRows(target, static_cast<QXYSeries*>(target.Object.data()));
            break;
        case KScatter:
            l_FeedScatter(target, static_cast<QScatterDataProxy*>(target.Object.data()));
            break;
        }
        changed = changed || rebuild || before != target.FedRows;
    }
    if (changed)
        emit fed();
}

// Turns a cell into a finite number; dates become milliseconds since the epoch. False means the
// cell is empty, not a number, not finite or not a valid date, and callers then skip the point.
// m_Model must not be null.
bool CSeriesFeeder::l_Number(const QModelIndex& index, int role, bool dateTime, double& value) const
{
    const QVariant cell = m_Model->data(index, role);
    if (dateTime)
    {
        const QDateTime time = cell.toDateTime();
        if (!time.isValid())
            return false;
        value = static_cast<double>(time.toMSecsSinceEpoch());
        return true;
    }
    bool ok = false;
    value = cell.toDouble(&ok);
    return ok && std::isfinite(value);
}

bool CSeriesFeeder::l_ColumnPoint(const sTarget& target, int row, QPointF& point) const
{
    double x = 0;
    double y = 0;
    const QModelIndex xIndex = m_Model->index(row, target.XIndex);
    // A date column whose model offers the epoch role is read as a plain number, which avoids
    // converting a date per row; otherwise the displayed date is converted. The role must have
    // been resolved before.
    const bool xRead = target.Flag && target.XRole >= 0 ? l_Number(xIndex, target.XRole, false, x)
                                                         : l_Number(xIndex, Qt::DisplayRole, target.Flag, x);
    if (!xRead ||
        !l_Number(m_Model->index(row, target.YIndex), Qt::DisplayRole, false, y))
        return false;
    point = QPointF(x, y);
    return true;
}

void CSeriesFeeder::l_ResolveEpochRole(sTarget& target)
{
    if (target.XRoleResolved || !m_Model)
        return;
    // A model without that role leaves -1, and XRoleResolved keeps the search from being repeated
    // at each feed.
    target.XRole = target.Flag ? m_Model->roleNames().key(QByteArrayLiteral("epochMsecs"), -1) : -1;
    target.XRoleResolved = true;
}

int CSeriesFeeder::l_StrideFor(int rows, int stride) const
{
    // The division rounds up. With 1000 rows and a limit of 300, stride 1 gives 1000 points, 2
    // gives 500 and 4 gives 250, so 4 is returned. Starting from the current stride means it never
    // shrinks here.
    while (m_MaxPoints > 0 && (rows + stride - 1) / stride > m_MaxPoints)
        stride *= 2;
    return stride;
}

void CSeriesFeeder::l_FeedColumns(sTarget& target, QXYSeries* series)
{
    const int rows = m_Model ? m_Model->rowCount() : 0;
    const int columns = m_Model ? m_Model->columnCount() : 0;
    const bool readable = target.XIndex < columns && target.YIndex < columns;
    bool replaceAll = false;
    // Fewer rows than already fed also means starting over, as the kept points may belong to rows
    // that are gone.
    if (target.Rebuild || rows < target.FedRows || !readable)
    {
        target.Rebuild = false;
        target.FedRows = target.First;
        target.Stride = 1;
        target.KeptRows.clear();
        target.KeptPoints.clear();
        target.ShowsTail = false;
        replaceAll = true;
        if (!readable || rows <= target.First)
        {
            // The row count is noted although nothing is drawn. If a missing column arrives later,
            // columnsInserted asks for the rebuild that reads these rows.
            series->clear();
            target.FedRows = rows;
            return;
        }
    }
    if (rows <= target.FedRows && !replaceAll)
        return;
    l_ResolveEpochRole(target);

    // Too many rows: every second kept row goes, as often as needed. The stride comes from the
    // number of rows alone, before any is read, so that only the rows shown are read.
    const int stride = l_StrideFor(rows - target.First, target.Stride);
    if (stride != target.Stride)
    {
        target.Stride = stride;
        int kept = 0;
        for (int i = 0; i < target.KeptRows.size(); ++i)
        {
            if ((target.KeptRows.at(i) - target.First) % stride != 0)
                continue;
            // Thinning works in place without reading the model again: strides grow by doubling,
            // so a row on stride 4 was already kept on stride 2.
            target.KeptRows[kept] = target.KeptRows.at(i);
            target.KeptPoints[kept] = target.KeptPoints.at(i);
            ++kept;
        }
        target.KeptRows.resize(kept);
        target.KeptPoints.resize(kept);
        replaceAll = true;
    }
    // The rows on the stride since the last feed.
    const int firstNew = target.KeptPoints.size();
    const int from = qMax(target.First, target.FedRows);
    const int intoStride = (from - target.First) % stride;
    // Starts at the first row on the stride that has not been fed. With First 0, 10 rows fed and
    // stride 4, intoStride is 2 and reading starts at row 12.
    for (int row = intoStride == 0 ? from : from + stride - intoStride; row < rows; row += stride)
    {
        QPointF point;
        if (l_ColumnPoint(target, row, point))
        {
            target.KeptRows.append(row);
            target.KeptPoints.append(point);
        }
    }
    target.FedRows = rows;
    // The latest row is always shown, also off the stride.
    QPointF tail;
    const int last = rows - 1;
    // With 11 rows and stride 4, rows 0, 4 and 8 are kept and row 10 is the tail. It is drawn but
    // not stored in KeptPoints, so it can disappear once newer rows arrive; it may put the series
    // one point over the limit.
    const bool tailNeeded = (target.KeptRows.isEmpty() || target.KeptRows.last() != last) && last >= target.First &&
                            l_ColumnPoint(target, last, tail);

    if (!replaceAll && !target.ShowsTail && !tailNeeded)
    {
        // A plain append: only the new points reach the series.
        const int added = target.KeptPoints.size() - firstNew;
        if (added == 1)
            series->append(target.KeptPoints.last());
        else if (added > 1)
            series->replace(target.KeptPoints);
        return;
    }
    // QXYSeries has no batch append: one replace is one repaint, where appending point by point
    // repaints the series once per point.
    if (tailNeeded)
    {
        QVector<QPointF> shown = target.KeptPoints;
        shown.append(tail);
        series->replace(shown);
    }
    else
    {
        series->replace(target.KeptPoints);
    }
    // Makes the next feed that brings new rows replace the whole series, since an append would
    // leave the old tail in the middle of the line.
    target.ShowsTail = tailNeeded;
}

void CSeriesFeeder::l_FeedRows(sTarget& target, QXYSeries* series)
{
    target.Rebuild = false;
    const int rows = m_Model ? m_Model->rowCount() : 0;
    const int columns = m_Model ? m_Model->columnCount() : 0;
    // With 5 rows, YIndex 0 picks row 4 and YIndex 1 picks row 3.
    const int yRow = rows - 1 - target.YIndex;
    QVector<QPointF> points;
    // The y row must lie below the x row. With too few rows the points stay empty and the replace
    // clears the series.
    if (yRow > target.XIndex && target.XIndex >= 0 && yRow < rows)
    {
        points.reserve(columns - target.First);
        // A column where either cell is unreadable is skipped, so the series can have fewer points
        // than the model has columns.
        for (int column = target.First; column < columns; ++column)
        {
            double x = 0;
            double y = 0;
            if (l_Number(m_Model->index(target.XIndex, column), Qt::DisplayRole, false, x) &&
                l_Number(m_Model->index(yRow, column), Qt::DisplayRole, false, y))
                points.append(target.Flag ? QPointF(y, x) : QPointF(x, y));
        }
    }
    series->replace(points);
    target.FedRows = rows;
}

void CSeriesFeeder::l_ResolveRoles(sTarget& target)
{
    // Unlike the epoch role, missing roles are searched again at each feed until all three are
    // found.
    if (!m_Model || (target.XRole >= 0 && target.YRole >= 0 && target.ZRole >= 0))
        return;
    const QHash<int, QByteArray> names = m_Model->roleNames();
    target.XRole = names.key(target.XRoleName.toUtf8(), -1);
    target.YRole = names.key(target.YRoleName.toUtf8(), -1);
    target.ZRole = names.key(target.ZRoleName.toUtf8(), -1);
}

void CSeriesFeeder::l_FeedScatter(sTarget& target, QScatterDataProxy* proxy)
{
    l_ResolveRoles(target);
    const int rows = m_Model ? m_Model->rowCount() : 0;
    const bool rolesKnown = target.XRole >= 0 && target.YRole >= 0 && target.ZRole >= 0;
    if (!rolesKnown || rows == 0)
    {
        target.Rebuild = false;
        target.FedRows = 0;
        target.Stride = 1;
        proxy->resetArray(new QScatterDataArray());
        return;
    }
    if (!target.Rebuild && rows == target.FedRows)
        return;
    // A measurement's probe results are neighbouring rows (the 3-D model's MeasurementsCount
    // tells how many measurements the rows hold); a long run keeps every Stride-th measurement
    // and the latest one, as the column series do.
    const int measurements = m_Model->property("MeasurementsCount").toInt();
    // 60 rows with 20 measurements make 3 rows per group. If the count is missing or does not
    // divide the rows evenly, each row is its own group.
    const int perMeasurement = measurements > 0 && rows % measurements == 0 ? rows / measurements : 1;
    const int groups = rows / perMeasurement;
    // Appending works only from a group boundary: if 10 rows were fed and a group now has 3, the
    // array cannot be continued and is rebuilt.
    const bool fresh = target.Rebuild || rows < target.FedRows || target.FedRows % perMeasurement != 0;
    int stride = fresh ? 1 : target.Stride;
    while (m_MaxPoints > 0 && (groups + stride - 1) / stride > m_MaxPoints)
        stride *= 2;
    // A new stride or a changed model rebuilds the array; otherwise only the new measurements
    // (and the latest one's place at the end) change, which the proxy takes in place: a whole
    // new array makes the graph work over every item again.
    const bool rebuild = fresh || stride != target.Stride;
    // From here the limit applies to measurements, not items: 20 groups with a limit of 8 give
    // stride 4, so groups 0, 4, 8, 12 and 16 are shown plus the latest, 19.
    target.Rebuild = false;
    target.Stride = stride;

    const auto appendGroup = [this, &target, perMeasurement](int group, QScatterDataArray& items) {
        int added = 0;
        for (int row = group * perMeasurement; row < (group + 1) * perMeasurement; ++row)
        {
            const QModelIndex index = m_Model->index(row, 0);
            double x = 0;
            double y = 0;
            double z = 0;
            if (!l_Number(index, target.XRole, false, x) || !l_Number(index, target.YRole, false, y) ||
                !l_Number(index, target.ZRole, false, z))
                continue;
            // The origin is subtracted in double before narrowing to float. A float cannot tell
            // 1000000001 from 1000000000, but with the latter as origin the difference of 1
            // survives.
            items.append(QScatterDataItem(QVector3D(float(x - m_XOrigin), float(y), float(z))));
            ++added;
        }
        return added;
    };

    const int firstGroup = rebuild ? 0 : target.FedRows / perMeasurement;
    auto* items = new QScatterDataArray();
    // Stops before the latest group, which is added separately below and would otherwise appear
    // twice when it lies on the stride.
    for (int group = firstGroup; group < groups - 1; ++group)
        if (group % stride == 0)
            appendGroup(group, *items);
    // The latest measurement always, on the stride or not.
    const int latestItems = groups > 0 ? appendGroup(groups - 1, *items) : 0;
    const bool latestOffStride = groups > 0 && (groups - 1) % stride != 0;
    target.FedRows = rows;

    if (rebuild)
    {
        // The proxy takes the array over.
        proxy->resetArray(items);
    }
    else
    {
        if (target.ShowsTail && target.TailItems > 0)
            proxy->removeItems(proxy->itemCount() - target.TailItems, target.TailItems);
        // The items are copied into the proxy here, so the array remains ours to delete, unlike in
        // the branch above.
        proxy->addItems(*items);
        delete items;
    }
    target.ShowsTail = latestOffStride;
    // Counts the items really added, which can be fewer than the group's rows because unreadable
    // ones are skipped. A latest group on the stride stays for good, hence 0.
    target.TailItems = latestOffStride ? latestItems : 0;
}
