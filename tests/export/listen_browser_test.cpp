// The status page in a real browser: sensor_poll runs on a simulated crate
// with one board over its temperature alarm and one board that fails,
// sensor_export --listen follows its report, and Debian's chromium, headless,
// loads the page: the DOM names every board and marks exactly those two.
// The screenshot is kept where LISTEN_SCREENSHOT says (docs/status-page.png
// is made so).
#include "boardtiles.h"
#include "examplecrate.h"
#include "httpclient.h"
#include "tests/support/programrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <unistd.h>

namespace {

// KEP1 runs at 65 degrees C on its 5 V monitor (alarm above 60); KEP2
// fails at its fifth conversion, in the second cycle, which ends the run.
const std::string CRATE = example_crate::KEP0 + example_crate::KEP1_HEADER +
                          "sensor 1 temp=65 vad=5.01 vdd=4.99 vsens=0.0131 etm=7200\n"
                          "sensor 2 temp=31.125 vad=3.3 vdd=3.28 vsens=0.0058 etm=7200\n"
                          "sensor 3 temp=30.5 vad=1.8 vdd=3.3 vsens=0.0029 etm=7200\n" +
                          example_crate::KEP2_FAILING + example_crate::NUV;

const std::string CONFIG =
    example_crate::config("KEP_0 = 0\nKEP_1 = 65536\nKEP_2 = 131072\nNUV = 1048576\n");

constexpr double LIMIT = 30;
const char *const CHROMIUM = "/usr/bin/chromium"; // Debian's package

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

// Debian's chromium with nothing that would reach out of this machine, and
// a profile of its own.
std::vector<std::string> chromium(const TempDir &dir, const std::string &what,
                                  const std::string &url) {
    return {CHROMIUM,
            "--headless",
            "--no-sandbox",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--user-data-dir=" + dir.file("profile"),
            "--window-size=1400,1000",
            what,
            url};
}

TEST(ListenBrowserTest, PageNamesEveryBoardAndMarksTheAlarmAndTheFailedBoard) {
    if (access(CHROMIUM, X_OK) != 0) {
        const char *ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true")
            FAIL() << "chromium is missing (Debian's chromium package)";
        GTEST_SKIP() << "chromium not installed (Debian's chromium package)";
    }
    TempDir dir;
    dir.write("crate.sim", CRATE);
    dir.write("config.txt", CONFIG);
    unsetenv("VMESIM_CRATE");
    setenv("TZ", "UTC", 1);
    RunResult poll = runProgram({SENSOR_POLL_PATH}, "", 120, dir.path());
    ASSERT_FALSE(poll.timedOut);

    Background exporter({SENSOR_EXPORT_PATH, "--listen", "127.0.0.1:0", "--settle", "1", "--tag",
                         "crate=3", "r.txt"},
                        dir.path(), dir.file("out"), dir.file("err"));
    ASSERT_TRUE(waitFor([&] { return contains(dir.read("err"), "listening on"); }, LIMIT));
    std::string err = dir.read("err");
    unsigned port = static_cast<unsigned>(std::atoi(err.c_str() + err.find("127.0.0.1:") + 10));
    // The failed board is known once the report has been quiet for --settle.
    ASSERT_TRUE(waitFor(
        [&] {
            return contains(get(port, "/metrics").body,
                            "sensor_poll_board_up{board=\"KEP2\",crate=\"3\"} 0\n");
        },
        LIMIT))
        << dir.read("r.txt");
    std::string url = "http://127.0.0.1:" + std::to_string(port) + "/";

    RunResult dom = runProgram(chromium(dir, "--dump-dom", url), "", 120, dir.path());
    ASSERT_EQ(0, dom.status) << dom.err;
    std::map<std::string, std::string> levels;
    std::map<std::string, std::string> texts;
    for (const auto &tile : boardTiles(dom.out)) {
        levels[tile.first] = tile.second.first;
        texts[tile.first] = tile.second.second;
    }
    std::map<std::string, std::string> expected = {
        {"KEP0", "ok"}, {"KEP1", "alarm"}, {"KEP2", "failed"}, {"NUV", "unread"}};
    EXPECT_EQ(expected, levels) << dom.out;
    EXPECT_TRUE(contains(texts["KEP1"], "65.00 \xC2\xB0"
                                        "C <b>ALARM</b>"))
        << texts["KEP1"];
    EXPECT_TRUE(contains(texts["KEP2"], "FAILED"));
    // The run ended at KEP2, before the timing board was read again.
    EXPECT_TRUE(contains(texts["NUV"], "NOT READ"));
    for (const char *sound : {"KEP0", "NUV"})
        for (const char *word : {"ALARM", "WARN", "FAILED", "NO ANSWER"})
            EXPECT_FALSE(contains(texts[sound], word)) << sound << " " << word;
    EXPECT_TRUE(contains(dom.out, "1 ALARM, 1 board FAILED"));

    std::string shot = dir.file("status-page.png");
    RunResult picture = runProgram(chromium(dir, "--screenshot=" + shot, url), "", 120, dir.path());
    ASSERT_EQ(0, picture.status) << picture.err;
    std::string png = readFile(shot);
    ASSERT_GT(png.size(), 10000u);
    EXPECT_EQ("\x89PNG", png.substr(0, 4));
    if (const char *keep = std::getenv("LISTEN_SCREENSHOT"))
        runProgram({"/bin/cp", shot, keep});
    EXPECT_EQ(0, exporter.stop(SIGTERM, LIMIT));
}

} // namespace
