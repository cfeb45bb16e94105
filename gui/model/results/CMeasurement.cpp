#include "CMeasurement.h"

#include "CProbeResult.h"
#include "utils/CUtils.h"

#include <cmath>
#include <vector>

CMeasurement::CMeasurement(QObject* parent) : QObject(parent)
{
    connect(this, &CMeasurement::TimestampChanged, this, &CMeasurement::onTimestampChanged);
}

CMeasurement::~CMeasurement() = default;

QDateTime* CMeasurement::DateTime()
{
    if (m_DateTimePending)
    {
        m_DateTime = CUtils::msecsToDateTime(m_DateTimeMsecs);
        m_DateTimePending = false;
    }
    return &m_DateTime;
}

void CMeasurement::setDateTime(QDateTime* dateTime)
{
    if (!dateTime)
        return;
    m_DateTime = *dateTime;
    m_DateTimePending = false;
    emit DateTimeChanged(dateTime);
}

QVector<CProbeResult*>* CMeasurement::ProbeResults()
{
    return &m_ProbeResults;
}

const QVector<CProbeResult*>& CMeasurement::probeResults() const
{
    return m_ProbeResults;
}

void CMeasurement::addProbeResult(CProbeResult* probeResult)
{
    m_ProbeResults.append(probeResult);
}

double CMeasurement::getMeanFrequency() const
{
    double sum = 0.0;
    int count = 0;
    for (const CProbeResult* result : m_ProbeResults)
    {
        const double frequency = result->Frequency();
        if (std::isnan(frequency))
            continue;
        sum += frequency;
        ++count;
    }
    return count == 0 ? std::numeric_limits<double>::quiet_NaN() : sum / count;
}

double CMeasurement::getMaxFrequency(int& probeNumber) const
{
    double maximum = 0.0;
    probeNumber = 0;
    bool found = false;
    for (const CProbeResult* result : m_ProbeResults)
    {
        const double frequency = result->Frequency();
        if (!std::isnan(frequency) && frequency > maximum)
        {
            maximum = frequency;
            probeNumber = result->ProbeNumber();
            found = true;
        }
    }
    return found ? maximum : std::numeric_limits<double>::quiet_NaN();
}

double CMeasurement::getMinFrequency(int& probeNumber) const
{
    double minimum = std::numeric_limits<double>::max();
    probeNumber = 0;
    bool found = false;
    for (const CProbeResult* result : m_ProbeResults)
    {
        const double frequency = result->Frequency();
        if (!std::isnan(frequency) && frequency < minimum)
        {
            minimum = frequency;
            probeNumber = result->ProbeNumber();
            found = true;
        }
    }
    return found ? minimum : std::numeric_limits<double>::quiet_NaN();
}

double CMeasurement::getStdDevPpm() const
{
    if (m_ProbeResults.isEmpty())
        return std::numeric_limits<double>::quiet_NaN();
    std::vector<double> frequencies;
    frequencies.reserve(static_cast<std::size_t>(m_ProbeResults.size()));
    for (const CProbeResult* result : m_ProbeResults)
        frequencies.push_back(result->Frequency());
    const CUtils::sStatistics statistics = CUtils::calculateStatistics(frequencies, CUtils::KSample);
    return CUtils::calculatePpm(statistics.StdDev, statistics.Mean);
}

bool CMeasurement::hasNanResult() const
{
    for (const CProbeResult* result : m_ProbeResults)
        if (std::isnan(result->Frequency()))
            return true;
    return false;
}

bool CMeasurement::hasValidResult() const
{
    for (const CProbeResult* result : m_ProbeResults)
        if (!std::isnan(result->Frequency()))
            return true;
    return false;
}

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

void CMeasurement::setIndex(int value)
{
    // NaN never equals itself, so writing NaN always signals.
    if (m_Index == value)
        return;
    m_Index = value;
    emit IndexChanged(value);
}
