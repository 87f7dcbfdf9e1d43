#ifndef EXPORT_REPORTREADER_H
#define EXPORT_REPORTREADER_H

#include "linesplitter.h"
#include "reportparser.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sensor_export {

// Feeds raw bytes of one input to the parser, a chunk at a time.
class ReportReader {
public:
    static constexpr std::size_t CHUNK = std::size_t{256} * 1024;

    explicit ReportReader(ReportParser &parser) : parser(parser) {}

    // False once the input proved not to be a report.
    bool feed(const char *data, std::size_t size);
    // The same input starts again from its first byte.
    void restart() { lines.reset(); }
    bool hasPartialLine() const { return lines.hasPartialLine(); }
    bool rejected() const { return !accepted; }

private:
    ReportParser &parser;
    LineSplitter lines;
    bool accepted = true;
};

// Reads a whole file descriptor to its end. False when it could not be read
// or is not a report (the diagnostics tell which).
// Stops early, false, when a stop signal came (see stopsignals.h).
bool readToEnd(int fd, const std::string &name, ReportParser &parser, Diagnostics &diag);
// Reads every named report ("-" is standard input) in turn; false if any
// could not be read or was not a report (the others are still read).
bool readReports(const std::vector<std::string> &reports, ReportParser &parser, Diagnostics &diag);

} // namespace sensor_export

#endif
