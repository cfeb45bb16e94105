#pragma once

#include "CDatasetListModel.h"

#include <QVector>

// Every probe result of every measurement, measurement by measurement (row = measurement * probes
// + probe position): the 3-D chart's model. Keeps the chart's frequency range (MHz, as stored:
// never in the plot unit), which only grows while measurements arrive, and the latest time stamp.
// GUI thread only.
class CAllProbeResultsListModel : public CDatasetListModel
{
    Q_OBJECT
    // MHz
    Q_PROPERTY(double Ymax READ Ymax WRITE setYmax NOTIFY YmaxChanged)
    Q_PROPERTY(double Ymin READ Ymin WRITE setYmin NOTIFY YminChanged)
    Q_PROPERTY(double Range READ Range WRITE setRange NOTIFY RangeChanged)
    Q_PROPERTY(int MeasurementsCount READ MeasurementsCount WRITE setMeasurementsCount NOTIFY MeasurementsCountChanged)
    // ms since 1970-01-01
    Q_PROPERTY(double LatestTimestamp READ LatestTimestamp WRITE setLatestTimestamp NOTIFY LatestTimestampChanged)
    // ms since 1970-01-01 of the first measurement; 0 without one
    Q_PROPERTY(double FirstTimestamp READ FirstTimestamp NOTIFY FirstTimestampChanged)

public:
    CAllProbeResultsListModel(const CDataset* dataset, double gyroRatio, const CPreferences* preferences,
                              QObject* parent = nullptr);
    ~CAllProbeResultsListModel() override;

    // Measurements times probe results per measurement.
    int datasetRowCount() const override;

    double Ymax() const { return m_Ymax; }
    void setYmax(double value);
    double Ymin() const { return m_Ymin; }
    void setYmin(double value);
    double Range() const { return m_Range; }
    void setRange(double value);
    int MeasurementsCount() const { return m_MeasurementsCount; }
    void setMeasurementsCount(int value);
    double LatestTimestamp() const { return m_LatestTimestamp; }
    void setLatestTimestamp(double value);
    double FirstTimestamp() const { return m_FirstTimestamp; }

    // The time stamp (ms) of the measurement at the 0-based position; the last measurement's for
    // a position at or past the end; 0 for a negative position or an empty dataset.
    Q_INVOKABLE double getTimestampAt(int position) const;

public slots:
    void measurementAdded(int index) override;
    void reloadData() override;
    void clearData() override;
    int measurementIndex(int row) const override;
    int probeIndex(int row) const override;

signals:
    void YmaxChanged(double value);
    void YminChanged(double value);
    void RangeChanged(double value);
    void MeasurementsCountChanged(int value);
    void LatestTimestampChanged(double value);
    void FirstTimestampChanged(double value);

private:
    // Widens the range by the measurement's frequencies and takes its time stamp.
    void l_UpdateStatistics(const CMeasurement* measurement);
    // The state machine over every finite frequency of the measurement in turn: the first value
    // seen, the first one that differs from it, and any range set from outside.
    void l_TakeValuesOneByOne(const CMeasurement* measurement);
    // Takes the time stamp of the dataset's first measurement, when it is another.
    void l_UpdateFirstTimestamp();

    enum eStatisticsState
    {
        KNothingSeen = 0,
        KOneValueSeen = 1,
        KValuesSeen = 2
    };

    double m_Ymax = 99.9;
    double m_Ymin = 0.1;
    double m_Range = 1.0;
    int m_MeasurementsCount = 0;
    double m_LatestTimestamp = 0.0;
    double m_FirstTimestamp = 0.0;
    eStatisticsState m_StatisticsState = KNothingSeen;
    double m_FirstValue = 0.0;
    // Probe-result position shown at each position within a measurement's rows.
    QVector<int> m_ProbeOrder;
};
