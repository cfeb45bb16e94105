#include "CNormProbeResult.h"

#include <cmath>

CNormProbeResult::CNormProbeResult(QObject* parent) : CProbeResult(parent)
{
    m_CorrectionConnection = connect(this, &CNormProbeResult::CorrectionChanged, this, &CNormProbeResult::l_ApplyCorrection);
    m_CorrectedFrequencyConnection =
        connect(this, &CNormProbeResult::CorrectedFrequencyChanged, this, &CNormProbeResult::l_ComputeError);
    m_ReferenceFrequencyConnection =
        connect(this, &CNormProbeResult::ReferenceFrequencyChanged, this, &CNormProbeResult::l_ComputeError);
}

CNormProbeResult::~CNormProbeResult()
{
    disconnect(m_CorrectionConnection);
    disconnect(m_CorrectedFrequencyConnection);
    disconnect(m_ReferenceFrequencyConnection);
}

void CNormProbeResult::evaluateStatus(double referenceFrequency, double tolerancePpm)
{
    if (m_ProbeStatus == KNotMeasured)
        return;
    if (std::isnan(Frequency()) || !m_MeasureUpToDate)
    {
        setProbeStatus(KToBeValidated);
        return;
    }
    const double errorPpm = m_Error * 1e6 / referenceFrequency;
    // A NaN error is no valid comparison: validating it would let corrections be committed
    // unchecked.
    if (std::isnan(errorPpm))
        setProbeStatus(KToBeValidated);
    else
        setProbeStatus(std::fabs(errorPpm) > tolerancePpm ? KOutOfTolerance : KValidated);
}

void CNormProbeResult::l_ApplyCorrection()
{
    setCorrectedFrequency(m_Correction + Frequency());
    setProbeStatus(KToBeValidated);
    setMeasureUpToDate(false);
}

void CNormProbeResult::l_ComputeError()
{
    if (std::isnan(m_CorrectedFrequency) || std::isnan(m_Correction))
        setError(std::numeric_limits<double>::quiet_NaN());
    else
        setError(m_CorrectedFrequency - m_ReferenceFrequency);
}

int CNormProbeResult::Index() const
{
    return m_Index;
}

void CNormProbeResult::setIndex(int value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Index == value)
        return;
    m_Index = value;
    emit IndexChanged(value);
}

double CNormProbeResult::CorrectedFrequency() const
{
    return m_CorrectedFrequency;
}

void CNormProbeResult::setCorrectedFrequency(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_CorrectedFrequency == value)
        return;
    m_CorrectedFrequency = value;
    emit CorrectedFrequencyChanged(value);
}

double CNormProbeResult::ReferenceFrequency() const
{
    return m_ReferenceFrequency;
}

void CNormProbeResult::setReferenceFrequency(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_ReferenceFrequency == value)
        return;
    m_ReferenceFrequency = value;
    emit ReferenceFrequencyChanged(value);
}

double CNormProbeResult::Error() const
{
    return m_Error;
}

void CNormProbeResult::setError(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Error == value)
        return;
    m_Error = value;
    emit ErrorChanged(value);
}

double CNormProbeResult::Correction() const
{
    return m_Correction;
}

void CNormProbeResult::setCorrection(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Correction == value)
        return;
    m_Correction = value;
    emit CorrectionChanged(value);
}

bool CNormProbeResult::MeasureUpToDate() const
{
    return m_MeasureUpToDate;
}

void CNormProbeResult::setMeasureUpToDate(bool value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_MeasureUpToDate == value)
        return;
    m_MeasureUpToDate = value;
    emit MeasureUpToDateChanged(value);
}

CNormProbeResult::eProbeStatus CNormProbeResult::ProbeStatus() const
{
    return m_ProbeStatus;
}

void CNormProbeResult::setProbeStatus(eProbeStatus value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_ProbeStatus == value)
        return;
    m_ProbeStatus = value;
    emit ProbeStatusChanged(value);
}
