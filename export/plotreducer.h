#ifndef EXPORT_PLOTREDUCER_H
#define EXPORT_PLOTREDUCER_H

#include "reading.h"

#include <cstdint>
#include <limits>
#include <map>
#include <vector>

namespace sensor_export {

// What a plot draws of each monitor.
enum Quantity { TEMPERATURE = 0, SUPPLY = 1, CURRENT = 2 };
constexpr int QUANTITY_COUNT = 3;
// One series per board, monitor and quantity: 63, so that a bit mask of
// them fits 64 bits.
constexpr int SERIES_COUNT = BOARD_COUNT * 3 * QUANTITY_COUNT;
constexpr int seriesIndex(int board, int sensor, int quantity) {
    return (board * 3 + sensor) * QUANTITY_COUNT + quantity;
}

// The readings of a stretch of time, boiled down to what a pixel column can
// show: the least and greatest value of each series and which came first,
// so that a spike is kept and the line between columns runs the right way.
struct PlotBucket {
    std::int64_t first = std::numeric_limits<std::int64_t>::max(); // times of its cycles
    std::int64_t last = std::numeric_limits<std::int64_t>::min();
    unsigned runFirst = 0; // runs of its first and last cycle
    unsigned runLast = 0;
    bool restartInside = false; // a run ended and another began within it
    std::uint32_t cycles = 0;
    std::uint8_t boardsRead = 0;   // boards with a block
    std::uint8_t boardsFailed = 0; // boards whose reading failed
    std::int64_t failedAt[BOARD_COUNT] = {};
    std::uint64_t lowFirst = 0; // per series: the least value came before the greatest
    float low[SERIES_COUNT];
    float high[SERIES_COUNT];

    PlotBucket();
    bool empty() const { return cycles == 0 && boardsRead == 0 && boardsFailed == 0; }
    bool has(int series) const { return low[series] <= high[series]; }
    bool lowComesFirst(int series) const { return (lowFirst >> series & 1) != 0; }
    // A value later than those already in the bucket.
    void record(int series, float value);
    // Takes in the bucket that follows this one in time.
    void merge(const PlotBucket &later);
};

// Reduces a stream of cycles to at most a fixed number of buckets, whatever
// the length of the reports: the buckets start one second wide and double
// in width, pairs merged, whenever there would be more. Memory stays fixed
// and each reading costs the same, so a month takes thirty times a day.
// Cycles outside the window are left out; with a trailing span, the window
// ends at the latest cycle seen and what falls out of it is dropped.
class PlotReducer {
public:
    // maxBuckets: twice the pixel columns at the least, so that no column
    // of the picture is wider than a bucket.
    PlotReducer(std::size_t maxBuckets, std::int64_t from, std::int64_t to,
                std::int64_t trailingSeconds);

    // The bucket that a cycle of this time and run goes to, its count of
    // cycles taken when newCycle; null when the time is outside the window.
    // Valid until the next call.
    PlotBucket *bucketFor(std::int64_t time, unsigned run, bool newCycle);

    bool any() const { return !buckets.empty(); }
    std::size_t size() const { return buckets.size(); }
    // Time span of the cycles kept.
    std::int64_t firstTime() const;
    std::int64_t lastTime() const;
    // The buckets merged into `columns` pixel columns spanning [x0, x1]
    // (empty columns where no cycle fell).
    std::vector<PlotBucket> columns(int count, std::int64_t x0, std::int64_t x1) const;
    std::uint64_t cycles() const;
    std::int64_t bucketSeconds() const { return width; }

private:
    void halve();
    void dropBefore(std::int64_t time);
    std::int64_t indexOf(std::int64_t time) const;

    std::size_t limit;
    std::int64_t from;
    std::int64_t to;
    std::int64_t trailing;
    bool started = false;
    std::int64_t origin = 0;
    std::int64_t width = 1;
    std::int64_t latest = std::numeric_limits<std::int64_t>::min();
    std::map<std::int64_t, PlotBucket> buckets;
    std::int64_t cachedIndex = 0;
    PlotBucket *cached = nullptr;
};

} // namespace sensor_export

#endif
