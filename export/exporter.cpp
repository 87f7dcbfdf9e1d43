#include "exporter.h"

#include "cratelimits.h"
#include "csvwriter.h"
#include "diagnostics.h"
#include "follower.h"
#include "influxwriter.h"
#include "listener.h"
#include "output.h"
#include "plotter.h"
#include "prometheuswriter.h"
#include "reportparser.h"
#include "reportreader.h"
#include "stopsignals.h"
#include "timestamp.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace sensor_export {

int runExport(const Options &options) {
    if (!options.timeZone.empty() && !useTimeZone(options.timeZone)) {
        std::fprintf(stderr,
                     "sensor_export: unknown time zone '%s' (a zone such as Europe/Madrid or "
                     "UTC, or a POSIX TZ rule)\n",
                     options.timeZone.c_str());
        return 2;
    }
    // The C library reads a TZ it does not know as UTC without a word:
    // every stamp would be exported hours off.
    const char *tz = std::getenv("TZ");
    if (options.timeZone.empty() && tz != nullptr && *tz != '\0' && !knownTimeZone(tz)) {
        std::fprintf(stderr,
                     "sensor_export: unknown time zone '%s' in TZ (a zone such as "
                     "Europe/Madrid or UTC, or a POSIX TZ rule)\n",
                     tz);
        return 2;
    }
    installStopHandlers();
    Diagnostics diag;
    if (options.listen)
        return runListen(options, diag);
    CrateLimits limits;
    std::string limitsError;
    if (!options.limitsFile.empty() && !limits.load(options.limitsFile, limitsError)) {
        diag.error(limitsError);
        return 2;
    }
    if (!options.plot.empty())
        return plotReports(options, limits, diag);

    if (!options.output.empty()) {
        std::string problem = outputProblem(options.output, options.reports);
        if (!problem.empty()) {
            diag.error(problem);
            return 2;
        }
    }
    std::unique_ptr<Output> output;
    std::unique_ptr<Writer> writer;
    if (options.format == Format::Prometheus) {
        writer = std::make_unique<PrometheusWriter>(
            options.output, options.tags,
            options.follow ? PrometheusWriter::Choice::LastCompleted
                           : PrometheusWriter::Choice::LatestTimeStamp);
        static_cast<PrometheusWriter &>(*writer).setLimits(limits);
    } else {
        output = options.output.empty() ? std::make_unique<Output>()
                                        : std::make_unique<Output>(options.output);
        if (!output->ok()) {
            diag.error(output->error());
            return 1;
        }
        if (options.format == Format::Csv)
            writer = std::make_unique<CsvWriter>(*output);
        else
            writer = std::make_unique<InfluxWriter>(*output, options.tags);
    }
    ReportParser parser(*writer, diag);

    bool ok;
    if (options.follow)
        ok = followReport(options.reports[0], parser, *writer, diag, options.settleSeconds);
    else
        ok = readReports(options.reports, parser, diag);
    if (options.format == Format::Prometheus && !options.follow &&
        !static_cast<PrometheusWriter &>(*writer).hasCycle())
        diag.note("no complete cycle in the input: nothing written");
    if (!writer->publish()) {
        diag.error(writer->error());
        ok = false;
    }
    if (stopRequested() && !options.follow) {
        diag.error("interrupted");
        ok = false;
    }
    return ok ? 0 : 1;
}

} // namespace sensor_export
