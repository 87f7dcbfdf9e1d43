#include "vmesim/cratefileparser.h"
#include "vmesim/descriptionerror.h"
#include "vmesim/manualclock.h"
#include "vmesim/memoryboard.h"
#include "vmesim/monitorboard.h"

#include "registermaster.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using vmesim::FaultPlan;
using vmesim::MonitorBoard;

std::unique_ptr<vmesim::Crate> parse(const std::string &text) {
    std::istringstream in(text);
    return vmesim::CrateFileParser("crate.sim").parse(in, std::make_unique<vmesim::ManualClock>());
}

MonitorBoard &monitorAt(vmesim::Crate &crate, std::uint32_t address) {
    auto *board = dynamic_cast<MonitorBoard *>(crate.boardAt(address));
    if (board == nullptr) {
        throw std::runtime_error("no monitor board there");
    }
    return *board;
}

const char *const EXAMPLE = R"(# two boards
board KEP 0x100000                 # readout board
registers control=0 data=2 status=4 enable=6
sensor 1 temp=23.5 vad=5.0 vdd=4.98 vsens=0.0125 etm=3600
sensor 2 temp=-10.25 vad=3.3 vdd=3.31 vsens=-0.001 etm=0
fault busy after=4

board NUV 0x100400
	sensor 0 temp=31 vad=3.3 vdd=3.3 vsens=0 etm=10 serial=0xABCDEF
board MEM 0x200000 size=0x100
timing reads=3
)";

TEST(CrateFileParserTest, BuildsTheDescribedBoards) {
    auto crate = parse(EXAMPLE);
    MonitorBoard &kep = monitorAt(*crate, 0x100000);
    EXPECT_EQ(MonitorBoard::Type::KEP, kep.type());
    ASSERT_NE(nullptr, kep.sensor(1));
    EXPECT_EQ(23.5, kep.sensor(1)->inputs().temperature.at(0));
    EXPECT_EQ(4.98, kep.sensor(1)->inputs().vdd.at(0));
    EXPECT_EQ(3600u, kep.sensor(1)->elapsedTime());
    EXPECT_EQ(-0.001, kep.sensor(2)->inputs().vsens.at(0));
    EXPECT_EQ(nullptr, kep.sensor(0));
    EXPECT_TRUE(kep.faults().armed(FaultPlan::BUSY));
    EXPECT_FALSE(kep.faults().active(FaultPlan::BUSY));
    EXPECT_FALSE(kep.faults().armed(FaultPlan::NACK));

    MonitorBoard &nuv = monitorAt(*crate, 0x100400);
    EXPECT_EQ(MonitorBoard::Type::NUV, nuv.type());
    EXPECT_EQ(0xEF, nuv.sensor(0)->rom()[1]);
    EXPECT_EQ(0xAB, nuv.sensor(0)->rom()[3]);

    auto *memory = dynamic_cast<vmesim::MemoryBoard *>(crate->boardAt(0x2000FE));
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(nullptr, crate->boardAt(0x200100));
    EXPECT_EQ(vmesim::Timing::Mode::STATUS_READS, crate->timing().mode());
    EXPECT_EQ(3u, crate->timing().busyReads());
}

TEST(CrateFileParserTest, DefaultsAndOtherSettings) {
    auto crate = parse("board KEP 1048576\n"
                       "registers data=0x10 control=0x20\n"
                       "sensor 7\n"
                       "fault channel=3\n"
                       "fault si-stuck after=0x10\n"
                       "timing hardware\n");
    MonitorBoard &kep = monitorAt(*crate, 0x100000);
    EXPECT_EQ(0x22u, kep.windowSize());
    EXPECT_EQ(25.0, kep.sensor(7)->inputs().temperature.at(0));
    EXPECT_EQ(0x07, kep.sensor(7)->rom()[1]) << "serial from board address and channel";
    EXPECT_EQ(0x10, kep.sensor(7)->rom()[4]);
    EXPECT_TRUE(kep.faults().channelFails(3));
    EXPECT_FALSE(kep.faults().channelFails(2));
    EXPECT_TRUE(kep.faults().armed(FaultPlan::SI_STUCK));
    EXPECT_TRUE(crate->timing().realTime());
}

TEST(CrateFileParserTest, WindowsThatOnlyTouchDoNotOverlap) {
    auto crate = parse("board KEP 0x108\nboard KEP 0x100\nboard MEM 0xF8 size=8\n"
                       "board NUV 0x110\n");
    for (std::uint32_t address : {0xF8u, 0x100u, 0x108u, 0x110u}) {
        EXPECT_NE(nullptr, crate->boardAt(address)) << std::hex << address;
    }
}

TEST(CrateFileParserTest, OwnAddressRegisterOnlyWhereGiven) {
    auto crate = parse("board NUV 0x100\nregisters address=6\nboard KEP 0x200\n"
                       "registers address=0x10\nboard NUV 0x300\n");
    EXPECT_EQ(8u, monitorAt(*crate, 0x100).windowSize());
    EXPECT_EQ(0x12u, monitorAt(*crate, 0x200).windowSize());
    EXPECT_EQ(6u, monitorAt(*crate, 0x300).windowSize());
    EXPECT_TRUE(crate->writeWord(0x106, 0x42));
    std::uint16_t value = 0;
    EXPECT_TRUE(crate->readWord(0x106, value));
    EXPECT_EQ(0x42, value);
    EXPECT_TRUE(crate->readWord(0x210, value));
}

TEST(CrateFileParserTest, RampsMoveFromTheOpening) {
    auto owned = std::make_unique<vmesim::ManualClock>(7000000);
    vmesim::ManualClock &clock = *owned;
    std::istringstream in("board NUV 0x100\n"
                          "sensor 0 temp=25..60/600 vad=3.3..3.2/100 vdd=5 vsens=-0.01..0.01/2\n");
    auto crate = vmesim::CrateFileParser("crate.sim").parse(in, std::move(owned));
    const vmesim::Ds2438::Inputs &inputs = monitorAt(*crate, 0x100).sensor(0)->inputs();
    EXPECT_DOUBLE_EQ(42.5, inputs.temperature.at(300));
    EXPECT_DOUBLE_EQ(3.25, inputs.vad.at(50));
    EXPECT_DOUBLE_EQ(5.0, inputs.vdd.at(50));
    EXPECT_DOUBLE_EQ(0.0, inputs.vsens.at(1));
    // Through the bridge: a conversion 300 s after the opening.
    clock.advance(300000000);
    RegisterMaster master(monitorAt(*crate, 0x100), 0x100);
    ASSERT_TRUE(master.selectChannel(0));
    ASSERT_TRUE(master.function({vmesim::Ds2438::CONVERT_T}));
    const std::vector<std::uint8_t> page = master.readPage(0);
    ASSERT_EQ(9u, page.size());
    EXPECT_EQ(vmesim::Ds2438::temperatureRegister(42.5), page[1] | page[2] << 8);
}

TEST(CrateFileParserTest, EmptyDescriptionIsAnEmptyCrate) {
    auto crate = parse("# nothing here\n\n   \n");
    EXPECT_EQ(nullptr, crate->boardAt(0));
    EXPECT_EQ(1u, crate->timing().busyReads());
}

struct BadLine {
    const char *name;
    const char *text;
    const char *report;
};

class CrateFileParserErrorTest : public testing::TestWithParam<BadLine> {};

TEST_P(CrateFileParserErrorTest, ReportsTheLineAndReason) {
    try {
        parse(GetParam().text);
        FAIL() << "accepted: " << GetParam().text;
    } catch (const vmesim::DescriptionError &error) {
        EXPECT_STREQ(GetParam().report, error.what());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CrateFileParserErrorTest,
    testing::Values(
        BadLine{"UnknownStatementAfterBlankAndCommentLines",
                "board KEP 0x100000\n\n# c\n\nsensor 1\n\nbord NUV 0x100400\n",
                "crate.sim:7: unknown statement 'bord'"},
        BadLine{"SensorBeforeAnyBoard", "sensor 1 temp=20\n",
                "crate.sim:1: sensor before any board"},
        BadLine{"RegistersBeforeAnyBoard", "registers data=2\n",
                "crate.sim:1: registers before any board"},
        BadLine{"FaultBeforeAnyBoard", "fault nack\n", "crate.sim:1: fault before any board"},
        BadLine{"UnknownBoardType", "board VME 0x100\n",
                "crate.sim:1: unknown board type 'VME' (KEP, NUV or MEM)"},
        BadLine{"BoardWithoutAddress", "board KEP\n",
                "crate.sim:1: expected 'board KEP|NUV|MEM <address>'"},
        BadLine{"AddressWithBadHexDigit", "board KEP 0x10G\n", "crate.sim:1: bad number '0x10G'"},
        BadLine{"AddressWithHexPrefixOnly", "board KEP 0x\n", "crate.sim:1: bad number '0x'"},
        BadLine{"NegativeAddress", "board KEP -4\n", "crate.sim:1: bad number '-4'"},
        BadLine{"AddressTooLarge", "board KEP 0x100000000\n",
                "crate.sim:1: number 0x100000000 too large (at most 4294967295)"},
        BadLine{"WindowPastTheAddressSpace", "board KEP 0xFFFFFFFC\n",
                "crate.sim:1: board window passes the end of the VME address space"},
        BadLine{"SizeOnAMonitorBoard", "board KEP 0x100 size=4\n",
                "crate.sim:1: unknown board setting 'size'"},
        BadLine{"MemoryBoardWithoutSize", "board MEM 0x100\n",
                "crate.sim:1: MEM board needs size=<bytes>"},
        BadLine{"OddMemorySize", "board MEM 0x100 size=3\n",
                "crate.sim:1: size must be even and at least 2"},
        BadLine{"ZeroMemorySize", "board MEM 0x100 size=0\n",
                "crate.sim:1: size must be even and at least 2"},
        BadLine{"MonitorWindowsOverlap", "board KEP 0x100\nboard NUV 0x104\n",
                "crate.sim:2: board window overlaps the board of line 1"},
        BadLine{"MonitorOverlapsTheEndOfMemory", "board MEM 0x100 size=0x100\nboard KEP 0x1FE\n",
                "crate.sim:2: board window overlaps the board of line 1"},
        BadLine{"MemoryOverlapsAnEarlierMonitor", "board KEP 0x108\nboard MEM 0x100 size=0x10\n",
                "crate.sim:2: board window overlaps the board of line 1"},
        BadLine{"MemorySpansTwoEarlierBoards",
                "board KEP 0x110\nboard KEP 0x100\nboard MEM 0xF0 size=0x40\n",
                "crate.sim:3: board window overlaps the board of line 1"},
        BadLine{"OverlapFoundAmongUnsortedBoards",
                "board KEP 0x200\nboard KEP 0x100\nboard KEP 0x300\nboard NUV 0x204\n",
                "crate.sim:4: board window overlaps the board of line 1"},
        BadLine{"DataMovedOntoControl", "board KEP 0x100\nregisters data=0\n",
                "crate.sim:2: two registers at the same offset"},
        BadLine{"AddressMovedOntoEnable", "board KEP 0x100\nregisters address=6\n",
                "crate.sim:2: two registers at the same offset"},
        BadLine{"AddressAndDataAtOneOffset", "board NUV 0x100\nregisters address=0x10 data=0x10\n",
                "crate.sim:2: two registers at the same offset"},
        BadLine{"RegisterGivenTwice", "board NUV 0x100\nregisters address=0x10 address=0x12\n",
                "crate.sim:2: register 'address' given twice"},
        BadLine{"OddRegisterOffset", "board KEP 0x100\nregisters data=3\n",
                "crate.sim:2: register offset 3 is odd: word registers sit at even offsets"},
        BadLine{"EnableRegisterOnANuvBoard", "board NUV 0x100\nregisters enable=8\n",
                "crate.sim:2: only KEP boards have an enable register"},
        BadLine{"UnknownRegister", "board KEP 0x100\nregisters clock=8\n",
                "crate.sim:2: unknown register 'clock'"},
        BadLine{"RegisterWithoutEquals", "board KEP 0x100\nregisters data 8\n",
                "crate.sim:2: expected key=value, got 'data'"},
        BadLine{"RegistersOnAMemoryBoard", "board MEM 0x100 size=2\nregisters data=8\n",
                "crate.sim:2: a MEM board has no named registers"},
        BadLine{"SensorChannelOutOfRange", "board KEP 0x100\nsensor 8 temp=1\n",
                "crate.sim:2: channel 8 out of range 0..7"},
        BadLine{"SecondSensorOnAChannel", "board KEP 0x100\nsensor 1\nsensor 1\n",
                "crate.sim:3: channel 1 already has a sensor (line 2)"},
        BadLine{"TemperatureOutOfRange", "board KEP 0x100\nsensor 1 temp=126\n",
                "crate.sim:2: temp=126 out of range -55..125"},
        BadLine{"VadOutOfRange", "board KEP 0x100\nsensor 1 vad=10.24\n",
                "crate.sim:2: vad=10.24 out of range 0..10.23"},
        BadLine{"NegativeVdd", "board KEP 0x100\nsensor 1 vdd=-0.01\n",
                "crate.sim:2: vdd=-0.01 out of range 0..10.23"},
        BadLine{"VsensOutOfRange", "board KEP 0x100\nsensor 1 vsens=0.3\n",
                "crate.sim:2: vsens=0.3 out of range -0.25..0.2497"},
        BadLine{"TemperatureNotANumber", "board KEP 0x100\nsensor 1 temp=nan\n",
                "crate.sim:2: bad number 'nan'"},
        BadLine{"RampWithoutTime", "board KEP 0x100\nsensor 1 temp=25..60\n",
                "crate.sim:2: bad ramp 'temp=25..60' (start..end/seconds)"},
        BadLine{"RampWithoutStart", "board KEP 0x100\nsensor 1 vad=..5/60\n",
                "crate.sim:2: bad ramp 'vad=..5/60' (start..end/seconds)"},
        BadLine{"RampWithBadEnd", "board KEP 0x100\nsensor 1 vdd=3.3..x/60\n",
                "crate.sim:2: bad ramp 'vdd=3.3..x/60' (start..end/seconds)"},
        BadLine{"RampWithEmptyTime", "board KEP 0x100\nsensor 1 vsens=0..0.01/\n",
                "crate.sim:2: bad ramp 'vsens=0..0.01/' (start..end/seconds)"},
        BadLine{"RampTimeWithUnit", "board KEP 0x100\nsensor 1 temp=25..60/1min\n",
                "crate.sim:2: bad ramp 'temp=25..60/1min' (start..end/seconds)"},
        BadLine{"RampOfZeroSeconds", "board KEP 0x100\nsensor 1 temp=25..60/0\n",
                "crate.sim:2: ramp 'temp=25..60/0' needs a time of more than 0 seconds"},
        BadLine{"RampOfNegativeSeconds", "board KEP 0x100\nsensor 1 temp=25..60/-5\n",
                "crate.sim:2: ramp 'temp=25..60/-5' needs a time of more than 0 seconds"},
        BadLine{"RampEndOutOfRange", "board KEP 0x100\nsensor 1 temp=25..126/600\n",
                "crate.sim:2: temp=25..126/600 out of range -55..125"},
        BadLine{"RampStartOutOfRange", "board KEP 0x100\nsensor 1 vad=-1..5/600\n",
                "crate.sim:2: vad=-1..5/600 out of range 0..10.23"},
        BadLine{"RampForElapsedTime", "board KEP 0x100\nsensor 1 etm=1..2/3\n",
                "crate.sim:2: bad number '1..2/3'"},
        BadLine{"NumberWithTrailingLetter", "board KEP 0x100\nsensor 1 temp=2x\n",
                "crate.sim:2: bad number '2x'"},
        BadLine{"ElapsedTimeTooLarge", "board KEP 0x100\nsensor 1 etm=4294967296\n",
                "crate.sim:2: number 4294967296 too large (at most 4294967295)"},
        BadLine{"SensorSettingGivenTwice", "board KEP 0x100\nsensor 1 temp=1 temp=2\n",
                "crate.sim:2: 'temp' given twice"},
        BadLine{"UnknownSensorSetting", "board KEP 0x100\nsensor 1 tmp=1\n",
                "crate.sim:2: unknown sensor setting 'tmp'"},
        BadLine{"SensorOnAMemoryBoard", "board MEM 0x100 size=2\nsensor 1\n",
                "crate.sim:2: a MEM board has no sensors"},
        BadLine{"UnknownFault", "board KEP 0x100\nfault slow\n",
                "crate.sim:2: unknown fault 'slow' (absent, si-stuck, nack, busy, stop or "
                "channel=N)"},
        BadLine{"FaultChannelOutOfRange", "board KEP 0x100\nfault channel=9\n",
                "crate.sim:2: channel 9 out of range 0..7"},
        BadLine{"UnknownFaultSetting", "board KEP 0x100\nfault busy later=3\n",
                "crate.sim:2: unknown fault setting 'later'"},
        BadLine{"FaultGivenTwice", "board KEP 0x100\nfault busy\nfault busy after=2\n",
                "crate.sim:3: fault 'busy' given twice for this board"},
        BadLine{"MemoryBoardFaultOtherThanAbsent", "board MEM 0x100 size=2\nfault nack\n",
                "crate.sim:2: a MEM board can only be absent from the start"},
        BadLine{"BadTimingReads", "timing reads=x\n", "crate.sim:1: bad number 'x'"},
        BadLine{"UnknownTiming", "timing fast\n",
                "crate.sim:1: expected 'timing hardware' or 'timing reads=N'"},
        BadLine{"TimingGivenTwice", "timing hardware\ntiming reads=2\n",
                "crate.sim:2: timing given twice"}),
    [](const testing::TestParamInfo<BadLine> &info) { return std::string(info.param.name); });

// Serves a text, then fails the way a disk or a directory does when read.
class FailingInput : public std::streambuf {
public:
    explicit FailingInput(std::string text) : served(std::move(text)) {
        setg(&served[0], &served[0], &served[0] + served.size());
    }

protected:
    int_type underflow() override { throw std::ios_base::failure("read error"); }

private:
    std::string served;
};

TEST(CrateFileParserTest, ReadErrorIsNotTakenForTheEndOfTheDescription) {
    FailingInput buffer("board MEM 0x100 size=2\n");
    std::istream in(&buffer);
    try {
        vmesim::CrateFileParser("crate.sim").parse(in);
        FAIL() << "the lines read before the error were taken as the whole crate";
    } catch (const vmesim::DescriptionError &error) {
        EXPECT_STREQ("crate.sim: cannot read the simulated crate description", error.what());
    }
}

TEST(CrateFileParserTest, LinesUpToTheLongestAreRead) {
    const std::size_t longest = vmesim::CrateFileParser::LONGEST_LINE;
    const std::string padding(longest - 1, ' ');
    // A statement padded to the longest line, then one without its newline.
    auto crate = parse("board MEM 0x100 size=2" + padding.substr(22) + "#\nboard MEM 0x200 size=2");
    EXPECT_NE(nullptr, crate->boardAt(0x100));
    EXPECT_NE(nullptr, crate->boardAt(0x200));
}

TEST(CrateFileParserTest, LongerLineIsAnErrorOfThatLine) {
    const std::size_t longest = vmesim::CrateFileParser::LONGEST_LINE;
    for (const std::string &end : {std::string("\n"), std::string()}) {
        try {
            parse("board MEM 0x100 size=2\n" + std::string(longest + 1, '#') + end);
            ADD_FAILURE() << "accepted";
        } catch (const vmesim::DescriptionError &error) {
            EXPECT_EQ("crate.sim:2: line longer than " + std::to_string(longest) + " characters",
                      error.what());
        }
    }
}

TEST(CrateFileParserTest, ShippedExampleIsValid) {
    std::ifstream in(VMESIM_EXAMPLE);
    ASSERT_TRUE(in.good());
    auto crate = vmesim::CrateFileParser(VMESIM_EXAMPLE).parse(in);
    EXPECT_NE(nullptr, monitorAt(*crate, 0x800000).sensor(3));
    EXPECT_NE(nullptr, monitorAt(*crate, 0x850000).sensor(1));
    EXPECT_NE(nullptr, monitorAt(*crate, 0x900000).sensor(0));
}

TEST(CrateFileParserTest, MemoryBoardCanBeAbsent) {
    auto crate = parse("board MEM 0x100 size=4\nfault absent\n");
    std::uint16_t value = 0;
    EXPECT_NE(nullptr, crate->boardAt(0x100));
    EXPECT_FALSE(crate->readWord(0x100, value));
}

} // namespace
