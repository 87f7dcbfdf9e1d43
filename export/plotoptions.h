#ifndef EXPORT_PLOTOPTIONS_H
#define EXPORT_PLOTOPTIONS_H

#include <cstdint>
#include <string>

namespace sensor_export {

// A clock reading as the operator types it, in the report's time zone;
// turned into an instant only once --tz has been applied.
struct LocalTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator<(const LocalTime &other) const;
};

// What to draw with --plot besides the image's name.
struct PlotOptions {
    static constexpr int DEFAULT_WIDTH = 1600;
    static constexpr int DEFAULT_HEIGHT = 900;

    bool hasFrom = false;
    bool hasTo = false;
    LocalTime from;
    LocalTime to;
    std::int64_t lastSeconds = 0; // --last: 0 when not given
    std::uint32_t boards = 0;     // bit per board; 0: every board of the reports
    int width = DEFAULT_WIDTH;
    int height = DEFAULT_HEIGHT;
    bool current = false; // a row of compensated current

    // Takes the value of the plot option NAME ("from", "to", "last",
    // "boards", "size", "current"); false with a message for the usage error.
    bool take(const std::string &name, const std::string &value, std::string &error);
    // The options together; false with a message for the usage error.
    bool check(std::string &error) const;
};

// "2026-12-12 18:00", "2026-12-12T18:00:30" or "2026-12-12" (midnight).
bool parseLocalTime(const std::string &text, LocalTime &time);
// "90s", "30m", "6h", "2d": whole seconds, minutes, hours or days.
bool parseDuration(const std::string &text, std::int64_t &seconds);
// The instant of a local time in the process's time zone; false when it
// cannot be represented.
bool localTimeToUnix(const LocalTime &time, std::int64_t &unixSeconds);

} // namespace sensor_export

#endif
