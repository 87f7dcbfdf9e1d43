#include "listener.h"

#include "exposition.h"
#include "follower.h"
#include "httpserver.h"
#include "jsonapi.h"
#include "limits.h"
#include "livestate.h"
#include "reportparser.h"
#include "statuspage.h"
#include "stopsignals.h"

#include <chrono>
#include <cstdint>
#include <poll.h>
#include <sys/resource.h>

#ifndef SENSOR_EXPORT_VERSION
#define SENSOR_EXPORT_VERSION "0"
#endif

namespace sensor_export {

namespace {

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Every connection is a descriptor: the usual soft limit of 1024 would
// refuse connections below the server's own limit.
void raiseDescriptorLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max &&
        limit.rlim_cur < HttpServer::CONNECTIONS + 64) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// What each route answers. Pages made from the same cycle in the same
// second are the same, so each is made once and copied to every client:
// fifty clients cost one rendering, not fifty. Called in the server's one
// thread only.
class Routes {
public:
    Routes(const Options &options, const Limits &limits, const LiveState &state)
        : state(state), limits(limits), exposition(options.tags), page(options.tags, limits),
          api(options.tags, limits, SENSOR_EXPORT_VERSION) {
        buildInfo = "# HELP sensor_export_build_info The exporter's version.\n"
                    "# TYPE sensor_export_build_info gauge\n"
                    "sensor_export_build_info{version=\"" +
                    Exposition::escape(SENSOR_EXPORT_VERSION) + "\"} 1\n";
    }

    HttpServer::Response operator()(const std::string &path) {
        std::int64_t now = unixNow();
        if (path == "/metrics")
            return {200, "text/plain; version=0.0.4; charset=utf-8", metrics(now), NO_STORE};
        if (path == "/")
            return {200, "text/html; charset=utf-8", statusPage(now), PAGE_HEADERS};
        if (path == "/api/v1/status")
            return {200, "application/json", api.status(state.snapshot(), now), NO_STORE};
        if (path == "/api/v1/history")
            return {200, "application/json",
                    state.withState([&](const LiveState::Snapshot &, const History &h) {
                        return api.history(h);
                    }),
                    NO_STORE};
        return {404, "text/plain; charset=utf-8",
                "not found: /, /metrics, /api/v1/status, /api/v1/history\n", NO_STORE};
    }

private:
    using Headers = std::vector<std::pair<std::string, std::string>>;
    const Headers NO_STORE = {{"Cache-Control", "no-store"}, {"X-Content-Type-Options", "nosniff"}};
    // The page may fetch nothing at all: any request to another host, or
    // any script, is refused by the browser too.
    const Headers PAGE_HEADERS = {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'unsafe-inline'; img-src data:; form-action 'none'; "
         "frame-ancestors 'none'"}};

    std::string metrics(std::int64_t now) {
        LiveState::Snapshot snapshot = state.snapshot();
        if (!snapshot.haveCycle)
            return buildInfo;
        if (snapshot.version != metricsVersion) {
            metricsText = exposition.render(snapshot.cycle, limits);
            metricsVersion = snapshot.version;
        }
        return metricsText + buildInfo +
               "# HELP sensor_export_last_cycle_age_seconds Seconds since the time stamp of the "
               "last complete cycle.\n"
               "# TYPE sensor_export_last_cycle_age_seconds gauge\n"
               "sensor_export_last_cycle_age_seconds" +
               exposition.tagLabels() + " " + std::to_string(now - snapshot.cycle.time) + "\n";
    }

    std::string statusPage(std::int64_t now) {
        return state.withState([&](const LiveState::Snapshot &snapshot, const History &history) {
            if (snapshot.version != pageVersion || now != pageTime || pageText.empty()) {
                pageText = page.render(snapshot, history, now);
                pageVersion = snapshot.version;
                pageTime = now;
            }
            return pageText;
        });
    }

    const LiveState &state;
    const Limits &limits;
    Exposition exposition;
    StatusPage page;
    JsonApi api;
    std::string buildInfo;
    std::string metricsText;
    std::uint64_t metricsVersion = 0;
    std::string pageText;
    std::uint64_t pageVersion = 0;
    std::int64_t pageTime = 0;
};

} // namespace

int runListen(const Options &options, Diagnostics &diag) {
    Limits limits;
    std::string error;
    if (!options.limitsFile.empty() && !limits.load(options.limitsFile, error)) {
        diag.error(error);
        return 2;
    }
    stopOnHangup();
    raiseDescriptorLimit();
    LiveState state(options.historyCycles);
    Routes routes(options, limits, state);
    HttpServer server([&routes](const std::string &path) { return routes(path); });
    if (!server.start(options.listenHost, options.listenPort, error)) {
        diag.error(error);
        return 1;
    }
    std::string host = options.listenHost.empty() ? "*" : options.listenHost;
    if (host.find(':') != std::string::npos)
        host = "[" + host + "]";
    diag.note("listening on " + host + ":" + std::to_string(server.port()));

    ReportParser parser(state, diag);
    bool ok = followReport(options.reports[0], parser, state, diag, options.settleSeconds);
    // A report read from a pipe has ended: what was read is still served
    // until the operator stops the exporter.
    while (ok && !stopRequested()) {
        pollfd wake{stopFd(), POLLIN, 0};
        if (stopFd() < 0 || poll(&wake, 1, -1) < 0)
            break;
    }
    server.stop();
    return ok ? 0 : 1;
}

} // namespace sensor_export
