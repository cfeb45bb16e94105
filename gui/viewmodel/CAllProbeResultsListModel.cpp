/*
 * Flattens a dataset into one row per probe result and derives the chart's frequency range,
 * measurement count and time stamps from it. New measurements enter through measurementAdded(),
 * which announces their rows and then feeds one measurement to l_UpdateStatistics(); reloadData()
 * feeds it the whole dataset in order. The statistics state decides how a measurement is taken:
 * value by value until two different frequencies were seen, afterwards by its smallest and largest
 * value. clearData() puts that state back to the start, so the next finite frequency begins a new
 * range.
 */
#include "CAllProbeResultsListModel.h"

#include "results/CDataset.h"
#include "results/CMeasurement.h"
#include "results/CProbeResult.h"

#include <cmath>

CAllProbeResultsListModel::CAllProbeResultsListModel(const CDataset* dataset, double gyroRatio,
                                                     const CPreferences* preferences, QObject* parent)
    : CDatasetListModel(dataset, gyroRatio, preferences, parent)
{
    qCDebug(lcDatasetListModel) << "CAllProbeResultsListModel()";
}

CAllProbeResultsListModel::~CAllProbeResultsListModel()
{
    qCDebug(lcDatasetListModel) << "~CAllProbeResultsListModel()";
}

int CAllProbeResultsListModel::datasetRowCount() const
{
    return hasData() ? measurementCount() * probeCount() : 0;
}

void CAllProbeResultsListModel::setYmax(double value)
{
    if (m_Ymax == value)
        return;
    m_Ymax = value;
    emit YmaxChanged(value);
}

void CAllProbeResultsListModel::setYmin(double value)
{
    if (m_Ymin == value)
        return;
    m_Ymin = value;
    emit YminChanged(value);
}

void CAllProbeResultsListModel::setRange(double value)
{
    if (m_Range == value)
        return;
    m_Range = value;
    emit RangeChanged(value);
}

void CAllProbeResultsListModel::setMeasurementsCount(int value)
{
    if (m_MeasurementsCount == value)
        return;
    m_MeasurementsCount = value;
    emit MeasurementsCountChanged(value);
}

void CAllProbeResultsListModel::setLatestTimestamp(double value)
{
    if (m_LatestTimestamp == value)
        return;
    m_LatestTimestamp = value;
    emit LatestTimestampChanged(value);
}

void CAllProbeResultsListModel::l_UpdateFirstTimestamp()
{
    const double first = getTimestampAt(0);
    if (m_FirstTimestamp == first)
        return;
    m_FirstTimestamp = first;
    emit FirstTimestampChanged(first);
}

double CAllProbeResultsListModel::getTimestampAt(int position) const
{
    const int count = measurementCount();
    if (position < 0 || count == 0)
        return 0.0;
    // A position past the end is clamped: with 5 measurements, position 9 reads position 4.
    return static_cast<double>(measurementAt(qMin(position, count - 1))->Timestamp());
}

void CAllProbeResultsListModel::measurementAdded(int index)
{
    if (!hasData())
        return;
    // Count and first time stamp are brought up to date before the index is checked, so they
    // follow the dataset even when the index names no measurement.
    setMeasurementsCount(measurementCount());
    l_UpdateFirstTimestamp();
    if (index < 1 || index > measurementCount())
        return;
    if (!announceNewRows())
        return;
    l_UpdateStatistics(measurementAt(index - 1));
    // The index is 1-based, rows are 0-based: with 4 probes, index 3 starts at row 8 and, as the
    // newest of 3 measurements, ends at row 11.
    const int first = (index - 1) * probeCount();
    const int last = announcedRowCount() - 1;
    if (first <= last)
        emit dataChanged(this->index(first), this->index(last));
}

void CAllProbeResultsListModel::reloadData()
{
    if (!hasData())
    {
        clearData();
        return;
    }
    setMeasurementsCount(measurementCount());
    l_UpdateFirstTimestamp();
    // The probe order starts as the identity and is sized before the base class reloads, so that
    // probeIndex() already finds an entry for each probe position when rows are read again.
    const int probes = probeCount();
    m_ProbeOrder.resize(probes);
    for (int p = 0; p < probes; ++p)
        m_ProbeOrder[p] = p;
    CDatasetListModel::reloadData();
    // Taken in dataset order, so LatestTimestamp ends as the last measurement's.
    const int count = measurementCount();
    for (int i = 0; i < count; ++i)
        l_UpdateStatistics(measurementAt(i));
}

void CAllProbeResultsListModel::clearData()
{
    CDatasetListModel::clearData();
    // Only the state goes back; Ymin and Ymax keep their values until the next finite frequency
    // replaces them.
    m_StatisticsState = KNothingSeen;
    m_FirstValue = 0.0;
    l_UpdateFirstTimestamp();
}

int CAllProbeResultsListModel::measurementIndex(int row) const
{
    if (!hasData() || row < 0)
        return -1;
    // With 3 probes, row 7 belongs to measurement 2, and probeIndex() finds entry 1 within it. The
    // probe count must not be zero here.
    return row / probeCount();
}

int CAllProbeResultsListModel::probeIndex(int row) const
{
    if (!hasData() || row < 0)
        return -1;
    const int entry = row % probeCount();
    // Falls back to probe 0 while the order has no entry for this position, as before the first
    // reload.
    return entry < m_ProbeOrder.size() ? m_ProbeOrder.at(entry) : 0;
}

void CAllProbeResultsListModel::l_UpdateStatistics(const CMeasurement* measurement)
{
    if (measurement == nullptr)
        return;
    // Once two values were seen and the range is in order, it only takes in the measurement's
    // smallest and largest value: the same ends as taking its values one by one.
    double minimum = 0.0;
    double maximum = 0.0;
    if (m_StatisticsState == KValuesSeen && m_Ymin <= m_Ymax)
    {
        if (measurement->finiteFrequencyRange(minimum, maximum))
        {
            if (maximum > m_Ymax)
                setYmax(maximum);
            if (minimum < m_Ymin)
                setYmin(minimum);
        }
    }
    else
    {
        l_TakeValuesOneByOne(measurement);
    }
    // Runs for a measurement without a finite frequency too: its time stamp still counts. Range is
    // set once, after both ends have settled.
    setRange(m_Ymax - m_Ymin);
    setLatestTimestamp(static_cast<double>(measurement->Timestamp()));
}

void CAllProbeResultsListModel::l_TakeValuesOneByOne(const CMeasurement* measurement)
{
    for (const sProbeResultValues& result : measurement->probeResultValues())
    {
        const double value = result.Frequency;
        // An infinite frequency would stretch the range without end; like NaN it takes no part.
        if (!std::isfinite(value))
            continue;
        switch (m_StatisticsState)
        {
        // One value has no width, so it gets a provisional range of 1 MHz on either side: 42.5
        // gives 41.5 to 43.5.
        case KNothingSeen:
            m_FirstValue = value;
            m_StatisticsState = KOneValueSeen;
            setYmin(value - 1.0);
            setYmax(value + 1.0);
            break;
        case KOneValueSeen:
            // Repeats of the first value keep the provisional range. The first different one
            // replaces it by the two values themselves: 42.7 after 42.5 gives 42.5 to 42.7,
            // narrower than before.
            if (value == m_FirstValue)
                break;
            m_StatisticsState = KValuesSeen;
            if (value < m_FirstValue)
            {
                setYmax(m_FirstValue);
                setYmin(value);
            }
            else
            {
                setYmin(m_FirstValue);
                setYmax(value);
            }
            break;
        // Reached when the second distinct value came earlier in this same measurement, or when
        // Ymin was set above Ymax from outside.
        case KValuesSeen:
            if (value > m_Ymax)
                setYmax(value);
            else if (value < m_Ymin)
                setYmin(value);
            break;
        }
    }
}
