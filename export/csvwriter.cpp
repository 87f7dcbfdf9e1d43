#include "csvwriter.h"

#include <charconv>
#include <cstring>

namespace sensor_export {

CsvWriter::CsvWriter(Output &output) : out(output) {
    out.write(HEADER);
}

void CsvWriter::board(const Cycle &cycle, const BoardReading &board) {
    // The time stamp is 25 characters, the numbers at most 10 each.
    std::string_view iso = cycle.isoTime;
    if (iso.size() > 40)
        iso = iso.substr(0, 40);
    char *p = prefix;
    std::memcpy(p, iso.data(), iso.size());
    p += iso.size();
    *p++ = ',';
    p = std::to_chars(p, prefix + PREFIX_BLOCK, cycle.run).ptr;
    *p++ = ',';
    p = std::to_chars(p, prefix + PREFIX_BLOCK, cycle.index).ptr;
    *p++ = ',';
    for (const char *name = boardName(board.board); *name != '\0'; ++name)
        *p++ = *name;
    *p++ = ',';
    prefixSize = static_cast<std::size_t>(p - prefix);

    if (board.failed) {
        out.appendBlock(prefix, prefixSize);
        out.appendLiteral(",board_failed,,,,,\r\n");
        out.endOfRecord();
        return;
    }
    for (int s = 0; s < 3; ++s) {
        const Reading &r = board.sensors[s];
        out.appendBlock(prefix, prefixSize);
        const auto &sensor = sensorBlock(board.board, s);
        out.appendBlock(sensor, std::strlen(sensor));
        if (r.status == Status::NoAnswer) {
            out.appendLiteral(",no_answer,,,,,\r\n");
        } else {
            out.appendLiteral(",ok,");
            for (const Number *n : {&r.temperature, &r.voltage, &r.current, &r.compensated}) {
                out.appendBlock(n->block(), n->size());
                out.appendLiteral(",");
            }
            char digits[16];
            auto end = std::to_chars(digits, digits + sizeof digits, r.elapsed);
            out.appendBlock(digits, static_cast<std::size_t>(end.ptr - digits));
            out.appendLiteral("\r\n");
        }
        out.endOfRecord();
    }
}

} // namespace sensor_export
