/*
 * Keeps a probe's corrected frequency, error and status in step through the object's own signals.
 * A changed correction leads to l_ApplyCorrection, which writes the corrected frequency; that
 * signal, like a changed reference frequency, leads to l_ComputeError, which writes the error.
 * evaluateStatus only reads the error left by this chain, so it has to come after the frequencies,
 * the reference and MeasureUpToDate are set. swapContents copies values between two objects with
 * the correction step held back by m_MovingContents.
 */
#include "CNormProbeResult.h"

#include <cmath>

CNormProbeResult::CNormProbeResult(QObject* parent) : CProbeResult(parent)
{
    // Qt calls directly connected slots in the order they were connected. Being first, these links
    // let a later listener of CorrectionChanged find the corrected frequency and the error already
    // renewed.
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
    // Only a new correction or a direct setProbeStatus leads out of this state; a measurement
    // alone does not.
    if (m_ProbeStatus == KNotMeasured)
        return;
    if (std::isnan(Frequency()) || !m_MeasureUpToDate)
    {
        setProbeStatus(KToBeValidated);
        return;
    }
    // Both values are in MHz, so their ratio times 1e6 is ppm: an error of 0.00002 at a reference
    // of 10 gives 2 ppm, out of tolerance at 1 and validated at 5. With a reference of 0, a zero
    // error gives NaN and any other error gives infinity.
    const double errorPpm = m_Error * 1e6 / referenceFrequency;
    // A NaN error is no valid comparison: validating it would let corrections be committed
    // unchecked.
    if (std::isnan(errorPpm))
        setProbeStatus(KToBeValidated);
    else
        setProbeStatus(std::fabs(errorPpm) > tolerancePpm ? KOutOfTolerance : KValidated);
}

namespace {

struct sMovedContents
{
    int ProbeNumber;
    double Frequency;
    double StdDev;
    int NbValidAcquisitions;
    double Slope;
    double Correction;
    double CorrectedFrequency;
    CNormProbeResult::eProbeStatus ProbeStatus;
    bool MeasureUpToDate;
};

} // namespace

void CNormProbeResult::swapContents(CNormProbeResult& other)
{
    if (&other == this)
        return;
    const auto contentsOf = [](const CNormProbeResult& result) {
        return sMovedContents{result.ProbeNumber(),        result.Frequency(),  result.StdDev(),
                              result.NbValidAcquisitions(), result.Slope(),      result.Correction(),
                              result.CorrectedFrequency(),  result.ProbeStatus(), result.MeasureUpToDate()};
    };
    // The setters signal as they go, so listeners can see a half-moved probe. Without the flag,
    // setCorrection would also announce a passing KToBeValidated and a stale measurement before
    // the moved values are written.
    const auto write = [](CNormProbeResult& result, const sMovedContents& contents) {
        result.m_MovingContents = true;
        result.setProbeNumber(contents.ProbeNumber);
        result.setFrequency(contents.Frequency);
        result.setStdDev(contents.StdDev);
        result.setNbValidAcquisitions(contents.NbValidAcquisitions);
        result.setSlope(contents.Slope);
        result.setCorrection(contents.Correction);
        result.setCorrectedFrequency(contents.CorrectedFrequency);
        result.setProbeStatus(contents.ProbeStatus);
        result.setMeasureUpToDate(contents.MeasureUpToDate);
        result.m_MovingContents = false;
        // Also when the corrected frequency did not change: the error belongs to the place's reference.
        result.l_ComputeError();
    };
    // This copy has to be taken before the first write, which overwrites this object.
    const sMovedContents mine = contentsOf(*this);
    write(*this, contentsOf(other));
    write(other, mine);
}

void CNormProbeResult::l_ApplyCorrection()
{
    if (m_MovingContents)
        return;
    // With a frequency of 10 and a correction of 0.001 this stores 10.001, and the error is
    // already recomputed when the call returns. A NaN frequency makes both NaN.
    setCorrectedFrequency(m_Correction + Frequency());
    setProbeStatus(KToBeValidated);
    setMeasureUpToDate(false);
}

void CNormProbeResult::l_ComputeError()
{
    // The correction is tested too because the corrected frequency can be set directly and be a
    // number while the correction is NaN.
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

// Renews the error through the signal but leaves the status as it was; evaluateStatus has to run
// again to judge the probe against the new reference.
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

// A new correction clears this flag and nothing here raises it again by itself: the caller does so
// after measuring, before evaluateStatus.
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
