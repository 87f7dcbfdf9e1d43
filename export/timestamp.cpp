#include "timestamp.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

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

namespace {

// Whether the instant wall - offset shows the asked clock with that offset.
bool showsClock(std::time_t wall, long offset, const std::tm &asked) {
    std::time_t t = wall - offset;
    std::tm local{};
    return localtime_r(&t, &local) != nullptr && sameClock(local, asked) &&
           local.tm_gmtoff == offset;
}

} // namespace

bool CtimeReader::read(std::string_view text, std::int64_t &unixSeconds, std::string &iso) {
    std::tm asked;
    if (!ctimeFields(text, asked))
        return false;
    std::tm utc = asked;
    const std::time_t wall = timegm(&utc);
    if (haveOffset && haveLast && showsClock(wall, offset, asked) &&
        static_cast<std::int64_t>(wall - offset) >= last) {
        unixSeconds = static_cast<std::int64_t>(wall - offset);
        last = unixSeconds;
        formatIso(asked, offset, iso);
        return true;
    }
    // Every instant that shows this clock: the offsets in force a day before
    // and a day after cover any one change.
    long offsets[2];
    int count = 0;
    for (std::time_t probe : {wall - 86400, wall + 86400}) {
        std::tm local{};
        if (localtime_r(&probe, &local) == nullptr)
            continue;
        long candidate = local.tm_gmtoff;
        if ((count == 0 || offsets[0] != candidate) && showsClock(wall, candidate, asked))
            offsets[count++] = candidate;
    }
    if (count == 0) {
        // A clock the change skips, or one beyond what the zone data says.
        if (!parseCtime(text, unixSeconds))
            return false;
        std::time_t t = static_cast<std::time_t>(unixSeconds);
        std::tm local{};
        if (localtime_r(&t, &local) == nullptr)
            return false;
        haveOffset = true;
        offset = local.tm_gmtoff;
        haveLast = true;
        last = unixSeconds;
        formatIso(local, offset, iso);
        return true;
    }
    // The larger offset is the earlier instant.
    if (count == 2 && offsets[1] > offsets[0])
        std::swap(offsets[0], offsets[1]);
    long chosen = offsets[0];
    // The first instant comes before the previous stamp: the second one (also
    // when both do, the crate's clock having been set back).
    if (haveLast && count == 2 && static_cast<std::int64_t>(wall - offsets[0]) < last)
        chosen = offsets[1];
    haveOffset = true;
    offset = chosen;
    unixSeconds = static_cast<std::int64_t>(wall - chosen);
    haveLast = true;
    last = unixSeconds;
    formatIso(asked, chosen, iso);
    return true;
}

namespace {

// A compiled zone of the database: a regular file that starts with TZif.
bool zoneFile(const std::string &path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char magic[4];
    bool tzif = ::read(fd, magic, sizeof magic) == 4 && std::memcmp(magic, "TZif", 4) == 0;
    ::close(fd);
    return tzif;
}

bool digit(char c) {
    return c >= '0' && c <= '9';
}

// Up to maxDigits digits at text[at], no more than maxValue.
bool ruleNumber(const std::string &text, std::size_t &at, int maxDigits, int minValue,
                int maxValue) {
    int value = 0, digits = 0;
    while (at < text.size() && digit(text[at]) && digits < maxDigits) {
        value = value * 10 + (text[at++] - '0');
        ++digits;
    }
    return digits > 0 && value >= minValue && value <= maxValue;
}

// std or dst: three letters or more, or <...> of letters, digits, + and -.
bool ruleName(const std::string &text, std::size_t &at) {
    std::size_t start = at;
    if (at < text.size() && text[at] == '<') {
        ++at;
        while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) != 0 ||
                                    text[at] == '+' || text[at] == '-'))
            ++at;
        if (at >= text.size() || text[at] != '>' || at - start - 1 < 3)
            return false;
        ++at;
        return true;
    }
    while (at < text.size() && std::isalpha(static_cast<unsigned char>(text[at])) != 0)
        ++at;
    return at - start >= 3;
}

// [+-]hh[:mm[:ss]]
bool ruleTime(const std::string &text, std::size_t &at, int maxHours) {
    if (at < text.size() && (text[at] == '+' || text[at] == '-'))
        ++at;
    if (!ruleNumber(text, at, maxHours > 99 ? 3 : 2, 0, maxHours))
        return false;
    for (int part = 0; part < 2 && at < text.size() && text[at] == ':'; ++part) {
        ++at;
        if (!ruleNumber(text, at, 2, 0, 59))
            return false;
    }
    return true;
}

// Jn, n or Mm.w.d, then optionally /time.
bool ruleDate(const std::string &text, std::size_t &at) {
    if (at < text.size() && text[at] == 'J') {
        ++at;
        if (!ruleNumber(text, at, 3, 1, 365))
            return false;
    } else if (at < text.size() && text[at] == 'M') {
        ++at;
        if (!ruleNumber(text, at, 2, 1, 12) || at >= text.size() || text[at++] != '.' ||
            !ruleNumber(text, at, 1, 1, 5) || at >= text.size() || text[at++] != '.' ||
            !ruleNumber(text, at, 1, 0, 6))
            return false;
    } else if (!ruleNumber(text, at, 3, 0, 365)) {
        return false;
    }
    if (at < text.size() && text[at] == '/') {
        ++at;
        return ruleTime(text, at, 167);
    }
    return true;
}

// A POSIX TZ rule: std offset [dst [offset] [,start[/time],end[/time]]].
bool posixRule(const std::string &text) {
    std::size_t at = 0;
    if (!ruleName(text, at) || !ruleTime(text, at, 24))
        return false;
    if (at == text.size())
        return true;
    if (!ruleName(text, at))
        return false;
    if (at < text.size() && text[at] != ',' && !ruleTime(text, at, 24))
        return false;
    if (at == text.size())
        return true;
    if (text[at++] != ',' || !ruleDate(text, at) || at >= text.size() || text[at++] != ',' ||
        !ruleDate(text, at))
        return false;
    return at == text.size();
}

} // namespace

bool knownTimeZone(const std::string &zone) {
    if (zone.empty() || zone.find('\n') != std::string::npos)
        return false;
    if (zone == "UTC" || zone == "GMT" || zone == ":UTC")
        return true;
    std::string name = zone[0] == ':' ? zone.substr(1) : zone;
    if (!name.empty() && name.find("..") == std::string::npos) {
        if (name[0] == '/') {
            if (zoneFile(name))
                return true;
        } else {
            const char *dir = std::getenv("TZDIR");
            std::string base = dir != nullptr && *dir != '\0' ? dir : "/usr/share/zoneinfo";
            if (zoneFile(base + "/" + name))
                return true;
        }
    }
    return zone[0] != ':' && posixRule(zone);
}

bool useTimeZone(const std::string &zone) {
    if (!knownTimeZone(zone))
        return false;
    setenv("TZ", zone.c_str(), 1);
    tzset();
    return true;
}

} // namespace sensor_export
