#include "jsonapi.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace sensor_export {

namespace {

using nlohmann::json;

json number(std::string_view text) {
    std::string copy(text);
    char *end = nullptr;
    double value = std::strtod(copy.c_str(), &end);
    if (copy.empty() || *end != '\0' || !std::isfinite(value))
        return nullptr;
    return value;
}

json tagObject(const Tags &tags) {
    json object = json::object();
    for (const auto &tag : tags)
        object[tag.first] = tag.second;
    return object;
}

} // namespace

JsonApi::JsonApi(const Tags &tags, const CrateLimits &limits, std::string version)
    : tags(tags), limits(limits), version(std::move(version)) {}

std::string JsonApi::status(const LiveState::Snapshot &snapshot, std::int64_t now) const {
    json out;
    out["exporter"] = {{"version", version}};
    out["tags"] = tagObject(tags);
    out["have_cycle"] = snapshot.haveCycle;
    if (!snapshot.haveCycle) {
        out["level"] = "unknown";
        out["boards"] = json::array();
        return out.dump() + "\n";
    }
    const Cycle &cycle = snapshot.cycle;
    std::int64_t age = now - cycle.time;
    out["cycle"] = {{"source", cycle.source},
                    {"run", cycle.run},
                    {"index", cycle.index},
                    {"time", cycle.time},
                    {"iso_time", cycle.isoTime},
                    {"age_seconds", age},
                    {"period_seconds", snapshot.period},
                    {"stale", LiveState::stale(age, snapshot.period)}};
    Level crate = Level::Ok;
    bool anyFailed = false;
    json boards = json::array();
    for (const BoardReading &b : cycle.boards) {
        if (b.board < 0 || b.board >= BOARD_COUNT || b.notRead)
            continue;
        json board = {{"board", boardName(b.board)}, {"failed", b.failed}};
        if (b.failed) {
            anyFailed = true;
            board["level"] = "failed";
            board["sensors"] = json::array();
            boards.push_back(board);
            continue;
        }
        Level boardLevel = Level::Ok;
        json sensors = json::array();
        for (int s = 0; s < 3; ++s) {
            const Reading &r = b.sensors[s];
            const SensorLimits &l = limits.of(b.board, s);
            json sensor = {{"sensor", sensorName(b.board, s)}};
            json limitObject = {{"temperature_warn", l.temperatureWarn},
                                {"temperature_alarm", l.temperatureAlarm},
                                {"nominal_volts", l.nominal},
                                {"voltage_warn_low", l.voltageWarnLow()},
                                {"voltage_warn_high", l.voltageWarnHigh()},
                                {"voltage_alarm_low", l.voltageAlarmLow()},
                                {"voltage_alarm_high", l.voltageAlarmHigh()}};
            sensor["limits"] = limitObject;
            if (r.status != Status::Ok) {
                sensor["status"] = "no_answer";
                sensor["level"] = "unknown";
                sensors.push_back(sensor);
                continue;
            }
            json t = number(r.temperature);
            json v = number(r.voltage);
            Level tl = t.is_number() ? l.temperatureLevel(t.get<double>()) : Level::Ok;
            Level vl = v.is_number() ? l.voltageLevel(v.get<double>()) : Level::Ok;
            Level worst = std::max(tl, vl);
            boardLevel = std::max(boardLevel, worst);
            sensor["status"] = "ok";
            sensor["level"] = levelName(worst);
            sensor["temperature_celsius"] = t;
            sensor["temperature_level"] = levelName(tl);
            sensor["voltage_volts"] = v;
            sensor["voltage_percent_of_nominal"] =
                v.is_number() ? json(v.get<double>() / l.nominal * 100) : json(nullptr);
            sensor["voltage_level"] = levelName(vl);
            sensor["current_amperes"] = number(r.current);
            sensor["current_compensated_amperes"] = number(r.compensated);
            sensor["elapsed_seconds"] = r.elapsed;
            sensors.push_back(sensor);
        }
        board["level"] = levelName(boardLevel);
        board["sensors"] = sensors;
        crate = std::max(crate, boardLevel);
        boards.push_back(board);
    }
    // Boards of this run that the last cycle did not reach (it ended at a
    // failed board before them).
    unsigned inCycle = 0;
    for (const BoardReading &b : cycle.boards)
        if (b.board >= 0 && b.board < BOARD_COUNT && !b.notRead)
            inCycle |= 1u << b.board;
    for (int b = 0; b < BOARD_COUNT; ++b)
        if ((snapshot.boardsSeen & ~inCycle & (1u << b)) != 0)
            boards.push_back({{"board", boardName(b)},
                              {"failed", false},
                              {"level", "not_read"},
                              {"sensors", json::array()}});
    out["level"] = anyFailed && crate != Level::Alarm ? "failed" : levelName(crate);
    out["boards"] = boards;
    return out.dump() + "\n";
}

std::string JsonApi::history(const History &history) const {
    std::size_t size = history.size();
    std::size_t step = (size + HISTORY_POINTS - 1) / HISTORY_POINTS;
    if (step == 0)
        step = 1;
    // The newest point always comes out: thinning counts back from it.
    std::size_t start = size == 0 ? 0 : (size - 1) % step;
    json time = json::array();
    for (std::size_t i = start; i < size; i += step)
        time.push_back(history.at(i).time);
    json series = json::array();
    static const char *const NAMES[History::VALUES] = {"temperature_celsius", "voltage_volts",
                                                       "current_compensated_amperes"};
    for (int b = 0; b < BOARD_COUNT; ++b)
        for (int s = 0; s < 3; ++s) {
            json entry = {{"board", boardName(b)}, {"sensor", sensorName(b, s)}};
            bool any = false;
            for (int v = 0; v < History::VALUES; ++v) {
                json values = json::array();
                for (std::size_t i = start; i < size; i += step) {
                    float value = history.at(i).values[b][s][v];
                    if (std::isnan(value)) {
                        values.push_back(nullptr);
                    } else {
                        values.push_back(std::round(static_cast<double>(value) * 1e6) / 1e6);
                        any = true;
                    }
                }
                entry[NAMES[v]] = values;
            }
            if (any)
                series.push_back(entry);
        }
    json out = {{"capacity_cycles", history.capacity()},
                {"cycles", size},
                {"step", step},
                {"time", time},
                {"series", series}};
    return out.dump() + "\n";
}

} // namespace sensor_export
