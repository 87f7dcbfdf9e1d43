// Each format's exact text for a small set of cycles.
#include "programrun.h"

#include "csvwriter.h"
#include "influxwriter.h"
#include "output.h"
#include "prometheuswriter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sensor_export;

namespace {

Reading reading(const char *t, const char *v, const char *c, const char *k, std::uint32_t s) {
    Reading r;
    r.temperature.assign(t);
    r.voltage.assign(v);
    r.current.assign(c);
    r.compensated.assign(k);
    r.elapsed = s;
    return r;
}

Reading noAnswer() {
    Reading r = reading("-0.031250", "655.349976", "0.000049", "4.979367", 4294967295u);
    r.status = Status::NoAnswer;
    return r;
}

// A cycle with a whole readout board, a timing board with a silent monitor
// and a failed board.
Cycle sampleCycle() {
    Cycle c;
    c.source = "r.txt";
    c.run = 2;
    c.index = 7;
    c.time = 1797098443;
    c.isoTime = "2026-12-12T18:00:43+00:00";
    BoardReading kep;
    kep.board = 0;
    kep.sensors[0] = reading("31.500000", "5.020000", "0.000002", "0.248208", 3600);
    kep.sensors[1] = reading("-4.500000", "3.290000", "-0.000000", "-0.024334", 2147483648u);
    kep.sensors[2] = reading("29.062500", "1.810000", "0.000001", "0.058402", 4294967295u);
    BoardReading timing;
    timing.board = NUV_BOARD;
    timing.sensors[0] = reading("37.250000", "5.020000", "0.000002", "0.194673", 614);
    timing.sensors[1] = noAnswer();
    timing.sensors[2] = reading("35.875000", "3.290000", "0.000000", "0.043801", 615);
    BoardReading failed;
    failed.board = 3;
    failed.failed = true;
    c.boards = {kep, failed, timing};
    return c;
}

// Feeds the cycle's boards and its completion to a writer, as the reader does.
void play(Writer &writer, const Cycle &cycle) {
    Cycle growing = cycle;
    growing.boards.clear();
    for (const BoardReading &b : cycle.boards) {
        growing.boards.push_back(b);
        writer.board(growing, b);
    }
    writer.cycleComplete(growing);
}

TEST(CsvWriterTest, OneRowPerReadingWithItsStatus) {
    TempDir dir;
    {
        Output out(dir.file("out.csv"));
        CsvWriter csv(out);
        play(csv, sampleCycle());
        ASSERT_TRUE(csv.publish());
    }
    EXPECT_EQ("time,run,cycle,board,sensor,status,temperature_celsius,voltage_volts,"
              "current_amperes,current_compensated_amperes,elapsed_seconds\r\n"
              "2026-12-12T18:00:43+00:00,2,7,KEP0,5.0,ok,31.500000,5.020000,0.000002,0.248208,"
              "3600\r\n"
              "2026-12-12T18:00:43+00:00,2,7,KEP0,3.3,ok,-4.500000,3.290000,-0.000000,-0.024334,"
              "2147483648\r\n"
              "2026-12-12T18:00:43+00:00,2,7,KEP0,1.8,ok,29.062500,1.810000,0.000001,0.058402,"
              "4294967295\r\n"
              "2026-12-12T18:00:43+00:00,2,7,KEP3,,board_failed,,,,,\r\n"
              "2026-12-12T18:00:43+00:00,2,7,NUV,5.0,ok,37.250000,5.020000,0.000002,0.194673,"
              "614\r\n"
              "2026-12-12T18:00:43+00:00,2,7,NUV,3.3,no_answer,,,,,\r\n"
              "2026-12-12T18:00:43+00:00,2,7,NUV,TTC,ok,35.875000,3.290000,0.000000,0.043801,"
              "615\r\n",
              dir.read("out.csv"));
}

TEST(InfluxWriterTest, PointsOnlyForAnsweringMonitorsWithSortedEscapedTags) {
    TempDir dir;
    {
        Output out(dir.file("out.lp"));
        InfluxWriter influx(out, {{"crate", "3"}, {"site", "hall A,b=c"}, {"a", "x"}});
        play(influx, sampleCycle());
        ASSERT_TRUE(influx.publish());
    }
    const std::string tags = "a=x,board=";
    EXPECT_EQ("sensor_poll,a=x,board=KEP0,crate=3,sensor=5.0,site=hall\\ A\\,b\\=c "
              "temperature=31.500000,voltage=5.020000,current=0.000002,"
              "current_compensated=0.248208,elapsed=3600i 1797098443000000000\n"
              "sensor_poll,a=x,board=KEP0,crate=3,sensor=3.3,site=hall\\ A\\,b\\=c "
              "temperature=-4.500000,voltage=3.290000,current=-0.000000,"
              "current_compensated=-0.024334,elapsed=2147483648i 1797098443000000000\n"
              "sensor_poll,a=x,board=KEP0,crate=3,sensor=1.8,site=hall\\ A\\,b\\=c "
              "temperature=29.062500,voltage=1.810000,current=0.000001,"
              "current_compensated=0.058402,elapsed=4294967295i 1797098443000000000\n"
              "sensor_poll,a=x,board=NUV,crate=3,sensor=5.0,site=hall\\ A\\,b\\=c "
              "temperature=37.250000,voltage=5.020000,current=0.000002,"
              "current_compensated=0.194673,elapsed=614i 1797098443000000000\n"
              "sensor_poll,a=x,board=NUV,crate=3,sensor=TTC,site=hall\\ A\\,b\\=c "
              "temperature=35.875000,voltage=3.290000,current=0.000000,"
              "current_compensated=0.043801,elapsed=615i 1797098443000000000\n",
              dir.read("out.lp"));
}

const char *const PROMETHEUS_SAMPLE =
    "# HELP sensor_poll_temperature_celsius Temperature at the supply monitor.\n"
    "# TYPE sensor_poll_temperature_celsius gauge\n"
    "sensor_poll_temperature_celsius{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 31.500000\n"
    "sensor_poll_temperature_celsius{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} -4.500000\n"
    "sensor_poll_temperature_celsius{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} 29.062500\n"
    "sensor_poll_temperature_celsius{board=\"NUV\",crate=\"3\",sensor=\"5.0\"} 37.250000\n"
    "sensor_poll_temperature_celsius{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 35.875000\n"
    "# HELP sensor_poll_voltage_volts Supply voltage.\n"
    "# TYPE sensor_poll_voltage_volts gauge\n"
    "sensor_poll_voltage_volts{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 5.020000\n"
    "sensor_poll_voltage_volts{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} 3.290000\n"
    "sensor_poll_voltage_volts{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} 1.810000\n"
    "sensor_poll_voltage_volts{board=\"NUV\",crate=\"3\",sensor=\"5.0\"} 5.020000\n"
    "sensor_poll_voltage_volts{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 3.290000\n"
    "# HELP sensor_poll_current_amperes Supply current as the monitor measured it.\n"
    "# TYPE sensor_poll_current_amperes gauge\n"
    "sensor_poll_current_amperes{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 0.000002\n"
    "sensor_poll_current_amperes{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} -0.000000\n"
    "sensor_poll_current_amperes{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} 0.000001\n"
    "sensor_poll_current_amperes{board=\"NUV\",crate=\"3\",sensor=\"5.0\"} 0.000002\n"
    "sensor_poll_current_amperes{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 0.000000\n"
    "# HELP sensor_poll_current_compensated_amperes Supply current, compensated.\n"
    "# TYPE sensor_poll_current_compensated_amperes gauge\n"
    "sensor_poll_current_compensated_amperes{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} "
    "0.248208\n"
    "sensor_poll_current_compensated_amperes{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} "
    "-0.024334\n"
    "sensor_poll_current_compensated_amperes{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} "
    "0.058402\n"
    "sensor_poll_current_compensated_amperes{board=\"NUV\",crate=\"3\",sensor=\"5.0\"} "
    "0.194673\n"
    "sensor_poll_current_compensated_amperes{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} "
    "0.043801\n"
    "# HELP sensor_poll_elapsed_seconds Elapsed-time counter of the monitor.\n"
    "# TYPE sensor_poll_elapsed_seconds gauge\n"
    "sensor_poll_elapsed_seconds{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 3600\n"
    "sensor_poll_elapsed_seconds{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} 2147483648\n"
    "sensor_poll_elapsed_seconds{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} 4294967295\n"
    "sensor_poll_elapsed_seconds{board=\"NUV\",crate=\"3\",sensor=\"5.0\"} 614\n"
    "sensor_poll_elapsed_seconds{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 615\n"
    "# HELP sensor_poll_sensor_up 1 if the monitor answered, 0 if it read all ones.\n"
    "# TYPE sensor_poll_sensor_up gauge\n"
    "sensor_poll_sensor_up{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 1\n"
    "sensor_poll_sensor_up{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} 1\n"
    "sensor_poll_sensor_up{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} 1\n"
    "sensor_poll_sensor_up{board=\"NUV\",crate=\"3\",sensor=\"5.0\"} 1\n"
    "sensor_poll_sensor_up{board=\"NUV\",crate=\"3\",sensor=\"3.3\"} 0\n"
    "sensor_poll_sensor_up{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 1\n"
    "# HELP sensor_poll_board_up 1 if the board was read, 0 if its reading failed.\n"
    "# TYPE sensor_poll_board_up gauge\n"
    "sensor_poll_board_up{board=\"KEP0\",crate=\"3\"} 1\n"
    "sensor_poll_board_up{board=\"KEP3\",crate=\"3\"} 0\n"
    "sensor_poll_board_up{board=\"NUV\",crate=\"3\"} 1\n"
    "# HELP sensor_poll_last_cycle_timestamp_seconds Time of the exported reading cycle (Unix "
    "time).\n"
    "# TYPE sensor_poll_last_cycle_timestamp_seconds gauge\n"
    "sensor_poll_last_cycle_timestamp_seconds{crate=\"3\"} 1797098443\n";

TEST(PrometheusWriterTest, ExpositionOfTheCycle) {
    PrometheusWriter prometheus("", {{"crate", "3"}});
    play(prometheus, sampleCycle());
    // The limit gauges follow (listen_test.cpp checks them).
    EXPECT_EQ(PROMETHEUS_SAMPLE,
              prometheus.render().substr(0, std::string(PROMETHEUS_SAMPLE).size()));
}

TEST(PrometheusWriterTest, LatestCycleByTimeStampWins) {
    PrometheusWriter prometheus("", {});
    Cycle newer = sampleCycle();
    Cycle older = sampleCycle();
    older.time -= 60;
    older.boards.resize(1);
    Cycle sameTime = newer;
    sameTime.boards.resize(1);
    play(prometheus, newer);
    play(prometheus, older); // a later file with an earlier run
    std::string text = prometheus.render();
    EXPECT_NE(std::string::npos, text.find("sensor_poll_board_up{board=\"NUV\"} 1\n"));
    EXPECT_NE(std::string::npos,
              text.find("sensor_poll_last_cycle_timestamp_seconds 1797098443\n"));
    play(prometheus, sameTime); // same stamp: the one read last
    EXPECT_EQ(std::string::npos, prometheus.render().find("board=\"NUV\""));
}

TEST(PrometheusWriterTest, FollowingTheLastCompletedCycleWins) {
    PrometheusWriter prometheus("", {}, PrometheusWriter::Choice::LastCompleted);
    Cycle first = sampleCycle();
    Cycle restartedWithClockSetBack = sampleCycle();
    restartedWithClockSetBack.time -= 3600;
    restartedWithClockSetBack.boards.resize(1);
    play(prometheus, first);
    play(prometheus, restartedWithClockSetBack);
    EXPECT_NE(std::string::npos,
              prometheus.render().find("sensor_poll_last_cycle_timestamp_seconds 1797094843\n"));
}

TEST(PrometheusWriterTest, NoCycleNoText) {
    PrometheusWriter prometheus("", {});
    EXPECT_EQ("", prometheus.render());
}

TEST(PrometheusWriterTest, LabelValuesAreEscaped) {
    EXPECT_EQ("a\\\\b\\\"c\\nd", PrometheusWriter::escape("a\\b\"c\nd"));
}

TEST(ReplaceFileTest, ReplacesWholeReadableAndLeavesNoTemporaryFile) {
    TempDir dir;
    dir.write("node.prom", "old\n");
    std::string error;
    ASSERT_TRUE(replaceFile(dir.file("node.prom"), "new\n", error)) << error;
    EXPECT_EQ("new\n", dir.read("node.prom"));
    EXPECT_EQ(std::vector<std::string>{"node.prom"}, dir.entries());
    struct stat info {};
    ASSERT_EQ(0, stat(dir.file("node.prom").c_str(), &info));
    EXPECT_EQ(0044u, info.st_mode & 0044u) << "readable by the collector's user";
}

TEST(ReplaceFileTest, FolderThatDoesNotExistIsAnError) {
    TempDir dir;
    std::string error;
    EXPECT_FALSE(replaceFile(dir.file("missing/node.prom"), "x\n", error));
    EXPECT_NE(std::string::npos, error.find("missing/node.prom"));
    EXPECT_TRUE(dir.entries().empty());
}

} // namespace
