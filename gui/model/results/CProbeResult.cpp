#include "CProbeResult.h"

CProbeResult::CProbeResult(QObject* parent) : CResult(parent)
{
}

int CProbeResult::ProbeNumber() const
{
    return m_ProbeNumber;
}

void CProbeResult::setProbeNumber(int value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_ProbeNumber == value)
        return;
    m_ProbeNumber = value;
    emit ProbeNumberChanged(value);
}

int CProbeResult::NbValidAcquisitions() const
{
    return m_NbValidAcquisitions;
}

void CProbeResult::setNbValidAcquisitions(int value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_NbValidAcquisitions == value)
        return;
    m_NbValidAcquisitions = value;
    emit NbValidAcquisitionsChanged(value);
}

double CProbeResult::Slope() const
{
    return m_Slope;
}

void CProbeResult::setSlope(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Slope == value)
        return;
    m_Slope = value;
    emit SlopeChanged(value);
}
