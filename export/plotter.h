#ifndef EXPORT_PLOTTER_H
#define EXPORT_PLOTTER_H

#include "cratelimits.h"
#include "diagnostics.h"
#include "options.h"
#include "plotreducer.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace sensor_export {

// The warning and alarm levels of one monitor's quantity, in the units the
// plot draws it in (degrees C; supply in % away from its nominal; amperes).
// An infinite level is no level.
constexpr double NO_LEVEL = std::numeric_limits<double>::infinity();
struct PlotLevels {
    double warnLow = -NO_LEVEL;
    double warnHigh = NO_LEVEL;
    double alarmLow = -NO_LEVEL;
    double alarmHigh = NO_LEVEL;
};

// The levels the plot draws for a board's monitor: the limits that the
// status page, the /metrics limit gauges and so the alert rules use (--limits,
// else temperature warning 50, alarm 60 degrees C; supply warning 3 %, alarm
// 5 % either way). Every level the plot uses comes from here.
PlotLevels plotLevels(const CrateLimits &limits, int board, int sensor, Quantity quantity);

// The drawing, laid out: what plotScript needs besides the buckets.
struct PlotLayout {
    int width = PlotOptions::DEFAULT_WIDTH;
    int height = PlotOptions::DEFAULT_HEIGHT;
    std::vector<int> boards; // one column each, in crate order
    std::vector<int> rows;   // quantities, top to bottom
    std::int64_t x0 = 0;     // time axis, Unix seconds
    std::int64_t x1 = 0;
    long utcOffset = 0; // of the local time shown on the axis
    std::string zone;   // its abbreviation
    std::string title;
    int panelWidth = 0; // pixels: the number of columns to reduce to
    bool svg = false;   // else PNG
    CrateLimits limits; // the levels drawn, and the nominals of the supplies
};

// Lays the panels out for the boards and rows on an image of the size.
PlotLayout layOut(const PlotOptions &options, std::vector<int> boards);

// The gnuplot script that draws the reduced readings (one bucket per pixel
// column of a panel) to image.
std::string plotScript(const std::string &image, const PlotLayout &layout,
                       const std::vector<PlotBucket> &columns);

// Draws the reports' readings to options.plot with gnuplot against the
// limits; returns the exit status.
int plotReports(const Options &options, const CrateLimits &limits, Diagnostics &diag);

} // namespace sensor_export

#endif
