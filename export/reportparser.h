#ifndef EXPORT_REPORTPARSER_H
#define EXPORT_REPORTPARSER_H

#include "diagnostics.h"
#include "reading.h"
#include "timestamp.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sensor_export {

// Reads sensor_poll reports line by line and hands every board and cycle to
// a sink as soon as they are known. Each report header starts a run, and so
// does an input that starts with another report line (a rotated piece); every
// "==== Hora: " line a cycle; a board header, its three sensors and the
// closing "==" a board. Lines that fit nowhere are skipped with a warning.
//
// What is complete and what is still being written:
// - a board is handed on when its closing "==" is read;
// - a board header with no block after it is the board whose reading failed
//   and ended the run; that is known when the next cycle or run starts, when
//   the input ends, or (settle) when the input has stopped growing;
// - a block cut short is never handed on;
// - a cycle is complete when the next cycle or run starts, when it holds the
//   same boards as the run's previous full cycle, or when the input ends or
//   settles.
class ReportParser {
public:
    static constexpr char HEADER[] = "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====";

    ReportParser(ReadingSink &sink, Diagnostics &diagnostics);

    // A new input (or the same file emptied and written again): the first
    // line that is not empty must be a report header, or another line of a
    // report (a piece of a rotated report, read from its first time stamp).
    void beginSource(const std::string &name);
    // False when the input turned out not to be a report; nothing more of it
    // should be fed then.
    bool line(std::string_view text, bool tooLong = false);
    // The input has stopped growing for a while: a trailing board header is a
    // failed board and the cycle is complete. More lines may still follow.
    void settle();
    // The input ends: as settle, and a block cut short is dropped.
    void endOfSource();

    // True once the input showed report content: its header, or (a piece
    // of a rotated report) a line of a run already going on.
    bool headerSeen() const { return sawHeader; }
    std::uint64_t linesRead() const { return lineNumber; }
    unsigned runCount() const { return runs; }

private:
    struct OpenBoard {
        int board = -1;         // -1: none open
        std::uint64_t line = 0; // line of its header
        int step = 0;           // lines of the block read: label, values, ... (6 = all)
        bool duplicate = false; // already in this cycle: read but not handed on
        BoardReading reading;
    };

    void startRun();
    void startCycle(std::string_view stamp);
    void boardHeader(int board);
    void sensorLabel(std::string_view label);
    void sensorValues(std::string_view text);
    void closeBlock();
    // Ends the open board for a reason that is not its closing line: with no
    // block it failed; cut short it is dropped when dropPartial.
    void endOpenBoard(bool dropPartial);
    void addBoard(const BoardReading &reading);
    void completeCycle(bool full);
    void endRun();
    void warn(const std::string &message);

    ReadingSink &sink;
    Diagnostics &diag;
    std::string source;
    std::uint64_t lineNumber = 0;
    bool sawHeader = false;
    bool inRun = false;
    bool inCycle = false;
    bool cycleUsable = false; // its time stamp could be read
    bool pendingComplete = false;
    bool afterHeader = false;  // the line before was the report header
    bool toFirstStamp = false; // a piece that starts inside a cycle: skip to the next one
    unsigned runs = 0;
    std::uint32_t nextCycle = 0;
    std::uint32_t boardMask = 0;     // boards of the current cycle
    std::uint32_t fullCycleMask = 0; // boards of the run's last cycle followed by another
    std::uint32_t noAnswerTold = 0;  // (board, sensor) pairs already reported this run
    int judgedFailed = -1;           // board judged failed on settle, in case its block still comes
    Cycle cycle;
    OpenBoard open;
    CtimeReader stamps;
};

} // namespace sensor_export

#endif
