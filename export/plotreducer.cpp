#include "plotreducer.h"

#include <algorithm>

namespace sensor_export {

namespace {

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

PlotBucket::PlotBucket() {
    std::fill(low, low + SERIES_COUNT, std::numeric_limits<float>::infinity());
    std::fill(high, high + SERIES_COUNT, -std::numeric_limits<float>::infinity());
}

void PlotBucket::record(int series, float value) {
    const std::uint64_t bit = std::uint64_t{1} << series;
    if (!has(series)) {
        low[series] = high[series] = value;
        lowFirst |= bit;
        return;
    }
    if (value < low[series]) {
        low[series] = value;
        lowFirst &= ~bit;
    } else if (value > high[series]) {
        high[series] = value;
        lowFirst |= bit;
    }
}

void PlotBucket::merge(const PlotBucket &later) {
    if (later.empty())
        return;
    if (empty()) {
        *this = later;
        return;
    }
    restartInside = restartInside || later.restartInside || runLast != later.runFirst;
    first = std::min(first, later.first);
    last = std::max(last, later.last);
    runLast = later.runLast;
    cycles += later.cycles;
    boardsRead |= later.boardsRead;
    for (int b = 0; b < BOARD_COUNT; ++b)
        if ((later.boardsFailed >> b & 1) != 0 && (boardsFailed >> b & 1) == 0)
            failedAt[b] = later.failedAt[b];
    boardsFailed |= later.boardsFailed;
    for (int s = 0; s < SERIES_COUNT; ++s) {
        if (!later.has(s))
            continue;
        const std::uint64_t bit = std::uint64_t{1} << s;
        if (!has(s)) {
            low[s] = later.low[s];
            high[s] = later.high[s];
            lowFirst = (lowFirst & ~bit) | (later.lowFirst & bit);
            continue;
        }
        const bool lowHere = low[s] <= later.low[s];
        const bool highHere = high[s] >= later.high[s];
        if (lowHere != highHere)
            lowFirst = lowHere ? (lowFirst | bit) : (lowFirst & ~bit);
        else if (!lowHere)
            lowFirst = (lowFirst & ~bit) | (later.lowFirst & bit);
        low[s] = std::min(low[s], later.low[s]);
        high[s] = std::max(high[s], later.high[s]);
    }
}

PlotReducer::PlotReducer(std::size_t maxBuckets, std::int64_t from, std::int64_t to,
                         std::int64_t trailingSeconds)
    : limit(std::max<std::size_t>(maxBuckets, 2)), from(from), to(to), trailing(trailingSeconds) {}

std::int64_t PlotReducer::indexOf(std::int64_t time) const {
    return floorDiv(time - origin, width);
}

PlotBucket *PlotReducer::bucketFor(std::int64_t time, unsigned run, bool newCycle) {
    if (time < from || time > to)
        return nullptr;
    if (trailing > 0) {
        if (latest != std::numeric_limits<std::int64_t>::min() && time < latest - trailing)
            return nullptr;
        if (time > latest) {
            latest = time;
            dropBefore(latest - trailing);
        }
    }
    if (!started) {
        started = true;
        origin = time;
    }
    std::int64_t index = indexOf(time);
    PlotBucket *bucket = cached != nullptr && cachedIndex == index ? cached : nullptr;
    if (bucket == nullptr) {
        auto found = buckets.find(index);
        if (found == buckets.end()) {
            while (buckets.size() >= limit) {
                halve();
                index = indexOf(time);
                if (buckets.count(index) != 0)
                    break;
            }
            found = buckets.emplace(index, PlotBucket()).first;
        }
        bucket = &found->second;
        cached = bucket;
        cachedIndex = index;
    }
    if (bucket->empty()) {
        bucket->runFirst = bucket->runLast = run;
    } else if (run != bucket->runLast) {
        bucket->restartInside = true;
        bucket->runLast = run;
    }
    bucket->first = std::min(bucket->first, time);
    bucket->last = std::max(bucket->last, time);
    if (newCycle)
        ++bucket->cycles;
    return bucket;
}

void PlotReducer::halve() {
    std::map<std::int64_t, PlotBucket> merged;
    for (auto &entry : buckets) {
        auto target = merged.try_emplace(floorDiv(entry.first, 2)).first;
        target->second.merge(entry.second);
    }
    buckets.swap(merged);
    width *= 2;
    cached = nullptr;
}

void PlotReducer::dropBefore(std::int64_t time) {
    while (!buckets.empty() && buckets.begin()->second.last < time) {
        if (cached == &buckets.begin()->second)
            cached = nullptr;
        buckets.erase(buckets.begin());
    }
}

std::int64_t PlotReducer::firstTime() const {
    std::int64_t t = std::numeric_limits<std::int64_t>::max();
    for (const auto &entry : buckets)
        t = std::min(t, entry.second.first);
    return t;
}

std::int64_t PlotReducer::lastTime() const {
    std::int64_t t = std::numeric_limits<std::int64_t>::min();
    for (const auto &entry : buckets)
        t = std::max(t, entry.second.last);
    return t;
}

std::uint64_t PlotReducer::cycles() const {
    std::uint64_t n = 0;
    for (const auto &entry : buckets)
        n += entry.second.cycles;
    return n;
}

std::vector<PlotBucket> PlotReducer::columns(int count, std::int64_t x0, std::int64_t x1) const {
    std::vector<PlotBucket> result(static_cast<std::size_t>(std::max(count, 1)));
    const double span = static_cast<double>(std::max<std::int64_t>(x1 - x0, 1));
    for (const auto &entry : buckets) {
        const PlotBucket &b = entry.second;
        if (b.empty() || b.last < x0 || b.first > x1)
            continue;
        const double middle = (static_cast<double>(b.first) + static_cast<double>(b.last)) / 2;
        int column = static_cast<int>((middle - static_cast<double>(x0)) / span * count);
        column = std::min(std::max(column, 0), count - 1);
        result[static_cast<std::size_t>(column)].merge(b);
    }
    return result;
}

} // namespace sensor_export
