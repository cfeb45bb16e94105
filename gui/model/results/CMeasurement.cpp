/*
 * Stores the values of one measurement's probes in a contiguous vector and makes CProbeResult
 * objects over them only when objects are asked for. Bound objects point straight into that
 * vector, so code that may move or replace its storage must rebind or release them. Methods reach
 * the values through l_Values, which also takes in results a caller appended to the exposed object
 * vector. Value ranges and the date-time are worked out late, each guarded by a flag that says
 * whether the kept one is still current. CDataset counts the references and ends the measurement
 * through l_DeleteWithProbeResults.
 */
#include "CMeasurement.h"

#include "CProbeResult.h"
#include "utils/CLocalTime.h"
#include "utils/CUtils.h"

#include <QQmlEngine>

#include <cmath>
#include <vector>

CMeasurement::CMeasurement(QObject* parent) : QObject(parent)
{
}

// Has to run in the destructor body, while m_Values still exists, because results that outlive the
// measurement copy their values out of it.
CMeasurement::~CMeasurement()
{
    l_ReleaseProbeResults();
}

// Detaches all result objects: those marked m_MadeByMeasurement are deleted, the others live on
// with a private copy of their values. Call it before m_Values is replaced, since the copies are
// read from there.
void CMeasurement::l_ReleaseProbeResults()
{
    // Working on a copy with the member already emptied keeps the loop independent of changes to
    // m_ProbeResults while objects are being deleted.
    const QVector<CProbeResult*> objects = m_ProbeResults;
    m_ProbeResults.clear();
    for (CProbeResult* object : objects)
    {
        if (object == nullptr)
            continue;
        object->m_Measurement = nullptr;
        if (object->m_MadeByMeasurement)
        {
            delete object;
            continue;
        }
        // The values are copied before the pointer is turned to the copy; the other way round the
        // object would copy its own old contents onto themselves.
        object->m_OwnValues = *object->m_Values;
        object->m_Values = &object->m_OwnValues;
        object->m_Position = -1;
    }
}

// Marks added results as if the measurement had made them, so that the destructor deletes them
// too. A plain delete would leave those alive. The object is gone on return, so callers must not
// touch it afterwards.
void CMeasurement::l_DeleteWithProbeResults()
{
    for (CProbeResult* object : qAsConst(m_ProbeResults))
        if (object != nullptr)
            object->m_MadeByMeasurement = true;
    delete this;
}

// Converts a new time stamp on the first request only. The pointer leads to the member itself, so
// after a later setTimestamp it shows the old date-time until DateTime() is called again.
QDateTime* CMeasurement::DateTime()
{
    if (m_DateTimePending)
    {
        m_DateTime = CUtils::msecsToDateTime(m_DateTimeMsecs);
        m_DateTimePending = false;
    }
    return &m_DateTime;
}

// Replaces a conversion still waiting from the time stamp. m_Timestamp itself is not changed, so
// the two can differ afterwards.
void CMeasurement::setDateTime(QDateTime* dateTime)
{
    if (!dateTime)
        return;
    m_DateTime = *dateTime;
    m_DateTimePending = false;
    emit DateTimeChanged(dateTime);
}

// The time stamp already counts wall-clock milliseconds, so while it is pending it can be returned
// without building a QDateTime.
qint64 CMeasurement::wallClockMsecs() const
{
    return m_DateTimePending ? static_cast<qint64>(m_DateTimeMsecs) : CLocalTime::wallClockMsecs(m_DateTime);
}

// Converts wall-clock time to real epoch time. Returns false when there is no valid date-time to
// convert; msecs is then not set by the checks here.
bool CMeasurement::epochMsecs(qint64& msecs) const
{
    if (m_DateTimePending)
        return CLocalTime::toEpochMsecs(static_cast<qint64>(m_DateTimeMsecs), msecs);
    // A date-time with another time spec carries its own relation to UTC, so Qt can convert it
    // directly.
    if (m_DateTime.timeSpec() != Qt::LocalTime)
    {
        if (!m_DateTime.isValid())
            return false;
        msecs = m_DateTime.toMSecsSinceEpoch();
        return true;
    }
    // Date and time are checked one by one because QDateTime::isValid() can also reject a local
    // time that falls into a daylight-saving gap; CLocalTime decides about those.
    if (!m_DateTime.date().isValid() || !m_DateTime.time().isValid())
        return false;
    return CLocalTime::toEpochMsecs(CLocalTime::wallClockMsecs(m_DateTime), msecs);
}

// The position must already exist in m_Values. The object keeps a raw pointer to that element,
// which a later reallocation makes stale unless l_Rebind follows.
void CMeasurement::l_Bind(CProbeResult* probeResult, int position) const
{
    probeResult->m_Measurement = const_cast<CMeasurement*>(this);
    probeResult->m_Position = position;
    probeResult->m_Values = &m_Values[static_cast<std::size_t>(position)];
}

// Call after each growth of m_Values with the data pointer taken before it. An equal pointer means
// that the storage did not move and the bindings still hold.
void CMeasurement::l_Rebind(const sProbeResultValues* previousData) const
{
    if (previousData == m_Values.data())
        return;
    for (CProbeResult* object : qAsConst(m_ProbeResults))
        if (object != nullptr)
            object->m_Values = &m_Values[static_cast<std::size_t>(object->m_Position)];
}

// Brings m_Values up to the length of m_ProbeResults after a caller appended objects to the
// exposed vector. With 2 values and 4 objects, positions 2 and 3 are copied and bound; a null
// entry gets default values.
void CMeasurement::l_AdoptAppended() const
{
    const sProbeResultValues* previousData = m_Values.data();
    const int first = static_cast<int>(m_Values.size());
    m_Values.reserve(static_cast<std::size_t>(m_ProbeResults.size()));
    for (int i = first; i < m_ProbeResults.size(); ++i)
    {
        CProbeResult* object = m_ProbeResults.at(i);
        // Values are copied before the object is bound, because binding turns its pointer to the
        // new element.
        m_Values.push_back(object != nullptr ? object->values() : sProbeResultValues());
    }
    l_Rebind(previousData);
    for (int i = first; i < m_ProbeResults.size(); ++i)
        if (m_ProbeResults.at(i) != nullptr)
            l_Bind(m_ProbeResults.at(i), i);
    m_RangesOutOfDate = true;
}

void CMeasurement::l_MakeProbeResults() const
{
    l_Values();
    // The object vector is either empty, meaning no objects yet, or has one slot per value. Null
    // slots are filled below, while objects already there are kept, so pointers handed out earlier
    // stay valid.
    if (m_ProbeResults.isEmpty())
        m_ProbeResults.fill(nullptr, static_cast<int>(m_Values.size()));
    for (int i = 0; i < m_ProbeResults.size(); ++i)
    {
        if (m_ProbeResults.at(i) != nullptr)
            continue;
        auto* object = new CProbeResult(const_cast<CMeasurement*>(this));
        // QML must never collect an object it was handed; it goes with the measurement.
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
        object->m_MadeByMeasurement = true;
        l_Bind(object, i);
        m_ProbeResults[i] = object;
    }
}

// Leaves a null slot instead of removing the entry, so that later objects still match their
// positions in m_Values. The values stay too, and l_MakeProbeResults can put a new object there.
void CMeasurement::l_ForgetProbeResult(CProbeResult* probeResult)
{
    const int position = probeResult->m_Position;
    // Comparing the pointer makes sure that only the object's own slot is emptied.
    if (position >= 0 && position < m_ProbeResults.size() && m_ProbeResults.at(position) == probeResult)
        m_ProbeResults[position] = nullptr;
    probeResult->m_Measurement = nullptr;
}

// The caller may append to this vector; the additions are taken over the next time the values are
// read.
QVector<CProbeResult*>* CMeasurement::ProbeResults()
{
    l_MakeProbeResults();
    return &m_ProbeResults;
}

const QVector<CProbeResult*>& CMeasurement::probeResults() const
{
    l_MakeProbeResults();
    return m_ProbeResults;
}

void CMeasurement::addProbeResult(CProbeResult* probeResult)
{
    if (probeResult == nullptr)
        return;
    l_Values();
    // A result belongs to one measurement at a time. The old one must let go first, because this
    // uses the position that l_Bind overwrites below.
    if (probeResult->m_Measurement != nullptr)
        probeResult->m_Measurement->l_ForgetProbeResult(probeResult);
    const sProbeResultValues* previousData = m_Values.data();
    m_Values.push_back(probeResult->values());
    l_Rebind(previousData);
    // Fills up missing slots with null so that the object lands at the index of its values. With
    // three values and no objects, the fourth value is added, three null slots are made and the
    // object goes to index 3.
    if (m_ProbeResults.size() < static_cast<int>(m_Values.size()) - 1)
        m_ProbeResults.resize(static_cast<int>(m_Values.size()) - 1);
    m_ProbeResults.append(probeResult);
    l_Bind(probeResult, static_cast<int>(m_Values.size()) - 1);
    m_RangesOutOfDate = true;
}

const sProbeResultValues* CMeasurement::probeResultValuesAt(int position) const
{
    const std::vector<sProbeResultValues>& values = l_Values();
    if (position < 0 || position >= static_cast<int>(values.size()))
        return nullptr;
    return &values[static_cast<std::size_t>(position)];
}

void CMeasurement::appendProbeResultValues(const sProbeResultValues& values)
{
    l_Values();
    const sProbeResultValues* previousData = m_Values.data();
    m_Values.push_back(values);
    l_Rebind(previousData);
    // An empty object vector stays empty, which spares making slots nobody has asked for;
    // otherwise a null slot keeps both vectors the same length.
    if (!m_ProbeResults.isEmpty())
        m_ProbeResults.append(nullptr);
    m_RangesOutOfDate = true;
}

void CMeasurement::setProbeResultValues(std::vector<sProbeResultValues> values)
{
    l_ReleaseProbeResults();
    m_Values = std::move(values);
    m_RangesOutOfDate = true;
}

// The ranges are taken as given and must equal what valueRangesOf would return for these values.
// They are used until the next change marks them out of date.
void CMeasurement::setProbeResultValues(std::vector<sProbeResultValues> values, const sValueRanges& ranges)
{
    l_ReleaseProbeResults();
    m_Values = std::move(values);
    m_Ranges = ranges;
    m_RangesOutOfDate = false;
}

void CMeasurement::setProbeResultSlope(int position, double slope)
{
    const std::vector<sProbeResultValues>& values = l_Values();
    if (position < 0 || position >= static_cast<int>(values.size()))
        return;
    // An existing object is written through its own setter; without one the value is set directly
    // and no object is made.
    CProbeResult* object = position < m_ProbeResults.size() ? m_ProbeResults.at(position) : nullptr;
    if (object != nullptr)
        object->setSlope(slope);
    else
        m_Values[static_cast<std::size_t>(position)].Slope = slope;
    m_RangesOutOfDate = true;
}

// NaN frequencies count neither in the sum nor in the divisor: 10, NaN and 14 give 12.
double CMeasurement::getMeanFrequency() const
{
    double sum = 0.0;
    int count = 0;
    for (const sProbeResultValues& result : l_Values())
    {
        const double frequency = result.Frequency;
        if (std::isnan(frequency))
            continue;
        sum += frequency;
        ++count;
    }
    return count == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / count;
}

// Only frequencies above 0 can win, and on a tie the first one stays. If none qualifies, the
// result is NaN and probeNumber is 0.
double CMeasurement::getMaxFrequency(int& probeNumber) const
{
    double maximum = 0.0;
    probeNumber = 0;
    bool found = false;
    for (const sProbeResultValues& result : l_Values())
    {
        const double frequency = result.Frequency;
        if (!std::isnan(frequency) && frequency > maximum)
        {
            maximum = frequency;
            probeNumber = result.ProbeNumber;
            found = true;
        }
    }
    return found ? maximum : std::numeric_limits<double>::quiet_NaN();
}

// For 5, NaN and 7 the range is 5 to 7. Without a finite value the minimum stays at +infinity and
// the maximum at -infinity, so the comparison below yields Finite = false.
CMeasurement::sValueRanges CMeasurement::valueRangesOf(const std::vector<sProbeResultValues>& values)
{
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    double frequencyMin = kInfinity;
    double frequencyMax = -kInfinity;
    double slopeMin = kInfinity;
    double slopeMax = -kInfinity;
    // Without branches: a value that is not finite stands in as the end that changes nothing.
    for (const sProbeResultValues& result : values)
    {
        const bool frequencyFinite = std::isfinite(result.Frequency);
        const double frequencyLow = frequencyFinite ? result.Frequency : kInfinity;
        const double frequencyHigh = frequencyFinite ? result.Frequency : -kInfinity;
        frequencyMin = frequencyLow < frequencyMin ? frequencyLow : frequencyMin;
        frequencyMax = frequencyHigh > frequencyMax ? frequencyHigh : frequencyMax;
        const bool slopeFinite = std::isfinite(result.Slope);
        const double slopeLow = slopeFinite ? result.Slope : kInfinity;
        const double slopeHigh = slopeFinite ? result.Slope : -kInfinity;
        slopeMin = slopeLow < slopeMin ? slopeLow : slopeMin;
        slopeMax = slopeHigh > slopeMax ? slopeHigh : slopeMax;
    }
    sValueRanges ranges;
    ranges.Frequency = {frequencyMin, frequencyMax, frequencyMin <= frequencyMax};
    ranges.Slope = {slopeMin, slopeMax, slopeMin <= slopeMax};
    return ranges;
}

// range must refer to a part of m_Ranges: it is read after a possible recalculation, and a copy
// would still hold the old numbers. On false, minimum and maximum are left untouched.
bool CMeasurement::l_KeptRange(const sRange& range, double& minimum, double& maximum) const
{
    // Slots adopted from the exposed vector put the ranges out of date.
    l_Values();
    if (m_RangesOutOfDate)
    {
        m_Ranges = valueRangesOf(m_Values);
        m_RangesOutOfDate = false;
    }
    if (!range.Finite)
        return false;
    minimum = range.Min;
    maximum = range.Max;
    return true;
}

bool CMeasurement::finiteFrequencyRange(double& minimum, double& maximum) const
{
    return l_KeptRange(m_Ranges.Frequency, minimum, maximum);
}

bool CMeasurement::finiteSlopeRange(double& minimum, double& maximum) const
{
    return l_KeptRange(m_Ranges.Slope, minimum, maximum);
}

double CMeasurement::getMinFrequency(int& probeNumber) const
{
    double minimum = std::numeric_limits<double>::max();
    probeNumber = 0;
    bool found = false;
    for (const sProbeResultValues& result : l_Values())
    {
        const double frequency = result.Frequency;
        if (!std::isnan(frequency) && frequency < minimum)
        {
            minimum = frequency;
            probeNumber = result.ProbeNumber;
            found = true;
        }
    }
    return found ? minimum : std::numeric_limits<double>::quiet_NaN();
}

// Spread of the frequencies relative to their mean. All frequencies go into the statistics, NaN
// included.
double CMeasurement::getStdDevPpm() const
{
    const std::vector<sProbeResultValues>& values = l_Values();
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> frequencies;
    frequencies.reserve(values.size());
    for (const sProbeResultValues& result : values)
        frequencies.push_back(result.Frequency);
    const CUtils::sStatistics statistics = CUtils::calculateStatistics(frequencies, CUtils::KSample);
    return CUtils::calculatePpm(statistics.StdDev, statistics.Mean);
}

// Not the opposite of hasValidResult: with some NaN and some valid frequencies both are true, and
// without any probe values both are false.
bool CMeasurement::hasNanResult() const
{
    for (const sProbeResultValues& result : l_Values())
        if (std::isnan(result.Frequency))
            return true;
    return false;
}

bool CMeasurement::hasValidResult() const
{
    for (const sProbeResultValues& result : l_Values())
        if (!std::isnan(result.Frequency))
            return true;
    return false;
}

// Only notes the milliseconds, so reading many measurements does not pay for date conversions. It
// also discards a date-time set earlier through setDateTime.
void CMeasurement::onTimestampChanged(quint64 msecs)
{
    m_DateTimeMsecs = msecs;
    m_DateTimePending = true;
}

quint64 CMeasurement::Timestamp() const
{
    return m_Timestamp;
}

void CMeasurement::setTimestamp(quint64 value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Timestamp == value)
        return;
    m_Timestamp = value;
    // The date-time follows first, as a connection made at construction would have it.
    onTimestampChanged(value);
    emit TimestampChanged(value);
}

QString CMeasurement::Comment() const
{
    return m_Comment;
}

void CMeasurement::setComment(const QString& value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Comment == value)
        return;
    m_Comment = value;
    emit CommentChanged(value);
}

double CMeasurement::Angle() const
{
    return m_Angle;
}

// The member is written before the signal goes out, so a slot that reads Angle() already sees the
// new value.
void CMeasurement::setAngle(double value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Angle == value)
        return;
    m_Angle = value;
    emit AngleChanged(value);
}

int CMeasurement::Index() const
{
    return m_Index;
}

// The number is only stored. CDataset finds measurements by their place in its vector, so changing
// it moves nothing.
void CMeasurement::setIndex(int value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Index == value)
        return;
    m_Index = value;
    emit IndexChanged(value);
}
