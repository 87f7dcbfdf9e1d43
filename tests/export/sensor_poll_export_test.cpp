// The real sensor_poll on a simulated crate, its report exported to CSV:
// every value of the crate description comes out, a silent monitor as
// no_answer and the board that fails mid-run as board_failed.
#include "examplecrate.h"
#include "tests/support/programrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Boards of examples/crate.sim; KEP1 has no monitor on its 3.3 V channel,
// KEP2 fails at its fifth conversion, which falls in the second cycle.
const std::string CRATE = example_crate::KEP0 + example_crate::KEP1_HEADER +
                          "sensor 1 temp=32.75 vad=5.01 vdd=4.99 vsens=0.0131 etm=7200\n"
                          "sensor 3 temp=30.5 vad=1.8 vdd=3.3 vsens=0.0029 etm=7200\n" +
                          example_crate::KEP2_FAILING + example_crate::NUV;

const std::string CONFIG =
    example_crate::config("KEP_0 = 0\nKEP_1 = 65536\nKEP_2 = 131072\nNUV = 1048576\n");

// The values the chips and drivers make of the description (temperature
// in 1/32 degree steps, voltage in 10 mV, current through 5100 ohm), as the
// report prints them; the elapsed time as its starting value.
struct Expected {
    const char *board;
    const char *sensor;
    const char *values; // status and the four printed values
    unsigned elapsed;
};

const Expected FULL_CYCLE[] = {
    {"KEP0", "5.0", "ok,31.500000,5.020000,0.000002,0.248208", 3600},
    {"KEP0", "3.3", "ok,30.250000,3.290000,0.000001,0.121671", 3600},
    {"KEP0", "1.8", "ok,29.062500,1.810000,0.000001,0.058402", 3600},
    {"KEP1", "5.0", "ok,32.750000,5.010000,0.000003,0.262808", 7200},
    {"KEP1", "3.3", "no_answer,,,,", 0},
    {"KEP1", "1.8", "ok,30.500000,1.800000,0.000001,0.058402", 7200},
    {"KEP2", "5.0", "ok,28.250000,4.990000,0.000002,0.238474", 86400},
    {"KEP2", "3.3", "ok,27.500000,3.310000,0.000001,0.126537", 86400},
    {"KEP2", "1.8", "ok,26.875000,1.790000,0.000001,0.063269", 86400},
    {"NUV", "5.0", "ok,37.250000,5.020000,0.000002,0.194673", 600},
    {"NUV", "3.3", "ok,36.500000,3.310000,0.000001,0.087603", 600},
    {"NUV", "TTC", "ok,35.875000,3.290000,0.000000,0.043801", 600},
};

std::vector<std::string> split(const std::string &text, const std::string &separator) {
    std::vector<std::string> parts;
    std::string::size_type start = 0, end;
    while ((end = text.find(separator, start)) != std::string::npos) {
        parts.push_back(text.substr(start, end - start));
        start = end + separator.size();
    }
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

TEST(SensorPollExportTest, CsvOfARealRunHoldsTheCrateValues) {
    TempDir dir;
    dir.write("crate.sim", CRATE);
    dir.write("config.txt", CONFIG);
    unsetenv("VMESIM_CRATE");
    setenv("TZ", "Europe/Madrid", 1);
    RunResult poll = runProgram({SENSOR_POLL_PATH}, "", 120, dir.path());
    ASSERT_FALSE(poll.timedOut);
    ASSERT_NE(std::string::npos, poll.out.find("DS2482::waitUntil_1W_Stop")) << poll.out;
    std::string report = dir.read("r.txt");

    RunResult csv = runProgram({SENSOR_EXPORT_PATH, "r.txt"}, "", 30, dir.path());
    setenv("TZ", "UTC", 1);
    EXPECT_EQ(0, csv.status);
    EXPECT_EQ("sensor_export: r.txt:15: KEP1 sensor 3.3 did not answer (reads all ones); "
              "exported as a missing reading\n"
              "sensor_export: r.txt:67: KEP2 reading failed in run 1, cycle 1 (board header "
              "without its block)\n",
              csv.err);

    std::vector<std::string> rows = split(csv.out, "\r\n");
    ASSERT_EQ(1u + 12u + 7u, rows.size()) << csv.out;
    EXPECT_EQ("time,run,cycle,board,sensor,status,temperature_celsius,voltage_volts,"
              "current_amperes,current_compensated_amperes,elapsed_seconds",
              rows[0]);
    // The report's ctime stamps, and the CSV times: the same clock reading
    // with Madrid's winter offset.
    std::smatch stamp;
    std::regex hora("==== Hora: \\w{3} \\w{3} [ \\d]\\d (\\d\\d:\\d\\d:\\d\\d) \\d{4}\n");
    std::vector<std::string> clocks;
    for (std::sregex_iterator i(report.begin(), report.end(), hora), end; i != end; ++i)
        clocks.push_back((*i)[1]);
    ASSERT_EQ(2u, clocks.size());

    for (std::size_t r = 1; r < rows.size(); ++r) {
        std::vector<std::string> f = split(rows[r], ",");
        f.resize(11);
        std::size_t cycle = r <= 12 ? 0 : 1;
        const Expected &e = FULL_CYCLE[r <= 12 ? r - 1 : r - 13];
        SCOPED_TRACE(rows[r]);
        EXPECT_TRUE(std::regex_match(
            f[0], std::regex("\\d{4}-\\d\\d-\\d\\dT" + clocks[cycle] + "\\+01:00")));
        EXPECT_EQ("1", f[1]);
        EXPECT_EQ(std::to_string(cycle), f[2]);
        EXPECT_EQ(e.board, f[3]);
        if (cycle == 1 && std::string(e.board) == "KEP2") {
            EXPECT_EQ("", f[4]);
            EXPECT_EQ("board_failed", f[5]);
            EXPECT_EQ(rows.size() - 1, r) << "the failed board ends the run";
            continue;
        }
        EXPECT_EQ(e.sensor, f[4]);
        EXPECT_EQ(e.values, f[5] + "," + f[6] + "," + f[7] + "," + f[8] + "," + f[9]);
        if (e.elapsed == 0) {
            EXPECT_EQ("", f[10]);
        } else {
            // The counter runs on during the run (about 3 s a cycle here).
            unsigned long elapsed = std::stoul(f[10]);
            EXPECT_GE(elapsed, e.elapsed);
            EXPECT_LE(elapsed, e.elapsed + 60);
        }
    }
}

} // namespace
