#ifndef TESMARZEB_REPORTNAME_H
#define TESMARZEB_REPORTNAME_H

#include "config/configfileparser.h"

#include <string>

namespace TesmarZEB {

// The report's file name as sensor_poll takes it from the configuration's
// OUT; the program and the service's archiving helper share this one
// reading, so that both always mean the same file.
struct ReportName {
    std::string name;
    // False when OUT was empty or absent and the default name stands.
    bool fromConfiguration;
};

extern const char *const REPORT_DEFAULT_NAME;

ReportName reportName(ConfigFileParser &parser);

// The system takes a name only up to its first NUL byte, which would create
// another file than the one announced: such a name is refused.
bool reportNameUsable(const std::string &name);

} // namespace TesmarZEB

#endif
