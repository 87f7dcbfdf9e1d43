#ifndef EXPORT_OPTIONS_H
#define EXPORT_OPTIONS_H

#include "writer.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sensor_export {

enum class Format { Csv, Influx, Prometheus };

struct Options {
    Format format = Format::Csv;
    std::string output;   // empty: standard output
    Tags tags;            // sorted by key
    std::string timeZone; // empty: TZ as it is
    bool follow = false;
    double settleSeconds = 5;
    std::string plot; // image to draw, empty when not plotting
    std::vector<std::string> reports;
    // --listen: serve over HTTP (host empty: every interface).
    bool listen = false;
    std::string listenHost;
    unsigned listenPort = DEFAULT_PORT;
    std::string limitsFile;           // --limits, empty: the defaults
    std::size_t historyCycles = 8640; // 24 h at a 10 s period
    static constexpr unsigned DEFAULT_PORT = 19496;
};

// Outcome of reading the command line: run with the options, or leave at
// once with the status (help and version: 0, usage error: 2) after the
// message has been printed.
struct CommandLine {
    bool run = false;
    int status = 0;
    Options options;
};

CommandLine parseCommandLine(int argc, char **argv);

} // namespace sensor_export

#endif
