#include "reportreader.h"

#include "stopsignals.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace sensor_export {

bool ReportReader::feed(const char *data, std::size_t size) {
    if (!accepted)
        return false;
    lines.feed(data, size, [this](std::string_view line, bool tooLong) {
        if (accepted && !parser.line(line, tooLong))
            accepted = false;
    });
    // An input that is no report may hold no line end at all (/dev/zero):
    // its first line is judged as soon as it is longer than any report line.
    if (accepted && !parser.headerSeen() && lines.partialLineTooLong())
        accepted = parser.line(std::string_view(), true);
    return accepted;
}

bool readToEnd(int fd, const std::string &name, ReportParser &parser, Diagnostics &diag) {
    parser.beginSource(name);
    ReportReader reader(parser);
    std::vector<char> buffer(ReportReader::CHUNK);
    for (;;) {
        if (stopRequested())
            return false;
        ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            diag.error(name + ": " + std::strerror(errno));
            parser.endOfSource();
            return false;
        }
        if (n == 0)
            break;
        if (!reader.feed(buffer.data(), static_cast<std::size_t>(n)))
            return false;
    }
    if (reader.hasPartialLine())
        diag.lineWarning(name, parser.linesRead() + 1,
                         "the last line has no line end (cut short while being written?); "
                         "skipped");
    if (!parser.headerSeen()) {
        diag.error(name + ": not a sensor_poll report (no header line)");
        return false;
    }
    parser.endOfSource();
    diag.endOfSource(name);
    return true;
}

bool readReports(const std::vector<std::string> &reports, ReportParser &parser, Diagnostics &diag) {
    bool allRead = true;
    for (const std::string &name : reports) {
        if (stopRequested())
            return false;
        int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            diag.error(name + ": " + std::strerror(errno));
            allRead = false;
            continue;
        }
        if (!readToEnd(fd, name, parser, diag))
            allRead = false;
        if (fd != STDIN_FILENO)
            ::close(fd);
    }
    return allRead;
}

} // namespace sensor_export
