#include "influxwriter.h"

#include <algorithm>
#include <charconv>

namespace sensor_export {

std::string InfluxWriter::escape(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        if (c == ',' || c == '=' || c == ' ')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

InfluxWriter::InfluxWriter(Output &output, const Tags &tags) : out(output) {
    for (int b = 0; b < BOARD_COUNT; ++b) {
        for (int s = 0; s < 3; ++s) {
            Tags all = tags;
            all.emplace_back("board", boardName(b));
            all.emplace_back("sensor", sensorName(b, s));
            std::sort(all.begin(), all.end());
            std::string &key = seriesKey[b][s];
            key = "sensor_poll";
            for (const auto &tag : all)
                key += "," + escape(tag.first) + "=" + escape(tag.second);
        }
    }
}

void InfluxWriter::board(const Cycle &cycle, const BoardReading &board) {
    if (board.failed)
        return;
    if (!haveCycle || cycle.run != cycleRun || cycle.index != cycleIndex) {
        sameSecond = haveCycle && cycle.time == cycleSecond ? sameSecond + 1 : 0;
        haveCycle = true;
        cycleRun = cycle.run;
        cycleIndex = cycle.index;
        cycleSecond = cycle.time;
    }
    char stamp[24];
    auto end = std::to_chars(stamp, stamp + sizeof stamp,
                             static_cast<std::int64_t>(cycle.time) * 1000000000LL + sameSecond);
    for (int s = 0; s < 3; ++s) {
        const Reading &r = board.sensors[s];
        if (r.status != Status::Ok)
            continue;
        line = seriesKey[board.board][s];
        line += " temperature=";
        line += r.temperature;
        line += ",voltage=";
        line += r.voltage;
        line += ",current=";
        line += r.current;
        line += ",current_compensated=";
        line += r.compensated;
        line += ",elapsed=";
        line += std::to_string(r.elapsed);
        line += "i ";
        line.append(stamp, end.ptr);
        line += '\n';
        out.write(line);
    }
}

} // namespace sensor_export
