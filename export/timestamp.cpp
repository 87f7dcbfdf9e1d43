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

// The broken-down local time of a ctime text, or false.
bool ctimeFields(std::string_view text, std::tm &fields) {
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

    fields = std::tm{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    fields.tm_isdst = -1;
    return true;
}

bool sameClock(const std::tm &a, const std::tm &b) {
    return a.tm_sec == b.tm_sec && a.tm_min == b.tm_min && a.tm_hour == b.tm_hour &&
           a.tm_mday == b.tm_mday && a.tm_mon == b.tm_mon && a.tm_year == b.tm_year;
}

// "2026-12-12T18:00:43+01:00" without going through printf.
void formatIso(const std::tm &local, long offset, std::string &iso) {
    char text[32];
    auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, local.tm_year + 1900, 4);
    text[4] = '-';
    put(5, local.tm_mon + 1, 2);
    text[7] = '-';
    put(8, local.tm_mday, 2);
    text[10] = 'T';
    put(11, local.tm_hour, 2);
    text[13] = ':';
    put(14, local.tm_min, 2);
    text[16] = ':';
    put(17, local.tm_sec, 2);
    text[19] = offset < 0 ? '-' : '+';
    long magnitude = offset < 0 ? -offset : offset;
    put(20, static_cast<int>(magnitude / 3600 % 100), 2);
    text[22] = ':';
    put(23, static_cast<int>(magnitude / 60 % 60), 2);
    iso.assign(text, 25);
}

} // namespace

bool parseCtime(std::string_view text, std::int64_t &unixSeconds) {
    std::tm fields;
    if (!ctimeFields(text, fields))
        return false;
    std::tm asked = fields;
    std::time_t t = std::mktime(&fields);
    if (t == static_cast<std::time_t>(-1) && !(asked.tm_year == 69 || asked.tm_year == 70))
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
    std::string iso;
    formatIso(local, local.tm_gmtoff, iso);
    return iso;
}

bool CtimeReader::read(std::string_view text, std::int64_t &unixSeconds, std::string &iso) {
    std::tm asked;
    if (!ctimeFields(text, asked))
        return false;
    if (haveOffset) {
        std::tm utc = asked;
        std::time_t guess = timegm(&utc) - offset;
        std::tm local{};
        if (localtime_r(&guess, &local) != nullptr && sameClock(local, asked) &&
            local.tm_gmtoff == offset) {
            unixSeconds = static_cast<std::int64_t>(guess);
            formatIso(asked, offset, iso);
            return true;
        }
    }
    if (!parseCtime(text, unixSeconds))
        return false;
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return false;
    haveOffset = true;
    offset = local.tm_gmtoff;
    formatIso(local, offset, iso);
    return true;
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
