/*
 * Keeps the number of mapping positions and the angle between them, which share one full turn of
 * 360 degrees. Setting one leaves the other alone; the caller picks the compute method for the
 * value to be derived.
 */
#include "parameters/CPositionsParameters.h"

#include "preferences/CUserPreferences.h"

#include <cmath>
#include <limits>

CPositionsParameters::CPositionsParameters(QObject* parent) : CParameters(parent) {}

void CPositionsParameters::setPositionsCount(int count)
{
    if (m_PositionsCount == count)
        return;
    m_PositionsCount = count;
    emit PositionsCountChanged(m_PositionsCount);
}

void CPositionsParameters::setAngleIncrement(double degrees)
{
    if (m_AngleIncrement == degrees)
        return;
    m_AngleIncrement = degrees;
    emit AngleIncrementChanged(m_AngleIncrement);
}

void CPositionsParameters::setRepeatFirstPosition(bool on)
{
    if (m_RepeatFirstPosition == on)
        return;
    m_RepeatFirstPosition = on;
    emit RepeatFirstPositionChanged(m_RepeatFirstPosition);
}

void CPositionsParameters::copyFrom(const CPositionsParameters* other)
{
    if (other == nullptr)
        return;
    setPositionsCount(other->PositionsCount());
    setAngleIncrement(other->AngleIncrement());
    setRepeatFirstPosition(other->RepeatFirstPosition());
}

void CPositionsParameters::computePositionsCount()
{
    // The negated test catches NaN as well as zero and negative angles, so the division below has
    // a positive divisor.
    if (!(m_AngleIncrement > 0))
    {
        setPositionsCount(0);
        return;
    }
    // Only whole steps count: 50 degrees gives 7.2, hence 7 positions, and the last 10 degrees
    // stay uncovered.
    const double count = std::trunc(360.0 / m_AngleIncrement);
    // A tiny increment would give more positions than an int holds.
    setPositionsCount(count >= static_cast<double>(std::numeric_limits<int>::max())
                          ? std::numeric_limits<int>::max()
                          : static_cast<int>(count));
}

void CPositionsParameters::computeAngleIncrement()
{
    // 8 positions give 45 degrees. NaN marks an undefined angle, and computePositionsCount() turns
    // it back into 0 positions.
    if (m_PositionsCount > 0)
        setAngleIncrement(360.0 / m_PositionsCount);
    else
        setAngleIncrement(std::numeric_limits<double>::quiet_NaN());
}

void CPositionsParameters::loadParameters()
{
    CUserPreferences* prefs = userPreferences();
    setPositionsCount(prefs->PositionsCount());
    setAngleIncrement(prefs->AngleIncrement());
    setRepeatFirstPosition(prefs->RepeatFirstPosition());
    // Sent even when no value changed, so listeners learn that loading is complete.
    emit userParametersLoaded();
}

void CPositionsParameters::saveParameters()
{
    CUserPreferences* prefs = userPreferences();
    prefs->setPositionsCount(m_PositionsCount);
    prefs->setAngleIncrement(m_AngleIncrement);
    prefs->setRepeatFirstPosition(m_RepeatFirstPosition);
}
