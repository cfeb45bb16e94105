#pragma once

#include "CResult.h"

// One probe's result in a measurement. GUI thread only.
class CProbeResult : public CResult
{
    Q_OBJECT
    Q_PROPERTY(int ProbeNumber READ ProbeNumber WRITE setProbeNumber NOTIFY ProbeNumberChanged)
    Q_PROPERTY(int NbValidAcquisitions READ NbValidAcquisitions WRITE setNbValidAcquisitions NOTIFY NbValidAcquisitionsChanged)
    Q_PROPERTY(double Slope READ Slope WRITE setSlope NOTIFY SlopeChanged)

public:
    explicit CProbeResult(QObject* parent = nullptr);

    // the probe's number in the array, 1 for the first probe
    int ProbeNumber() const;
    void setProbeNumber(int value);
    // valid acquisitions behind the result
    int NbValidAcquisitions() const;
    void setNbValidAcquisitions(int value);
    // drift slope, ppm per hour; NaN when not computed
    double Slope() const;
    void setSlope(double value);

signals:
    void ProbeNumberChanged(int value);
    void NbValidAcquisitionsChanged(int value);
    void SlopeChanged(double value);

private:
    int m_ProbeNumber = 0;
    int m_NbValidAcquisitions = 0;
    double m_Slope = std::numeric_limits<double>::quiet_NaN();
};
