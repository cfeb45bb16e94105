/*
 * Change-guarded setters for the reference values of a normalization: a write equal to the held
 * value returns early, any other is stored first and signalled afterwards.
 */
#include "parameters/CReferenceParameters.h"

#include <limits>

CReferenceParameters::CReferenceParameters(QObject* parent)
    : CParameters(parent), m_ReferenceFreq(std::numeric_limits<double>::quiet_NaN())
{
}

void CReferenceParameters::setReferenceFreq(double mhz)
{
    // NaN never equals NaN, so writing NaN over the initial NaN still stores and signals.
    if (m_ReferenceFreq == mhz)
        return;
    m_ReferenceFreq = mhz;
    emit ReferenceFreqChanged(m_ReferenceFreq);
}

void CReferenceParameters::setUsePAAverage(bool on)
{
    if (m_UsePAAverage == on)
        return;
    m_UsePAAverage = on;
    emit UsePAAverageChanged(m_UsePAAverage);
}

void CReferenceParameters::setRelativeTolerance(double ppm)
{
    if (m_RelativeTolerance == ppm)
        return;
    m_RelativeTolerance = ppm;
    emit RelativeToleranceChanged(m_RelativeTolerance);
}
