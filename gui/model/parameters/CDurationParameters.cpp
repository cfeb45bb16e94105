/*
 * Keeps the timing settings of a run and applies them to its dataset. acceptMeasurement() decides
 * whether a new measurement is kept, and isFinished() decides from the kept ones whether the run
 * is over. Count and duration are two views of one length, linked by the minimal period; the
 * setters don't update each other, so a caller runs the matching compute method after an edit.
 */
#include "parameters/CDurationParameters.h"

#include "preferences/CUserPreferences.h"
#include "results/CDataset.h"
#include "results/CMeasurement.h"

#include <QLoggingCategory>

#include <cmath>
#include <cstdint>
#include <limits>

Q_LOGGING_CATEGORY(lcDurationParameters, "KVBGUI.Model.Parameters.CDurationParameters")

namespace {

// A double rounded half away from zero and held inside the int range (a NaN gives 0), so that
// absurd inputs from a text field cannot overflow the conversion.
int toIntRounded(double value)
{
    // NaN must be caught first: it fails both limit comparisons below and would reach the cast,
    // where its conversion to int is undefined.
    if (std::isnan(value))
        return 0;
    const double rounded = std::round(value);
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

} // namespace

CDurationParameters::CDurationParameters(QObject* parent) : CParameters(parent)
{
    qCDebug(lcDurationParameters) << "CDurationParameters()";
    // The default period is 0, so the count keeps its initial 1 here.
    computeMeasurementCount();
}

CDurationParameters::~CDurationParameters()
{
    qCDebug(lcDurationParameters) << "~CDurationParameters()";
}

void CDurationParameters::setMeasurementDuration(double hours)
{
    // Exact comparison: the signal is skipped only for an identical value. NaN never equals
    // itself, so setting it signals each time.
    if (m_MeasurementDuration == hours)
        return;
    m_MeasurementDuration = hours;
    emit MeasurementDurationChanged(m_MeasurementDuration);
}

void CDurationParameters::setMeasurementCount(int count)
{
    if (m_MeasurementCount == count)
        return;
    m_MeasurementCount = count;
    emit MeasurementCountChanged(m_MeasurementCount);
}

void CDurationParameters::setMinimalPeriod(double minutes)
{
    if (m_MinimalPeriod == minutes)
        return;
    m_MinimalPeriod = minutes;
    emit MinimalPeriodChanged(m_MinimalPeriod);
}

void CDurationParameters::setStepByStepMode(bool on)
{
    if (m_StepByStepMode == on)
        return;
    m_StepByStepMode = on;
    emit StepByStepModeChanged(m_StepByStepMode);
}

void CDurationParameters::setStopCondition(bool on)
{
    if (m_StopCondition == on)
        return;
    m_StopCondition = on;
    emit StopConditionChanged(m_StopCondition);
}

void CDurationParameters::setStopConditionIsDuration(bool on)
{
    if (m_StopConditionIsDuration == on)
        return;
    m_StopConditionIsDuration = on;
    emit StopConditionIsDurationChanged(m_StopConditionIsDuration);
}

void CDurationParameters::copyFrom(const CDurationParameters* other)
{
    if (other == nullptr)
        return;
    // The values are taken as they are, with no recomputation, so a count and duration that
    // disagree in the source disagree here too.
    setMeasurementDuration(other->MeasurementDuration());
    setMeasurementCount(other->MeasurementCount());
    setMinimalPeriod(other->MinimalPeriod());
    setStepByStepMode(other->StepByStepMode());
    setStopCondition(other->StopCondition());
    setStopConditionIsDuration(other->StopConditionIsDuration());
}

void CDurationParameters::computeMeasurementCount()
{
    qCDebug(lcDurationParameters) << "computeMeasurementCount";
    if (m_MeasurementDuration > 0 && m_MinimalPeriod > 0)
    {
        // Hours divided by minutes, times 60: 2 h with a 5 min period gives 2 / 5 * 60 = 24
        // measurements. A duration or period that is zero, negative or NaN leaves the old count.
        setMeasurementCount(toIntRounded(m_MeasurementDuration / m_MinimalPeriod * 60.0));
        qCDebug(lcDurationParameters) << "New MeasurementCount : " << m_MeasurementCount;
    }
}

void CDurationParameters::computeMeasurementDuration()
{
    qCDebug(lcDurationParameters) << "computeMeasurementDuration";
    if (m_MeasurementCount > 0 && m_MinimalPeriod > 0)
    {
        // The reverse step: 24 measurements every 5 min give 24 * 5 / 60 = 2 h. The count is
        // multiplied by a double, so the product can't overflow an int.
        setMeasurementDuration(m_MeasurementCount * m_MinimalPeriod / 60.0);
        qCDebug(lcDurationParameters) << "New MeasurementDuration (hour) : " << m_MeasurementDuration;
    }
}

bool CDurationParameters::isFinished(const CDataset* dataset) const
{
    if (dataset == nullptr || dataset->Measurements()->isEmpty() || !m_StopCondition)
        return false;
    // Step-by-step mode overrides the duration choice, since time between manual triggers says
    // nothing about progress. The test is "at least", so a count of 10 is met by the 10th kept
    // measurement and stays met afterwards.
    if (m_StepByStepMode || !m_StopConditionIsDuration)
        return dataset->Measurements()->size() >= m_MeasurementCount;
    return dataset->getElapsedHours() >= m_MeasurementDuration;
}

bool CDurationParameters::acceptMeasurement(const CDataset* dataset, const CMeasurement* measurement) const
{
    // The empty test must precede the call to last() below, which needs at least one element.
    // These cases are accepted before the measurement is looked at, even when it is null.
    if (m_StepByStepMode || dataset == nullptr || dataset->Measurements()->isEmpty())
        return true;
    if (measurement == nullptr)
        return false;
    // The period in whole milliseconds; a negative, NaN or zero period keeps every measurement.
    const double periodMs = std::trunc(m_MinimalPeriod * 60000.0);
    // Written as a negated comparison so that NaN lands here too. Truncation also brings periods
    // under one millisecond to 0.
    if (!(periodMs > 0))
        return true;
    // Both stamps are used as milliseconds, the unit of periodMs.
    const std::uint64_t last = dataset->Measurements()->last()->Timestamp();
    const std::uint64_t next = measurement->Timestamp();
    // Compared as a difference, so that neither a time stamp before the last one nor a huge
    // period can wrap around.
    if (next < last)
        return false;
    // With a 0.5 min period, periodMs is 30000: a measurement 29999 ms after the last kept one is
    // dropped, one at 30000 ms is kept. A dropped one doesn't move the reference, as only kept
    // ones are in the dataset.
    return static_cast<double>(next - last) >= periodMs;
}

void CDurationParameters::loadParameters()
{
    CUserPreferences* prefs = userPreferences();
    setMeasurementDuration(prefs->MeasurementDuration());
    setMeasurementCount(prefs->MeasurementCount());
    setMinimalPeriod(prefs->MinimalPeriod());
    setStepByStepMode(prefs->StepByStepMode());
    setStopCondition(prefs->StopCondition());
    setStopConditionIsDuration(prefs->StopConditionIsDuration());
}

void CDurationParameters::saveParameters()
{
    CUserPreferences* prefs = userPreferences();
    prefs->setMeasurementDuration(m_MeasurementDuration);
    prefs->setMeasurementCount(m_MeasurementCount);
    prefs->setMinimalPeriod(m_MinimalPeriod);
    prefs->setStepByStepMode(m_StepByStepMode);
    prefs->setStopCondition(m_StopCondition);
    prefs->setStopConditionIsDuration(m_StopConditionIsDuration);
}
