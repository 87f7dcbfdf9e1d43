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
// isoLocalTime together. The UTC offset of one stamp is nearly always the
// next one's: it is tried first, which spares the time-zone lookup of
// mktime (a file status check each time) for all but the first stamp and
// those after a change of offset.
class CtimeReader {
public:
    bool read(std::string_view text, std::int64_t &unixSeconds, std::string &iso);

private:
    bool haveOffset = false;
    long offset = 0;
};

// Makes ZONE the process's time zone. False (and nothing changed) when
// the zone is neither a zone of the system's database nor a POSIX TZ rule.
bool useTimeZone(const std::string &zone);

} // namespace sensor_export

#endif
