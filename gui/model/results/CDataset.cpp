/*
 * Keeps one run together: values and parameter objects that signal when written, a vector of
 * reference-counted measurements, and the drift slopes worked out from them. A measurement enters
 * through appendMeasurement, replaceMeasurement or copyFrom, which retain it, and leaves through
 * l_Release, which deletes it at the last count. calculateSlope gathers time stamps and
 * frequencies of a sliding window, fits a line with calculateLinearSlope and writes the result
 * back into the measurement. Because measurements are shared, a slope written through one dataset
 * shows in every dataset that holds the same measurement.
 */
#include "results/CDataset.h"

#include "results/CMeasurement.h"
#include "results/CProbeResult.h"

#include <QLoggingCategory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>

Q_LOGGING_CATEGORY(lcDataset, "KVBGUI.Model.Results.CDataset")

namespace {

// Stands for a missing frequency or a slope that could not be computed. Test for it with
// std::isnan, since NaN compares unequal even to itself.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMsecsPerHour = 3600000.0;

} // namespace

// The parameter objects are children of the dataset, so QObject deletes them. Their pointers stay
// the same for the dataset's whole life; the setters copy values into them.
CDataset::CDataset(VQL::CInstrumentCatalog::eInstrumentType instrumentType, QObject* parent)
    : QObject(parent),
      m_RangeParameters(new CRangeParameters(instrumentType, true, this)),
      m_DriftParameters(new CDriftParameters(this)),
      m_DurationParameters(new CDurationParameters(this)),
      m_ProbeParameters(new CProbeParameters(this)),
      m_PositionsParameters(new CPositionsParameters(this)),
      m_InstrumentProperties(new CInstrumentProperties(this))
{
    qCDebug(lcDataset) << "CDataset()";
}

CDataset::~CDataset()
{
    // Measurements are reference-counted, not owned as QObject children, so they have to be given
    // back by hand.
    l_ReleaseAll();
    qCDebug(lcDataset) << "~CDataset()";
}

void CDataset::setComment(const QString& comment)
{
    if (m_Comment == comment)
        return;
    m_Comment = comment;
    emit CommentChanged(m_Comment);
}

// Copying the values leaves the caller's object with the caller and keeps pointers obtained from
// RangeParameters() valid. Passing the dataset's own object skips the copy but still signals,
// which announces edits made in place. The other object-valued setters work the same way.
void CDataset::setRangeParameters(CRangeParameters* parameters)
{
    if (parameters != m_RangeParameters)
        m_RangeParameters->copyFrom(parameters);
    emit RangeParametersChanged(parameters);
}

void CDataset::setDriftParameters(CDriftParameters* parameters)
{
    if (parameters != m_DriftParameters)
        m_DriftParameters->copyFrom(parameters);
    emit DriftParametersChanged(parameters);
}

void CDataset::setDurationParameters(CDurationParameters* parameters)
{
    if (parameters != m_DurationParameters)
        m_DurationParameters->copyFrom(parameters);
    emit DurationParametersChanged(parameters);
}

void CDataset::setProbeParameters(CProbeParameters* parameters)
{
    if (parameters != m_ProbeParameters)
        m_ProbeParameters->copyFrom(parameters);
    emit ProbeParametersChanged(parameters);
}

void CDataset::setPositionsParameters(CPositionsParameters* parameters)
{
    if (parameters != m_PositionsParameters)
        m_PositionsParameters->copyFrom(parameters);
    emit PositionsParametersChanged(parameters);
}

void CDataset::setInstrumentProperties(CInstrumentProperties* properties)
{
    if (properties != m_InstrumentProperties)
        m_InstrumentProperties->copyFrom(properties);
    emit InstrumentPropertiesChanged(properties);
}

void CDataset::setScenario(const QString& scenario)
{
    if (m_Scenario == scenario)
        return;
    m_Scenario = scenario;
    emit ScenarioChanged(m_Scenario);
}

void CDataset::setFieldUnit(CUnit::UnitType unit)
{
    if (m_FieldUnit == unit)
        return;
    m_FieldUnit = unit;
    emit FieldUnitChanged(m_FieldUnit);
}

void CDataset::setMeasurementDate(const QString& date)
{
    if (m_MeasurementDate == date)
        return;
    m_MeasurementDate = date;
    emit MeasurementDateChanged(m_MeasurementDate);
}

// References are counted per vector entry: a measurement appended twice counts two, and
// l_ReleaseAll gives both back.
void CDataset::appendMeasurement(CMeasurement* measurement)
{
    if (measurement == nullptr)
        return;
    l_Retain(measurement);
    m_Measurements.append(measurement);
}

bool CDataset::replaceMeasurement(int position, CMeasurement* measurement)
{
    if (measurement == nullptr || position < 0 || position >= m_Measurements.size())
        return false;
    CMeasurement* previous = m_Measurements[position];
    // The entry already holds its reference, so the counts stay as they are.
    if (previous == measurement)
        return true;
    l_Retain(measurement);
    // The slot is overwritten before the old measurement is released, because that release may
    // delete it and the vector must not point to a deleted object.
    m_Measurements[position] = measurement;
    l_Release(previous);
    return true;
}

void CDataset::l_Retain(CMeasurement* measurement)
{
    ++measurement->m_DatasetReferences;
}

// Drops one reference; the last one deletes the measurement and its probe results.
void CDataset::l_Release(CMeasurement* measurement)
{
    // The first test keeps the count from going below zero and leaves a measurement that was never
    // retained alone. A count of 2 drops to 1 and returns; a count of 1 drops to 0 and goes on to
    // the deletion.
    if (measurement->m_DatasetReferences <= 0 || --measurement->m_DatasetReferences > 0)
        return;
    measurement->l_DeleteWithProbeResults();
}

void CDataset::destroyMeasurement(CMeasurement* measurement)
{
    if (measurement != nullptr && !isHeld(measurement))
        measurement->l_DeleteWithProbeResults();
}

bool CDataset::isHeld(const CMeasurement* measurement)
{
    return measurement != nullptr && measurement->m_DatasetReferences > 0;
}

void CDataset::l_ReleaseAll()
{
    // Emptied first, so that nothing reached from a destructor sees deleted entries.
    QVector<CMeasurement*> held;
    held.swap(m_Measurements);
    for (CMeasurement* measurement : qAsConst(held))
        l_Release(measurement);
}

int CDataset::probeCount() const
{
    if (m_Measurements.isEmpty())
        return 0;
    return m_Measurements.first()->probeResultCount();
}

CProbeResult* CDataset::probeResultAt(const CMeasurement* measurement, int position)
{
    if (measurement == nullptr || position < 0)
        return nullptr;
    const QVector<CProbeResult*>& results = measurement->probeResults();
    if (position >= results.size())
        return nullptr;
    return results.at(position);
}

const sProbeResultValues* CDataset::probeValuesAt(const CMeasurement* measurement, int position)
{
    return measurement == nullptr ? nullptr : measurement->probeResultValuesAt(position);
}

// A NaN result does not tell a missing position from a stored NaN frequency; callers treat both as
// no value.
double CDataset::frequencyAt(const CMeasurement* measurement, int position)
{
    const sProbeResultValues* result = probeValuesAt(measurement, position);
    return result == nullptr ? kNaN : result->Frequency;
}

CDataset* CDataset::copyFrom(const CDataset* other)
{
    // Copying a dataset onto itself would append to the very vector the loop below walks through.
    if (other == nullptr || other == this)
        return this;
    setRangeParameters(other->RangeParameters());
    setDriftParameters(other->DriftParameters());
    setDurationParameters(other->DurationParameters());
    setProbeParameters(other->ProbeParameters());
    setPositionsParameters(other->PositionsParameters());
    setScenario(other->Scenario());
    setFieldUnit(other->FieldUnit());
    m_Measurements.reserve(m_Measurements.size() + other->m_Measurements.size());
    for (CMeasurement* measurement : other->m_Measurements)
    {
        // Both datasets now count the same object, so either one can be cleared or destroyed
        // first.
        l_Retain(measurement);
        m_Measurements.append(measurement);
    }
    setInstrumentProperties(other->InstrumentProperties());
    setComment(other->Comment());
    setMeasurementDate(other->MeasurementDate());
    return this;
}

// Comment, scenario and date go through their setters and signal if they change. The parameter
// objects are reset in place, so pointers to them stay valid.
void CDataset::clear()
{
    setComment(QString());
    m_RangeParameters->reset();
    m_DriftParameters->reset();
    m_ProbeParameters->reset();
    setScenario(QString());
    l_ReleaseAll();
    m_InstrumentProperties->reset();
    setMeasurementDate(QString());
}

void CDataset::returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void CDataset::clearMeasurements()
{
    l_ReleaseAll();
}

// First index of the window ending at index, cut off at 0: index 5 with 3 samples gives 3, index 1
// with 3 samples gives -1 and so 0.
int CDataset::l_GetStartPos(int index, int nSamples) const
{
    const int start = index - nSamples + 1;
    return start > 0 ? start : 0;
}

int CDataset::l_GetEndPos(int index) const
{
    return std::min(index, static_cast<int>(m_Measurements.size()) - 1);
}

// Divides the sum of dx * dy by the sum of dx * dx, both taken from the means. For x = 0, 1, 2 and
// y = 1, 3, 5 the means are 1 and 3, the sums 4 and 2, and the slope is 2.
double CDataset::calculateLinearSlope(const QVector<double>& x, const QVector<double>& y)
{
    if (x.size() != y.size())
    {
        qCWarning(lcDataset) << "Cannot calculate slope from vectors of inequal lengths.";
        return kNaN;
    }
    const int n = x.size();
    if (n < 2)
    {
        qCWarning(lcDataset) << "Cannot calculate slope. Need more than one valide value.";
        return kNaN;
    }
    double sumX = 0.0;
    double sumY = 0.0;
    for (int i = 0; i < n; ++i)
    {
        sumX += x[i];
        sumY += y[i];
    }
    const double meanX = sumX / n;
    const double meanY = sumY / n;
    qCDebug(lcDataset) << "average X =" << meanX;
    qCDebug(lcDataset) << "average Y =" << meanY;

    // Centred sums: time stamps around 1.7e12 ms would lose every digit of a drift otherwise.
    double sxy = 0.0;
    double sxx = 0.0;
    for (int i = 0; i < n; ++i)
    {
        if (std::isnan(x[i]) && std::isnan(y[i]))
            continue;
        const double dx = x[i] - meanX;
        sxy += dx * (y[i] - meanY);
        sxx += dx * dx;
    }
    // The sum is zero when all x are equal, for example when all measurements in a window carry
    // the same time stamp; dividing by it would give no usable number.
    if (sxx == 0.0 || std::isnan(sxx))
    {
        qCDebug(lcDataset) << "Infinite slope.";
        return kNaN;
    }
    return sxy / sxx;
}

void CDataset::calculateSlope(int nSamples)
{
    calculateSlope(nSamples, 1);
}

// With nSamples = 3, startMeasIndex = 3 and five measurements, start is 2 and last is 4, so the
// windows are 0..2, 1..3 and 2..4. Each slope is stored at the last measurement of its window.
void CDataset::calculateSlope(int nSamples, int startMeasIndex)
{
    const int last = static_cast<int>(m_Measurements.size()) - 1;
    const int start = startMeasIndex - 1;
    if (m_Measurements.isEmpty())
    {
        qCWarning(lcDataset) << "Cannot calculate slope from empty measurement vector.";
        return;
    }
    if (nSamples <= 1)
    {
        qCWarning(lcDataset) << "Cannot calculate slope with nSample=" << nSamples;
        return;
    }
    // Requiring start >= nSamples - 1 means that even the first window has nSamples measurements
    // before any are skipped for NaN.
    if (!(start >= 0 && start <= last && start >= nSamples - 1))
    {
        qCWarning(lcDataset) << "Invalid starting index: " << start << "; end index is" << last
                             << ", nSamples is" << nSamples;
        return;
    }

    const CMeasurement* first = m_Measurements.first();
    const int probes = probeCount();
    for (int p = 0; p < probes; ++p)
    {
        // All windows of a probe are scaled by the same first frequency, so their slopes can be
        // compared. If it is NaN, every slope of this probe becomes NaN.
        const double reference = frequencyAt(first, p);
        for (int j = start; j <= last; ++j)
        {
            m_WindowX.clear();
            m_WindowY.clear();
            const int from = l_GetStartPos(j, nSamples);
            const int to = l_GetEndPos(j);
            for (int k = from; k <= to; ++k)
            {
                const CMeasurement* measurement = m_Measurements[k];
                const double frequency = frequencyAt(measurement, p);
                // Time stamp and frequency are skipped together to keep the two buffers paired. A
                // single NaN let through would turn the mean, and with it the slope, into NaN.
                if (std::isnan(frequency))
                    continue;
                m_WindowX.append(static_cast<double>(measurement->Timestamp()));
                m_WindowY.append(frequency);
            }

            // The fit gives MHz per millisecond; 1e6 / reference makes it ppm, kMsecsPerHour makes
            // it per hour. A rise of 0.0001 MHz in one hour at 100 MHz comes out as 1 ppm per
            // hour.
            double slope = kNaN;
            if (m_WindowX.size() < 2)
                qCDebug(lcDataset) << "Not enough valid measurement for slope calculation.";
            else
                slope = calculateLinearSlope(m_WindowX, m_WindowY) * 1e6 / reference * kMsecsPerHour;
            qCDebug(lcDataset) << "Probe " << p + 1 << ", index " << j + 1 << ", slope=" << slope;

            // NaN is written as well, so that a slope from an earlier calculation does not remain.
            m_Measurements[j]->setProbeResultSlope(p, slope);
        }
    }
}

void CDataset::resetSlopes(bool all, int lastIndex)
{
    const int size = m_Measurements.size();
    int count = size;
    // lastIndex is 0-based and inclusive: 2 resets three measurements, -1 resets none, and a value
    // past the end is cut to the size.
    if (!all)
        count = lastIndex < 0 ? 0 : std::min(lastIndex + 1, size);
    const int probes = probeCount();
    for (int i = 0; i < count; ++i)
    {
        for (int p = 0; p < probes; ++p)
        {
            m_Measurements[i]->setProbeResultSlope(p, kNaN);
        }
    }
}

double CDataset::getElapsedHours() const
{
    if (m_Measurements.size() < 2)
        return 0.0;
    const quint64 first = m_Measurements.first()->Timestamp();
    const quint64 last = m_Measurements.last()->Timestamp();
    // A clock set back during the run must not wrap into an enormous duration.
    if (last <= first)
        return 0.0;
    // Integer division drops the part of a second: 5400999 ms becomes 5400 s, which is 1.5 hours.
    const quint64 seconds = (last - first) / 1000;
    return static_cast<double>(seconds) / 3600.0;
}
