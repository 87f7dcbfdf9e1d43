#include "timestamp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace sensor_export {

namespace {

int indexOf(std::string_view word, const char *const *names, int count) {
    for (int i = 0; i < count; ++i)
        if (word == names[i])
            return i;
    return -1;
}

// Reads an unsigned decimal of at most maxDigits digits at text[pos].
bool number(std::string_view text, std::size_t &pos, int maxDigits, int &value) {
    int digits = 0;
    value = 0;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && digits < maxDigits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
        ++digits;
    }
    return digits > 0 && (pos == text.size() || text[pos] < '0' || text[pos] > '9');
}

bool expect(std::string_view text, std::size_t &pos, char c) {
    if (pos >= text.size() || text[pos] != c)
        return false;
    ++pos;
    return true;
}

} // namespace

bool parseCtime(std::string_view text, std::int64_t &unixSeconds) {
    static const char *const DAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char *const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Www Mmm dd hh:mm:ss yyyy", the day padded with a blank.
    if (text.size() < 24 || text[3] != ' ' || text[7] != ' ')
        return false;
    int weekday = indexOf(text.substr(0, 3), DAYS, 7);
    int month = indexOf(text.substr(4, 3), MONTHS, 12);
    if (weekday < 0 || month < 0)
        return false;
    std::size_t pos = 8;
    if (text[pos] == ' ')
        ++pos;
    int day, hour, minute, second, year;
    if (!number(text, pos, 2, day) || !expect(text, pos, ' ') || !number(text, pos, 2, hour) ||
        !expect(text, pos, ':') || !number(text, pos, 2, minute) || !expect(text, pos, ':') ||
        !number(text, pos, 2, second) || !expect(text, pos, ' ') || !number(text, pos, 4, year) ||
        pos != text.size())
        return false;
    // Years past 2261 would not fit the nanosecond time of the influx format.
    if (day < 1 || day > 31 || hour > 23 || minute > 59 || second > 59 || year < 1900 ||
        year > 2261)
        return false;

    std::tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    std::tm asked = fields;
    std::time_t t = std::mktime(&fields);
    if (t == static_cast<std::time_t>(-1) && !(year == 1969 || year == 1970))
        return false;
    // mktime moves an impossible date (31 Feb) on: such a text is not a time
    // the writer's clock could show.
    if (fields.tm_mday != asked.tm_mday || fields.tm_mon != asked.tm_mon)
        return false;
    unixSeconds = static_cast<std::int64_t>(t);
    return true;
}

std::string isoLocalTime(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return std::string();
    long offset = local.tm_gmtoff;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0)
        offset = -offset;
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld",
                  local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, sign, offset / 3600, offset / 60 % 60);
    return text;
}

bool useTimeZone(const std::string &zone) {
    if (zone.empty() || zone.find('\n') != std::string::npos)
        return false;
    std::string name = zone[0] == ':' ? zone.substr(1) : zone;
    bool known = false;
    if (name.find("..") == std::string::npos && !name.empty()) {
        if (name[0] == '/') {
            known = access(name.c_str(), R_OK) == 0;
        } else {
            const char *dir = std::getenv("TZDIR");
            std::string base = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
            known = access((base + "/" + name).c_str(), R_OK) == 0;
        }
    }
    // A POSIX rule such as CET-1CEST,M3.5.0,M10.5.0/3 always carries an
    // offset, hence a digit.
    if (!known && zone[0] != ':' && std::strpbrk(zone.c_str(), "0123456789") != nullptr)
        known = true;
    if (!known)
        return false;
    setenv("TZ", zone.c_str(), 1);
    tzset();
    return true;
}

} // namespace sensor_export
