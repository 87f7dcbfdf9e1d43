#ifndef EXPORT_INFLUXWRITER_H
#define EXPORT_INFLUXWRITER_H

#include "output.h"
#include "writer.h"

namespace sensor_export {

// InfluxDB line protocol: one point per answering monitor, measurement
// sensor_poll, tags board, sensor and the extra tags in key order, time in
// nanoseconds.
//
// InfluxDB keeps one point per series and time, and cycles can print the
// same second (PERIODO 0 on a small crate). So that none overwrites another,
// a cycle that prints the same second as the cycle before it (in the order
// read) is written 1 ns after that one: the n-th cycle in a row with one
// stamp gets n - 1 ns added. Order is kept, and no point moves by as much as
// a microsecond in practice.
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
    bool haveCycle = false;
    unsigned cycleRun = 0;
    std::uint32_t cycleIndex = 0;
    std::int64_t cycleSecond = 0;
    std::int64_t sameSecond = 0; // cycles before this one with its second, in a row
};

} // namespace sensor_export

#endif
