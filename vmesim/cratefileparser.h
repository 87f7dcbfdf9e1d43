#ifndef VMESIM_CRATEFILEPARSER_H
#define VMESIM_CRATEFILEPARSER_H

#include "vmesim/clock.h"
#include "vmesim/crate.h"
#include "vmesim/ds2438.h"
#include "vmesim/faultplan.h"
#include "vmesim/ramp.h"
#include "vmesim/registermap.h"
#include "vmesim/timing.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

namespace vmesim {

// Reads a crate description, one statement a line ('#' starts a comment,
// numbers decimal or 0x hexadecimal):
//   board KEP|NUV <address>          a monitor board and its window address
//   board MEM <address> size=<bytes> plain read/write registers
//   registers control=O data=O status=O enable=O address=O
//                                    offsets (enable: KEP only; address, the
//                                    I2C controller's own address, only where
//                                    given)
//   sensor <channel> temp=C vad=V vdd=V vsens=V etm=S [serial=N]
//                                    any of temp, vad, vdd and vsens may be a
//                                    ramp start..end/seconds from the opening
//   fault absent|si-stuck|nack|busy|stop|channel=N [after=N]
//   timing hardware | timing reads=N
// registers, sensor and fault apply to the board above them; timing to the
// whole crate. Missing sensor values are 0 (temp 25), the serial number
// defaults to the board address and channel.
class CrateFileParser {
public:
    // Longer lines are refused: no description needs them, and an endless
    // input would otherwise be read whole.
    static constexpr std::size_t LONGEST_LINE = 65536;

    // sourceName prefixes every error report, usually the file name.
    explicit CrateFileParser(std::string sourceName);

    // Throws DescriptionError for the first line that cannot be used, or when
    // the input cannot be read to its end.
    std::unique_ptr<Crate> parse(std::istream &in, std::unique_ptr<Clock> clock = nullptr);

private:
    enum class BoardKind { KEP, NUV, MEM };

    struct SensorEntry {
        bool present = false;
        int line = 0;
        std::uint64_t serial = 0;
        Ds2438::Inputs inputs;
    };

    struct FaultEntry {
        FaultPlan::Fault fault;
        std::uint32_t after;
        unsigned channel;
    };

    struct BoardEntry {
        int line = 0;
        BoardKind kind = BoardKind::KEP;
        std::uint32_t address = 0;
        std::uint32_t size = 0;
        RegisterMap registers;
        std::array<SensorEntry, 8> sensors;
        std::vector<FaultEntry> faults;
        std::array<bool, FaultPlan::FAULT_COUNT> faultSeen{};
    };

    using Words = std::vector<std::string>;

    void statement(const Words &words);
    void boardStatement(const Words &words);
    void registersStatement(const Words &words);
    void sensorStatement(const Words &words);
    void faultStatement(const Words &words);
    void timingStatement(const Words &words);

    BoardEntry &currentBoard(const std::string &statementName);
    std::uint32_t windowSize(const BoardEntry &board) const;
    void checkWindows();
    std::unique_ptr<Crate> build(std::unique_ptr<Clock> clock) const;

    static Words split(const std::string &text);
    void splitSetting(const std::string &word, std::string &key, std::string &value) const;
    std::uint64_t unsignedNumber(const std::string &word, std::uint64_t maximum) const;
    double realNumber(const std::string &word) const;
    Ramp measurement(const std::string &key, const std::string &word, double stepsPerUnit,
                     double lowSteps, double highSteps, const char *range) const;
    [[noreturn]] void fail(const std::string &reason) const;
    [[noreturn]] void failAt(int atLine, const std::string &reason) const;

    const std::string source;
    int line = 0;
    std::vector<BoardEntry> boards;
    Timing timing;
    bool timingGiven = false;
};

} // namespace vmesim

#endif
