// --plot with the real gnuplot on a short run of the simulated crate and on
// reports made to show a restart, a silent monitor and a failed board.
// Without gnuplot the whole program is skipped (exit 77), except under
// CI=true, where that is a failure.
#include "examplecrate.h"
#include "reportfixture.h"
#include "tests/support/programrun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string CRATE = example_crate::KEP2 + example_crate::NUV;

const std::string CONFIG = example_crate::config("KEP_2 = 131072\nNUV = 1048576\n");

std::uint32_t bigEndian(const std::string &bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

class ExportPlotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run = new TempDir;
        run->write("crate.sim", CRATE);
        run->write("config.txt", CONFIG);
        unsetenv("VMESIM_CRATE");
        RunResult poll = runProgram({SENSOR_POLL_PATH}, "", 120, run->path());
        ASSERT_EQ(0, poll.status) << poll.out;
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(run->read("r.txt").empty());
        setenv("TMPDIR", scratch.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("TMPDIR"); }
    RunResult plot(const std::string &image) {
        return runProgram({SENSOR_EXPORT_PATH, "--plot", out.file(image), run->file("r.txt")}, "",
                          60);
    }

    static TempDir *run;
    TempDir out;
    TempDir scratch; // the program's temporary files go here
};

TempDir *ExportPlotTest::run = nullptr;

TEST_F(ExportPlotTest, PngOfTheExpectedSize) {
    RunResult r = plot("readings.png");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err) << "gnuplot reported nothing";
    std::string png = out.read("readings.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1A\n", 8), png.substr(0, 8));
    EXPECT_EQ("IHDR", png.substr(12, 4));
    EXPECT_EQ(1600u, bigEndian(png, 16));
    EXPECT_EQ(900u, bigEndian(png, 20));
    EXPECT_EQ("IEND", png.substr(png.size() - 8, 4)) << "a whole image";
    EXPECT_TRUE(scratch.entries().empty()) << "no temporary file left";
}

TEST_F(ExportPlotTest, SvgOfTheExpectedSizeWithItsLegend) {
    RunResult r = plot("readings.svg");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    std::string svg = out.read("readings.svg");
    EXPECT_NE(std::string::npos, svg.find("<svg"));
    EXPECT_NE(std::string::npos, svg.find(" width=\"1600\" height=\"900\""));
    EXPECT_NE(std::string::npos, svg.find("</svg>"));
    for (const char *text : {"<text>KEP2</text>", "<text>NUV</text>", "<text>5.0 V</text>",
                             "<text>1.8 V / NUV TTC</text>", "<text>warning band</text>",
                             "temperature (\302\260C)", "supply, % from nominal"})
        EXPECT_NE(std::string::npos, svg.find(text)) << text;
    EXPECT_EQ(std::string::npos, svg.find("current, compensated")) << "only with --current";
    EXPECT_EQ(std::string::npos, svg.find(run->path())) << "no file path in the title";
    EXPECT_TRUE(out.entries() == std::vector<std::string>{"readings.svg"})
        << "no temporary file left beside the image";
}

TEST_F(ExportPlotTest, WithoutGnuplotOneClearLine) {
    TempDir emptyPath;
    setenv("PATH_BEFORE_TEST", std::getenv("PATH"), 1);
    setenv("PATH", emptyPath.path().c_str(), 1);
    RunResult r = plot("readings.png");
    setenv("PATH", std::getenv("PATH_BEFORE_TEST"), 1);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("sensor_export: error: gnuplot not found in PATH; install it (Debian: apt install "
              "gnuplot-nox) to draw plots\n",
              r.err);
    EXPECT_TRUE(out.entries().empty());
}

TEST_F(ExportPlotTest, ReportWithoutReadings) {
    out.write("empty.txt", "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====\n==== \n");
    RunResult r = runProgram(
        {SENSOR_EXPORT_PATH, "--plot", out.file("readings.png"), out.file("empty.txt")}, "", 60);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("sensor_export: error: no readings to plot\n", r.err);
}

// --- Reports made to show what the plot must: two runs ten minutes apart,
// a monitor that does not answer for two cycles, a board that fails. ---

// ctime text of a UTC time, as sensor_poll writes its stamps (read with --tz UTC).
std::string ctimeText(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm fields{};
    gmtime_r(&t, &fields);
    char text[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &fields);
    return text;
}

// A block whose supplies sit at their nominal values, or with the middle
// monitor reading all ones; the first monitor's temperature and voltage may
// be given.
std::string board(const std::string &header, bool middleSilent = false,
                  const std::string &temperature = "31.500000",
                  const std::string &volts = "5.000000") {
    // The timing board's third monitor is its TTC supply, at 3.3 V.
    const bool timing = header == "== NUV. ";
    return report::block(
        header, report::values(temperature, volts, "0", "0.25", "60"),
        middleSilent ? report::ALL_ONES
                     : report::values("30.250000", "3.300000", "0", "0.12", "60"),
        report::values("29.062500", timing ? "3.300000" : "1.800000", "0", "0.05", "60"));
}

// In one cycle KEP5 runs at 55 degrees (past its warning level) and KEP4's
// 5 V supply at 4.7 V (-6 %, past its alarm level).
std::string cycle(std::int64_t time, bool kep2Silent = false, bool pastLimits = false) {
    std::string text = report::stamp(ctimeText(time));
    for (int slot = 0; slot < 6; ++slot)
        text += board("== KEP: " + std::to_string(slot), kep2Silent && slot == 2,
                      pastLimits && slot == 5 ? "55.000000" : "31.500000",
                      pastLimits && slot == 4 ? "4.700000" : "5.000000");
    return text + board("== NUV. ");
}

const std::int64_t T0 = 1781000000; // Tue Jun  9 10:13:20 2026 UTC

// Run 1: six cycles 10 s apart; run 2 ten minutes later: six cycles (KEP2's
// 3.3 V monitor silent in the third and fourth, readings past their limits
// in the fifth), then a cycle in which KEP3 fails.
std::string twoRunsAndAFailure() {
    std::string text = report::HEADER;
    for (std::int64_t i = 0; i < 6; ++i)
        text += cycle(T0 + 10 * i);
    text += report::HEADER;
    for (std::int64_t i = 0; i < 6; ++i)
        text += cycle(T0 + 600 + 10 * i, i == 2 || i == 3, i == 4);
    text += report::stamp(ctimeText(T0 + 660));
    for (int slot = 0; slot < 3; ++slot)
        text += board("== KEP: " + std::to_string(slot));
    return text + "== KEP: 3\n";
}

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::size_t count(const std::string &text, const std::string &what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos;
         at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// The line paths drawn in a colour (the key's short sample left out), and
// how many pieces each is in: gnuplot starts each piece with a moveto.
std::vector<std::size_t> linePieces(const std::string &svg, const std::string &colour) {
    std::vector<std::size_t> pieces;
    const std::string start = "<path stroke='" + colour + "'  d='";
    for (std::size_t at = svg.find(start); at != std::string::npos; at = svg.find(start, at + 1)) {
        std::size_t end = svg.find('\'', at + start.size());
        std::string d = svg.substr(at + start.size(), end - at - start.size());
        if (count(d, "L") > 2)
            pieces.push_back(count(d, "M"));
    }
    return pieces;
}

const char *const BLUE = "rgb( 31, 119, 180)";  // the 5.0 V monitor
const char *const GREEN = "rgb( 44, 160,  44)"; // the 3.3 V monitor
const char *const NO_DATA = "fill = 'rgb(226, 226, 226)'";
const char *const CROSS = "<use xlink:href='#gpPt1'";
const char *const PAST_WARNING = "color='rgb(240, 140,   0)'";
const char *const PAST_ALARM = "color='rgb(214,  39,  40)'";

class ExportPlotReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TMPDIR", scratch.path().c_str(), 1);
        dir.write("r.txt", twoRunsAndAFailure());
    }
    void TearDown() override { unsetenv("TMPDIR"); }
    RunResult plot(std::vector<std::string> options, const std::string &image = "p.svg") {
        std::vector<std::string> argv = {SENSOR_EXPORT_PATH, "--tz", "UTC", "--plot",
                                         dir.file(image)};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(dir.file("r.txt"));
        return runProgram(argv, "", 60);
    }
    TempDir dir;
    TempDir scratch;
};

TEST_F(ExportPlotReportTest, PanelPerBoardGapBetweenRunsSilentMonitorAndFailedBoard) {
    RunResult r = plot({"--tag", "crate=3"});
    EXPECT_EQ(0, r.status) << r.err;
    const std::string svg = dir.read("p.svg");
    // One column per board, titled once; two rows.
    for (const char *name : {"KEP0", "KEP1", "KEP2", "KEP3", "KEP4", "KEP5", "NUV"})
        EXPECT_EQ(1u, count(svg, std::string("<text>") + name + "</text>")) << name;
    EXPECT_EQ(1u, count(svg, "Crate 3  \302\267  09 Jun 2026 10:13 to 10:24 UTC  \302\267  "
                             "13 cycles"));
    // Between the runs: shaded in each of the 14 panels and in the key, and
    // every 5.0 V line in two pieces.
    EXPECT_EQ(15u, count(svg, NO_DATA));
    EXPECT_EQ(std::vector<std::size_t>(14, 2), linePieces(svg, BLUE));
    // KEP2's silent 3.3 V monitor: its two lines in three pieces.
    std::vector<std::size_t> green = linePieces(svg, GREEN);
    EXPECT_EQ(2u, std::count(green.begin(), green.end(), 3u));
    // A point past each limit, one of each in the key.
    EXPECT_EQ(2u, count(svg, PAST_WARNING));
    EXPECT_EQ(2u, count(svg, PAST_ALARM));
    // The failed board: a cross in both of its panels, one in the key.
    EXPECT_EQ(3u, count(svg, CROSS));
    EXPECT_EQ(1u, count(svg, "<text>board failed</text>"));
    EXPECT_EQ(1u, count(svg, "<text>failed</text>"));
    EXPECT_TRUE(sorted(dir.entries()) == (std::vector<std::string>{"p.svg", "r.txt"}));
}

// The levels come from the limits file that the status page and the alert
// rules use: KEP5 at 55 degrees is no warning once its limit is 56, and a
// file that cannot be used stops the plot before gnuplot starts.
TEST_F(ExportPlotReportTest, LevelsFromTheLimitsFile) {
    dir.write("limits.conf", "[KEP5]\ntemperature_warn = 56\n");
    RunResult r = plot({"--limits", dir.file("limits.conf")});
    EXPECT_EQ(0, r.status) << r.err;
    const std::string svg = dir.read("p.svg");
    EXPECT_EQ(1u, count(svg, PAST_WARNING)); // the key's only
    EXPECT_EQ(2u, count(svg, PAST_ALARM));

    dir.write("bad.conf", "[KEP5]\ntemperature_warn = 70\n");
    r = plot({"--limits", dir.file("bad.conf")}, "q.svg");
    EXPECT_EQ(2, r.status);
    EXPECT_NE(std::string::npos, r.err.find("bad.conf:2:")) << r.err;
    EXPECT_NE(0, access(dir.file("q.svg").c_str(), F_OK));
}

TEST_F(ExportPlotReportTest, OptionsPickTheWindowTheBoardsAndTheSize) {
    struct Case {
        std::vector<std::string> options;
        std::vector<std::string> boards; // panel titles expected
        std::string cycles;              // as the title says
        std::size_t noData;              // shaded gaps
        std::size_t crosses;
        std::string size;
    };
    const std::vector<std::string> all = {"KEP0", "KEP1", "KEP2", "KEP3", "KEP4", "KEP5", "NUV"};
    const std::string fullSize = R"( width="1600" height="900")";
    const std::vector<Case> cases = {
        // The first run only.
        {{"--from", "2026-06-09 10:13", "--to", "2026-06-09T10:20:00"},
         all,
         "6 cycles",
         0,
         0,
         fullSize},
        // The second run from its third cycle on, the day given alone.
        {{"--from", "2026-06-09 10:23:40"}, all, "5 cycles", 0, 3, fullSize},
        {{"--to", "2026-06-10"}, all, "13 cycles", 15, 3, fullSize},
        // The last minute: the second run's cycles from 10:23:20 on.
        {{"--last", "1m"}, all, "7 cycles", 0, 3, fullSize},
        {{"--last", "1d"}, all, "13 cycles", 15, 3, fullSize},
        {{"--boards", "kep1,NUV"}, {"KEP1", "NUV"}, "13 cycles", 5, 0, fullSize},
        {{"--boards", "KEP3"}, {"KEP3"}, "13 cycles", 3, 3, fullSize},
        {{"--size", "800x600"}, all, "13 cycles", 15, 3, R"( width="800" height="600")"},
        // A third row: 7 more shaded panels, one more cross.
        {{"--current"}, all, "13 cycles", 22, 4, fullSize},
    };
    for (const Case &c : cases) {
        std::string name = "options";
        for (const std::string &o : c.options)
            name += " " + o;
        SCOPED_TRACE(name);
        RunResult r = plot(c.options);
        ASSERT_EQ(0, r.status) << r.err;
        const std::string svg = dir.read("p.svg");
        for (const char *board : {"KEP0", "KEP1", "KEP2", "KEP3", "KEP4", "KEP5", "NUV"}) {
            bool wanted = std::find(c.boards.begin(), c.boards.end(), board) != c.boards.end();
            EXPECT_EQ(wanted ? 1u : 0u, count(svg, std::string("<text>") + board + "</text>"))
                << board;
        }
        EXPECT_EQ(1u, count(svg, "  " + c.cycles + "</text>"));
        EXPECT_EQ(c.noData, count(svg, NO_DATA));
        EXPECT_EQ(c.crosses, count(svg, CROSS));
        EXPECT_NE(std::string::npos, svg.find(c.size));
    }
}

TEST_F(ExportPlotReportTest, AWindowWithoutReadings) {
    for (const std::vector<std::string> &options :
         {std::vector<std::string>{"--from", "2030-01-01"},
          std::vector<std::string>{"--to", "2026-06-09 10:13:19"}}) {
        RunResult r = plot(options);
        EXPECT_EQ(1, r.status);
        EXPECT_NE(std::string::npos, r.err.find("no readings to plot in the window")) << r.err;
        EXPECT_TRUE(dir.entries() == std::vector<std::string>{"r.txt"});
    }
}

TEST_F(ExportPlotReportTest, UsageErrors) {
    struct Case {
        std::vector<std::string> options;
        const char *message;
    };
    const std::vector<Case> cases = {
        {{"--from", "2026-13-01"}, "bad --from '2026-13-01'"},
        {{"--from", "2026-02-29"}, "bad --from '2026-02-29'"},
        {{"--from", "yesterday"}, "bad --from 'yesterday'"},
        {{"--to", "2026-06-09 25:00"}, "bad --to '2026-06-09 25:00'"},
        {{"--to", "2026-06-09 10:00:00x"}, "bad --to"},
        {{"--from", "2026-06-09 11:00", "--to", "2026-06-09 10:00"},
         "--from must come before --to"},
        {{"--from", "2026-06-09 10:00", "--to", "2026-06-09 10:00"},
         "--from must come before --to"},
        {{"--last", "6"}, "bad --last '6'"},
        {{"--last", "0h"}, "bad --last '0h'"},
        {{"--last", "6w"}, "bad --last '6w'"},
        {{"--last", "-1h"}, "bad --last '-1h'"},
        {{"--last", "6h", "--from", "2026-06-09"}, "--last goes without --from and --to"},
        {{"--boards", "KEP7"}, "bad --boards 'KEP7'"},
        {{"--boards", "KEP1,,KEP2"}, "bad --boards 'KEP1,,KEP2'"},
        {{"--boards", ""}, "bad --boards ''"},
        {{"--size", "100x100"}, "bad --size '100x100'"},
        {{"--size", "1600"}, "bad --size '1600'"},
        {{"--size", "16000x900"}, "bad --size '16000x900'"},
        {{"--size", "axb"}, "bad --size 'axb'"},
    };
    for (const Case &c : cases) {
        RunResult r = plot(c.options);
        EXPECT_EQ(2, r.status) << c.message;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
    }
    // Plot options without --plot.
    for (const char *option : {"--current", "--from=2026-06-09", "--last=6h", "--boards=NUV",
                               "--size=800x600", "--to=2026-06-10"}) {
        RunResult r = runProgram({SENSOR_EXPORT_PATH, option, dir.file("r.txt")}, "", 60);
        EXPECT_EQ(2, r.status) << option;
        EXPECT_NE(std::string::npos,
                  r.err.find("--from, --to, --last, --boards, --size and --current go with --plot"))
            << r.err;
    }
}

// SIGTERM while gnuplot draws ends gnuplot too and leaves no image, whole or
// partial. gnuplot draws too fast to be caught at it, so a stand-in named
// gnuplot takes its place in PATH: it writes half an image where it is told
// to, says it is ready and waits.
TEST_F(ExportPlotReportTest, StopSignalEndsGnuplotAndLeavesNoImage) {
    TempDir bin;
    bin.write("gnuplot", "#!/bin/sh\n"
                         "out=$(sed -n \"s/^set output '\\(.*\\)'$/\\1/p\")\n"
                         "printf '<svg' > \"$out\"\n"
                         "echo $$ > \"" +
                             bin.file("pid") +
                             "\"\n"
                             "exec sleep 600\n");
    ASSERT_EQ(0, chmod(bin.file("gnuplot").c_str(), 0755));
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        ::unlink(bin.file("pid").c_str());
        std::string path = bin.path() + ":" + std::getenv("PATH");
        Background exporter({"/usr/bin/env", "PATH=" + path, SENSOR_EXPORT_PATH, "--tz", "UTC",
                             "--plot", dir.file("p.svg"), dir.file("r.txt")},
                            dir.path(), bin.file("out"), bin.file("err"));
        ASSERT_TRUE(
            waitFor([&] { return readFile(bin.file("pid")).find('\n') != std::string::npos; }, 30));
        const pid_t gnuplot = static_cast<pid_t>(std::stol(readFile(bin.file("pid"))));
        EXPECT_EQ(1, exporter.stop(signal, 30));
        const std::string err = readFile(bin.file("err"));
        const std::string last = "sensor_export: error: interrupted\n";
        EXPECT_TRUE(err.size() >= last.size() && err.substr(err.size() - last.size()) == last)
            << err;
        EXPECT_EQ(-1, kill(gnuplot, 0)) << "the stand-in gnuplot still runs";
        EXPECT_EQ(ESRCH, errno);
        EXPECT_TRUE(dir.entries() == std::vector<std::string>{"r.txt"})
            << "no image and no temporary file";
    }
}

bool haveGnuplot() {
    return std::system("command -v gnuplot >/dev/null 2>&1") == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (!haveGnuplot()) {
        const char *ci = std::getenv("CI");
        bool underCi = ci != nullptr && std::strcmp(ci, "true") == 0;
        std::fprintf(stderr, "gnuplot is not installed (Debian package gnuplot-nox): %s\n",
                     underCi ? "failing, as CI=true" : "skipping the plot tests");
        return underCi ? 1 : 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
