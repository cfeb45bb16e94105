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
    if (!std::isfinite(value) || std::fabs(value) >= kInt64Limit)
        return QString();
    const auto msecs = static_cast<std::int64_t>(value);
    const QDateTime dateTime = msecs >= 0 ? CUtils::msecsToDateTime(static_cast<quint64>(msecs))
                                          : CUtils::msecsToDateTime(0).addMSecs(msecs);
    return dateTime.toString(format);
}
