#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QVariant>

class CDataset;
class CMeasurement;
class CPreferences;

Q_DECLARE_LOGGING_CATEGORY(lcChart2DData)

// One dataset as a grid for the 2-D charts: row 0 is a header row with the probe numbers, row r
// (from 1) measurement r - 1; column 0 the measurement's index, column 1 its date-time, column c
// (from 2) probe result c - 2. Cells show the frequency in the user's plot unit (converted with
// the gyromagnetic ratio the model holds) or, in slope mode, the drift slope in ppm per
// hour. rowCount() and columnCount() are always what the views were told about.
//
// Keeps the axis ranges the charts bind to: a value range (MHz, or ppm per hour in slope mode;
// never in the plot unit) that only grows while a run goes on, the index range and the time range
// of the measurements. Non-finite values take no part in the ranges. GUI thread only.
class CChart2DData : public QAbstractTableModel
{
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE setVisible NOTIFY VisibleChanged)
    Q_PROPERTY(double Xmax READ Xmax WRITE setXmax NOTIFY XmaxChanged)
    Q_PROPERTY(double Xmin READ Xmin WRITE setXmin NOTIFY XminChanged)
    Q_PROPERTY(QDateTime XmaxDateTime READ XmaxDateTime WRITE setXmaxDateTime NOTIFY XmaxDateTimeChanged)
    Q_PROPERTY(QDateTime XminDateTime READ XminDateTime WRITE setXminDateTime NOTIFY XminDateTimeChanged)
    Q_PROPERTY(double Ymax READ Ymax WRITE setYmax NOTIFY YmaxChanged)
    Q_PROPERTY(double Ymin READ Ymin WRITE setYmin NOTIFY YminChanged)
    Q_PROPERTY(double Range READ Range WRITE setRange NOTIFY RangeChanged)
    Q_PROPERTY(int MeasurementsCount READ MeasurementsCount WRITE setMeasurementsCount NOTIFY MeasurementsCountChanged)
    Q_PROPERTY(int ProbeArraySize READ ProbeArraySize WRITE setProbeArraySize NOTIFY ProbeArraySizeChanged)

public:
    // The dataset and the preferences are not owned; a dataset destroyed first reads as empty.
    // gyroRatio is in MHz per tesla; slopeMode shows the drift slopes instead of frequencies.
    CChart2DData(const CDataset* dataset, double gyroRatio, const CPreferences* preferences, bool slopeMode,
                 QObject* parent = nullptr);
    ~CChart2DData() override;

    // Column 1 of a measurement's row in this role ("epochMsecs"): the instant of its date-time
    // in ms since the epoch (a double, as the charts' date-time axes count), or no value where
    // that date-time is not valid. What the display role's date-time gives, without making it.
    enum eRoles
    {
        EpochMsecsRole = Qt::UserRole + 1
    };

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // The display role, and EpochMsecsRole for column 1.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows and columns the dataset gives now (what the next reload announces): no rows for an
    // empty dataset, else the header row and one per measurement; no columns below two rows, else
    // the probe results of the first measurement plus two.
    int datasetRowCount() const;
    int datasetColumnCount() const;
    bool slopeMode() const { return m_SlopeMode; }
    double gyroRatio() const { return m_GyroRatio; }
    // A new ratio (MHz per tesla) for the frequencies in tesla; the owner reloads the model.
    void setGyroRatio(double gyroRatio) { m_GyroRatio = gyroRatio; }

    bool Visible() const { return m_Visible; }
    void setVisible(bool value);
    double Xmax() const { return m_Xmax; }
    void setXmax(double value);
    double Xmin() const { return m_Xmin; }
    void setXmin(double value);
    QDateTime XmaxDateTime() const { return m_XmaxDateTime; }
    void setXmaxDateTime(const QDateTime& value);
    QDateTime XminDateTime() const { return m_XminDateTime; }
    void setXminDateTime(const QDateTime& value);
    double Ymax() const { return m_Ymax; }
    void setYmax(double value);
    double Ymin() const { return m_Ymin; }
    void setYmin(double value);
    double Range() const { return m_Range; }
    void setRange(double value);
    int MeasurementsCount() const { return m_MeasurementsCount; }
    void setMeasurementsCount(int value);
    int ProbeArraySize() const { return m_ProbeArraySize; }
    void setProbeArraySize(int value);

    // Re-reads the whole dataset (a model reset) and rebuilds the ranges from every measurement.
    Q_INVOKABLE void reloadData();

public slots:
    // The measurement with the 1-based index was appended: the ranges take it in and the rows the
    // dataset holds beyond the announced ones are announced (an index naming no measurement
    // changes no range).
    void measurementAdded(int index);
    // Back to the ranges of a fresh model (the time range stays), before a dataset is discarded.
    void resetRanges();

signals:
    // Declared for the chart, which removes its series on it.
    void clearCharts();

    void VisibleChanged(bool value);
    void XmaxChanged(double value);
    void XminChanged(double value);
    void XmaxDateTimeChanged(const QDateTime& value);
    void XminDateTimeChanged(const QDateTime& value);
    void YmaxChanged(double value);
    void YminChanged(double value);
    void RangeChanged(double value);
    void MeasurementsCountChanged(int value);
    void ProbeArraySizeChanged(int value);

private:
    int l_MeasurementCount() const;
    int l_ProbeCount() const;
    CMeasurement* l_MeasurementAt(int position) const;
    QVariant l_EpochMsecs(const QModelIndex& index) const;
    // Takes one measurement (0-based position) into the value, index and time ranges.
    void updateRanges(int position);
    // The value range back to a fresh model's.
    void l_InitialValueRange();
    // The time range is worked out in wall-clock milliseconds from local midnight of 1 January
    // 1970, the scale of the instrument's time stamps: local date-times are compared and moved
    // only as numbers, and a date-time object is made only when an end moved (during a reload
    // once, at its end).
    void l_PublishTimeRange();
    // Announces the rows and columns the dataset holds beyond the announced ones; a change that
    // is not an append at the end is announced as a reset.
    void l_AnnounceTable();

    bool m_Visible = true;
    double m_Xmax = 2.0;
    double m_Xmin = 1.0;
    QDateTime m_XmaxDateTime;
    QDateTime m_XminDateTime;
    double m_Ymax = 99.9;
    double m_Ymin = 0.1;
    double m_Range = 1.0;
    int m_MeasurementsCount = 0;
    int m_ProbeArraySize = 1;
    QPointer<const CDataset> m_Dataset;
    double m_GyroRatio;
    QPointer<const CPreferences> m_Preferences;
    bool m_RangesInitialised = false;
    const bool m_SlopeMode;
    int m_AnnouncedRowCount = 0;
    int m_AnnouncedColumnCount = 0;
    qint64 m_XmaxWallClock = 0;
    qint64 m_XminWallClock = 0;
    // The wall-clock values the date-time properties show.
    qint64 m_XmaxShown = 0;
    qint64 m_XminShown = 0;
    bool m_Reloading = false;
};
