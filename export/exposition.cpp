#include "exposition.h"

#include <algorithm>
#include <cstdio>

namespace sensor_export {

namespace {

struct Family {
    const char *name;
    const char *help;
};

const Family VALUE_FAMILIES[5] = {
    {"sensor_poll_temperature_celsius", "Temperature at the supply monitor."},
    {"sensor_poll_voltage_volts", "Supply voltage."},
    {"sensor_poll_current_amperes", "Supply current as the monitor measured it."},
    {"sensor_poll_current_compensated_amperes", "Supply current, compensated."},
    {"sensor_poll_elapsed_seconds", "Elapsed-time counter of the monitor."},
};
const Family SENSOR_UP = {"sensor_poll_sensor_up",
                          "1 if the monitor answered, 0 if it read all ones."};
const Family BOARD_UP = {"sensor_poll_board_up",
                         "1 if the board was read, 0 if its reading failed."};
const Family LAST_CYCLE = {"sensor_poll_last_cycle_timestamp_seconds",
                           "Time of the exported reading cycle (Unix time)."};

const Family LIMIT_FAMILIES[6] = {
    {"sensor_poll_temperature_max_celsius", "Temperature warning limit of the monitor."},
    {"sensor_poll_temperature_crit_celsius", "Temperature alarm limit of the monitor."},
    {"sensor_poll_voltage_min_volts", "Lower edge of the supply's warning band."},
    {"sensor_poll_voltage_max_volts", "Upper edge of the supply's warning band."},
    {"sensor_poll_voltage_lcrit_volts", "Lower edge of the supply's alarm band."},
    {"sensor_poll_voltage_crit_volts", "Upper edge of the supply's alarm band."},
};

double limitOf(const SensorLimits &l, int family) {
    switch (family) {
    case 0:
        return l.temperatureWarn;
    case 1:
        return l.temperatureAlarm;
    case 2:
        return l.voltageWarnLow();
    case 3:
        return l.voltageWarnHigh();
    case 4:
        return l.voltageAlarmLow();
    default:
        return l.voltageAlarmHigh();
    }
}

std::string labelSet(Tags labels) {
    if (labels.empty())
        return std::string();
    std::sort(labels.begin(), labels.end());
    std::string text = "{";
    for (const auto &label : labels) {
        if (text.size() > 1)
            text += ',';
        text += label.first + "=\"" + Exposition::escape(label.second) + "\"";
    }
    return text + "}";
}

std::string_view valueOf(const Reading &reading, int family) {
    switch (family) {
    case 0:
        return reading.temperature;
    case 1:
        return reading.voltage;
    case 2:
        return reading.current;
    default:
        return reading.compensated;
    }
}

} // namespace

std::string Exposition::escape(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == '"')
            escaped += '\\';
        if (c == '\n')
            escaped += "\\n";
        else
            escaped += c;
    }
    return escaped;
}

void Exposition::familyHead(std::string &text, const char *name, const char *help) {
    text += "# HELP ";
    text += name;
    text += ' ';
    text += help;
    text += "\n# TYPE ";
    text += name;
    text += " gauge\n";
}

std::string Exposition::number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

Exposition::Exposition(const Tags &tagList) : tags(labelSet(tagList)) {
    for (int b = 0; b < BOARD_COUNT; ++b) {
        Tags board = tagList;
        board.emplace_back("board", boardName(b));
        boardLabels[b] = labelSet(board);
        for (int s = 0; s < 3; ++s) {
            Tags sensor = board;
            sensor.emplace_back("sensor", sensorName(b, s));
            sensorLabels[b][s] = labelSet(sensor);
        }
    }
}

std::string Exposition::render(const Cycle &cycle, const Limits &limits) const {
    std::string text;
    std::vector<const BoardReading *> boards;
    for (const BoardReading &b : cycle.boards)
        if (b.board >= 0 && b.board < BOARD_COUNT)
            boards.push_back(&b);
    std::sort(boards.begin(), boards.end(),
              [](const BoardReading *a, const BoardReading *b) { return a->board < b->board; });

    for (int f = 0; f < 5; ++f) {
        std::string samples;
        for (const BoardReading *b : boards) {
            if (b->failed)
                continue;
            for (int s = 0; s < 3; ++s) {
                const Reading &r = b->sensors[s];
                if (r.status != Status::Ok)
                    continue;
                samples += VALUE_FAMILIES[f].name;
                samples += sensorLabels[b->board][s];
                samples += ' ';
                if (f == 4)
                    samples += std::to_string(r.elapsed);
                else
                    samples += valueOf(r, f);
                samples += '\n';
            }
        }
        if (!samples.empty()) {
            familyHead(text, VALUE_FAMILIES[f].name, VALUE_FAMILIES[f].help);
            text += samples;
        }
    }
    std::string sensorsUp;
    for (const BoardReading *b : boards) {
        if (b->failed)
            continue;
        for (int s = 0; s < 3; ++s)
            sensorsUp += std::string(SENSOR_UP.name) + sensorLabels[b->board][s] +
                         (b->sensors[s].status == Status::Ok ? " 1\n" : " 0\n");
    }
    if (!sensorsUp.empty()) {
        familyHead(text, SENSOR_UP.name, SENSOR_UP.help);
        text += sensorsUp;
    }
    if (!boards.empty()) {
        familyHead(text, BOARD_UP.name, BOARD_UP.help);
        for (const BoardReading *b : boards)
            text +=
                std::string(BOARD_UP.name) + boardLabels[b->board] + (b->failed ? " 0\n" : " 1\n");
    }
    familyHead(text, LAST_CYCLE.name, LAST_CYCLE.help);
    text += std::string(LAST_CYCLE.name) + tags + " " + std::to_string(cycle.time) + "\n";

    // The limits beside each reading, so that a rule comparing the two
    // finds them on the same labels; a failed board or a silent monitor has
    // no reading and no limit series (board_up and sensor_up tell of it).
    for (int f = 0; f < 6; ++f) {
        std::string samples;
        for (const BoardReading *b : boards) {
            if (b->failed)
                continue;
            for (int s = 0; s < 3; ++s)
                if (b->sensors[s].status == Status::Ok)
                    samples += std::string(LIMIT_FAMILIES[f].name) + sensorLabels[b->board][s] +
                               ' ' + number(limitOf(limits.of(b->board, s), f)) + '\n';
        }
        if (!samples.empty()) {
            familyHead(text, LIMIT_FAMILIES[f].name, LIMIT_FAMILIES[f].help);
            text += samples;
        }
    }
    return text;
}

} // namespace sensor_export
