#include "follower.h"

namespace sensor_export {

bool followReport(const std::string &, ReportParser &, Writer &, Diagnostics &diag, double) {
    diag.error("--follow is not built yet");
    return false;
}

} // namespace sensor_export
