#ifndef EXPORT_PLOTTER_H
#define EXPORT_PLOTTER_H

#include "diagnostics.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sensor_export {

// Size of the image drawn, in pixels.
constexpr int PLOT_WIDTH = 1200;
constexpr int PLOT_HEIGHT = 1000;

// The series a plot draws and the time span it covers, as read from the
// CSV export.
struct PlotContents {
    std::vector<std::pair<int, int>> series; // (board, sensor), in board order
    std::int64_t firstTime = 0;
    std::int64_t lastTime = 0;
};

// The gnuplot script that draws the CSV export in csvPath to image (PNG or
// SVG by the file name's ending): three panels (temperature, voltage, compensated
// current) against the report's local time, one line per board and sensor.
std::string plotScript(const std::string &csvPath, const std::string &image,
                       const PlotContents &contents, const std::string &title);

// Draws the reports' readings to a PNG or SVG image with gnuplot; returns
// the exit status.
int plotReports(const std::vector<std::string> &reports, const std::string &image,
                Diagnostics &diag);

} // namespace sensor_export

#endif
