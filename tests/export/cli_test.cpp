// The program as a command: arguments, inputs, outputs and exit statuses.
#include "programrun.h"
#include "reportfixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string PROGRAM = SENSOR_EXPORT_PATH;
const std::string CYCLE = report::stamp("Sat Dec 12 18:00:43 2026") + report::kep(0, 1);
const std::string REPORT = report::HEADER + CYCLE;
const std::string CSV_HEADER =
    "time,run,cycle,board,sensor,status,temperature_celsius,voltage_volts,current_amperes,"
    "current_compensated_amperes,elapsed_seconds\r\n";
const std::string CSV_KEP0 =
    "2026-12-12T18:00:43+00:00,1,0,KEP0,5.0,ok,11.500000,5.010000,0.000001,0.218208,3601\r\n"
    "2026-12-12T18:00:43+00:00,1,0,KEP0,3.3,ok,21.500000,5.020000,0.000002,0.228208,3602\r\n"
    "2026-12-12T18:00:43+00:00,1,0,KEP0,1.8,ok,31.500000,5.030000,0.000003,0.238208,3603\r\n";

class ExportCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        dir.write("r.txt", REPORT);
    }
    RunResult run(std::vector<std::string> args, const std::string &input = "") {
        args.insert(args.begin(), PROGRAM);
        return runProgram(args, input, 30, dir.path());
    }
    TempDir dir;
};

struct UsageCase {
    std::string name;
    std::vector<std::string> args;
    std::string message; // part of standard error
};

void PrintTo(const UsageCase &c, std::ostream *os) {
    *os << c.name;
}

class ExportUsageErrorTest : public ExportCliTest,
                             public ::testing::WithParamInterface<UsageCase> {};

TEST_P(ExportUsageErrorTest, ExitsWithTwoAndSaysWhy) {
    RunResult r = run(GetParam().args);
    EXPECT_EQ(2, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_NE(std::string::npos, r.err.find(GetParam().message)) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ExportUsageErrorTest,
    ::testing::Values(
        UsageCase{"NoReport", {}, "no REPORT given"},
        UsageCase{"UnknownOption", {"--colour", "r.txt"}, "unknown option --colour"},
        UsageCase{"UnknownFormat", {"--format", "xml", "r.txt"}, "unknown format 'xml'"},
        UsageCase{"OptionWithoutValue", {"r.txt", "--format"}, "--format needs a value"},
        UsageCase{"TagWithoutValue", {"--tag", "crate", "r.txt"}, "bad --tag 'crate'"},
        UsageCase{"TagOverridingBoard", {"--tag", "board=x", "r.txt"}, "bad --tag 'board=x'"},
        UsageCase{"TagWithBadName", {"--tag", "1x=3", "r.txt"}, "bad --tag '1x=3'"},
        UsageCase{"TagWithQuote", {"--tag", "a=\"", "r.txt"}, "bad --tag 'a=\"'"},
        UsageCase{"TagTwice", {"-t", "a=1", "-t", "a=2", "r.txt"}, "--tag a given twice"},
        UsageCase{"FollowTwoReports", {"--follow", "r.txt", "r.txt"}, "exactly one REPORT"},
        UsageCase{"SettleWithoutFollow", {"--settle", "2", "r.txt"}, "--settle goes with"},
        UsageCase{
            "SettleNotANumber", {"--follow", "--settle", "soon", "r.txt"}, "bad --settle 'soon'"},
        UsageCase{"PlotNotAnImageName", {"--plot", "out.pdf", "r.txt"}, "FILE.png or FILE.svg"},
        UsageCase{
            "PlotWithFollow", {"--plot", "out.png", "--follow", "r.txt"}, "--plot goes without"},
        UsageCase{"StandardInputTwice", {"-", "-"}, "more than once"},
        UsageCase{
            "UnknownZone", {"--tz", "Mars/Olympus", "r.txt"}, "unknown time zone 'Mars/Olympus'"}),
    [](const ::testing::TestParamInfo<UsageCase> &info) { return info.param.name; });

TEST_F(ExportCliTest, HelpAndVersion) {
    RunResult help = run({"--help"});
    EXPECT_EQ(0, help.status);
    EXPECT_EQ(0u, help.out.find("Usage: sensor_export [OPTIONS] REPORT...\n"));
    EXPECT_NE(std::string::npos, help.out.find("--settle"));
    RunResult version = run({"--version"});
    EXPECT_EQ(0, version.status);
    EXPECT_EQ(0u, version.out.find("sensor_export "));
}

TEST_F(ExportCliTest, CsvOfAFileAndOfStandardInput) {
    RunResult file = run({"r.txt"});
    EXPECT_EQ(0, file.status);
    EXPECT_EQ(CSV_HEADER + CSV_KEP0, file.out);
    EXPECT_EQ("", file.err);
    RunResult input = run({"-"}, REPORT);
    EXPECT_EQ(0, input.status);
    EXPECT_EQ(file.out, input.out);
}

TEST_F(ExportCliTest, OptionsAfterTheReportAndShortForms) {
    RunResult r = run({"r.txt", "-f", "influx", "-t", "crate=3"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ(0u, r.out.find("sensor_poll,board=KEP0,crate=3,sensor=5.0 temperature=11.500000,"));
}

TEST_F(ExportCliTest, TimeZoneOptionOverridesTz) {
    RunResult r = run({"--tz", "Europe/Madrid", "r.txt"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("\r\n2026-12-12T18:00:43+01:00,1,0,KEP0,5.0,ok,"));
    r = run({"-f", "influx", "--tz", "Europe/Madrid", "r.txt"});
    EXPECT_NE(std::string::npos, r.out.find(" 1797094843000000000\n"));
}

TEST_F(ExportCliTest, RunsAreNumberedAcrossFiles) {
    dir.write("s.txt",
              report::HEADER + report::stamp("Sat Dec 12 19:00:43 2026") + report::kep(0, 1));
    RunResult r = run({"r.txt", "s.txt"});
    EXPECT_EQ(0, r.status);
    EXPECT_NE(std::string::npos, r.out.find("\r\n2026-12-12T19:00:43+00:00,2,0,KEP0,5.0,ok,"));
}

struct InputErrorCase {
    std::string name;
    std::string content; // of bad.txt; "<none>" when it does not exist
    std::string message;
};

void PrintTo(const InputErrorCase &c, std::ostream *os) {
    *os << c.name;
}

class ExportInputErrorTest : public ExportCliTest,
                             public ::testing::WithParamInterface<InputErrorCase> {};

// A bad input is an error, exit 1, and the good inputs beside it are still
// exported.
TEST_P(ExportInputErrorTest, ExitsWithOneAndExportsTheRest) {
    if (GetParam().content != "<none>")
        dir.write("bad.txt", GetParam().content);
    RunResult r = run({"bad.txt", "r.txt"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("sensor_export: error: bad.txt")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find(GetParam().message)) << r.err;
    EXPECT_EQ(CSV_HEADER + CSV_KEP0, r.out);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, ExportInputErrorTest,
    ::testing::Values(InputErrorCase{"Missing", "<none>", "No such file or directory"},
                      InputErrorCase{"Empty", "", "no header line"},
                      InputErrorCase{"NotAReport", "PERIODO = 1\n", "not a sensor_poll report"},
                      InputErrorCase{
                          "HeaderWithoutNewline",
                          "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====", "no header line"}),
    [](const ::testing::TestParamInfo<InputErrorCase> &info) { return info.param.name; });

// What logrotate's copytruncate leaves: the archive may end inside a line,
// the live file starts inside a cycle at the next line that sensor_poll
// wrote after the truncation (what it wrote between the copy and the
// truncation is lost). Both are exported, with a word on each.
TEST_F(ExportCliTest, PiecesOfARotatedReport) {
    const std::string whole = REPORT + report::stamp("Sat Dec 12 18:01:43 2026") +
                              report::kep(0, 1) + report::stamp("Sat Dec 12 18:02:43 2026") +
                              report::kep(0, 1);
    const std::size_t cut = REPORT.size() + 100; // in the second cycle's block
    dir.write("r.txt.1", whole.substr(0, cut));
    dir.write("r.txt", whole.substr(whole.find('\n', cut) + 1));
    RunResult archived = run({"r.txt.1"});
    EXPECT_EQ(0, archived.status) << archived.err;
    EXPECT_EQ(CSV_HEADER + CSV_KEP0, archived.out);
    EXPECT_NE(std::string::npos, archived.err.find("r.txt.1:19: the last line has no line end"))
        << archived.err;
    RunResult live = run({"r.txt"});
    EXPECT_EQ(0, live.status) << live.err;
    EXPECT_NE(std::string::npos,
              live.err.find("r.txt:1: starts in the middle of a run (a piece of a rotated "
                            "report?); read from its first time stamp on"))
        << live.err;
    // Cycles and runs are counted from the piece's start.
    std::string third = CSV_KEP0;
    for (std::size_t at = 0; (at = third.find("18:00:43")) != std::string::npos;)
        third.replace(at, 8, "18:02:43");
    EXPECT_EQ(CSV_HEADER + third, live.out);
}

// A report recoded to UTF-8 for viewing (its degree signs) reads as the
// original ISO 8859-1 one.
TEST_F(ExportCliTest, ReportRecodedToUtf8ReadsTheSame) {
    std::string utf8 = REPORT;
    for (std::size_t at = 0; (at = utf8.find('\xBA', at)) != std::string::npos; at += 2)
        utf8.replace(at, 1, "\xC2\xBA");
    ASSERT_NE(REPORT, utf8);
    dir.write("utf8.txt", utf8);
    RunResult r = run({"utf8.txt"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    EXPECT_EQ(CSV_HEADER + CSV_KEP0, r.out);
}

// No line end ever comes: refused as soon as the first line is longer than
// any report line, not read for ever.
TEST_F(ExportCliTest, EndlessInputWithoutLineEndsIsRefusedAtOnce) {
    RunResult r = run({"/dev/zero"});
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("/dev/zero:1: not a sensor_poll report (its first "
                                            "line is longer than any line of a report)"))
        << r.err;
}

TEST_F(ExportCliTest, FolderAsReportIsAnError) {
    RunResult r = run({dir.path()});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("Is a directory"));
}

TEST_F(ExportCliTest, OutputFileCannotBeCreated) {
    RunResult r = run({"--output", dir.file("no/such/folder.csv"), "r.txt"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("no/such/folder.csv"));
    r = run({"-f", "prometheus", "--output", dir.file("no/such/node.prom"), "r.txt"});
    EXPECT_EQ(1, r.status);
    EXPECT_NE(std::string::npos, r.err.find("no/such/node.prom"));
}

TEST_F(ExportCliTest, PrometheusOutputFileIsReplacedWhole) {
    dir.write("node.prom", "stale\n");
    RunResult r = run({"-f", "prometheus", "--tag", "crate=3", "-o", "node.prom", "r.txt"});
    EXPECT_EQ(0, r.status) << r.err;
    EXPECT_EQ("", r.out);
    std::string text = dir.read("node.prom");
    EXPECT_EQ(std::string::npos, text.find("stale"));
    EXPECT_NE(std::string::npos,
              text.find("sensor_poll_voltage_volts{board=\"KEP0\",crate=\"3\",sensor=\"1.8\"} "
                        "5.030000\n"));
    EXPECT_NE(std::string::npos,
              text.find("sensor_poll_last_cycle_timestamp_seconds{crate=\"3\"} 1797098443\n"));
    std::vector<std::string> entries = dir.entries();
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ((std::vector<std::string>{"node.prom", "r.txt"}), entries);
}

TEST_F(ExportCliTest, PrometheusWithoutACompleteCycleWritesNothing) {
    dir.write("node.prom", "kept\n");
    RunResult r = run({"-f", "prometheus", "-o", "node.prom", "-"}, report::HEADER);
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("sensor_export: no complete cycle in the input: nothing written\n", r.err);
    EXPECT_EQ("kept\n", dir.read("node.prom"));
}

TEST_F(ExportCliTest, CsvOutputFile) {
    RunResult r = run({"-o", "out.csv", "r.txt"});
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(CSV_HEADER + CSV_KEP0, dir.read("out.csv"));
}

TEST_F(ExportCliTest, ArbitraryBytesNeverCrash) {
    std::string noise;
    unsigned x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 24);
    }
    dir.write("noise.txt", report::HEADER + noise + CYCLE + noise);
    RunResult r = run({"noise.txt"});
    EXPECT_EQ(0, r.status);
    EXPECT_FALSE(r.timedOut);
    EXPECT_NE(std::string::npos, r.err.find("more lines skipped without a warning"));
}

} // namespace
