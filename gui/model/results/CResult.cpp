#include "CResult.h"

CResult::CResult(QObject* parent) : QObject(parent)
{
}

void CResult::setFrequency(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Values->Frequency == value)
        return;
    m_Values->Frequency = value;
    rangeValueWritten();
    emit FrequencyChanged(value);
}

void CResult::setStdDev(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Values->StdDev == value)
        return;
    m_Values->StdDev = value;
    emit StdDevChanged(value);
}
