// --follow on a report that grows, is emptied by a new run, and a program
// that ends on SIGTERM or SIGINT. Every wait is bounded.
#include "programrun.h"
#include "reportfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string PROGRAM = SENSOR_EXPORT_PATH;
const std::string T0 = "Sat Dec 12 18:00:43 2026"; // 1797098443 in UTC
const std::string T1 = "Sat Dec 12 18:01:43 2026"; // 1797098503
const std::string T2 = "Sat Dec 12 19:00:00 2026"; // 1797102000
constexpr double LIMIT = 15;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// The program has read the file up to the given place: some descriptor of
// it on that file stands there.
bool hasReadTo(pid_t pid, const std::string &file, std::size_t place) {
    const std::string proc = "/proc/" + std::to_string(pid);
    for (int fd = 0; fd < 64; ++fd) {
        char target[4096];
        ssize_t n = readlink((proc + "/fd/" + std::to_string(fd)).c_str(), target, sizeof target);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == file &&
            contains(readFile(proc + "/fdinfo/" + std::to_string(fd)),
                     "pos:\t" + std::to_string(place) + "\n"))
            return true;
    }
    return false;
}

class ExportFollowTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TZ", "UTC", 1); }

    std::unique_ptr<Background> start(std::vector<std::string> args) {
        args.insert(args.begin(), PROGRAM);
        return std::make_unique<Background>(args, dir.path(), dir.file("out"), dir.file("err"));
    }
    bool fileHas(const std::string &name, const std::string &part) {
        return waitFor([&] { return contains(dir.read(name), part); }, LIMIT);
    }
    std::vector<std::string> entries() {
        std::vector<std::string> names = dir.entries();
        std::sort(names.begin(), names.end());
        return names;
    }

    TempDir dir;
};

TEST_F(ExportFollowTest, PrometheusFollowsGrowthRestartAndFailedBoardThenEndsOnSigterm) {
    dir.write("r.txt", report::HEADER + report::stamp(T0) + report::kep(0, 1));
    auto exporter = start(
        {"--follow", "--settle", "1", "--format", "prometheus", "--output", "node.prom", "r.txt"});

    // The first cycle: complete once the file has been quiet for a second.
    ASSERT_TRUE(fileHas("node.prom", "sensor_poll_last_cycle_timestamp_seconds 1797098443\n"));
    EXPECT_TRUE(contains(dir.read("node.prom"), "sensor_poll_board_up{board=\"KEP0\"} 1\n"));

    // The next cycle with the same boards is complete as soon as its block is.
    dir.append("r.txt", report::stamp(T1) + report::kep(0, 2));
    ASSERT_TRUE(fileHas("node.prom", "sensor_poll_last_cycle_timestamp_seconds 1797098503\n"));
    EXPECT_TRUE(contains(dir.read("node.prom"),
                         "sensor_poll_temperature_celsius{board=\"KEP0\",sensor=\"5.0\"} "
                         "21.500000\n"));

    // sensor_poll started again: the file is emptied and a new run begins,
    // whose board fails (its header stays without a block).
    dir.write("r.txt", report::HEADER + report::stamp(T2) + "== KEP: 0\n");
    ASSERT_TRUE(fileHas("node.prom", "sensor_poll_board_up{board=\"KEP0\"} 0\n"));
    EXPECT_TRUE(
        contains(dir.read("node.prom"), "sensor_poll_last_cycle_timestamp_seconds 1797102000\n"));
    EXPECT_FALSE(contains(dir.read("node.prom"), "sensor_poll_temperature_celsius"));

    EXPECT_EQ(0, exporter->stop(SIGTERM, LIMIT));
    EXPECT_EQ((std::vector<std::string>{"err", "node.prom", "out", "r.txt"}), entries())
        << "no temporary file left behind";
    std::string err = dir.read("err");
    EXPECT_TRUE(contains(err, "r.txt: emptied and written again; following the new report")) << err;
    EXPECT_TRUE(contains(err, "KEP0 reading failed in run 2, cycle 0")) << err;
}

TEST_F(ExportFollowTest, CsvRowsOnlyForCompleteBlocksThenEndsOnSigint) {
    const std::string whole =
        report::HEADER + report::stamp(T0) + report::kep(1, 1) + report::kep(0, 1);
    const std::size_t cut = whole.size() - 40; // inside KEP0's third sensor line
    dir.write("r.txt", whole.substr(0, cut));
    auto exporter = start({"--follow", "r.txt"});

    // The file is read in one piece, so KEP1's rows go out with whatever
    // else that piece gave: once they are there, so would half of KEP0 be.
    ASSERT_TRUE(fileHas("out", ",KEP1,1.8,ok,"));
    EXPECT_FALSE(contains(dir.read("out"), "KEP0")) << "half a block is not exported";

    dir.append("r.txt", whole.substr(cut));
    ASSERT_TRUE(fileHas("out", ",KEP0,1.8,ok,31.500000,"));
    EXPECT_TRUE(contains(dir.read("out"),
                         "2026-12-12T18:00:43+00:00,1,0,KEP0,5.0,ok,11.500000,5.010000,"
                         "0.000001,0.218208,3601\r\n"));

    dir.append("r.txt", report::stamp(T1) + report::nuv(4));
    ASSERT_TRUE(fileHas("out", "2026-12-12T18:01:43+00:00,1,1,NUV,TTC,ok,61.500000,"));
    EXPECT_EQ(0, exporter->stop(SIGINT, LIMIT));
    EXPECT_EQ("", dir.read("err"));
}

// logrotate's copytruncate: the file is emptied under the running
// sensor_poll, which writes on at its new end without a new header. The run
// goes on, the block cut in two included.
TEST_F(ExportFollowTest, ContentAfterATruncationWithoutAHeaderIsTheSameRun) {
    const std::string whole = report::HEADER + report::stamp(T0) + report::kep(0, 1) +
                              report::stamp(T1) + report::kep(0, 2) + report::stamp(T2) +
                              report::kep(0, 3);
    const std::size_t cut = whole.find("-- Sensor 3.3", whole.find(T1));
    dir.write("r.txt", whole.substr(0, cut));
    auto exporter = start({"--follow", "r.txt"});
    ASSERT_TRUE(fileHas("out", "2026-12-12T18:00:43+00:00,1,0,KEP0,1.8,ok,"));
    ASSERT_TRUE(waitFor([&] { return hasReadTo(exporter->pid(), dir.file("r.txt"), cut); }, LIMIT))
        << "the exporter has read the file";

    dir.write("r.txt", whole.substr(cut)); // emptied, then written on
    ASSERT_TRUE(fileHas("out", "2026-12-12T19:00:00+00:00,1,2,KEP0,1.8,ok,"));
    EXPECT_EQ(0, exporter->stop(SIGTERM, LIMIT));
    std::string out = dir.read("out");
    EXPECT_TRUE(contains(out, "2026-12-12T18:01:43+00:00,1,1,KEP0,5.0,ok,21.500000,"));
    EXPECT_TRUE(contains(out, "2026-12-12T18:01:43+00:00,1,1,KEP0,3.3,ok,31.500000,"));
    EXPECT_TRUE(contains(out, "2026-12-12T18:01:43+00:00,1,1,KEP0,1.8,ok,41.500000,"));
    std::string err = dir.read("err");
    EXPECT_TRUE(contains(err, "r.txt: emptied and written on without a report header (rotated "
                              "with copytruncate?); the same run goes on"))
        << err;
}

// A new run that starts in the same second writes the same first bytes;
// by the time the exporter looks, the file may be longer than before and
// never seen shorter (here: the exporter is stopped meanwhile).
TEST_F(ExportFollowTest, RestartWithTheSameFirstBytesIsNoticed) {
    const std::string first = report::HEADER + report::stamp(T0) + report::kep(0, 1);
    dir.write("r.txt", first + report::stamp(T1) + report::kep(0, 2));
    auto exporter = start({"--follow", "r.txt"});
    ASSERT_TRUE(fileHas("out", "2026-12-12T18:01:43+00:00,1,1,KEP0,1.8,ok,"));

    ASSERT_EQ(0, kill(exporter->pid(), SIGSTOP));
    dir.write("r.txt", first + report::stamp(T1) + report::kep(0, 5) + report::stamp(T2) +
                           report::kep(0, 6));
    ASSERT_EQ(0, kill(exporter->pid(), SIGCONT));
    ASSERT_TRUE(fileHas("out", "2026-12-12T19:00:00+00:00,2,2,KEP0,1.8,ok,"));
    EXPECT_EQ(0, exporter->stop(SIGTERM, LIMIT));
    std::string out = dir.read("out");
    EXPECT_TRUE(contains(out, "2026-12-12T18:00:43+00:00,2,0,KEP0,5.0,ok,11.500000,"));
    EXPECT_TRUE(contains(out, "2026-12-12T18:01:43+00:00,2,1,KEP0,5.0,ok,51.500000,"));
    EXPECT_TRUE(contains(dir.read("err"), "r.txt: emptied and written again; following the new "
                                          "report"));
}

// A report renamed over by a new one (an editor, a copy put in place): what
// the old one still held is read before the new one is followed.
TEST_F(ExportFollowTest, ReplacedReportIsReadToItsEndFirst) {
    dir.write("r.txt", report::HEADER + report::stamp(T0) + report::kep(0, 1));
    auto exporter = start({"--follow", "--format", "influx", "r.txt"});
    ASSERT_TRUE(fileHas("out", "sensor_poll,board=KEP0,sensor=1.8 temperature=31.500000,"));

    ASSERT_EQ(0, kill(exporter->pid(), SIGSTOP));
    dir.append("r.txt", report::stamp(T1) + report::kep(0, 2));
    dir.write("new.txt", report::HEADER + report::stamp(T2) + report::kep(0, 3));
    ASSERT_EQ(0, std::rename(dir.file("new.txt").c_str(), dir.file("r.txt").c_str()));
    ASSERT_EQ(0, kill(exporter->pid(), SIGCONT));
    ASSERT_TRUE(fileHas("out", "sensor_poll,board=KEP0,sensor=1.8 temperature=51.500000,"));
    EXPECT_EQ(0, exporter->stop(SIGTERM, LIMIT));
    EXPECT_TRUE(
        contains(dir.read("out"), "sensor_poll,board=KEP0,sensor=1.8 temperature=41.500000,"))
        << "the old report's last cycle";
}

// A service started before the acquisition: the report is waited for, as
// tail -F does.
TEST_F(ExportFollowTest, WaitsForAReportThatDoesNotExistYet) {
    auto exporter = start({"--follow", "--format", "influx", "r.txt"});
    ASSERT_TRUE(fileHas("err", "r.txt: does not exist yet; waiting for it\n"));
    dir.write("r.txt", report::HEADER + report::stamp(T0) + report::kep(3, 1));
    ASSERT_TRUE(fileHas("out", "sensor_poll,board=KEP3,sensor=1.8 temperature=31.500000,"));
    EXPECT_EQ(0, exporter->stop(SIGTERM, LIMIT));
}

// A closed terminal ends the exporter as SIGTERM does: nothing left behind.
TEST_F(ExportFollowTest, SighupEndsCleanly) {
    dir.write("r.txt", report::HEADER + report::stamp(T0) + report::kep(0, 1) + report::stamp(T1));
    auto exporter = start({"--follow", "--format", "prometheus", "--output", "node.prom", "r.txt"});
    ASSERT_TRUE(fileHas("node.prom", "sensor_poll_last_cycle_timestamp_seconds 1797098443\n"));
    EXPECT_EQ(0, exporter->stop(SIGHUP, LIMIT));
    EXPECT_EQ((std::vector<std::string>{"err", "node.prom", "out", "r.txt"}), entries());
}

TEST_F(ExportFollowTest, WaitsForTheHeaderOfAnEmptyFile) {
    dir.write("r.txt", "");
    auto exporter = start({"--follow", "--format", "influx", "r.txt"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    dir.write("r.txt", report::HEADER + report::stamp(T0) + report::kep(3, 1));
    ASSERT_TRUE(fileHas("out", "sensor_poll,board=KEP3,sensor=1.8 temperature=31.500000,"));
    EXPECT_EQ(0, exporter->stop(SIGTERM, LIMIT));
}

struct FollowErrorCase {
    std::string name;
    std::string content; // "<none>": no file
    std::string message;
};

void PrintTo(const FollowErrorCase &c, std::ostream *os) {
    *os << c.name;
}

class ExportFollowErrorTest : public ExportFollowTest,
                              public ::testing::WithParamInterface<FollowErrorCase> {};

TEST_P(ExportFollowErrorTest, EndsAtOnceWithOne) {
    if (GetParam().content != "<none>")
        dir.write("r.txt", GetParam().content);
    auto exporter = start({"--follow", GetParam().content == "<none>" ? "no/r.txt" : "r.txt"});
    EXPECT_EQ(1, exporter->wait(LIMIT));
    EXPECT_TRUE(contains(dir.read("err"), GetParam().message)) << dir.read("err");
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExportFollowErrorTest,
    ::testing::Values(FollowErrorCase{"MissingFolder", "<none>",
                                      "no/r.txt: No such file or directory"},
                      FollowErrorCase{"NotAReport", "PERIODO = 1\n", "not a sensor_poll report"}),
    [](const ::testing::TestParamInfo<FollowErrorCase> &info) { return info.param.name; });

} // namespace
