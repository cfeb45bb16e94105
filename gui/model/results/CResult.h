#pragma once

#include <QObject>

#include <limits>

// One measured frequency with its relative standard deviation. GUI thread only.
class CResult : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double Frequency READ Frequency WRITE setFrequency NOTIFY FrequencyChanged)
    Q_PROPERTY(double StdDev READ StdDev WRITE setStdDev NOTIFY StdDevChanged)

public:
    explicit CResult(QObject* parent = nullptr);

    // MHz; NaN when unset
    double Frequency() const;
    void setFrequency(double value);
    // standard deviation relative to the frequency, ppm; NaN when unset
    double StdDev() const;
    void setStdDev(double value);

signals:
    void FrequencyChanged(double value);
    void StdDevChanged(double value);

private:
    double m_Frequency = std::numeric_limits<double>::quiet_NaN();
    double m_StdDev = std::numeric_limits<double>::quiet_NaN();
};
