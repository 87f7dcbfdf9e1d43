#ifndef EXPORT_INFLUXWRITER_H
#define EXPORT_INFLUXWRITER_H

#include "output.h"
#include "writer.h"

namespace sensor_export {

// InfluxDB line protocol: one point per answering monitor, measurement
// sensor_poll, tags board, sensor and the extra tags in key order, time in
// nanoseconds.
class InfluxWriter : public Writer {
public:
    InfluxWriter(Output &output, const Tags &tags);
    void board(const Cycle &cycle, const BoardReading &board) override;
    void cycleComplete(const Cycle &) override {}
    bool publish() override { return out.flush(); }
    std::string error() const override { return out.error(); }

    static std::string escape(const std::string &text);

private:
    Output &out;
    std::string seriesKey[BOARD_COUNT][3]; // measurement and tags of each monitor
    std::string line;
};

} // namespace sensor_export

#endif
