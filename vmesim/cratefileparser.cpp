/*
 * Turns a line-oriented crate description into a Crate in two passes. parse reads bounded lines,
 * strips '#' comments, splits them into words and hands each statement to a handler that checks it
 * and records it in BoardEntry records. The registers, sensor and fault statements edit the last
 * board read. Once the input ends, checkWindows rejects board windows that leave the address space
 * or overlap, and only then does build create the boards, sensors and armed faults. Every error
 * goes through fail with the current line and throws DescriptionError, so a faulty description
 * never yields a Crate.
 */
#include "vmesim/cratefileparser.h"

#include "vmesim/descriptionerror.h"
#include "vmesim/monitorboard.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <map>
#include <sstream>

namespace vmesim {

namespace {

// The largest 32-bit VME address; it also caps a MEM board's size.
constexpr std::uint64_t ADDRESS_MAX = 0xFFFFFFFFu;
// Cap for register offsets; oddness is refused separately, so the usable offsets are the even ones
// up to this.
constexpr std::uint64_t OFFSET_MAX = 0xFFFEu;
// 48 bits, the six serial bytes the sensor puts into its ROM.
constexpr std::uint64_t SERIAL_MAX = 0xFFFFFFFFFFFFu;
// Upper bound for 'timing reads=N'.
constexpr std::uint64_t BUSY_READS_MAX = 1000000u;

// Accepts hex digits in either case and returns -1 for anything else; unsignedNumber rejects a
// digit at or above the base, so "1a" fails as a decimal word.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Pairs a fault word with its kind; 'channel=N' is not listed here and is handled separately in
// faultStatement.
struct FaultName {
    const char *name;
    FaultPlan::Fault fault;
};

constexpr FaultName FAULT_NAMES[] = {{"absent", FaultPlan::ABSENT},
                                     {"si-stuck", FaultPlan::SI_STUCK},
                                     {"nack", FaultPlan::NACK},
                                     {"busy", FaultPlan::BUSY},
                                     {"stop", FaultPlan::STOP}};

// A whole word as a finite real number.
bool parseReal(const std::string &word, double &value) {
    const char *begin = word.c_str();
    char *end = nullptr;
    // errno is cleared first because strtod only sets it on error. ERANGE covers overflow and
    // underflow, isfinite refuses the "inf" and "nan" strtod accepts, and the end test refuses
    // trailing text such as "3V".
    errno = 0;
    value = std::strtod(begin, &end);
    return end != begin && *end == '\0' && errno != ERANGE && std::isfinite(value);
}

} // namespace

CrateFileParser::CrateFileParser(std::string sourceName) : source(std::move(sourceName)) {}

std::unique_ptr<Crate> CrateFileParser::parse(std::istream &in, std::unique_ptr<Clock> clock) {
    // Lines go through a buffer of bounded size, so that an endless input
    // (a device, a line without an end) costs no more than one long line.
    std::vector<char> buffer(LONGEST_LINE + 1);
    for (;;) {
        // A line of up to LONGEST_LINE characters fits, since the newline is found before the
        // buffer counts as full; a longer line sets failbit without eofbit.
        in.getline(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        if (in.bad()) {
            throw DescriptionError(source, "cannot read the simulated crate description");
        }
        // getline sets failbit together with eofbit only when it extracted nothing, so this is a
        // clean end of input.
        if (in.fail() && in.eof()) {
            break; // nothing left
        }
        // Counted before the length test so that the too-long error names this line.
        ++line;
        if (in.fail()) {
            fail("line longer than " + std::to_string(LONGEST_LINE) + " characters");
        }
        // The newline is counted but not stored; the last line may lack it.
        const std::size_t length = static_cast<std::size_t>(in.gcount()) - (in.eof() ? 0 : 1);
        std::string text(buffer.data(), length);
        // A '#' anywhere cuts the rest of the line, even in the middle of a word.
        const std::size_t comment = text.find('#');
        if (comment != std::string::npos) {
            text.erase(comment);
        }
        const Words words = split(text);
        // Blank and comment-only lines are skipped without an error.
        if (!words.empty()) {
            statement(words);
        }
        // Reaching eof with data means the last line had no newline; stopping here avoids an empty
        // read.
        if (in.eof()) {
            break;
        }
    }
    // Windows are checked only after every board is read, so an overlap report can name either
    // board's line.
    checkWindows();
    return build(std::move(clock));
}

// Splits on any whitespace; a blank line gives an empty list.
CrateFileParser::Words CrateFileParser::split(const std::string &text) {
    Words words;
    std::istringstream stream(text);
    std::string word;
    while (stream >> word) {
        words.push_back(word);
    }
    return words;
}

// The caller guarantees at least one word; the first selects the handler.
void CrateFileParser::statement(const Words &words) {
    const std::string &name = words[0];
    if (name == "board") {
        boardStatement(words);
    } else if (name == "registers") {
        registersStatement(words);
    } else if (name == "sensor") {
        sensorStatement(words);
    } else if (name == "fault") {
        faultStatement(words);
    } else if (name == "timing") {
        timingStatement(words);
    } else {
        fail("unknown statement '" + name + "'");
    }
}

// words[2] is the window address; each further word must be a key=value setting.
void CrateFileParser::boardStatement(const Words &words) {
    if (words.size() < 3) {
        fail("expected 'board KEP|NUV|MEM <address>'");
    }
    BoardEntry board;
    board.line = line;
    if (words[1] == "KEP") {
        board.kind = BoardKind::KEP;
    } else if (words[1] == "NUV") {
        board.kind = BoardKind::NUV;
    } else if (words[1] == "MEM") {
        board.kind = BoardKind::MEM;
    } else {
        fail("unknown board type '" + words[1] + "' (KEP, NUV or MEM)");
    }
    board.address = static_cast<std::uint32_t>(unsignedNumber(words[2], ADDRESS_MAX));
    bool sizeGiven = false;
    for (std::size_t i = 3; i < words.size(); ++i) {
        std::string key, value;
        splitSetting(words[i], key, value);
        // Any setting on a KEP or NUV board is refused, including size.
        if (key != "size" || board.kind != BoardKind::MEM) {
            fail("unknown board setting '" + key + "'");
        }
        if (sizeGiven) {
            fail("size given twice");
        }
        sizeGiven = true;
        const std::uint64_t size = unsignedNumber(value, ADDRESS_MAX);
        // Example: size=3 is refused, size=0x10 gives a 16-byte board.
        if (size < 2 || size % 2 != 0) {
            fail("size must be even and at least 2");
        }
        board.size = static_cast<std::uint32_t>(size);
    }
    if (board.kind == BoardKind::MEM && !sizeGiven) {
        fail("MEM board needs size=<bytes>");
    }
    // From here on, registers, sensor and fault statements apply to this board through
    // currentBoard until the next board statement.
    boards.push_back(board);
}

void CrateFileParser::registersStatement(const Words &words) {
    // Values not named in this statement keep what the board already had, so a second registers
    // statement only overrides what it names.
    BoardEntry &board = currentBoard("registers");
    if (board.kind == BoardKind::MEM) {
        fail("a MEM board has no named registers");
    }
    // seen, NAMES and targets share one index: 0 control, 1 data, 2 status, 3 enable, 4 address.
    bool seen[5] = {false, false, false, false, false};
    for (std::size_t i = 1; i < words.size(); ++i) {
        std::string key, value;
        splitSetting(words[i], key, value);
        static const char *const NAMES[5] = {"control", "data", "status", "enable", "address"};
        std::uint32_t *const targets[5] = {&board.registers.control, &board.registers.data,
                                           &board.registers.status, &board.registers.enable,
                                           &board.registers.address};
        int which = -1;
        for (int k = 0; k < 5; ++k) {
            if (key == NAMES[k]) {
                which = k;
            }
        }
        if (which < 0) {
            fail("unknown register '" + key + "'");
        }
        // Index 3 is "enable".
        if (which == 3 && board.kind != BoardKind::KEP) {
            fail("only KEP boards have an enable register");
        }
        if (seen[which]) {
            fail("register '" + key + "' given twice");
        }
        seen[which] = true;
        // Example: data=0x1FFFF is too large; data=3 passes the bound and is refused as odd.
        const std::uint64_t offset = unsignedNumber(value, OFFSET_MAX);
        if (offset % 2 != 0) {
            fail("register offset " + value + " is odd: word registers sit at even offsets");
        }
        *targets[which] = static_cast<std::uint32_t>(offset);
    }
    // The clash test covers every register in use, including those not mentioned in this
    // statement: enable only on KEP, address only when addressMapped reports it in use. Example:
    // control=0 data=0 fails here.
    const RegisterMap &r = board.registers;
    std::vector<std::uint32_t> offsets = {r.control, r.data, r.status};
    if (board.kind == BoardKind::KEP) {
        offsets.push_back(r.enable);
    }
    if (r.addressMapped()) {
        offsets.push_back(r.address);
    }
    std::sort(offsets.begin(), offsets.end());
    if (std::adjacent_find(offsets.begin(), offsets.end()) != offsets.end()) {
        fail("two registers at the same offset");
    }
}

// A word is either one real number, giving a constant Ramp, or "start..end/seconds". Range checks
// are made in converter steps after the same rounding Ds2438 applies, so a value that rounds into
// range is accepted.
Ramp CrateFileParser::measurement(const std::string &key, const std::string &word,
                                  double stepsPerUnit, double lowSteps, double highSteps,
                                  const char *range) const {
    const std::size_t dots = word.find("..");
    double start = 0.0;
    double end = 0.0;
    double seconds = 0.0;
    if (dots == std::string::npos) {
        start = realNumber(word);
        end = start;
    } else {
        // The slash is searched only after the dots, so "-5..30/60" splits into -5, 30 and 60.
        const std::size_t slash = word.find('/', dots + 2);
        if (slash == std::string::npos || !parseReal(word.substr(0, dots), start) ||
            !parseReal(word.substr(dots + 2, slash - dots - 2), end) ||
            !parseReal(word.substr(slash + 1), seconds)) {
            fail("bad ramp '" + key + "=" + word + "' (start..end/seconds)");
        }
        // Only ramps carry a time, and it must be positive.
        if (seconds <= 0.0) {
            fail("ramp '" + key + "=" + word + "' needs a time of more than 0 seconds");
        }
    }
    // Example for temp (32 steps per degree): 125.01 rounds to 4000 and passes; 125.02 rounds to
    // 4001 and is refused.
    const auto outside = [&](double value) {
        const double steps = std::round(value * stepsPerUnit);
        return steps < lowSteps || steps > highSteps;
    };
    if (outside(start) || outside(end)) {
        fail(key + "=" + word + " out of range " + range);
    }
    return dots == std::string::npos ? Ramp(start) : Ramp(start, end, seconds);
}

void CrateFileParser::sensorStatement(const Words &words) {
    BoardEntry &board = currentBoard("sensor");
    if (board.kind == BoardKind::MEM) {
        fail("a MEM board has no sensors");
    }
    if (words.size() < 2) {
        fail("expected 'sensor <channel> temp=C vad=V vdd=V vsens=V etm=S'");
    }
    // The channel is read with a wide cap and then held to the 8 slots in board.sensors.
    const std::uint64_t channel = unsignedNumber(words[1], UINT32_MAX);
    if (channel >= board.sensors.size()) {
        fail("channel " + words[1] + " out of range 0..7");
    }
    SensorEntry &sensor = board.sensors[channel];
    if (sensor.present) {
        fail("channel " + words[1] + " already has a sensor (line " + std::to_string(sensor.line) +
             ")");
    }
    // The entry is built apart and stored into the slot only once every setting is checked.
    SensorEntry entry;
    entry.present = true;
    entry.line = line;
    // Example: board 0x1000, channel 3 gives serial 0x100003; a 32-bit address shifted by 8 always
    // fits the 48-bit serial.
    entry.serial = (static_cast<std::uint64_t>(board.address) << 8) | channel;
    // Keys already seen on this line, to refuse duplicates.
    std::vector<std::string> given;
    for (std::size_t i = 2; i < words.size(); ++i) {
        std::string key, value;
        splitSetting(words[i], key, value);
        for (const std::string &earlier : given) {
            if (earlier == key) {
                fail("'" + key + "' given twice");
            }
        }
        given.push_back(key);
        if (key == "temp") {
            // 1/32 C steps from -55 to 125 C.
            entry.inputs.temperature =
                measurement(key, value, 32.0, -55 * 32, 125 * 32, "-55..125");
        } else if (key == "vad") {
            // 0.01 V steps over 10 bits, 0 to 10.23 V.
            entry.inputs.vad = measurement(key, value, 100.0, 0, 1023, "0..10.23");
        } else if (key == "vdd") {
            entry.inputs.vdd = measurement(key, value, 100.0, 0, 1023, "0..10.23");
        } else if (key == "vsens") {
            // 1/4096 V steps over 11 signed bits, -1024 to 1023.
            entry.inputs.vsens = measurement(key, value, 4096.0, -1024, 1023, "-0.25..0.2497");
        } else if (key == "etm") {
            // Starting value of the elapsed-time counter, in seconds.
            entry.inputs.elapsedTime =
                static_cast<std::uint32_t>(unsignedNumber(value, UINT32_MAX));
        } else if (key == "serial") {
            // Replaces the default serial; at most 48 bits.
            entry.serial = unsignedNumber(value, SERIAL_MAX);
        } else {
            fail("unknown sensor setting '" + key + "'");
        }
    }
    sensor = entry;
}

void CrateFileParser::faultStatement(const Words &words) {
    BoardEntry &board = currentBoard("fault");
    if (words.size() < 2 || words.size() > 3) {
        fail("expected 'fault <kind> [after=N]'");
    }
    // Without after=N the fault is armed with 0 and channel stays 0.
    FaultEntry fault{FaultPlan::ABSENT, 0, 0};
    const std::string &kind = words[1];
    bool known = false;
    // The names are distinct, so at most one entry matches.
    for (const FaultName &entry : FAULT_NAMES) {
        if (kind == entry.name) {
            fault.fault = entry.fault;
            known = true;
        }
    }
    // compare also works on words shorter than 8 characters; it simply fails to match.
    if (!known && kind.compare(0, 8, "channel=") == 0) {
        fault.fault = FaultPlan::CHANNEL;
        const std::string value = kind.substr(8);
        const std::uint64_t channel = unsignedNumber(value, UINT32_MAX);
        if (channel >= board.sensors.size()) {
            fail("channel " + value + " out of range 0..7");
        }
        fault.channel = static_cast<unsigned>(channel);
        known = true;
    }
    if (!known) {
        fail("unknown fault '" + kind + "' (absent, si-stuck, nack, busy, stop or channel=N)");
    }
    if (words.size() == 3) {
        std::string key, value;
        splitSetting(words[2], key, value);
        if (key != "after") {
            fail("unknown fault setting '" + key + "'");
        }
        fault.after = static_cast<std::uint32_t>(unsignedNumber(value, UINT32_MAX));
    }
    // A MEM board accepts only "fault absent", with after absent or 0.
    if (board.kind == BoardKind::MEM && (fault.fault != FaultPlan::ABSENT || fault.after != 0)) {
        fail("a MEM board can only be absent from the start");
    }
    // faultSeen is indexed by kind, so two channel=N faults on one board count as a duplicate even
    // for different channels.
    if (board.faultSeen[fault.fault]) {
        fail("fault '" + kind + "' given twice for this board");
    }
    board.faultSeen[fault.fault] = true;
    // Faults are kept in file order; build arms them in that order.
    board.faults.push_back(fault);
}

// Allowed once per file, anywhere, independent of boards; without it timing keeps its
// default-constructed value.
void CrateFileParser::timingStatement(const Words &words) {
    if (timingGiven) {
        fail("timing given twice");
    }
    if (words.size() == 2 && words[1] == "hardware") {
        timing = Timing::hardware();
    } else if (words.size() == 2 && words[1].compare(0, 6, "reads=") == 0) {
        // reads=N is capped at BUSY_READS_MAX; "reads=" alone fails in unsignedNumber as an empty
        // number.
        timing = Timing::statusReads(
            static_cast<std::uint32_t>(unsignedNumber(words[1].substr(6), BUSY_READS_MAX)));
    } else {
        fail("expected 'timing hardware' or 'timing reads=N'");
    }
    timingGiven = true;
}

// The reference stays valid only until boards grows; each handler uses it within a single
// statement.
CrateFileParser::BoardEntry &CrateFileParser::currentBoard(const std::string &statementName) {
    if (boards.empty()) {
        fail(statementName + " before any board");
    }
    return boards.back();
}

// A monitor board's window follows from its type and register map; a MEM board's is its size.
std::uint32_t CrateFileParser::windowSize(const BoardEntry &board) const {
    switch (board.kind) {
    case BoardKind::KEP:
        return MonitorBoard::windowSize(MonitorBoard::Type::KEP, board.registers);
    case BoardKind::NUV:
        return MonitorBoard::windowSize(MonitorBoard::Type::NUV, board.registers);
    default:
        return board.size;
    }
}

void CrateFileParser::checkWindows() {
    // The windows accepted so far, by start address. They never overlap, so
    // a new window can only meet the one starting before it and those
    // starting inside it: a crate of many boards is checked in n log n.
    struct Window {
        std::uint64_t end;
        int line;
    };
    std::map<std::uint64_t, Window> accepted;
    for (const BoardEntry &board : boards) {
        const std::uint64_t begin = board.address;
        // Computed in 64 bits so that it cannot wrap: address 0xFFFFFFF0 with 0x20 bytes gives end
        // 0x100000010, which is refused.
        const std::uint64_t end = begin + windowSize(board);
        if (end > ADDRESS_MAX + 1) {
            failAt(board.line, "board window passes the end of the VME address space");
        }
        // next is the first window starting at or after begin; it is also the insertion hint used
        // below.
        auto next = accepted.lower_bound(begin);
        auto first = next;
        // Ends are exclusive, so windows 0x1000..0x1010 and 0x1010..0x1020 touch without
        // overlapping.
        if (next != accepted.begin() && std::prev(next)->second.end > begin) {
            first = std::prev(next);
        }
        // Of several overlapped boards, the report names the earliest line.
        int overlapped = 0;
        // Every accepted window that starts before this one ends overlaps it.
        for (auto it = first; it != accepted.end() && it->first < end; ++it) {
            if (overlapped == 0 || it->second.line < overlapped) {
                overlapped = it->second.line;
            }
        }
        if (overlapped != 0) {
            failAt(board.line,
                   "board window overlaps the board of line " + std::to_string(overlapped));
        }
        // A window with the same start would already have been reported as an overlap, so the
        // insert never meets a duplicate key.
        accepted.emplace_hint(next, begin, Window{end, board.line});
    }
}

std::unique_ptr<Crate> CrateFileParser::build(std::unique_ptr<Clock> clock) const {
    // Boards are added in file order.
    auto crate = std::make_unique<Crate>(std::move(clock), timing);
    for (const BoardEntry &entry : boards) {
        if (entry.kind == BoardKind::MEM) {
            MemoryBoard &memory = crate->addMemoryBoard(entry.address, entry.size);
            // A MEM board can only carry the absent fault, so that is all it needs.
            memory.setAbsent(entry.faultSeen[FaultPlan::ABSENT]);
            continue;
        }
        const auto type =
            entry.kind == BoardKind::KEP ? MonitorBoard::Type::KEP : MonitorBoard::Type::NUV;
        MonitorBoard &board = crate->addMonitorBoard(type, entry.address, entry.registers);
        for (unsigned channel = 0; channel < entry.sensors.size(); ++channel) {
            const SensorEntry &sensor = entry.sensors[channel];
            if (sensor.present) {
                board.addSensor(channel, sensor.serial, sensor.inputs);
            }
        }
        // CHANNEL faults go through armChannel with their channel; all others through arm.
        for (const FaultEntry &fault : entry.faults) {
            if (fault.fault == FaultPlan::CHANNEL) {
                board.faults().armChannel(fault.channel, fault.after);
            } else {
                board.faults().arm(fault.fault, fault.after);
            }
        }
    }
    return crate;
}

// Splits at the first '=', so "a=b=c" gives key "a" and value "b=c"; "=5", "size=" and "size" are
// refused.
void CrateFileParser::splitSetting(const std::string &word, std::string &key,
                                   std::string &value) const {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == word.size()) {
        fail("expected key=value, got '" + word + "'");
    }
    key = word.substr(0, equals);
    value = word.substr(equals + 1);
}

std::uint64_t CrateFileParser::unsignedNumber(const std::string &word,
                                              std::uint64_t maximum) const {
    // "0x" alone is too short to count as hex and then fails as a decimal word on the 'x'.
    const bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    const std::uint64_t base = hex ? 16 : 10;
    const std::size_t first = hex ? 2 : 0;
    // Catches an empty word or a bare prefix, such as the empty value after "reads=" or
    // "channel=".
    if (word.size() == first) {
        fail("bad number '" + word + "'");
    }
    std::uint64_t value = 0;
    for (std::size_t i = first; i < word.size(); ++i) {
        const int digit = hexDigit(word[i]);
        // Neither signs nor spaces are accepted.
        if (digit < 0 || static_cast<std::uint64_t>(digit) >= base) {
            fail("bad number '" + word + "'");
        }
        // Tests value*base+digit <= maximum before the multiply, so it cannot overflow. Example
        // with maximum 0xFFFE (65534): value 6553 and digit 5 give (65534-5)/10 = 6552, so 65535
        // is refused.
        if (value > (maximum - static_cast<std::uint64_t>(digit)) / base) {
            fail("number " + word + " too large (at most " + std::to_string(maximum) + ")");
        }
        value = value * base + static_cast<std::uint64_t>(digit);
    }
    return value;
}

double CrateFileParser::realNumber(const std::string &word) const {
    double value = 0.0;
    if (!parseReal(word, value)) {
        fail("bad number '" + word + "'");
    }
    return value;
}

// Reports at the line being read; checkWindows uses failAt to name a board's own line instead.
void CrateFileParser::fail(const std::string &reason) const {
    failAt(line, reason);
}

void CrateFileParser::failAt(int atLine, const std::string &reason) const {
    throw DescriptionError(source, atLine, reason);
}

} // namespace vmesim
