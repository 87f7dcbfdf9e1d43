#include "plotoptions.h"

#include "reading.h"

#include <cctype>
#include <ctime>
#include <tuple>

namespace sensor_export {

namespace {

// Reads exactly `digits` decimal digits at text[pos].
bool digitsAt(const std::string &text, std::size_t &pos, int digits, int &value) {
    value = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])))
            return false;
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

bool leapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static const int DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : DAYS[month - 1];
}

bool parseBoards(const std::string &text, std::uint32_t &mask) {
    mask = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string name = text.substr(start, end - start);
        for (char &c : name)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        int found = -1;
        for (int b = 0; b < BOARD_COUNT; ++b)
            if (name == boardName(b))
                found = b;
        if (found < 0)
            return false;
        mask |= std::uint32_t{1} << found;
        start = end + 1;
    }
    return mask != 0;
}

bool parseSize(const std::string &text, int &width, int &height) {
    std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size() || x > 5 || text.size() - x > 6)
        return false;
    int w = 0, h = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i == x)
            continue;
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        int &v = i < x ? w : h;
        v = v * 10 + (text[i] - '0');
    }
    // Below this a column of seven boards has no room for its tick labels;
    // above it gnuplot's cairo canvas grows past a few hundred MB.
    if (w < 480 || h < 320 || w > 8000 || h > 8000)
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace

bool LocalTime::operator<(const LocalTime &other) const {
    return std::tie(year, month, day, hour, minute, second) <
           std::tie(other.year, other.month, other.day, other.hour, other.minute, other.second);
}

bool parseLocalTime(const std::string &text, LocalTime &time) {
    LocalTime t;
    std::size_t pos = 0;
    if (!digitsAt(text, pos, 4, t.year) || pos >= text.size() || text[pos++] != '-' ||
        !digitsAt(text, pos, 2, t.month) || pos >= text.size() || text[pos++] != '-' ||
        !digitsAt(text, pos, 2, t.day))
        return false;
    if (pos < text.size()) {
        if ((text[pos] != ' ' && text[pos] != 'T') || !digitsAt(text, ++pos, 2, t.hour) ||
            pos >= text.size() || text[pos++] != ':' || !digitsAt(text, pos, 2, t.minute))
            return false;
        if (pos < text.size() &&
            (text[pos++] != ':' || !digitsAt(text, pos, 2, t.second) || pos != text.size()))
            return false;
    }
    if (t.year < 1970 || t.year > 2261 || t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > daysInMonth(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59)
        return false;
    time = t;
    return true;
}

bool parseDuration(const std::string &text, std::int64_t &seconds) {
    if (text.size() < 2 || text.size() > 8)
        return false;
    std::int64_t value = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    std::int64_t unit = 0;
    switch (text.back()) {
    case 's':
        unit = 1;
        break;
    case 'm':
        unit = 60;
        break;
    case 'h':
        unit = 3600;
        break;
    case 'd':
        unit = 86400;
        break;
    default:
        return false;
    }
    // Up to ten years: more than any report holds.
    if (value <= 0 || value * unit > std::int64_t{3660} * 86400)
        return false;
    seconds = value * unit;
    return true;
}

bool localTimeToUnix(const LocalTime &time, std::int64_t &unixSeconds) {
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    fields.tm_isdst = -1;
    std::time_t t = std::mktime(&fields);
    if (t == static_cast<std::time_t>(-1) && time.year != 1969 && time.year != 1970)
        return false;
    unixSeconds = static_cast<std::int64_t>(t);
    return true;
}

bool PlotOptions::take(const std::string &name, const std::string &value, std::string &error) {
    if (name == "from" || name == "to") {
        LocalTime &t = name == "from" ? from : to;
        if (!parseLocalTime(value, t)) {
            error = "bad --" + name + " '" + value +
                    "' (local time YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS)";
            return false;
        }
        (name == "from" ? hasFrom : hasTo) = true;
    } else if (name == "last") {
        if (!parseDuration(value, lastSeconds)) {
            error = "bad --last '" + value + "' (a whole number and s, m, h or d, e.g. 6h)";
            return false;
        }
    } else if (name == "boards") {
        if (!parseBoards(value, boards)) {
            error = "bad --boards '" + value +
                    "' (names among KEP0..KEP5 and NUV, "
                    "separated by commas, e.g. KEP1,KEP3)";
            return false;
        }
    } else if (name == "size") {
        if (!parseSize(value, width, height)) {
            error = "bad --size '" + value + "' (WIDTHxHEIGHT in pixels, 480x320 to 8000x8000)";
            return false;
        }
    } else if (name == "current") {
        current = true;
    } else {
        error = "unknown plot option --" + name;
        return false;
    }
    return true;
}

bool PlotOptions::check(std::string &error) const {
    if (lastSeconds > 0 && (hasFrom || hasTo)) {
        error = "--last goes without --from and --to";
        return false;
    }
    if (hasFrom && hasTo && !(from < to)) {
        error = "--from must come before --to";
        return false;
    }
    return true;
}

} // namespace sensor_export
