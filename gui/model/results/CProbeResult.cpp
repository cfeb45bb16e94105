/*
 * Setters write through m_Values, so on a bound object they change the measurement's slot
 * directly, and return early when the value is equal.
 */
#include "CProbeResult.h"

#include "CMeasurement.h"

CProbeResult::CProbeResult(QObject* parent) : CResult(parent)
{
}

CProbeResult::~CProbeResult()
{
    if (m_Measurement != nullptr)
        m_Measurement->l_ForgetProbeResult(this);
}

void CProbeResult::setProbeNumber(int value)
{
    if (m_Values->ProbeNumber == value)
        return;
    m_Values->ProbeNumber = value;
    emit ProbeNumberChanged(value);
}

void CProbeResult::setNbValidAcquisitions(int value)
{
    if (m_Values->NbValidAcquisitions == value)
        return;
    m_Values->NbValidAcquisitions = value;
    emit NbValidAcquisitionsChanged(value);
}

void CProbeResult::setSlope(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Values->Slope == value)
        return;
    m_Values->Slope = value;
    // Before the signal, so that a receiver asking for the slope range gets the new value counted
    // in.
    rangeValueWritten();
    emit SlopeChanged(value);
}

void CProbeResult::rangeValueWritten()
{
    // Null while the object holds its own values.
    if (m_Measurement != nullptr)
        m_Measurement->l_RangesOutOfDate();
}
