#pragma once

#include <QObject>

#include <limits>

// The plain values of one probe result as a measurement keeps them, side by side with the other
// probes of the measurement (32 bytes each). Frequencies in MHz, deviation in ppm, slope in ppm
// per hour; NaN where unset.
struct sProbeResultValues
{
    double Frequency = std::numeric_limits<double>::quiet_NaN();
    double StdDev = std::numeric_limits<double>::quiet_NaN();
    double Slope = std::numeric_limits<double>::quiet_NaN();
    qint32 ProbeNumber = 0;
    qint32 NbValidAcquisitions = 0;
};

// One measured frequency with its relative standard deviation. GUI thread only.
//
// The values are read and written through m_Values: the object's own block, or, for a probe
// result that belongs to a measurement, the measurement's slot for it (see CMeasurement).
class CResult : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double Frequency READ Frequency WRITE setFrequency NOTIFY FrequencyChanged)
    Q_PROPERTY(double StdDev READ StdDev WRITE setStdDev NOTIFY StdDevChanged)

public:
    explicit CResult(QObject* parent = nullptr);

    // MHz; NaN when unset
    double Frequency() const { return m_Values->Frequency; }
    void setFrequency(double value);
    // standard deviation relative to the frequency, ppm; NaN when unset
    double StdDev() const { return m_Values->StdDev; }
    void setStdDev(double value);

signals:
    void FrequencyChanged(double value);
    void StdDevChanged(double value);

protected:
    // After Frequency (or another value a measurement keeps ranges of) was written to m_Values.
    virtual void rangeValueWritten() {}

    sProbeResultValues m_OwnValues;
    sProbeResultValues* m_Values = &m_OwnValues;
};
