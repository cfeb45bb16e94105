#pragma once

#include <QAbstractItemModel>
#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVector>

Q_DECLARE_LOGGING_CATEGORY(lcSeriesFeeder)

namespace QtCharts {
class QXYSeries;
}
namespace QtDataVisualization {
class QScatterDataProxy;
}

// Feeds the series of one chart from a table or list model in bulk, so that QML never loops over
// points and a long run stays live. Changes of the model only mark the series stale; a single-shot
// timer, running only while `active` (the chart is visible), then hands the points to the series
// at once: the rows appended since the last feed are appended as one batch, anything else (a reset,
// removed rows, changed rows already fed) rebuilds the series' point list, or the 3-D proxy's
// array, in one call. GUI thread only; the series and the model are not owned.
class CSeriesFeeder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QAbstractItemModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    // ms between a change of the model and the feed that shows it.
    Q_PROPERTY(int interval READ interval WRITE setInterval NOTIFY intervalChanged)
    // Subtracted from the X values of the 3-D proxy's items: the proxy and the 3-D axes hold
    // single-precision values, too coarse for time stamps in ms since 1970 (see
    // CDate3DAxisFormatter::origin).
    Q_PROPERTY(double xOrigin READ xOrigin WRITE setXOrigin NOTIFY xOriginChanged)
    // Most points a column series is given, and most measurements the 3-D proxy shows (0: no
    // limit). A longer run is thinned to every second, fourth, ... measurement, always with the
    // latest one, so that the cost of drawing stays bounded however long the run grows; the
    // models keep every value. A column series is thinned by its number of rows before any is
    // read, so only the rows it shows are read (and their date-times converted).
    Q_PROPERTY(int maxPoints READ maxPoints WRITE setMaxPoints NOTIFY maxPointsChanged)

public:
    explicit CSeriesFeeder(QObject* parent = nullptr);
    ~CSeriesFeeder() override;

    // Registers the QML type "SeriesFeeder" 1.0 of the module "KVBGUI.Component.CSeriesFeeder".
    static void registerQmlType();

    QAbstractItemModel* model() const { return m_Model.data(); }
    void setModel(QAbstractItemModel* model);
    bool active() const { return m_Active; }
    void setActive(bool value);
    int interval() const { return m_Timer.interval(); }
    void setInterval(int value);
    int maxPoints() const { return m_MaxPoints; }
    void setMaxPoints(int value);
    double xOrigin() const { return m_XOrigin; }
    void setXOrigin(double value);

    // A line or scatter series (QXYSeries) whose points are the model's rows from firstRow on: X
    // from xColumn (with dateTimeX a date-time, given as ms since the epoch as the chart's
    // date-time axis counts them, else a number), Y from yColumn, display role. Rows whose X or Y
    // is not a finite number (or valid date-time) are left out. With dateTimeX, a model that has
    // the role "epochMsecs" gives X as that ms count in that role, so that no date-time is made.
    Q_INVOKABLE void addColumnSeries(QObject* series, int xColumn, int yColumn, int firstRow, bool dateTimeX);
    // A series whose points are the cells of two rows from firstColumn on: X from xRow, Y from the
    // row fromEnd rows above the last one (0: the last row). No points while that row would be
    // xRow or above it. With swapped, X and Y change places. Always rebuilt (one point per probe).
    Q_INVOKABLE void addRowSeries(QObject* series, int xRow, int fromEnd, int firstColumn, bool swapped);
    // The 3-D chart's proxy (QScatterDataProxy): one item per row, X, Y and Z from the named roles.
    Q_INVOKABLE void setScatterProxy(QObject* proxy, const QString& xRole, const QString& yRole, const QString& zRole);
    // Forgets every series and the proxy (the chart removes its series).
    Q_INVOKABLE void clearSeries();
    // Feeds every stale series now, whether active or not.
    Q_INVOKABLE void feed();

    // Rows fed to the series or proxy (tests, benchmark); -1 for an unknown one.
    Q_INVOKABLE int fedRows(QObject* seriesOrProxy) const;

signals:
    void modelChanged();
    void activeChanged();
    void intervalChanged();
    void xOriginChanged();
    void maxPointsChanged();
    // After every feed that changed a series.
    void fed();

private:
    enum eKind
    {
        KColumns,
        KRows,
        KScatter
    };
    struct sTarget
    {
        eKind Kind = KColumns;
        QPointer<QObject> Object;
        int XIndex = 0;      // column, or row for KRows
        int YIndex = 0;      // column, or rows from the end for KRows
        int First = 0;       // first row, or first column for KRows
        bool Flag = false;   // dateTimeX, or swapped for KRows
        int XRole = -1;      // for KColumns with dateTimeX: the model's "epochMsecs" role
        bool XRoleResolved = false;
        int YRole = -1;
        int ZRole = -1;
        QString XRoleName, YRoleName, ZRoleName;
        int FedRows = 0;     // model rows handed over so far
        bool Rebuild = true; // the next feed replaces everything
        // Column series: the rows kept (every Stride-th from First) and their points; whether
        // the series shows one more point, the latest row's, off the stride.
        int Stride = 1;
        QVector<int> KeptRows;
        QVector<QPointF> KeptPoints;
        bool ShowsTail = false;
        // 3-D proxy: the items of the off-stride latest measurement at the array's end.
        int TailItems = 0;
    };

    void l_MarkStale(bool rebuild, int fromRow = -1);
    void l_Schedule();
    void l_FeedColumns(sTarget& target, QtCharts::QXYSeries* series);
    void l_FeedRows(sTarget& target, QtCharts::QXYSeries* series);
    void l_FeedScatter(sTarget& target, QtDataVisualization::QScatterDataProxy* proxy);
    void l_ResolveRoles(sTarget& target);
    void l_ResolveEpochRole(sTarget& target);
    int l_StrideFor(int rows, int stride) const;
    bool l_Number(const QModelIndex& index, int role, bool dateTime, double& value) const;
    bool l_ColumnPoint(const sTarget& target, int row, QPointF& point) const;

    QPointer<QAbstractItemModel> m_Model;
    QVector<QMetaObject::Connection> m_ModelConnections;
    QVector<sTarget> m_Targets;
    QTimer m_Timer;
    bool m_Active = false;
    bool m_Stale = false;
    double m_XOrigin = 0.0;
    int m_MaxPoints = 300;
};
