#ifndef EXPORT_LISTENER_H
#define EXPORT_LISTENER_H

#include "diagnostics.h"
#include "options.h"

namespace sensor_export {

// --listen: follows the report as --follow does and serves what it read
// over HTTP (/metrics, the status page /, /api/v1/status, /api/v1/history)
// until SIGINT, SIGTERM or SIGHUP. Returns the exit status.
int runListen(const Options &options, Diagnostics &diag);

} // namespace sensor_export

#endif
