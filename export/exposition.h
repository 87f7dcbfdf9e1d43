#ifndef EXPORT_EXPOSITION_H
#define EXPORT_EXPOSITION_H

#include "limits.h"
#include "writer.h"

#include <string>

namespace sensor_export {

// The Prometheus text exposition of one cycle: the readings, the monitors'
// and boards' state, the cycle's time, and the limits of each board's
// monitors as gauges named as node_exporter's hwmon collector names its
// own (_max and _crit for the temperature's warning and alarm; _min/_max
// and _lcrit/_crit for the supply's bands), so that an alert rule compares
// a reading with its own limit. Shared by --format prometheus and /metrics.
class Exposition {
public:
    explicit Exposition(const Tags &tags);

    // Empty when the cycle holds no board and no time: callers decide.
    std::string render(const Cycle &cycle, const Limits &limits) const;
    // {tag="..."} of the --tags alone, or empty.
    const std::string &tagLabels() const { return tags; }

    static std::string escape(const std::string &text);
    // A gauge's # HELP and # TYPE lines.
    static void familyHead(std::string &text, const char *name, const char *help);
    // A limit as Prometheus reads it back to the same double.
    static std::string number(double value);

private:
    std::string boardLabels[BOARD_COUNT];     // {board="KEP0",...tags}
    std::string sensorLabels[BOARD_COUNT][3]; // {board="KEP0",sensor="5.0",...tags}
    std::string tags;                         // {...tags} or empty
};

} // namespace sensor_export

#endif
