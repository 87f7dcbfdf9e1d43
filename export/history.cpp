#include "history.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace sensor_export {

History::History(std::size_t capacity) : limit(capacity == 0 ? 1 : capacity) {
    // Reserved, not filled: the pages are touched only as the ring fills.
    ring.reserve(limit);
}

float History::parse(std::string_view number) {
    std::string text(number);
    char *end = nullptr;
    float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0')
        return std::numeric_limits<float>::quiet_NaN();
    return value;
}

void History::add(const Cycle &cycle, bool sameAsLast) {
    Point point;
    point.time = cycle.time;
    for (auto &board : point.values)
        for (auto &sensor : board)
            for (float &value : sensor)
                value = std::numeric_limits<float>::quiet_NaN();
    for (const BoardReading &b : cycle.boards) {
        if (b.failed || b.board < 0 || b.board >= BOARD_COUNT)
            continue;
        for (int s = 0; s < 3; ++s) {
            const Reading &r = b.sensors[s];
            if (r.status != Status::Ok)
                continue;
            point.values[b.board][s][TEMPERATURE] = parse(r.temperature);
            point.values[b.board][s][VOLTAGE] = parse(r.voltage);
            point.values[b.board][s][CURRENT] = parse(r.compensated);
        }
    }
    if (sameAsLast && count > 0) {
        ring[(first + count - 1) % limit] = point;
    } else if (ring.size() < limit) {
        ring.push_back(point);
        ++count;
    } else {
        ring[first] = point;
        first = (first + 1) % limit;
    }
}

std::vector<History::Slot> History::slots(int board, int sensor, Value value,
                                          std::size_t slotCount) const {
    std::vector<Slot> result(slotCount);
    if (count == 0 || slotCount == 0)
        return result;
    std::int64_t from = at(0).time;
    std::int64_t to = at(count - 1).time;
    double span = static_cast<double>(to - from);
    for (std::size_t i = 0; i < count; ++i) {
        const Point &p = at(i);
        float v = p.values[board][sensor][value];
        // Points out of order (a clock set back) are put at the edges.
        double where = span > 0 ? static_cast<double>(p.time - from) / span : 1.0;
        where = where < 0 ? 0 : where > 1 ? 1 : where;
        std::size_t index = static_cast<std::size_t>(where * static_cast<double>(slotCount - 1));
        Slot &slot = result[index];
        if (std::isnan(v)) {
            slot.missing = true;
            continue;
        }
        if (!slot.any) {
            slot.any = true;
            slot.low = slot.high = v;
        } else {
            slot.low = std::min(slot.low, v);
            slot.high = std::max(slot.high, v);
        }
    }
    return result;
}

} // namespace sensor_export
