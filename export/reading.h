#ifndef EXPORT_READING_H
#define EXPORT_READING_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace sensor_export {

// The boards of a crate as the exporter names them: KEP0..KEP5 are the
// readout boards in their slots, NUV the timing board.
constexpr int BOARD_COUNT = 7;
constexpr int NUV_BOARD = 6;
const char *boardName(int board);
// The three monitors of a board in report order; the timing board's third
// monitor is its TTC supply although the report labels it 1.8. Each name
// lies in a block of 4 readable bytes.
const char *sensorName(int board, int sensor);
// The same name as an array of its 4 bytes, for Output::appendBlock.
const char (&sensorBlock(int board, int sensor))[4];

enum class Status { Ok, NoAnswer };

// A number as the report printed it, kept as text so that no digit is lost
// or invented on the way out. Held in place: readings are copied for every
// board of every cycle, and a large export spends its time on such copies.
class Number {
public:
    // The writer cuts every formatted number at 39 characters.
    static constexpr std::size_t CAPACITY = 39;
    // The digits are held in a block of this size, all of it readable, so
    // that it can be copied whole (see Output::appendBlock).
    static constexpr std::size_t BLOCK = 40;

    Number() = default;
    Number(std::string_view text) { assign(text); }
    // False (and left as it was) when the text is longer than a report holds.
    bool assign(std::string_view text) {
        if (text.size() > CAPACITY)
            return false;
        std::memcpy(digits, text.data(), text.size());
        length = static_cast<unsigned char>(text.size());
        return true;
    }
    operator std::string_view() const { return std::string_view(digits, length); }
    std::string str() const { return std::string(digits, length); }
    using Block = char[BLOCK];
    const Block &block() const { return digits; }
    std::size_t size() const { return length; }

private:
    char digits[BLOCK] = {};
    unsigned char length = 0;
};

// One monitor's line.
struct Reading {
    Status status = Status::Ok;
    Number temperature;
    Number voltage;
    Number current;
    Number compensated;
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
