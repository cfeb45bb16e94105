#include "CResult.h"

CResult::CResult(QObject* parent) : QObject(parent)
{
}

double CResult::Frequency() const
{
    return m_Frequency;
}

void CResult::setFrequency(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Frequency == value)
        return;
    m_Frequency = value;
    emit FrequencyChanged(value);
}

double CResult::StdDev() const
{
    return m_StdDev;
}

void CResult::setStdDev(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_StdDev == value)
        return;
    m_StdDev = value;
    emit StdDevChanged(value);
}
