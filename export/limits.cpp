#include "limits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <tuple>
#include <vector>

namespace sensor_export {

namespace {

enum Key { TEMPERATURE_WARN, TEMPERATURE_ALARM, SUPPLY_NOMINAL, SUPPLY_WARN, SUPPLY_ALARM, KEYS };
const char *const KEY_NAMES[KEYS] = {"temperature_warn", "temperature_alarm", "supply_nominal",
                                     "supply_warn_percent", "supply_alarm_percent"};

double &field(SensorLimits &limits, int key) {
    switch (key) {
    case TEMPERATURE_WARN:
        return limits.temperatureWarn;
    case TEMPERATURE_ALARM:
        return limits.temperatureAlarm;
    case SUPPLY_NOMINAL:
        return limits.nominal;
    case SUPPLY_WARN:
        return limits.supplyWarnPercent;
    default:
        return limits.supplyAlarmPercent;
    }
}

// What a section applies to; board or sensor -1 for all of them.
struct Scope {
    int board = -1;
    int sensor = -1;
    int rank() const { return (board >= 0 ? 2 : 0) + (sensor >= 0 ? 1 : 0); }
    bool covers(int b, int s) const {
        return (board < 0 || board == b) && (sensor < 0 || sensorSlot(b) == s);
    }
    // The monitor named in [* 1.8] sits in the same slot on each board
    // that has it: a name the board does not have covers none of its slots.
    std::string sensorText;
    int sensorSlot(int b) const {
        for (int s = 0; s < 3; ++s)
            if (sensorText == sensorName(b, s))
                return s;
        return -2;
    }
};

struct Setting {
    Scope scope;
    int key;
    double value;
    unsigned line;
};

std::string trim(const std::string &text) {
    std::string::size_type first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    std::string::size_type last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

int boardByName(const std::string &name) {
    for (int b = 0; b < BOARD_COUNT; ++b)
        if (name == boardName(b))
            return b;
    return -1;
}

bool sensorKnown(const std::string &name, int board) {
    for (int b = 0; b < BOARD_COUNT; ++b)
        if (board < 0 || b == board)
            for (int s = 0; s < 3; ++s)
                if (name == sensorName(b, s))
                    return true;
    return false;
}

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

const char *levelName(Level level) {
    switch (level) {
    case Level::Warn:
        return "warn";
    case Level::Alarm:
        return "alarm";
    default:
        return "ok";
    }
}

long long SensorLimits::bandNanovolts(double percent) const {
    return std::llround(nominal * (100 + percent) * 1e7);
}

Level SensorLimits::temperatureLevel(double celsius) const {
    if (celsius > temperatureAlarm)
        return Level::Alarm;
    if (celsius > temperatureWarn)
        return Level::Warn;
    return Level::Ok;
}

Level SensorLimits::voltageLevel(double volts) const {
    if (!(std::fabs(volts) < 1e6)) // not a reading (NaN) or none a monitor can give
        return std::isnan(volts) ? Level::Ok : Level::Alarm;
    long long v = std::llround(volts * 1e9);
    if (v > bandNanovolts(supplyAlarmPercent) || v < bandNanovolts(-supplyAlarmPercent))
        return Level::Alarm;
    if (v > bandNanovolts(supplyWarnPercent) || v < bandNanovolts(-supplyWarnPercent))
        return Level::Warn;
    return Level::Ok;
}

Limits::Limits() {
    static const double READOUT[3] = {5.0, 3.3, 1.8};
    static const double TIMING[3] = {5.0, 3.3, 3.3};
    for (int b = 0; b < BOARD_COUNT; ++b)
        for (int s = 0; s < 3; ++s)
            limits[b][s].nominal = b == NUV_BOARD ? TIMING[s] : READOUT[s];
}

bool Limits::load(const std::string &file, std::string &error) {
    std::ifstream in(file);
    if (!in) {
        error = file + ": cannot open: " + std::strerror(errno);
        return false;
    }
    return parse(in, file, error);
}

bool Limits::parse(std::istream &in, const std::string &name, std::string &error) {
    std::vector<Setting> settings;
    // (rank, board, sensor text, key) -> line, to refuse a key given twice
    std::map<std::tuple<int, int, std::string, int>, unsigned> seen;
    Scope scope;
    std::string raw;
    unsigned lineNumber = 0;
    auto fail = [&](unsigned line, const std::string &message) {
        error = name + ":" + std::to_string(line) + ": " + message;
        return false;
    };
    while (std::getline(in, raw)) {
        ++lineNumber;
        std::string line = trim(raw.substr(0, raw.find('#')));
        if (line.empty())
            continue;
        if (line.front() == '[') {
            if (line.back() != ']')
                return fail(lineNumber, "section not closed with ]: '" + line + "'");
            std::string inner = trim(line.substr(1, line.size() - 2));
            std::string::size_type space = inner.find_first_of(" \t");
            std::string boardText = inner.substr(0, space);
            std::string sensorText =
                space == std::string::npos ? std::string() : trim(inner.substr(space));
            if (sensorText.find_first_of(" \t") != std::string::npos)
                return fail(lineNumber,
                            "section is [BOARD], [BOARD SENSOR] or [* SENSOR]: '" + line + "'");
            Scope next;
            if (boardText != "*") {
                next.board = boardByName(boardText);
                if (next.board < 0)
                    return fail(lineNumber,
                                "unknown board '" + boardText + "' (KEP0..KEP5, NUV, or *)");
            } else if (sensorText.empty()) {
                return fail(lineNumber, "[*] needs a sensor, e.g. [* 3.3]");
            }
            if (!sensorText.empty()) {
                if (!sensorKnown(sensorText, next.board))
                    return fail(lineNumber,
                                "unknown sensor '" + sensorText + "' for " +
                                    (next.board < 0 ? std::string("any board")
                                                    : std::string(boardName(next.board))) +
                                    " (5.0, 3.3, and 1.8 on KEP boards, TTC on NUV)");
                next.sensor = 0; // marks the scope as one monitor; its slot is looked up by name
                next.sensorText = sensorText;
            }
            scope = next;
            continue;
        }
        std::string::size_type eq = line.find('=');
        if (eq == std::string::npos)
            return fail(lineNumber, "expected 'key = value' or a [section]: '" + line + "'");
        std::string key = trim(line.substr(0, eq));
        std::string valueText = trim(line.substr(eq + 1));
        int k = 0;
        while (k < KEYS && key != KEY_NAMES[k])
            ++k;
        if (k == KEYS)
            return fail(lineNumber, "unknown key '" + key +
                                        "' (temperature_warn, temperature_alarm, "
                                        "supply_nominal, supply_warn_percent, "
                                        "supply_alarm_percent)");
        char *end = nullptr;
        double value = std::strtod(valueText.c_str(), &end);
        if (valueText.empty() || *end != '\0' || !std::isfinite(value))
            return fail(lineNumber, "bad number '" + valueText + "' for " + key);
        if ((k == SUPPLY_WARN || k == SUPPLY_ALARM) && !(value > 0 && value < 100))
            return fail(lineNumber, key + " " + valueText + " is not above 0 and below 100");
        if (k == SUPPLY_NOMINAL && !(value > 0))
            return fail(lineNumber, key + " " + valueText + " is not above 0");
        auto where = std::make_tuple(scope.rank(), scope.board, scope.sensorText, k);
        auto first = seen.emplace(where, lineNumber);
        if (!first.second)
            return fail(lineNumber, key + " given twice for this section (first on line " +
                                        std::to_string(first.first->second) + ")");
        settings.push_back({scope, k, value, lineNumber});
    }
    if (in.bad())
        return fail(lineNumber, "read error");

    SensorLimits result[BOARD_COUNT][3];
    unsigned from[BOARD_COUNT][3][KEYS] = {};
    int rankOf[BOARD_COUNT][3][KEYS];
    for (int b = 0; b < BOARD_COUNT; ++b)
        for (int s = 0; s < 3; ++s) {
            result[b][s] = limits[b][s];
            for (int k = 0; k < KEYS; ++k)
                rankOf[b][s][k] = -1;
        }
    for (const Setting &setting : settings)
        for (int b = 0; b < BOARD_COUNT; ++b)
            for (int s = 0; s < 3; ++s) {
                if (!setting.scope.covers(b, s) || setting.scope.rank() < rankOf[b][s][setting.key])
                    continue;
                field(result[b][s], setting.key) = setting.value;
                rankOf[b][s][setting.key] = setting.scope.rank();
                from[b][s][setting.key] = setting.line;
            }
    for (int b = 0; b < BOARD_COUNT; ++b)
        for (int s = 0; s < 3; ++s) {
            const SensorLimits &l = result[b][s];
            std::string monitor = std::string(boardName(b)) + " " + sensorName(b, s);
            if (l.temperatureWarn > l.temperatureAlarm) {
                unsigned line =
                    std::max(from[b][s][TEMPERATURE_WARN], from[b][s][TEMPERATURE_ALARM]);
                return fail(line, "temperature_warn " + number(l.temperatureWarn) +
                                      " beyond temperature_alarm " + number(l.temperatureAlarm) +
                                      " for " + monitor);
            }
            if (l.supplyWarnPercent > l.supplyAlarmPercent) {
                unsigned line = std::max(from[b][s][SUPPLY_WARN], from[b][s][SUPPLY_ALARM]);
                return fail(line, "supply_warn_percent " + number(l.supplyWarnPercent) +
                                      " beyond supply_alarm_percent " +
                                      number(l.supplyAlarmPercent) + " for " + monitor);
            }
        }
    for (int b = 0; b < BOARD_COUNT; ++b)
        for (int s = 0; s < 3; ++s)
            limits[b][s] = result[b][s];
    return true;
}

} // namespace sensor_export
