#ifndef EXPORT_FOLLOWER_H
#define EXPORT_FOLLOWER_H

#include "diagnostics.h"
#include "reportparser.h"
#include "writer.h"

#include <string>

namespace sensor_export {

// Keeps reading a report that sensor_poll is writing until SIGINT or
// SIGTERM (or, for a pipe, its end). False on an error.
bool followReport(const std::string &name, ReportParser &parser, Writer &writer, Diagnostics &diag,
                  double settleSeconds);

} // namespace sensor_export

#endif
