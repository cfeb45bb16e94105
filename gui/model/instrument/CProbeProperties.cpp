/*
 * Holds one probe's number and limits; the setters store and signal only a changed value. The
 * limits start as NaN, which equals nothing, so writing NaN signals even when the limit already is
 * NaN.
 */
#include "instrument/CProbeProperties.h"

#include <limits>

CProbeProperties::CProbeProperties(QObject* parent)
    : QObject(parent),
      m_FreqMin(std::numeric_limits<double>::quiet_NaN()),
      m_FreqMax(std::numeric_limits<double>::quiet_NaN())
{
}

void CProbeProperties::setProbeNumber(int probe)
{
    if (m_ProbeNumber == probe)
        return;
    m_ProbeNumber = probe;
    emit ProbeNumberChanged(m_ProbeNumber);
}

void CProbeProperties::setFreqMin(double mhz)
{
    if (m_FreqMin == mhz)
        return;
    m_FreqMin = mhz;
    emit FreqMinChanged(m_FreqMin);
}

void CProbeProperties::setFreqMax(double mhz)
{
    if (m_FreqMax == mhz)
        return;
    m_FreqMax = mhz;
    emit FreqMaxChanged(m_FreqMax);
}
