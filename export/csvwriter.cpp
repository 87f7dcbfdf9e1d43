#include "csvwriter.h"

#include <charconv>

namespace sensor_export {

namespace {

void appendNumber(std::string &text, std::uint64_t value) {
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

} // namespace

CsvWriter::CsvWriter(Output &output) : out(output) {
    out.write(HEADER);
}

void CsvWriter::board(const Cycle &cycle, const BoardReading &board) {
    row.clear();
    row += cycle.isoTime;
    row += ',';
    appendNumber(row, cycle.run);
    row += ',';
    appendNumber(row, cycle.index);
    row += ',';
    row += boardName(board.board);
    row += ',';
    const std::size_t prefix = row.size();
    if (board.failed) {
        row += ",board_failed,,,,,\r\n";
        out.write(row);
        return;
    }
    for (int s = 0; s < 3; ++s) {
        const Reading &r = board.sensors[s];
        row.resize(prefix);
        row += sensorName(board.board, s);
        if (r.status == Status::NoAnswer) {
            row += ",no_answer,,,,,\r\n";
        } else {
            row += ",ok,";
            row += r.temperature;
            row += ',';
            row += r.voltage;
            row += ',';
            row += r.current;
            row += ',';
            row += r.compensated;
            row += ',';
            appendNumber(row, r.elapsed);
            row += "\r\n";
        }
        out.write(row);
    }
}

} // namespace sensor_export
