#ifndef EXPORT_PLOTTER_H
#define EXPORT_PLOTTER_H

#include "diagnostics.h"

#include <string>
#include <vector>

namespace sensor_export {

// Draws the reports' readings to a PNG or SVG image with gnuplot; returns
// the exit status.
int plotReports(const std::vector<std::string> &reports, const std::string &image,
                Diagnostics &diag);

} // namespace sensor_export

#endif
