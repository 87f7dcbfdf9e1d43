// What --listen serves, without a socket: the limit gauges of the
// exposition, the history ring, the live state's period and staleness, the
// status page and the JSON, all on a clock the test sets.
#include "boardtiles.h"
#include "cratelimits.h"
#include "exposition.h"
#include "history.h"
#include "jsonapi.h"
#include "livestate.h"
#include "options.h"
#include "statuspage.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <regex>
#include <sstream>

using namespace sensor_export;

namespace {

constexpr std::int64_t T0 = 1797098443;

Reading reading(const std::string &t, const std::string &v, const std::string &k = "0.248208") {
    Reading r;
    r.temperature.assign(t);
    r.voltage.assign(v);
    r.current.assign("0.000002");
    r.compensated.assign(k);
    r.elapsed = 3600;
    return r;
}

BoardReading board(int number, const std::string &t5 = "31.500000",
                   const std::string &v5 = "5.020000") {
    BoardReading b;
    b.board = number;
    b.sensors[0] = reading(t5, v5);
    b.sensors[1] = reading("30.250000", "3.290000");
    b.sensors[2] = reading("29.062500", number == NUV_BOARD ? "3.290000" : "1.810000");
    return b;
}

// KEP0 sound, KEP1 over its temperature alarm, KEP2 failed, KEP3 with a
// supply in its warning band and a silent monitor, NUV sound.
Cycle crate(std::int64_t time, std::uint32_t index = 0) {
    Cycle c;
    c.source = "r.txt";
    c.run = 1;
    c.index = index;
    c.time = time;
    c.isoTime = "2026-12-12T18:00:43+00:00";
    BoardReading failed;
    failed.board = 2;
    failed.failed = true;
    BoardReading warm = board(3, "35.000000", "4.840000");
    warm.sensors[1].status = Status::NoAnswer;
    c.boards = {board(0), board(1, "61.500000"), failed, warm, board(NUV_BOARD)};
    return c;
}

CrateLimits limitsFrom(const std::string &text) {
    CrateLimits limits;
    std::istringstream in(text);
    std::string error;
    EXPECT_TRUE(limits.parse(in, "limits.conf", error)) << error;
    return limits;
}

std::size_t count(const std::string &text, const std::string &part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(ExpositionLimits, EachReadingHasItsOwnLimitsOnItsOwnLabels) {
    Exposition exposition(Tags{{"crate", "3"}});
    CrateLimits limits = limitsFrom("[KEP1]\ntemperature_alarm = 65\n[KEP0 5.0]\n"
                                    "supply_warn_percent = 2\n");
    std::string text = exposition.render(crate(T0), limits);
    const char *const expected[] = {
        "# TYPE sensor_poll_temperature_max_celsius gauge\n",
        "sensor_poll_temperature_max_celsius{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 50\n",
        "sensor_poll_temperature_crit_celsius{board=\"KEP1\",crate=\"3\",sensor=\"1.8\"} 65\n",
        "sensor_poll_temperature_crit_celsius{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} 60\n",
        "sensor_poll_voltage_min_volts{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 4.9\n",
        "sensor_poll_voltage_max_volts{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 5.1\n",
        "sensor_poll_voltage_min_volts{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} 3.201\n",
        "sensor_poll_voltage_lcrit_volts{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} 1.71\n",
        "sensor_poll_voltage_crit_volts{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 3.465\n",
    };
    for (const char *line : expected)
        EXPECT_EQ(1u, count(text, line)) << line << text;
    // No limit without a reading: the failed board and the silent monitor.
    EXPECT_EQ(0u, count(text, "_max_celsius{board=\"KEP2\""));
    EXPECT_EQ(0u, count(text, "_volts{board=\"KEP3\",crate=\"3\",sensor=\"3.3\"}"));
    EXPECT_EQ(1u, count(text, "_crit_volts{board=\"KEP3\",crate=\"3\",sensor=\"5.0\"}"));
    // 4 boards read, 11 monitors answering: 11 samples of each limit family.
    for (const char *family :
         {"sensor_poll_temperature_max_celsius{", "sensor_poll_temperature_crit_celsius{",
          "sensor_poll_voltage_min_volts{", "sensor_poll_voltage_max_volts{",
          "sensor_poll_voltage_lcrit_volts{", "sensor_poll_voltage_crit_volts{"})
        EXPECT_EQ(11u, count(text, family)) << family;
}

TEST(HistoryRing, KeepsTheNewestCyclesAndReplacesACycleCompletedAgain) {
    History history(3);
    for (int i = 0; i < 5; ++i)
        history.add(crate(T0 + std::int64_t{10} * i, static_cast<std::uint32_t>(i)), false);
    ASSERT_EQ(3u, history.size());
    EXPECT_EQ(T0 + 20, history.at(0).time);
    EXPECT_EQ(T0 + 40, history.at(2).time);
    Cycle again = crate(T0 + 40, 4);
    again.boards[0].sensors[0].temperature.assign("44.000000");
    history.add(again, true);
    ASSERT_EQ(3u, history.size());
    EXPECT_EQ(44.0f, history.at(2).values[0][0][History::TEMPERATURE]);
    // A failed board, a silent monitor and a board not in the crate: no value.
    EXPECT_TRUE(std::isnan(history.at(2).values[2][0][History::TEMPERATURE]));
    EXPECT_TRUE(std::isnan(history.at(2).values[3][1][History::VOLTAGE]));
    EXPECT_TRUE(std::isnan(history.at(2).values[5][0][History::CURRENT]));
    EXPECT_EQ(4.84f, history.at(2).values[3][0][History::VOLTAGE]);
}

TEST(HistoryRing, SlotsHoldTheLowAndHighOfTheirTime) {
    History history(100);
    const char *const temperatures[] = {"30.0", "31.0", "40.0", "32.0", "35.0"};
    for (int i = 0; i < 5; ++i) {
        Cycle c = crate(T0 + std::int64_t{10} * i, static_cast<std::uint32_t>(i));
        c.boards[0].sensors[0].temperature.assign(temperatures[i]);
        history.add(c, false);
    }
    std::vector<History::Slot> slots = history.slots(0, 0, History::TEMPERATURE, 3);
    ASSERT_EQ(3u, slots.size());
    EXPECT_EQ(30.0f, slots[0].low);
    EXPECT_EQ(31.0f, slots[0].high);
    EXPECT_EQ(32.0f, slots[1].low);
    EXPECT_EQ(40.0f, slots[1].high);
    EXPECT_EQ(35.0f, slots[2].low);
    EXPECT_FALSE(history.slots(2, 0, History::TEMPERATURE, 3)[1].any);
}

TEST(LiveStateTest, PeriodFromTheLastTwoCyclesOfARunAndStaleAfterThreePeriods) {
    LiveState state(10);
    state.cycleComplete(crate(T0, 0));
    EXPECT_EQ(0, state.snapshot().period);
    state.cycleComplete(crate(T0 + 10, 1));
    state.cycleComplete(crate(T0 + 10, 1)); // completed again by a late board
    LiveState::Snapshot s = state.snapshot();
    EXPECT_EQ(10, s.period);
    EXPECT_EQ(3u, s.version);
    EXPECT_EQ(2u, state.withState(
                      [](const LiveState::Snapshot &, const History &h) { return h.size(); }));
    Cycle nextRun = crate(T0 + 100, 0);
    nextRun.run = 2;
    state.cycleComplete(nextRun); // a new run does not make a period of the gap
    EXPECT_EQ(10, state.snapshot().period);

    struct Case {
        std::int64_t age, period;
        bool stale;
    };
    const Case cases[] = {{30, 10, false},  {31, 10, true},  {30, 2, false},  {31, 2, true},
                          {180, 60, false}, {181, 60, true}, {300, 0, false}, {301, 0, true}};
    for (const Case &c : cases)
        EXPECT_EQ(c.stale, LiveState::stale(c.age, c.period)) << c.age << " " << c.period;
}

TEST(StatusPageTest, MarksEachValueBeyondALimitInWordsAndEachBoardByItsWorst) {
    CrateLimits limits;
    LiveState state(100);
    state.cycleComplete(crate(T0 - 10, 0));
    state.cycleComplete(crate(T0, 1));
    StatusPage page(Tags{{"crate", "3"}}, limits);
    std::string html = state.withState(
        [&](const LiveState::Snapshot &s, const History &h) { return page.render(s, h, T0 + 5); });
    auto found = boardTiles(html);
    ASSERT_EQ(5u, found.size()) << html;
    EXPECT_EQ("ok", found["KEP0"].first);
    EXPECT_EQ("alarm", found["KEP1"].first);
    EXPECT_EQ("failed", found["KEP2"].first);
    EXPECT_EQ("warn", found["KEP3"].first);
    EXPECT_EQ("ok", found["NUV"].first);
    EXPECT_NE(std::string::npos, found["KEP1"].second.find("61.50 &deg;C <b>ALARM</b>"));
    EXPECT_NE(std::string::npos, found["KEP2"].second.find("FAILED"));
    EXPECT_NE(std::string::npos, found["KEP3"].second.find("4.840 V (96.8 %) <b>WARN</b>"));
    EXPECT_NE(std::string::npos, found["KEP3"].second.find("NO ANSWER"));
    for (const char *quiet : {"KEP0", "NUV"}) {
        EXPECT_EQ(std::string::npos, found[quiet].second.find("ALARM")) << quiet;
        EXPECT_EQ(std::string::npos, found[quiet].second.find("WARN")) << quiet;
    }
    EXPECT_NE(std::string::npos, html.find("data-state=\"fresh\""));
    EXPECT_NE(std::string::npos, html.find("1 ALARM, 1 WARN, 1 board FAILED, 1 monitor NOT"));
    EXPECT_NE(std::string::npos, html.find("<title>Crate 3 - sensor_export</title>"));
    EXPECT_NE(std::string::npos, html.find("<meta http-equiv=\"refresh\" content=\"10\">"));
    // Self-contained: nothing is fetched (the SVG namespace is a name only).
    EXPECT_EQ(std::string::npos, html.find("<script"));
    EXPECT_EQ(std::string::npos, html.find("src="));
    EXPECT_EQ(std::string::npos, html.find("<link"));
    EXPECT_EQ(count(html, "http://"), count(html, "xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(StatusPageTest, SaysWhenTheCrateIsStaleOrNotReadYet) {
    CrateLimits limits;
    LiveState state(100);
    StatusPage page(Tags{}, limits);
    auto render = [&](std::int64_t now) {
        return state.withState(
            [&](const LiveState::Snapshot &s, const History &h) { return page.render(s, h, now); });
    };
    EXPECT_NE(std::string::npos, render(T0).find("data-state=\"waiting\""));
    state.cycleComplete(crate(T0 - 10, 0));
    state.cycleComplete(crate(T0, 1));
    EXPECT_NE(std::string::npos, render(T0 + 30).find("data-state=\"fresh\""));
    std::string stale = render(T0 + 31);
    EXPECT_NE(std::string::npos, stale.find("data-state=\"stale\""));
    EXPECT_NE(std::string::npos, stale.find("STALE, no new cycle for longer than 30 s"));
}

TEST(StatusPageTest, StaysSmallWithAFullCrateAndAFullDayOfHistory) {
    CrateLimits limits;
    LiveState state(8640);
    for (std::uint32_t i = 0; i < 8640; ++i) {
        Cycle c;
        c.source = "r.txt";
        c.run = 1;
        c.index = i;
        c.time = T0 + 10 * static_cast<std::int64_t>(i);
        for (int b = 0; b < BOARD_COUNT; ++b) {
            char t[16];
            std::snprintf(t, sizeof t, "%.6f", 30 + 25 * std::sin(i / 300.0 + b));
            c.boards.push_back(board(b, t));
        }
        state.cycleComplete(c);
    }
    StatusPage page(Tags{{"crate", "3"}}, limits);
    std::string html = state.withState([&](const LiveState::Snapshot &s, const History &h) {
        return page.render(s, h, T0 + 86400);
    });
    EXPECT_EQ(7u, boardTiles(html).size());
    EXPECT_LT(html.size(), 300u * 1024) << html.size();
    std::printf("status page with 7 boards and 8640 cycles: %zu bytes\n", html.size());
}

TEST(JsonApiTest, StatusGivesEachValueItsLimitsAndLevel) {
    CrateLimits limits;
    LiveState state(10);
    state.cycleComplete(crate(T0, 0));
    JsonApi api(Tags{{"crate", "3"}}, limits, "1.2.3");
    auto status = nlohmann::json::parse(api.status(state.snapshot(), T0 + 7));
    EXPECT_EQ("3", status["tags"]["crate"]);
    EXPECT_EQ(7, status["cycle"]["age_seconds"]);
    EXPECT_EQ(false, status["cycle"]["stale"]);
    EXPECT_EQ("alarm", status["level"]);
    ASSERT_EQ(5u, status["boards"].size());
    EXPECT_EQ("alarm", status["boards"][1]["level"]);
    EXPECT_EQ("alarm", status["boards"][1]["sensors"][0]["temperature_level"]);
    EXPECT_EQ(61.5, status["boards"][1]["sensors"][0]["temperature_celsius"]);
    EXPECT_EQ(60, status["boards"][1]["sensors"][0]["limits"]["temperature_alarm"]);
    EXPECT_EQ("failed", status["boards"][2]["level"]);
    EXPECT_EQ("no_answer", status["boards"][3]["sensors"][1]["status"]);
    EXPECT_EQ("warn", status["boards"][3]["sensors"][0]["voltage_level"]);
    EXPECT_EQ(3.3, status["boards"][4]["sensors"][2]["limits"]["nominal_volts"]);

    // The run ends at KEP2 in the next cycle: KEP3 and NUV are not read.
    Cycle ended = crate(T0 + 10, 1);
    ended.boards.resize(3);
    state.cycleComplete(ended);
    status = nlohmann::json::parse(api.status(state.snapshot(), T0 + 12));
    ASSERT_EQ(5u, status["boards"].size());
    EXPECT_EQ("KEP3", status["boards"][3]["board"]);
    EXPECT_EQ("not_read", status["boards"][3]["level"]);
    EXPECT_EQ("not_read", status["boards"][4]["level"]);
}

TEST(JsonApiTest, HistoryIsThinnedToAFixedNumberOfPointsEndingWithTheNewest) {
    CrateLimits limits;
    LiveState state(5000);
    for (std::uint32_t i = 0; i < 5000; ++i)
        state.cycleComplete(crate(T0 + 10 * static_cast<std::int64_t>(i), i));
    JsonApi api(Tags{}, limits, "1");
    auto history = nlohmann::json::parse(state.withState(
        [&](const LiveState::Snapshot &, const History &h) { return api.history(h); }));
    EXPECT_EQ(5000, history["cycles"]);
    EXPECT_EQ(4, history["step"]);
    ASSERT_EQ(1250u, history["time"].size());
    EXPECT_EQ(T0 + 49990, history["time"].back());
    // Only monitors that gave values: not the failed KEP2, the silent KEP3
    // 3.3, nor KEP4 and KEP5, which the crate does not have.
    ASSERT_EQ(11u, history["series"].size());
    EXPECT_EQ("KEP1", history["series"][3]["board"]);
    EXPECT_EQ(61.5, history["series"][3]["temperature_celsius"].back());
    EXPECT_EQ("KEP3", history["series"][7]["board"]);
    EXPECT_EQ("1.8", history["series"][7]["sensor"]);
}

TEST(ListenOptions, AddressPortAndTheirErrors) {
    struct Case {
        std::vector<std::string> args;
        bool run;
        std::string host;
        unsigned port;
    };
    const Case cases[] = {
        {{"--listen", ":19496"}, true, "", 19496},
        {{"--listen", "127.0.0.1:8000"}, true, "127.0.0.1", 8000},
        {{"--listen", "127.0.0.1"}, true, "127.0.0.1", 19496},
        {{"--listen", ""}, true, "", 19496},
        {{"--listen", "[::1]:9100"}, true, "::1", 9100},
        {{"--listen", "[::1]"}, true, "::1", 19496},
        {{"-l", ":0"}, true, "", 0},
        {{"--listen", ":65536"}, false, "", 0},
        {{"--listen", ":"}, false, "", 0},
        {{"--listen", "::1:80"}, false, "", 0},
        {{"--listen", "[::1"}, false, "", 0},
        {{"--listen", ":http"}, false, "", 0},
        {{"--listen", ":19496", "--format", "csv"}, false, "", 0},
        {{"--listen", ":19496", "--output", "x"}, false, "", 0},
        {{"--history", "10"}, false, "", 0},
        {{"--limits", "l.conf", "--format", "csv"}, false, "", 0},
    };
    for (const Case &c : cases) {
        std::vector<std::string> words = {"sensor_export"};
        words.insert(words.end(), c.args.begin(), c.args.end());
        words.emplace_back("r.txt");
        std::vector<char *> argv;
        argv.reserve(words.size() + 1);
        for (std::string &w : words)
            argv.push_back(&w[0]);
        argv.push_back(nullptr);
        std::fflush(stderr);
        CommandLine line = parseCommandLine(static_cast<int>(words.size()), argv.data());
        EXPECT_EQ(c.run, line.run) << words[1] << " " << words[2];
        if (c.run && line.run) {
            EXPECT_TRUE(line.options.listen);
            EXPECT_EQ(c.host, line.options.listenHost);
            EXPECT_EQ(c.port, line.options.listenPort);
        }
    }
}

} // namespace
