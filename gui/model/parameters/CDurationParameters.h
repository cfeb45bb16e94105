#pragma once

#include "parameters/CParameters.h"

class CDataset;
class CMeasurement;

// How long a chronological run lasts and how often it keeps a measurement: a stop condition by
// count or by duration (hours), the minimal period between kept measurements (minutes), and the
// step-by-step mode in which every measurement is triggered by hand.
class CDurationParameters : public CParameters
{
    Q_OBJECT
    Q_PROPERTY(double MeasurementDuration READ MeasurementDuration WRITE setMeasurementDuration NOTIFY MeasurementDurationChanged)
    Q_PROPERTY(int MeasurementCount READ MeasurementCount WRITE setMeasurementCount NOTIFY MeasurementCountChanged)
    Q_PROPERTY(double MinimalPeriod READ MinimalPeriod WRITE setMinimalPeriod NOTIFY MinimalPeriodChanged)
    Q_PROPERTY(bool StepByStepMode READ StepByStepMode WRITE setStepByStepMode NOTIFY StepByStepModeChanged)
    Q_PROPERTY(bool StopCondition READ StopCondition WRITE setStopCondition NOTIFY StopConditionChanged)
    Q_PROPERTY(bool StopConditionIsDuration READ StopConditionIsDuration WRITE setStopConditionIsDuration NOTIFY StopConditionIsDurationChanged)

public:
    explicit CDurationParameters(QObject* parent = nullptr);
    ~CDurationParameters() override;

    double MeasurementDuration() const { return m_MeasurementDuration; }
    void setMeasurementDuration(double hours);
    int MeasurementCount() const { return m_MeasurementCount; }
    void setMeasurementCount(int count);
    double MinimalPeriod() const { return m_MinimalPeriod; }
    void setMinimalPeriod(double minutes);
    bool StepByStepMode() const { return m_StepByStepMode; }
    void setStepByStepMode(bool on);
    bool StopCondition() const { return m_StopCondition; }
    void setStopCondition(bool on);
    bool StopConditionIsDuration() const { return m_StopConditionIsDuration; }
    void setStopConditionIsDuration(bool on);

    // All six properties, in declaration order.
    void copyFrom(const CDurationParameters* other);

    // MeasurementCount := MeasurementDuration / MinimalPeriod * 60 rounded (halves away from
    // zero), only while both are positive.
    Q_INVOKABLE void computeMeasurementCount();
    // MeasurementDuration := MeasurementCount * MinimalPeriod / 60, only while both are positive.
    Q_INVOKABLE void computeMeasurementDuration();

    // The stop test: false for an empty dataset or without a stop condition; by count in
    // step-by-step mode or when the condition is not a duration; else by elapsed hours.
    bool isFinished(const CDataset* dataset) const;
    // The minimal-period test: true in step-by-step mode, for the first measurement of a dataset,
    // or when the new time stamp is at least MinimalPeriod after the last kept one. A negative or
    // zero period accepts every measurement.
    bool acceptMeasurement(const CDataset* dataset, const CMeasurement* measurement) const;

public slots:
    void loadParameters() override;
    void saveParameters() override;

signals:
    void MeasurementDurationChanged(double hours);
    void MeasurementCountChanged(int count);
    void MinimalPeriodChanged(double minutes);
    void StepByStepModeChanged(bool on);
    void StopConditionChanged(bool on);
    void StopConditionIsDurationChanged(bool on);

private:
    double m_MeasurementDuration = 0.00017;
    int m_MeasurementCount = 1;
    double m_MinimalPeriod = 0.0;
    bool m_StepByStepMode = false;
    bool m_StopCondition = false;
    bool m_StopConditionIsDuration = false;
};
