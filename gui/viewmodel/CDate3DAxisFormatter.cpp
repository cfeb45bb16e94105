/*
 * Adds the origin to each axis value to build its date-time label, and hands the origin on to the
 * framework's copies, which start at 0.
 */
#include "CDate3DAxisFormatter.h"

#include "utils/CUtils.h"

#include <QDateTime>

#include <cmath>
#include <cstdint>

CDate3DAxisFormatter::CDate3DAxisFormatter(QObject* parent) : QValue3DAxisFormatter(parent) {}

QtDataVisualization::QValue3DAxisFormatter* CDate3DAxisFormatter::createNewInstance() const
{
    return new CDate3DAxisFormatter();
}

QString CDate3DAxisFormatter::stringForValue(qreal value, const QString& format) const
{
    // 2^63: the first magnitude a 64-bit integer cannot hold.
    constexpr double kInt64Limit = 9223372036854775808.0;
    // With an origin of 1000000 and a value of 2500 the stamp is 1002500 ms.
    const double stamp = static_cast<double>(value) + m_Origin;
    if (!std::isfinite(stamp) || std::fabs(stamp) >= kInt64Limit)
        return QString();
    const auto msecs = static_cast<std::int64_t>(stamp);
    // The conversion takes an unsigned count, so a negative stamp is counted back from the
    // date-time of 0.
    const QDateTime dateTime = msecs >= 0 ? CUtils::msecsToDateTime(static_cast<quint64>(msecs))
                                          : CUtils::msecsToDateTime(0).addMSecs(msecs);
    return dateTime.toString(format);
}

void CDate3DAxisFormatter::setOrigin(double msecs)
{
    if (msecs == m_Origin && !std::isnan(msecs))
        return;
    m_Origin = msecs;
    // Labels built with the old origin are stale, so the axis is told to make them again.
    markDirty(true);
    emit originChanged(msecs);
}

void CDate3DAxisFormatter::populateCopy(QtDataVisualization::QValue3DAxisFormatter& copy) const
{
    QValue3DAxisFormatter::populateCopy(copy);
    if (auto* dateCopy = qobject_cast<CDate3DAxisFormatter*>(&copy))
        dateCopy->m_Origin = m_Origin;
}
