#include "plotter.h"

namespace sensor_export {

int plotReports(const std::vector<std::string> &, const std::string &, Diagnostics &diag) {
    diag.error("--plot is not built yet");
    return 1;
}

} // namespace sensor_export
