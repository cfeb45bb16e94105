#pragma once

#include <QtGlobal>

class QDateTime;

// Local wall-clock readings turned into instants (ms since 1970-01-01 UTC) as a local QDateTime
// turns them, without asking the C library for the time zone at every value. A local QDateTime
// has mktime() run tzset() at each conversion, and with TZ unset glibc then checks the system zone
// file on disk every time; a chart of a long run paid that once per point. Here each thread looks
// a zone's offsets up once per UTC day it meets (localtime_r, which reads no file), keeps them,
// and drops them when the zone changes: TZ, or with TZ unset the system zone file, is checked at
// most once a second (and at once after recheckZone()). Any thread; each keeps its own offsets.
class CLocalTime
{
public:
    // The instant of a wall-clock reading given as ms counted from local midnight of 1 January
    // 1970 (the reading of CUtils::msecsToDateTime(wallClockMsecs)), in ms since the epoch: what
    // that date-time's toMSecsSinceEpoch() gives. False for a reading that the zone skips (the
    // hour lost when clocks go forward), whose local date-time is not valid. A reading that
    // occurs twice (the hour repeated when clocks go back) is taken at its first occurrence.
    static bool toEpochMsecs(qint64 wallClockMsecs, qint64& epochMsecs);
    // The wall-clock count (as above) of a date-time's local reading; a local date-time's own
    // fields, read without a zone look-up.
    static qint64 wallClockMsecs(const QDateTime& dateTime);
    // The next conversion on any thread checks the zone first (after TZ was changed, say).
    static void recheckZone();
};
