#include "prometheuswriter.h"

#include "output.h"

#include <algorithm>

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

std::string labelSet(Tags labels) {
    if (labels.empty())
        return std::string();
    std::sort(labels.begin(), labels.end());
    std::string text = "{";
    for (const auto &label : labels) {
        if (text.size() > 1)
            text += ',';
        text += label.first + "=\"" + PrometheusWriter::escape(label.second) + "\"";
    }
    return text + "}";
}

void familyHead(std::string &text, const Family &family) {
    text += "# HELP ";
    text += family.name;
    text += ' ';
    text += family.help;
    text += "\n# TYPE ";
    text += family.name;
    text += " gauge\n";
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

std::string PrometheusWriter::escape(const std::string &text) {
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

PrometheusWriter::PrometheusWriter(const std::string &file, const Tags &tags, Choice choice)
    : path(file), choice(choice), tagLabels(labelSet(tags)) {
    for (int b = 0; b < BOARD_COUNT; ++b) {
        Tags board = tags;
        board.emplace_back("board", boardName(b));
        boardLabels[b] = labelSet(board);
        for (int s = 0; s < 3; ++s) {
            Tags sensor = board;
            sensor.emplace_back("sensor", sensorName(b, s));
            sensorLabels[b][s] = labelSet(sensor);
        }
    }
}

void PrometheusWriter::cycleComplete(const Cycle &cycle) {
    if (haveCycle && choice == Choice::LatestTimeStamp && cycle.time < latest.time)
        return;
    latest = cycle;
    haveCycle = true;
    dirty = true;
}

std::string PrometheusWriter::render() const {
    std::string text;
    if (!haveCycle)
        return text;
    std::vector<const BoardReading *> boards;
    for (const BoardReading &b : latest.boards)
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
            familyHead(text, VALUE_FAMILIES[f]);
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
        familyHead(text, SENSOR_UP);
        text += sensorsUp;
    }
    if (!boards.empty()) {
        familyHead(text, BOARD_UP);
        for (const BoardReading *b : boards)
            text +=
                std::string(BOARD_UP.name) + boardLabels[b->board] + (b->failed ? " 0\n" : " 1\n");
    }
    familyHead(text, LAST_CYCLE);
    text += std::string(LAST_CYCLE.name) + tagLabels + " " + std::to_string(latest.time) + "\n";
    return text;
}

bool PrometheusWriter::publish() {
    if (!dirty)
        return failure.empty();
    dirty = false;
    std::string text = render();
    if (path.empty()) {
        Output out;
        out.write(text);
        if (!out.flush())
            failure = out.error();
    } else if (!replaceFile(path, text, failure)) {
        return false;
    }
    return failure.empty();
}

} // namespace sensor_export
