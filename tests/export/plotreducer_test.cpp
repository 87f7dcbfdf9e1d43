#include "plotreducer.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

using sensor_export::PlotBucket;
using sensor_export::PlotReducer;
using sensor_export::seriesIndex;
using sensor_export::TEMPERATURE;

const int SERIES = seriesIndex(1, 0, TEMPERATURE);
constexpr std::int64_t NO_LIMIT = INT64_MAX;

// Cycles one second apart from time 0, one value each.
template <typename Value> void feed(PlotReducer &reducer, std::int64_t cycles, Value value) {
    for (std::int64_t t = 0; t < cycles; ++t)
        if (PlotBucket *bucket = reducer.bucketFor(t, 1, true))
            bucket->record(SERIES, value(t));
}

TEST(PlotReducerTest, ASpikeIsKeptAndTheBucketsStayFew) {
    PlotReducer reducer(400, -NO_LIMIT, NO_LIMIT, 0);
    feed(reducer, 1000000, [](std::int64_t t) { return t == 654321 ? 9.0f : 1.0f; });
    EXPECT_LE(reducer.size(), 400u);
    EXPECT_GE(reducer.size(), 200u) << "no coarser than needed";
    EXPECT_EQ(1000000u, reducer.cycles());
    std::vector<PlotBucket> columns = reducer.columns(200, 0, 999999);
    int spikes = 0;
    for (const PlotBucket &c : columns) {
        ASSERT_TRUE(c.has(SERIES));
        EXPECT_EQ(1.0f, c.low[SERIES]);
        spikes += c.high[SERIES] == 9.0f;
    }
    EXPECT_EQ(1, spikes);
    EXPECT_EQ(130, std::find_if(columns.begin(), columns.end(), [](const PlotBucket &c) {
                       return c.high[SERIES] == 9.0f;
                   }) - columns.begin());
}

TEST(PlotReducerTest, EachColumnKnowsWhetherItsLeastValueCameFirst) {
    struct Case {
        const char *shape;
        float (*value)(std::int64_t);
        bool lowFirst;
    };
    const Case cases[] = {
        {"rising", [](std::int64_t t) { return static_cast<float>(t); }, true},
        {"falling", [](std::int64_t t) { return static_cast<float>(-t); }, false},
        {"a dip then a peak",
         [](std::int64_t t) { return t == 200   ? -5.0f
                                     : t == 700 ? 5.0f
                                                : 0.0f; }, true},
        {"a peak then a dip",
         [](std::int64_t t) { return t == 200   ? 5.0f
                                     : t == 700 ? -5.0f
                                                : 0.0f; }, false},
    };
    for (const Case &c : cases) {
        PlotReducer reducer(64, -NO_LIMIT, NO_LIMIT, 0);
        feed(reducer, 1000, c.value);
        PlotBucket whole = reducer.columns(1, 0, 999)[0];
        EXPECT_EQ(c.lowFirst, whole.lowComesFirst(SERIES)) << c.shape;
    }
}

TEST(PlotReducerTest, WindowAndTrailingSpan) {
    PlotReducer window(64, 100, 199, 0);
    feed(window, 1000, [](std::int64_t) { return 1.0f; });
    EXPECT_EQ(100u, window.cycles());
    EXPECT_EQ(100, window.firstTime());
    EXPECT_EQ(199, window.lastTime());

    // The last 100 s of a long stream: what falls out is dropped, the
    // buckets stay as fine as the span needs.
    PlotReducer trailing(64, -NO_LIMIT, NO_LIMIT, 100);
    feed(trailing, 100000, [](std::int64_t) { return 1.0f; });
    EXPECT_EQ(99999, trailing.lastTime());
    EXPECT_GE(trailing.firstTime(), 99999 - 100 - trailing.bucketSeconds());
    EXPECT_LE(trailing.bucketSeconds(), 4);
    EXPECT_LE(trailing.cycles(), 101u + static_cast<std::uint64_t>(trailing.bucketSeconds()));
}

TEST(PlotReducerTest, ARestartInsideAColumnIsMarked) {
    PlotReducer reducer(64, -NO_LIMIT, NO_LIMIT, 0);
    for (std::int64_t t = 0; t < 100; ++t)
        reducer.bucketFor(t, t < 50 ? 1 : 2, true)->record(SERIES, 1.0f);
    std::vector<PlotBucket> two = reducer.columns(2, 0, 99);
    EXPECT_FALSE(two[0].restartInside);
    EXPECT_FALSE(two[1].restartInside);
    EXPECT_EQ(1u, two[0].runLast);
    EXPECT_EQ(2u, two[1].runFirst);
    std::vector<PlotBucket> one = reducer.columns(1, 0, 99);
    EXPECT_TRUE(one[0].restartInside);
    EXPECT_EQ(1u, one[0].runFirst);
    EXPECT_EQ(2u, one[0].runLast);
}

} // namespace
