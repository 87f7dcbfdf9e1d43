#ifndef EXPORT_CSVWRITER_H
#define EXPORT_CSVWRITER_H

#include "output.h"
#include "writer.h"

namespace sensor_export {

// One RFC 4180 row per sensor reading (CRLF line ends); all text is ASCII,
// so the rows are UTF-8 as they stand.
class CsvWriter : public Writer {
    static constexpr std::size_t PREFIX_BLOCK = 96;

public:
    static constexpr const char *HEADER =
        "time,run,cycle,board,sensor,status,temperature_celsius,voltage_volts,"
        "current_amperes,current_compensated_amperes,elapsed_seconds\r\n";

    explicit CsvWriter(Output &output);
    void board(const Cycle &cycle, const BoardReading &board) override;
    void cycleComplete(const Cycle &) override {}
    bool publish() override { return out.flush(); }
    std::string error() const override { return out.error(); }

private:
    Output &out;
    // time,run,cycle,board, of the board's rows, in a block of fixed size
    char prefix[PREFIX_BLOCK] = {};
    std::size_t prefixSize = 0;
};

} // namespace sensor_export

#endif
