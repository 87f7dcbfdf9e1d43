// sensor_export --listen as a client meets it: real sockets on 127.0.0.1,
// the routes and their errors, malformed and oversized requests, many
// clients at once, many half-open connections, and the signals that end it.
// Every wait is bounded.
#include "httpclient.h"
#include "reportfixture.h"
#include "tests/support/programrun.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string PROGRAM = SENSOR_EXPORT_PATH;
const std::string T0 = "Sat Dec 12 18:00:43 2026"; // 1797098443 in UTC
const std::string T1 = "Sat Dec 12 18:00:53 2026"; // 1797098453
constexpr double LIMIT = 15;

bool contains(const std::string &text, const std::string &part) {
    return text.find(part) != std::string::npos;
}

long residentKiB(pid_t pid) {
    std::string status = readFile("/proc/" + std::to_string(pid) + "/status");
    std::string::size_type at = status.find("VmRSS:");
    return at == std::string::npos ? -1 : std::atol(status.c_str() + at + 6);
}

class ListenServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);
        dir.write("r.txt", report::HEADER + report::stamp(T0) + report::kep(0, 1) + report::nuv(4) +
                               report::stamp(T1) + report::kep(0, 2) + report::nuv(5));
    }

    // Starts the exporter on a free port and waits until it has read both
    // cycles; the port is told on standard error.
    void start(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {PROGRAM, "--listen", "127.0.0.1:0", "--settle",
                                         "1",     "--tag",    "crate=3"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.emplace_back("r.txt");
        // A new file for each start: the last one's message is not this one's.
        err = "err" + std::to_string(++starts);
        exporter = std::make_unique<Background>(args, dir.path(), dir.file("out"), dir.file(err));
        ASSERT_TRUE(waitFor([&] { return contains(dir.read(err), "listening on"); }, LIMIT))
            << dir.read(err);
        std::string told = dir.read(err);
        port = static_cast<unsigned>(std::atoi(told.c_str() + told.find("127.0.0.1:") + 10));
        ASSERT_GT(port, 0u) << told;
        ASSERT_TRUE(waitFor(
            [&] {
                return contains(get(port, "/metrics").body,
                                "sensor_poll_last_cycle_timestamp_seconds{crate=\"3\"} "
                                "1797098453\n");
            },
            LIMIT));
    }

    TempDir dir;
    std::unique_ptr<Background> exporter;
    unsigned port = 0;
    std::string err;
    int starts = 0;
};

TEST_F(ListenServerTest, RoutesAnswerWithTheirContentAndAnythingElseIs404) {
    start();
    Reply metrics = get(port, "/metrics");
    EXPECT_EQ(200, metrics.status);
    EXPECT_EQ("text/plain; version=0.0.4; charset=utf-8", header(metrics, "Content-Type"));
    for (const char *line :
         {"sensor_poll_temperature_celsius{board=\"KEP0\",crate=\"3\",sensor=\"5.0\"} 21.500000\n",
          "sensor_poll_board_up{board=\"NUV\",crate=\"3\"} 1\n",
          "sensor_poll_temperature_crit_celsius{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 60\n",
          "sensor_poll_voltage_lcrit_volts{board=\"KEP0\",crate=\"3\",sensor=\"3.3\"} 3.135\n",
          "sensor_export_build_info{version=\"",
          "\nsensor_export_last_cycle_age_seconds{crate=\"3\"} "})
        EXPECT_TRUE(contains(metrics.body, line)) << line << metrics.body;

    // The same families, labels and values as --format prometheus.
    RunResult file = runProgram({PROGRAM, "--format", "prometheus", "--tag", "crate=3", "r.txt"},
                                "", 30, dir.path());
    EXPECT_EQ(0, metrics.body.find(file.out));

    Reply page = get(port, "/");
    EXPECT_EQ(200, page.status);
    EXPECT_EQ("text/html; charset=utf-8", header(page, "Content-Type"));
    EXPECT_TRUE(contains(header(page, "Content-Security-Policy"), "default-src 'none'"));
    EXPECT_TRUE(contains(page.body, "id=\"board-KEP0\""));
    EXPECT_TRUE(contains(page.body, "id=\"board-NUV\""));

    Reply status = get(port, "/api/v1/status");
    EXPECT_EQ(200, status.status);
    EXPECT_EQ("application/json", header(status, "Content-Type"));
    EXPECT_TRUE(contains(status.body, "\"iso_time\":\"2026-12-12T18:00:53+00:00\""));
    Reply history = get(port, "/api/v1/history");
    EXPECT_EQ(200, history.status);
    EXPECT_TRUE(contains(history.body, "\"time\":[1797098443,1797098453]"));

    Reply head = ask(port, "HEAD /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(200, head.status);
    EXPECT_EQ("", head.body);

    for (const char *path :
         {"/metrics/", "/index.html", "/api/v1", "/api/v1/status/x", "//", "/r.txt", "/../r.txt",
          "/%2e%2e/r.txt", "/..%2fr.txt", "/../../../../etc/passwd", "/api/v1/../../r.txt"}) {
        Reply reply = get(port, path);
        EXPECT_EQ(404, reply.status) << path;
        EXPECT_FALSE(contains(reply.body, "KEP")) << path;
    }
}

TEST_F(ListenServerTest, MalformedAndOversizedRequestsGet4xxAndTheServerGoesOn) {
    start();
    struct Case {
        const char *what;
        std::string request;
        int status;
    };
    const std::string big(std::size_t{200} * 1024, 'a');
    const Case cases[] = {
        {"garbage", "\x01\x02\x03 hello\r\n\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"POST", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello", 405},
        {"DELETE", "DELETE / HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"unknown method", "BREW /metrics HTTP/1.1\r\nHost: x\r\n\r\n", 405},
        {"200 KB header", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + big + "\r\n\r\n", 431},
        {"200 KB path", "GET /" + big + " HTTP/1.1\r\nHost: x\r\n\r\n", 414},
        {"header without colon", "GET / HTTP/1.1\r\nHost: x\r\nnonsense\r\n\r\n", 400},
    };
    for (const Case &c : cases) {
        Reply reply = ask(port, c.request);
        EXPECT_EQ(c.status, reply.status) << c.what << "\n" << reply.head;
        EXPECT_EQ(200, get(port, "/metrics").status) << "after " << c.what;
    }
    // Bytes sent after the request, and a body on a GET, are dropped as they come.
    Reply withBody = ask(port, "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                               "Content-Length: 1048576\r\n\r\n" +
                                   std::string(1048576, 'b'));
    EXPECT_EQ(200, withBody.status);
}

TEST_F(ListenServerTest, FiftyClientsAtOnceAreAllAnswered) {
    start();
    long before = residentKiB(exporter->pid());
    std::atomic<int> answered{0};
    std::vector<std::thread> clients;
    clients.reserve(50);
    for (int c = 0; c < 50; ++c)
        clients.emplace_back([&, c] {
            for (int r = 0; r < 20; ++r) {
                const char *path = (c + r) % 3 == 0   ? "/"
                                   : (c + r) % 3 == 1 ? "/metrics"
                                                      : "/api/v1/status";
                if (get(port, path).status == 200)
                    ++answered;
            }
        });
    for (std::thread &t : clients)
        t.join();
    EXPECT_EQ(1000, answered.load());
    long after = residentKiB(exporter->pid());
    std::printf("resident memory of the exporter: %ld KiB before, %ld KiB after 1000 requests "
                "of 50 clients\n",
                before, after);
}

TEST_F(ListenServerTest, TwoHundredHalfOpenConnectionsDoNotStopANewRequest) {
    start();
    std::vector<int> idle;
    for (int i = 0; i < 200; ++i) {
        int fd = connectTo(port);
        ASSERT_GE(fd, 0) << "connection " << i;
        // Half a request line, then nothing: the client stalls.
        ASSERT_EQ(15, send(fd, "GET /metrics HT", 15, MSG_NOSIGNAL));
        idle.push_back(fd);
    }
    // The one bounded wait of this test: the new request is answered in a
    // second, although 200 connections wait for the rest of their request.
    Reply reply = get(port, "/metrics", 1.0);
    EXPECT_EQ(200, reply.status);
    std::printf("resident memory with 200 half-open connections: %ld KiB\n",
                residentKiB(exporter->pid()));
    for (int fd : idle)
        close(fd);
    EXPECT_EQ(200, get(port, "/").status);
}

TEST_F(ListenServerTest, EndsWithStatusZeroOnSigintSigtermAndSighup) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        start();
        EXPECT_EQ(0, exporter->stop(signal, LIMIT)) << strsignal(signal);
        // The port is closed with it.
        EXPECT_EQ(-1, connectTo(port)) << strsignal(signal);
    }
}

TEST_F(ListenServerTest, BadLimitsFileOrBusyPortEndTheProgramWithAMessage) {
    dir.write("limits.conf", "[KEP0]\ntemperature_warn = 70\n");
    RunResult bad =
        runProgram({PROGRAM, "--listen", "127.0.0.1:0", "--limits", "limits.conf", "r.txt"}, "", 30,
                   dir.path());
    EXPECT_EQ(2, bad.status);
    EXPECT_EQ(
        "sensor_export: error: limits.conf:2: temperature_warn 70 beyond temperature_alarm 60 for "
        "KEP0 5.0\n",
        bad.err);

    start();
    RunResult busy = runProgram({PROGRAM, "--listen", "127.0.0.1:" + std::to_string(port), "r.txt"},
                                "", 30, dir.path());
    EXPECT_EQ(1, busy.status);
    EXPECT_TRUE(contains(busy.err, "cannot listen on 127.0.0.1:" + std::to_string(port)))
        << busy.err;
}

TEST_F(ListenServerTest, LimitsFileFeedsTheGaugesOfBothRoutes) {
    dir.write("limits.conf", "# a warmer crate\ntemperature_alarm = 70\n[NUV TTC]\n"
                             "supply_alarm_percent = 8\n");
    start({"--limits", "limits.conf"});
    std::string metrics = get(port, "/metrics").body;
    EXPECT_TRUE(contains(metrics, "sensor_poll_temperature_crit_celsius{board=\"KEP0\",crate=\"3\","
                                  "sensor=\"5.0\"} 70\n"));
    EXPECT_TRUE(contains(
        metrics,
        "sensor_poll_voltage_crit_volts{board=\"NUV\",crate=\"3\",sensor=\"TTC\"} 3.564\n"));
    RunResult file = runProgram(
        {PROGRAM, "--format", "prometheus", "--tag", "crate=3", "--limits", "limits.conf", "r.txt"},
        "", 30, dir.path());
    EXPECT_EQ(0, file.status);
    EXPECT_EQ(0, metrics.find(file.out));
}

TEST_F(ListenServerTest, PromtoolAcceptsTheMetrics) {
    if (system("command -v promtool >/dev/null 2>&1") != 0) {
        if (getenv("CI") != nullptr && std::string(getenv("CI")) == "true")
            FAIL() << "promtool is missing (Debian's prometheus package)";
        GTEST_SKIP() << "promtool not installed (Debian's prometheus package)";
    }
    start();
    dir.write("metrics.txt", get(port, "/metrics").body);
    RunResult check =
        runProgram({"/bin/sh", "-c", "promtool check metrics < metrics.txt"}, "", 30, dir.path());
    EXPECT_EQ(0, check.status) << check.out << check.err;
}

} // namespace
