#ifndef EXPORT_TIMESTAMP_H
#define EXPORT_TIMESTAMP_H

#include <cstdint>
#include <string>
#include <string_view>

namespace sensor_export {

// Reads a ctime text ("Sat Dec 12 18:00:43 2026") as a local time of the
// process's time zone (TZ). False when the text is not a ctime time, names a
// day that does not exist, or a year outside 1900..2261.
bool parseCtime(std::string_view text, std::int64_t &unixSeconds);

// The same instant as ISO 8601 local time with its UTC offset,
// e.g. 2026-12-12T18:00:43+01:00.
std::string isoLocalTime(std::int64_t unixSeconds);

// Reads the ctime texts of a report one after another, as parseCtime and
// isoLocalTime together, keeping time from running backwards within a run.
//
// A local time of the hour that the autumn change repeats (Europe/Madrid,
// 25 October 2026: 02:00 to 02:59 twice) names two instants. Within a run a
// stamp is never taken as earlier than the one before it: the earliest
// instant not before the previous stamp is taken, so the first pass keeps the
// summer offset and the second pass, once the clock has gone back, gets the
// winter one. The first stamp of a run (a report that starts inside that
// hour) has nothing to go by and is taken as the first pass. A local time that
// the spring change skips is read as mktime reads it.
//
// The UTC offset of one stamp is nearly always the next one's: it is tried
// first, which spares the time-zone lookups for all but the first stamp of a
// run and those around a change of offset.
class CtimeReader {
public:
    bool read(std::string_view text, std::int64_t &unixSeconds, std::string &iso);
    // A new run: its first stamp is not held to the stamps before it.
    void newRun() { haveLast = false; }

private:
    bool haveOffset = false;
    long offset = 0;
    bool haveLast = false;
    std::int64_t last = 0;
};

// Whether ZONE (as TZ takes it) is a zone of the system's database (a
// compiled zone file, under TZDIR or /usr/share/zoneinfo, or named by its
// absolute path) or a valid POSIX TZ rule such as CET-1CEST,M3.5.0,M10.5.0/3.
// glibc reads anything else silently as UTC.
bool knownTimeZone(const std::string &zone);
// Makes ZONE the process's time zone. False (and nothing changed) when
// the zone is not known.
bool useTimeZone(const std::string &zone);

} // namespace sensor_export

#endif
