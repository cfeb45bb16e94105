#include "CLocalTime.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <unordered_map>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

constexpr qint64 kSecsPerDay = 86400;
constexpr qint64 kMsecsPerSecond = 1000;
constexpr qint64 kMsecsPerDay = kSecsPerDay * kMsecsPerSecond;
// Zone offsets lie within -12 h and +14 h: the instant of a reading lies within this much of the
// reading taken as UTC. At most one offset change is assumed within twice this span, and within
// one UTC day (real zones change a few times a year at most).
constexpr qint64 kOffsetReach = 15 * 3600;
// QDateTime converts readings before 2 January 1970 and from the last day of 32-bit time_t on
// (2037-12-31) along paths of its own; those readings go through QDateTime itself.
constexpr qint64 kFirstOwnSecs = 2 * kSecsPerDay;
constexpr qint64 kLastOwnSecs = 2145916799 - 2 * kSecsPerDay;
constexpr std::chrono::seconds kZoneCheckPeriod(1);

std::atomic<unsigned> g_RecheckGeneration{0};

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 year, int month, int day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

qint64 floorDiv(qint64 value, qint64 divisor)
{
    const qint64 quotient = value / divisor;
    return (value % divisor != 0 && value < 0) ? quotient - 1 : quotient;
}

// The local date-time of a wall-clock count, as CUtils::msecsToDateTime makes it.
QDateTime localDateTime(qint64 wallClockMsecs)
{
    const qint64 days = floorDiv(wallClockMsecs, kMsecsPerDay);
    const int msOfDay = static_cast<int>(wallClockMsecs - days * kMsecsPerDay);
    return QDateTime(QDate(1970, 1, 1).addDays(days), QTime(0, 0).addMSecs(msOfDay), Qt::LocalTime);
}

// What the zone as the C library holds it now says: the local reading of an instant minus the
// instant, in seconds. localtime_r (unlike mktime and localtime) reads no zone file.
int libraryOffsetAt(qint64 utcSecs)
{
    const std::time_t t = static_cast<std::time_t>(utcSecs);
    std::tm local{};
#ifdef Q_OS_WIN
    if (localtime_s(&local, &t) != 0)
        return 0;
#else
    if (localtime_r(&t, &local) == nullptr)
        return 0;
#endif
    const qint64 reading = daysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) * kSecsPerDay +
                           local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
    return static_cast<int>(reading - utcSecs);
}

// What decides the zone of the C library: TZ, and with TZ unset the system zone file, which glibc
// re-reads when its device, inode or modification time changed (as compared here).
struct sZoneIdentity
{
    bool TzSet = false;
    std::string Tz;
    bool FileSeen = false;
    qint64 Device = 0;
    qint64 Inode = 0;
    qint64 ModifiedSecs = 0;
    qint64 ModifiedNsecs = 0;

    bool operator==(const sZoneIdentity& other) const
    {
        return TzSet == other.TzSet && Tz == other.Tz && FileSeen == other.FileSeen && Device == other.Device &&
               Inode == other.Inode && ModifiedSecs == other.ModifiedSecs && ModifiedNsecs == other.ModifiedNsecs;
    }
    bool operator!=(const sZoneIdentity& other) const { return !(*this == other); }

    static sZoneIdentity current()
    {
        sZoneIdentity identity;
        const char* tz = std::getenv("TZ");
        identity.TzSet = tz != nullptr;
        identity.Tz = tz != nullptr ? tz : "";
#ifndef Q_OS_WIN
        if (tz == nullptr)
        {
            struct stat status{};
            if (::stat("/etc/localtime", &status) == 0)
            {
                identity.FileSeen = true;
                identity.Device = static_cast<qint64>(status.st_dev);
                identity.Inode = static_cast<qint64>(status.st_ino);
                identity.ModifiedSecs = static_cast<qint64>(status.st_mtim.tv_sec);
                identity.ModifiedNsecs = static_cast<qint64>(status.st_mtim.tv_nsec);
            }
        }
#endif
        return identity;
    }
};

// One thread's offsets of the zone, per UTC day: the offset at the day's start and at its end,
// and the second of the change between them.
class CZoneOffsets
{
public:
    static CZoneOffsets& ofThisThread()
    {
        thread_local CZoneOffsets offsets;
        return offsets;
    }

    void checkZone()
    {
        const auto now = std::chrono::steady_clock::now();
        const unsigned generation = g_RecheckGeneration.load(std::memory_order_relaxed);
        if (m_Checked && now < m_NextCheck && generation == m_Generation)
            return;
        m_NextCheck = now + kZoneCheckPeriod;
        m_Generation = generation;
        const sZoneIdentity identity = sZoneIdentity::current();
        if (m_Checked && identity == m_Identity)
            return;
        // The C library re-reads its zone only when asked; localtime_r does not ask.
        tzset();
        m_Identity = identity;
        m_Checked = true;
        m_Days.clear();
        for (sDay& slot : m_Recent)
            slot = sDay();
    }

    int offsetAt(qint64 utcSecs)
    {
        const sDay& day = l_Day(floorDiv(utcSecs, kSecsPerDay));
        return utcSecs < day.Change ? day.Before : day.After;
    }

private:
    struct sDay
    {
        qint64 Key = std::numeric_limits<qint64>::min();
        int Before = 0;
        int After = 0;
        qint64 Change = std::numeric_limits<qint64>::max();
    };

    const sDay& l_Day(qint64 key)
    {
        sDay& recent = m_Recent[static_cast<std::size_t>(key & 3)];
        if (recent.Key == key)
            return recent;
        auto found = m_Days.find(key);
        if (found == m_Days.end())
            found = m_Days.emplace(key, l_LookUp(key)).first;
        recent = found->second;
        return recent;
    }

    static sDay l_LookUp(qint64 key)
    {
        sDay day;
        day.Key = key;
        const qint64 first = key * kSecsPerDay;
        const qint64 last = first + kSecsPerDay - 1;
        day.Before = libraryOffsetAt(first);
        day.After = libraryOffsetAt(last);
        if (day.Before == day.After)
            return day;
        // The first second of the new offset.
        qint64 low = first;
        qint64 high = last;
        while (high - low > 1)
        {
            const qint64 middle = low + (high - low) / 2;
            if (libraryOffsetAt(middle) == day.Before)
                low = middle;
            else
                high = middle;
        }
        day.Change = high;
        return day;
    }

    bool m_Checked = false;
    unsigned m_Generation = 0;
    std::chrono::steady_clock::time_point m_NextCheck;
    sZoneIdentity m_Identity;
    std::unordered_map<qint64, sDay> m_Days;
    sDay m_Recent[4];
};

bool viaQDateTime(qint64 wallClockMsecs, qint64& epochMsecs)
{
    const QDateTime dateTime = localDateTime(wallClockMsecs);
    if (!dateTime.isValid())
        return false;
    epochMsecs = dateTime.toMSecsSinceEpoch();
    return true;
}

} // namespace

bool CLocalTime::toEpochMsecs(qint64 wallClockMsecs, qint64& epochMsecs)
{
    const qint64 secs = floorDiv(wallClockMsecs, kMsecsPerSecond);
    if (secs < kFirstOwnSecs || secs > kLastOwnSecs)
        return viaQDateTime(wallClockMsecs, epochMsecs);
    const qint64 msecs = wallClockMsecs - secs * kMsecsPerSecond;

    CZoneOffsets& zone = CZoneOffsets::ofThisThread();
    zone.checkZone();
    // The offsets before and after any change near the reading; an instant u reads as secs when
    // u + offset(u) == secs.
    const int before = zone.offsetAt(secs - kOffsetReach);
    const int after = zone.offsetAt(secs + kOffsetReach);
    const bool beforeFits = zone.offsetAt(secs - before) == before;
    const bool afterFits = before != after && zone.offsetAt(secs - after) == after;
    qint64 instant = 0;
    if (beforeFits && afterFits)
        // Clocks went back: the reading's first occurrence.
        instant = qMin(secs - before, secs - after);
    else if (beforeFits)
        instant = secs - before;
    else if (afterFits)
        instant = secs - after;
    else if (before < after)
        // Clocks went forward over this reading.
        return false;
    else
        // More changes close together than assumed above.
        return viaQDateTime(wallClockMsecs, epochMsecs);
    epochMsecs = instant * kMsecsPerSecond + msecs;
    return true;
}

qint64 CLocalTime::wallClockMsecs(const QDateTime& dateTime)
{
    const QDateTime local = dateTime.timeSpec() == Qt::LocalTime ? dateTime : dateTime.toLocalTime();
    return QDate(1970, 1, 1).daysTo(local.date()) * kMsecsPerDay + local.time().msecsSinceStartOfDay();
}

void CLocalTime::recheckZone()
{
    g_RecheckGeneration.fetch_add(1, std::memory_order_relaxed);
}
