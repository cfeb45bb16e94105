#pragma once

#include "utils/CLocalTime.h"

#include <QDateTime>

#include <ctime>

// TZ as given ("" leaves it unset), passed on to the C library and to the converter of local times.
inline void useZone(const QByteArray& zone)
{
    if (zone.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", zone);
    tzset();
    CLocalTime::recheckZone();
}

// The wall-clock count of a local reading (ms from local midnight of 1 January 1970).
inline qint64 reading(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec), Qt::UTC).toMSecsSinceEpoch();
}
