#ifndef EXPORT_READING_H
#define EXPORT_READING_H

#include <cstdint>
#include <string>
#include <vector>

namespace sensor_export {

// The boards of a crate as the exporter names them: KEP0..KEP5 are the
// readout boards in their slots, NUV the timing board.
constexpr int BOARD_COUNT = 7;
constexpr int NUV_BOARD = 6;
const char *boardName(int board);
// The three monitors of a board in report order; the timing board's third
// monitor is its TTC supply although the report labels it 1.8.
const char *sensorName(int board, int sensor);

enum class Status { Ok, NoAnswer };

// One monitor's line, its numbers kept as the text the report printed so
// that no digit is lost or invented on the way out.
struct Reading {
    Status status = Status::Ok;
    std::string temperature;
    std::string voltage;
    std::string current;
    std::string compensated;
    std::uint32_t elapsed = 0; // printed as a signed number of an unsigned counter
};

struct BoardReading {
    int board = 0;
    bool failed = false; // a header with no block: the reading that ended the run
    Reading sensors[3];
};

// A cycle of a run: its time stamp and the boards read so far.
struct Cycle {
    std::string source;      // file name as given, "-" for standard input
    unsigned run = 0;        // 1-based over the whole invocation
    std::uint32_t index = 0; // 0-based within the run
    std::int64_t time = 0;   // Unix seconds
    std::string isoTime;     // local time with its UTC offset
    std::vector<BoardReading> boards;
};

// What the report reader hands on: each board as soon as its block is
// complete (or it is known to have failed), and each cycle once nothing more
// is expected of it. A cycle may be completed again when a late board
// arrives after it was thought finished (follow mode).
class ReadingSink {
public:
    virtual ~ReadingSink() = default;
    virtual void board(const Cycle &cycle, const BoardReading &board) = 0;
    virtual void cycleComplete(const Cycle &cycle) = 0;
};

} // namespace sensor_export

#endif
