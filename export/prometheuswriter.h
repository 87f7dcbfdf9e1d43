#ifndef EXPORT_PROMETHEUSWRITER_H
#define EXPORT_PROMETHEUSWRITER_H

#include "exposition.h"
#include "limits.h"
#include "writer.h"

#include <string>

namespace sensor_export {

// The Prometheus text exposition of one cycle, written to standard output
// or over a file replaced whole. Which cycle: reading several reports, the
// latest complete cycle by its time stamp (on equal stamps the one read
// last), whatever order the files were given in; following one report, the
// cycle completed last, so that a new run shows even if the clock was set
// back.
class PrometheusWriter : public Writer {
public:
    enum class Choice { LatestTimeStamp, LastCompleted };

    // An empty file name writes to standard output.
    PrometheusWriter(const std::string &file, const Tags &tags,
                     Choice choice = Choice::LatestTimeStamp);
    void board(const Cycle &, const BoardReading &) override {}
    void cycleComplete(const Cycle &cycle) override;
    bool publish() override;
    std::string error() const override { return failure; }

    // The limits given as gauges beside the readings (default: Limits()).
    void setLimits(const Limits &given) { limits = given; }

    std::string render() const;
    bool hasCycle() const { return haveCycle; }
    static std::string escape(const std::string &text) { return Exposition::escape(text); }

private:
    std::string path;
    Choice choice;
    Exposition exposition;
    Limits limits;
    bool haveCycle = false;
    bool dirty = false;
    Cycle latest;
    std::string failure;
};

} // namespace sensor_export

#endif
