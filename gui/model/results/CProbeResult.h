#pragma once

#include "CResult.h"

class CMeasurement;

// One probe's result in a measurement. GUI thread only.
//
// A measurement keeps its probe results as plain values (sProbeResultValues) and makes a
// CProbeResult for a slot when one is asked for; such an object reads and writes the slot and
// goes with its measurement. A CProbeResult made by a caller holds its own values until it is
// added to a measurement, which then keeps the values in its slot and the object as the slot's
// probe result; the object gets its values back if the measurement goes first.
class CProbeResult : public CResult
{
    Q_OBJECT
    Q_PROPERTY(int ProbeNumber READ ProbeNumber WRITE setProbeNumber NOTIFY ProbeNumberChanged)
    Q_PROPERTY(int NbValidAcquisitions READ NbValidAcquisitions WRITE setNbValidAcquisitions NOTIFY NbValidAcquisitionsChanged)
    Q_PROPERTY(double Slope READ Slope WRITE setSlope NOTIFY SlopeChanged)

public:
    explicit CProbeResult(QObject* parent = nullptr);
    // Leaves its measurement's slot (the values stay there).
    ~CProbeResult() override;

    // the probe's number in the array, 1 for the first probe
    int ProbeNumber() const { return m_Values->ProbeNumber; }
    void setProbeNumber(int value);
    // valid acquisitions behind the result
    int NbValidAcquisitions() const { return m_Values->NbValidAcquisitions; }
    void setNbValidAcquisitions(int value);
    // drift slope, ppm per hour; NaN when not computed
    double Slope() const { return m_Values->Slope; }
    void setSlope(double value);

    // The values as they stand.
    const sProbeResultValues& values() const { return *m_Values; }

protected:
    // Tells the measurement whose slot was written that its ranges are out of date.
    void rangeValueWritten() override;

private:
    friend class CMeasurement;

    // the measurement whose slot this object shows, or null
    CMeasurement* m_Measurement = nullptr;
    int m_Position = -1;
    // made by the measurement (and deleted with it) rather than added by a caller
    bool m_MadeByMeasurement = false;

signals:
    void ProbeNumberChanged(int value);
    void NbValidAcquisitionsChanged(int value);
    void SlopeChanged(double value);
};
