#include "reportparser.h"

#include "timestamp.h"

#include <cstdint>
#include <cstring>

namespace sensor_export {

namespace {

constexpr char HORA[] = "==== Hora: ";
constexpr char KEP[] = "== KEP: ";
constexpr char NUV[] = "== NUV.";
constexpr char LABEL[] = "-- Sensor ";
constexpr char TEMP[] = "   Temp(";

// What a monitor that does not answer reads: every byte of its page all ones.
constexpr char ALL_ONES_VOLTAGE[] = "655.349976";
constexpr char ALL_ONES_TEMPERATURE[] = "-0.031250";
constexpr char ALL_ONES_ELAPSED[] = "-1";

// Prefix tests against literals, whose constant length lets the compiler
// compare in place: most of the time of a large export goes here.
template <std::size_t N> bool startsWith(std::string_view text, const char (&prefix)[N]) {
    return text.size() >= N - 1 && std::memcmp(text.data(), prefix, N - 1) == 0;
}

template <std::size_t N> bool skip(std::string_view &text, const char (&prefix)[N]) {
    if (!startsWith(text, prefix))
        return false;
    text.remove_prefix(N - 1);
    return true;
}

template <std::size_t N> bool equals(std::string_view text, const char (&literal)[N]) {
    return text.size() == N - 1 && std::memcmp(text.data(), literal, N - 1) == 0;
}

// A "%f" number: optional minus, digits, optionally a point and digits (a
// number cut at the writer's 39 characters may have lost its point).
bool decimal(std::string_view &text, std::string_view &number) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    std::size_t digitsStart = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    if (i == digitsStart)
        return false;
    if (i < text.size() && text[i] == '.') {
        std::size_t fraction = ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i == fraction)
            return false;
    }
    number = text.substr(0, i);
    text.remove_prefix(i);
    return true;
}

// The "%i" counter: a signed 32-bit number that stands for an unsigned one.
bool counter(std::string_view text, std::uint32_t &value) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative)
        text.remove_prefix(1);
    if (text.empty() || text.size() > 10)
        return false;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        magnitude = magnitude * 10 + (c - '0');
    }
    std::int64_t signedValue = negative ? -magnitude : magnitude;
    if (signedValue < INT32_MIN || signedValue > INT32_MAX)
        return false;
    value = static_cast<std::uint32_t>(static_cast<std::int32_t>(signedValue));
    return true;
}

bool parseValues(std::string_view text, Reading &reading) {
    std::string_view temperature, voltage, current, compensated;
    // The degree sign is the report's single byte 0xBA; a report recoded
    // to UTF-8 on the way carries it as two.
    if (!skip(text, TEMP) || !(skip(text, "\xBA") || skip(text, "\xC2\xBA")) ||
        !skip(text, "C): ") || !decimal(text, temperature) || !skip(text, "; Volt(V): ") ||
        !decimal(text, voltage) || !skip(text, "; Curr(A): ") || !decimal(text, current) ||
        !skip(text, "; Curr(A->Comp.): ") || !decimal(text, compensated) ||
        !skip(text, "; Time(seg): "))
        return false;
    std::string_view elapsedText = text;
    if (!counter(elapsedText, reading.elapsed))
        return false;
    if (!reading.temperature.assign(temperature) || !reading.voltage.assign(voltage) ||
        !reading.current.assign(current) || !reading.compensated.assign(compensated))
        return false;
    reading.status = equals(elapsedText, ALL_ONES_ELAPSED) && equals(voltage, ALL_ONES_VOLTAGE) &&
                             equals(temperature, ALL_ONES_TEMPERATURE)
                         ? Status::NoAnswer
                         : Status::Ok;
    return true;
}

// Any line that a report holds after its header.
bool reportLine(std::string_view text) {
    return startsWith(text, HORA) || startsWith(text, KEP) || startsWith(text, NUV) ||
           startsWith(text, LABEL) || startsWith(text, TEMP) || equals(text, "==");
}

std::uint32_t bit(int board) {
    return 1u << board;
}

} // namespace

ReportParser::ReportParser(ReadingSink &sink, Diagnostics &diagnostics)
    : sink(sink), diag(diagnostics) {}

void ReportParser::beginSource(const std::string &name) {
    endRun();
    source = name;
    lineNumber = 0;
    sawHeader = false;
    toFirstStamp = false;
}

bool ReportParser::line(std::string_view text, bool tooLong) {
    ++lineNumber;
    if (!sawHeader) {
        if (tooLong) {
            diag.error(source + ":" + std::to_string(lineNumber) +
                       ": not a sensor_poll report (its first line is longer than any line of "
                       "a report)");
            return false;
        }
        if (text.empty())
            return true;
        if (!equals(text, HEADER)) {
            if (!reportLine(text)) {
                diag.error(source + ":" + std::to_string(lineNumber) +
                           ": not a sensor_poll report (it does not start with its header line)");
                return false;
            }
            // logrotate's copytruncate leaves pieces that start where the
            // previous one was cut: the run goes on from there.
            diag.note(source + ":" + std::to_string(lineNumber) +
                      ": starts in the middle of a run (a piece of a rotated report?); read "
                      "from its first time stamp on");
            startRun();
            toFirstStamp = true;
        }
    }
    if (toFirstStamp) {
        if (!startsWith(text, HORA) && !equals(text, HEADER))
            return true;
        toFirstStamp = false;
    }
    if (tooLong) {
        warn("line too long, skipped");
        return true;
    }
    bool wasAfterHeader = afterHeader;
    afterHeader = false;
    if (text.empty())
        return true;

    if (startsWith(text, TEMP)) {
        sensorValues(text);
    } else if (startsWith(text, LABEL)) {
        sensorLabel(text.substr(sizeof LABEL - 1));
    } else if (equals(text, "==")) {
        closeBlock();
    } else if (startsWith(text, KEP) && text.size() == sizeof KEP && text.back() >= '0' &&
               text.back() <= '5') {
        boardHeader(text.back() - '0');
    } else if (equals(text, NUV) || equals(text, "== NUV. ")) {
        boardHeader(NUV_BOARD);
    } else if (startsWith(text, HORA)) {
        startCycle(text.substr(sizeof HORA - 1));
    } else if (equals(text, HEADER)) {
        startRun();
        afterHeader = true;
    } else if ((text == "==== " || text == "====") && wasAfterHeader) {
        // second line of the header
    } else {
        warn("line not understood, skipped");
    }
    return true;
}

void ReportParser::startRun() {
    endRun();
    sawHeader = true;
    inRun = true;
    ++runs;
    nextCycle = 0;
    fullCycleMask = 0;
    noAnswerTold = 0;
}

void ReportParser::endRun() {
    if (!inRun)
        return;
    endOpenBoard(true);
    completeCycle(false);
    inRun = false;
    inCycle = false;
    judgedFailed = -1;
}

void ReportParser::startCycle(std::string_view stamp) {
    if (!inRun)
        return;
    endOpenBoard(true);
    completeCycle(true);
    judgedFailed = -1;
    inCycle = true;
    pendingComplete = true;
    boardMask = 0;
    cycle.source = source;
    cycle.run = runs;
    cycle.index = nextCycle++;
    cycle.boards.clear();
    cycleUsable = stamps.read(stamp, cycle.time, cycle.isoTime);
    if (!cycleUsable)
        warn("time stamp not understood; the readings of this cycle are skipped");
}

void ReportParser::boardHeader(int board) {
    if (!inCycle) {
        warn("board header outside a cycle, skipped");
        return;
    }
    endOpenBoard(true);
    open = OpenBoard();
    open.board = board;
    open.line = lineNumber;
    open.reading.board = board;
    bool lateBlock = board == judgedFailed;
    open.duplicate = (boardMask & bit(board)) != 0 && !lateBlock;
    if (open.duplicate)
        warn(std::string(boardName(board)) + " given twice in one cycle; this block is skipped");
}

void ReportParser::sensorLabel(std::string_view label) {
    if (open.board < 0 && judgedFailed >= 0 && label == "5.0") {
        // The block of a board judged failed while it was still being read.
        diag.note(source + ":" + std::to_string(lineNumber) + ": the block of " +
                  boardName(judgedFailed) +
                  " came after it was taken as failed; a longer --settle avoids this");
        open = OpenBoard();
        open.board = judgedFailed;
        open.line = lineNumber;
        open.reading.board = judgedFailed;
        judgedFailed = -1;
    }
    static const char LABELS[3][4] = {"5.0", "3.3", "1.8"};
    int sensor = open.step / 2;
    if (open.board < 0 || open.step % 2 != 0 || sensor > 2 || label.size() != 3 ||
        std::memcmp(label.data(), LABELS[sensor], 3) != 0) {
        warn("sensor label out of place, skipped");
        return;
    }
    ++open.step;
}

void ReportParser::sensorValues(std::string_view text) {
    int sensor = open.step / 2;
    if (open.board < 0 || open.step % 2 != 1) {
        warn("sensor values outside a sensor block, skipped");
        return;
    }
    if (!parseValues(text, open.reading.sensors[sensor])) {
        warn("sensor values not understood, skipped");
        return;
    }
    ++open.step;
}

void ReportParser::closeBlock() {
    if (open.board < 0) {
        warn("block end without a board, skipped");
        return;
    }
    if (open.step != 6) {
        warn(std::string("block of ") + boardName(open.board) +
             " incomplete; its readings are skipped");
        open.board = -1;
        return;
    }
    if (!open.duplicate)
        addBoard(open.reading);
    open.board = -1;
    if (boardMask == fullCycleMask)
        completeCycle(false);
}

void ReportParser::endOpenBoard(bool dropPartial) {
    if (open.board < 0)
        return;
    if (open.step == 0) {
        if (!open.duplicate) {
            open.reading.failed = true;
            addBoard(open.reading);
        }
        open.board = -1;
        return;
    }
    if (dropPartial) {
        diag.lineWarning(source, open.line,
                         std::string("block of ") + boardName(open.board) +
                             " cut short at the end of the input; its readings are skipped");
        open.board = -1;
    }
}

void ReportParser::addBoard(const BoardReading &reading) {
    if (!cycleUsable)
        return;
    const int board = reading.board;
    if (reading.failed) {
        diag.note(source + ":" + std::to_string(open.line) + ": " + boardName(board) +
                  " reading failed in run " + std::to_string(cycle.run) + ", cycle " +
                  std::to_string(cycle.index) + " (board header without its block)");
    } else {
        for (int s = 0; s < 3; ++s) {
            std::uint32_t told = 1u << (board * 3 + s);
            if (reading.sensors[s].status == Status::NoAnswer && (noAnswerTold & told) == 0) {
                noAnswerTold |= told;
                diag.note(source + ":" + std::to_string(open.line) + ": " + boardName(board) +
                          " sensor " + sensorName(board, s) +
                          " did not answer (reads all ones); exported as a missing reading");
            }
        }
    }
    bool replaced = false;
    for (BoardReading &known : cycle.boards) {
        if (known.board == board) {
            known = reading;
            replaced = true;
        }
    }
    if (!replaced)
        cycle.boards.push_back(reading);
    boardMask |= bit(board);
    pendingComplete = true;
    sink.board(cycle, reading);
}

void ReportParser::completeCycle(bool full) {
    if (!inCycle)
        return;
    if (full)
        fullCycleMask = boardMask;
    if (pendingComplete && cycleUsable)
        sink.cycleComplete(cycle);
    pendingComplete = false;
}

void ReportParser::settle() {
    if (!inRun)
        return;
    if (open.board >= 0 && open.step == 0) {
        int board = open.board;
        endOpenBoard(false);
        judgedFailed = board;
    }
    completeCycle(false);
}

void ReportParser::endOfSource() {
    endRun();
}

void ReportParser::warn(const std::string &message) {
    diag.lineWarning(source, lineNumber, message);
}

} // namespace sensor_export
