#ifndef EXPORT_HISTORY_H
#define EXPORT_HISTORY_H

#include "reading.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sensor_export {

// The recent values of every monitor, one point per cycle, in a ring of a
// fixed number of cycles: memory stays the same however long it runs (about
// 260 bytes a cycle: 24 hours at a 10 s period are 2.2 MiB).
class History {
public:
    enum Value { TEMPERATURE, VOLTAGE, CURRENT, VALUES }; // current: compensated
    struct Point {
        std::int64_t time = 0;
        // NaN where a board failed or a monitor did not answer, or a
        // board was not in the cycle.
        float values[BOARD_COUNT][3][VALUES];
    };
    // The smallest and largest value of one time slot of a chart.
    struct Slot {
        bool any = false;
        bool missing = false; // a cycle in it had no value (failed board, silent monitor)
        float low = 0;
        float high = 0;
    };

    explicit History(std::size_t capacity);

    // A new cycle, or the last one again (completed again by a late board):
    // replaced then, not added.
    void add(const Cycle &cycle, bool sameAsLast);
    std::size_t size() const { return count; }
    std::size_t capacity() const { return limit; }
    // 0 is the oldest point.
    const Point &at(std::size_t index) const { return ring[(first + index) % limit]; }

    // One value of one monitor over the whole ring, cut into slots of equal
    // time: a chart of a fixed number of points however long the history.
    std::vector<Slot> slots(int board, int sensor, Value value, std::size_t slotCount) const;

    static float parse(std::string_view number);

private:
    std::size_t limit;
    std::vector<Point> ring;
    std::size_t first = 0;
    std::size_t count = 0;
};

} // namespace sensor_export

#endif
