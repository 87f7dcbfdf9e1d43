/*
 * Exercises the Ds2482 bridge model as an I2C target by issuing its commands byte by byte and
 * reading its registers back, with a ScriptedSlave on channel 0 standing in for the 1-Wire bus.
 * Each command goes through addressed, writeByte and stop, so the acknowledgement results show
 * which commands and parameters the bridge accepts. Reads return whatever register the read
 * pointer selects, and some commands, such as channel selection, move that pointer. The fixture's
 * FaultPlan, ManualClock and Timing are passed to the bridge, so tests that change timing or arm
 * faults after construction change what the bridge does. Parameterised suites cover each channel
 * code and the commands that may end the strong pullup.
 */
#include "vmesim/ds2482.h"
#include "vmesim/faultplan.h"
#include "vmesim/manualclock.h"
#include "vmesim/timing.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

using vmesim::Ds2482;
using vmesim::FaultPlan;

// A 1-Wire device that answers resets as told, records the master's slots
// and pulls the line low where its script says so.
class ScriptedSlave : public vmesim::OneWireSlave {
public:
    bool reset() override {
        ++resets;
        return presence;
    }
    // Records the bit the master wrote, then replies with the next scripted bit. Once the script
    // is used up it replies true, a released line, so an empty script reads as all ones.
    bool slot(bool masterBit) override {
        slots.push_back(masterBit);
        if (script.empty()) {
            return true;
        }
        const bool bit = script.front();
        script.pop_front();
        return bit;
    }
    // Queues the byte least significant bit first, the order in which slots use it; 0x96 becomes
    // 0,1,1,0,1,0,0,1.
    void driveByte(std::uint8_t value) {
        for (int i = 0; i < 8; ++i) {
            script.push_back(((value >> i) & 1) != 0);
        }
    }

    bool presence = true;
    int resets = 0;
    std::vector<bool> slots;
    std::deque<bool> script;
};

class Ds2482Test : public testing::Test {
protected:
    // The slave is attached only on channel 0, so every other channel has nothing on it.
    Ds2482Test() { bridge.attach(0, &slave); }

    // The && stops at the first byte that is not acknowledged, so no later bytes are written. Stop
    // is sent either way, so the next transaction starts from idle. The result is true only when
    // every byte was acknowledged.
    bool command(std::uint8_t code) {
        const bool ack = bridge.addressed(false) && bridge.writeByte(code);
        bridge.stop();
        return ack;
    }
    bool command(std::uint8_t code, std::uint8_t parameter) {
        const bool ack =
            bridge.addressed(false) && bridge.writeByte(code) && bridge.writeByte(parameter);
        bridge.stop();
        return ack;
    }
    // Fails the test if the read address is not acknowledged, then returns one byte from the
    // register the read pointer selects.
    std::uint8_t read() {
        EXPECT_TRUE(bridge.addressed(true));
        const std::uint8_t value = bridge.readByte();
        bridge.stop();
        return value;
    }
    // Polls the status until 1WB drops, as a driver would.
    std::uint8_t idleStatus() {
        EXPECT_TRUE(command(Ds2482::SET_READ_POINTER, Ds2482::POINTER_STATUS));
        std::uint8_t status = read();
        // The pointer is set first because the command just issued may have moved it. At most
        // eleven reads are made, so a 1WB that lasts longer fails the test instead of looping
        // forever.
        for (int i = 0; i < 10 && (status & Ds2482::STATUS_1WB) != 0; ++i) {
            status = read();
        }
        EXPECT_EQ(0, status & Ds2482::STATUS_1WB);
        return status;
    }

    // These are declared before bridge because the bridge is built from them, and members are
    // initialised in declaration order.
    FaultPlan faults;
    vmesim::ManualClock clock;
    vmesim::Timing timing;
    Ds2482 bridge{faults, clock, timing};
    ScriptedSlave slave;
};

// At power-up the read pointer is on status, which reads 0x18; the bridge's I2C address is also
// 0x18.
TEST_F(Ds2482Test, PowersUpWithRstAndLineLevel) {
    EXPECT_EQ(0x18, read());
    EXPECT_EQ(0x18, bridge.address());
}

struct ChannelCase {
    unsigned channel;
    std::uint8_t select;
    std::uint8_t readback;
};

class Ds2482ChannelTest : public Ds2482Test, public testing::WithParamInterface<ChannelCase> {};

// Selecting a channel moves the read pointer to the channel-selection register, so the plain read
// returns that channel's readback code. That code differs from the one written on every channel
// except 7, where both are 0x87.
TEST_P(Ds2482ChannelTest, SelectionReadsBackItsCode) {
    const ChannelCase &c = GetParam();
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, c.select));
    EXPECT_EQ(c.readback, read()) << "the read pointer moves to the channel selection";
    EXPECT_EQ(c.channel, bridge.selectedChannel());
}

INSTANTIATE_TEST_SUITE_P(AllChannels, Ds2482ChannelTest,
                         testing::Values(ChannelCase{0, 0xF0, 0xB8}, ChannelCase{1, 0xE1, 0xB1},
                                         ChannelCase{2, 0xD2, 0xAA}, ChannelCase{3, 0xC3, 0xA3},
                                         ChannelCase{4, 0xB4, 0x9C}, ChannelCase{5, 0xA5, 0x95},
                                         ChannelCase{6, 0x96, 0x8E}, ChannelCase{7, 0x87, 0x87}),
                         [](const testing::TestParamInfo<ChannelCase> &info) {
                             return "Channel" + std::to_string(info.param.channel);
                         });

// The test starts on channel 1 so that any rejected code which still changed the selection would
// show. 0xB8 is channel 0's readback code, not a selection code, and it is refused too.
TEST_F(Ds2482Test, InvalidChannelCodeIsNotAcknowledged) {
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, 0xE1));
    for (std::uint8_t code : {0x00, 0x01, 0xB8, 0xFF}) {
        EXPECT_FALSE(command(Ds2482::CHANNEL_SELECT, code)) << int(code);
    }
    EXPECT_EQ(1u, bridge.selectedChannel());
}

// Writing configuration 0xE1 stores 0x01, and a read byte on empty channel 2 leaves 0xFF, so each
// pointer returns a distinct value: 0xFF, then the channel 2 readback 0xAA, then 0x01. 0xB4 is
// refused as a pointer.
TEST_F(Ds2482Test, ReadPointerSelectsEachRegister) {
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, 0xD2));
    ASSERT_TRUE(command(Ds2482::WRITE_CONFIGURATION, 0xE1));
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_READ_BYTE)); // nobody on IO2
    struct {
        std::uint8_t pointer;
        std::uint8_t value;
    } const cases[] = {{0xE1, 0xFF}, {0xD2, 0xAA}, {0xC3, 0x01}};
    for (const auto &c : cases) {
        ASSERT_TRUE(command(Ds2482::SET_READ_POINTER, c.pointer));
        EXPECT_EQ(c.value, read()) << int(c.pointer);
        EXPECT_EQ(c.value, read()) << "every byte read returns the register again";
    }
    EXPECT_FALSE(command(Ds2482::SET_READ_POINTER, 0xB4));
}

// 0x11 and 0x01 are refused and RST stays set. 0xB4 is accepted and the next read returns 0x04,
// the stored value, because the write left the pointer on configuration; only after that does RST
// read clear.
TEST_F(Ds2482Test, ConfigurationNeedsItsComplementAndClearsRst) {
    EXPECT_FALSE(command(Ds2482::WRITE_CONFIGURATION, 0x11));
    EXPECT_FALSE(command(Ds2482::WRITE_CONFIGURATION, 0x01));
    EXPECT_EQ(Ds2482::STATUS_RST, read() & Ds2482::STATUS_RST);
    ASSERT_TRUE(command(Ds2482::WRITE_CONFIGURATION, 0xB4)); // SPU
    EXPECT_EQ(0x04, read());
    EXPECT_EQ(0, idleStatus() & Ds2482::STATUS_RST);
}

// What happens to SPU after it is written, command by command.
struct SpuStep {
    std::uint8_t code;
    int parameter; // -1: none
};

// One case lists the commands run after 0xB4 sets SPU and whether SPU must still read set after
// them.
struct SpuCase {
    const char *name;
    std::vector<SpuStep> steps;
    bool spuAfter;
};

class Ds2482SpuTest : public Ds2482Test, public testing::WithParamInterface<SpuCase> {};

TEST_P(Ds2482SpuTest, SpuReadsSetWhileTheStrongPullupLasts) {
    ASSERT_TRUE(command(Ds2482::WRITE_CONFIGURATION, 0xB4));
    for (const SpuStep &step : GetParam().steps) {
        ASSERT_TRUE(step.parameter < 0
                        ? command(step.code)
                        : command(step.code, static_cast<std::uint8_t>(step.parameter)))
            << std::hex << int(step.code);
        // This wait also issues a set-read-pointer command, so every case checks that command too,
        // and StatusReadsKeepThePullup shows it does not end SPU.
        idleStatus();
    }
    ASSERT_TRUE(command(Ds2482::SET_READ_POINTER, Ds2482::POINTER_CONFIGURATION));
    EXPECT_EQ(GetParam().spuAfter ? Ds2482::CONFIG_SPU : 0, read() & Ds2482::CONFIG_SPU);
}

constexpr SpuStep WRITE_BYTE{Ds2482::ONE_WIRE_WRITE_BYTE, 0x44};
constexpr SpuStep SINGLE_BIT{Ds2482::ONE_WIRE_SINGLE_BIT, 0x80};
constexpr SpuStep RESET{Ds2482::ONE_WIRE_RESET, -1};
constexpr SpuStep READ_BYTE{Ds2482::ONE_WIRE_READ_BYTE, -1};
constexpr SpuStep TRIPLET{Ds2482::ONE_WIRE_TRIPLET, 0x80};

INSTANTIATE_TEST_SUITE_P(
    StrongPullup, Ds2482SpuTest,
    testing::Values(SpuCase{"WrittenOnly", {}, true}, SpuCase{"AfterWriteByte", {WRITE_BYTE}, true},
                    SpuCase{"AfterSingleBit", {SINGLE_BIT}, true},
                    SpuCase{"StatusReadsKeepThePullup",
                            {WRITE_BYTE, {Ds2482::SET_READ_POINTER, Ds2482::POINTER_STATUS}},
                            true},
                    SpuCase{"NextWriteByteEndsIt", {WRITE_BYTE, WRITE_BYTE}, false},
                    SpuCase{"NextSingleBitEndsIt", {SINGLE_BIT, SINGLE_BIT}, false},
                    SpuCase{"OneWireResetEndsIt", {WRITE_BYTE, RESET}, false},
                    SpuCase{"ReadByteEndsIt", {WRITE_BYTE, READ_BYTE}, false},
                    SpuCase{"TripletEndsIt", {SINGLE_BIT, TRIPLET}, false},
                    SpuCase{"ConfigurationWithoutSpuEndsIt",
                            {WRITE_BYTE, {Ds2482::WRITE_CONFIGURATION, 0xF0}},
                            false},
                    SpuCase{"ConfigurationWithSpuKeepsIt",
                            {WRITE_BYTE, {Ds2482::WRITE_CONFIGURATION, 0xB4}},
                            true},
                    SpuCase{"DeviceResetEndsIt", {WRITE_BYTE, {Ds2482::DEVICE_RESET, -1}}, false},
                    // Commands that do not use SPU leave it for the next write.
                    SpuCase{"UnusedByResetAndReadByte", {RESET, READ_BYTE}, true},
                    SpuCase{"UsedByTheWriteAfterAReset", {RESET, WRITE_BYTE}, true}),
    [](const testing::TestParamInfo<SpuCase> &info) { return std::string(info.param.name); });

// PPD follows the slave's presence answer on each reset; the second reset must clear it, so PPD
// does not carry over from the first.
TEST_F(Ds2482Test, OneWireResetReportsPresence) {
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_RESET));
    EXPECT_EQ(1, slave.resets);
    EXPECT_EQ(Ds2482::STATUS_PPD, idleStatus() & Ds2482::STATUS_PPD);
    slave.presence = false;
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_RESET));
    EXPECT_EQ(0, idleStatus() & Ds2482::STATUS_PPD);
}

// Channel 7 has no slave, so the reset finds no presence and the read byte gives 0xFF. The channel
// 0 slave never sees a reset.
TEST_F(Ds2482Test, EmptyChannelGivesNoPresenceAndReadsOnes) {
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, 0x87));
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_RESET));
    EXPECT_EQ(0, idleStatus() & Ds2482::STATUS_PPD);
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_READ_BYTE));
    idleStatus();
    ASSERT_TRUE(command(Ds2482::SET_READ_POINTER, Ds2482::POINTER_READ_DATA));
    EXPECT_EQ(0xFF, read());
    EXPECT_EQ(0, slave.resets);
}

// statusReads(n) keeps 1WB set for exactly n status reads after a command. With 3, reads one to
// three show busy and the fourth shows idle; with 0, the first read is already idle.
TEST_F(Ds2482Test, BusyShowsForTheConfiguredStatusReads) {
    for (std::uint32_t reads : {0u, 1u, 3u}) {
        timing = vmesim::Timing::statusReads(reads);
        ASSERT_TRUE(command(Ds2482::ONE_WIRE_RESET));
        for (std::uint32_t i = 0; i < reads; ++i) {
            EXPECT_EQ(Ds2482::STATUS_1WB, read() & Ds2482::STATUS_1WB) << reads;
        }
        EXPECT_EQ(0, read() & Ds2482::STATUS_1WB) << reads;
    }
}

// Under hardware timing, 1WB follows the clock rather than the number of reads. For a reset it is
// still set at 1199 us and clear at 1200 us, and two reads at 1199 us do not end it early.
TEST_F(Ds2482Test, HardwareTimingKeepsBusyForTheOperationTime) {
    timing = vmesim::Timing::hardware();
    struct {
        std::uint8_t code;
        int parameter;
        std::uint64_t us;
    } const cases[] = {{Ds2482::ONE_WIRE_RESET, -1, 1200},
                       {Ds2482::ONE_WIRE_WRITE_BYTE, 0x33, 560},
                       {Ds2482::ONE_WIRE_READ_BYTE, -1, 560},
                       {Ds2482::ONE_WIRE_SINGLE_BIT, 0x80, 70},
                       {Ds2482::ONE_WIRE_TRIPLET, 0x00, 200}};
    for (const auto &c : cases) {
        ASSERT_TRUE(c.parameter < 0 ? command(c.code)
                                    : command(c.code, static_cast<std::uint8_t>(c.parameter)));
        clock.advance(c.us - 1);
        EXPECT_EQ(Ds2482::STATUS_1WB, read() & Ds2482::STATUS_1WB) << int(c.code);
        EXPECT_EQ(Ds2482::STATUS_1WB, read() & Ds2482::STATUS_1WB) << "reads do not shorten it";
        clock.advance(1);
        EXPECT_EQ(0, read() & Ds2482::STATUS_1WB) << int(c.code);
    }
}

// While the reset holds 1WB, the other 1-Wire commands, channel selection and configuration writes
// are refused, and none of them reaches the slave. Setting the read pointer is still accepted,
// which is what lets a driver poll the status.
TEST_F(Ds2482Test, CommandsWaitForTheOneWireOperationToEnd) {
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_RESET));
    EXPECT_FALSE(command(Ds2482::ONE_WIRE_WRITE_BYTE, 0xCC));
    EXPECT_FALSE(command(Ds2482::ONE_WIRE_READ_BYTE));
    EXPECT_FALSE(command(Ds2482::ONE_WIRE_RESET));
    EXPECT_FALSE(command(Ds2482::CHANNEL_SELECT, 0xE1));
    EXPECT_FALSE(command(Ds2482::WRITE_CONFIGURATION, 0xF0));
    EXPECT_TRUE(command(Ds2482::SET_READ_POINTER, Ds2482::POINTER_STATUS));
    EXPECT_EQ(1, slave.resets);
    EXPECT_TRUE(slave.slots.empty());
    idleStatus();
    EXPECT_TRUE(command(Ds2482::ONE_WIRE_WRITE_BYTE, 0xCC));
}

// Device reset is accepted even while the 1-Wire reset is busy. It restores the power-up status
// 0x18, channel 0 and a zero configuration.
TEST_F(Ds2482Test, DeviceResetEndsActivityAndRestoresPowerUp) {
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, 0xC3));
    ASSERT_TRUE(command(Ds2482::WRITE_CONFIGURATION, 0xE1));
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_RESET));
    ASSERT_TRUE(command(Ds2482::DEVICE_RESET));
    EXPECT_EQ(0x18, read());
    EXPECT_EQ(0u, bridge.selectedChannel());
    ASSERT_TRUE(command(Ds2482::SET_READ_POINTER, Ds2482::POINTER_CONFIGURATION));
    EXPECT_EQ(0x00, read());
}

// 0xB4 is 10110100 in binary; sent least significant bit first, the slots are 0,0,1,0,1,1,0,1.
TEST_F(Ds2482Test, WriteByteSendsEightSlotsLeastSignificantFirst) {
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_WRITE_BYTE, 0xB4));
    EXPECT_EQ((std::vector<bool>{0, 0, 1, 0, 1, 1, 0, 1}), slave.slots);
}

// The master writes a 1 in every read slot so the slave can pull it low, and the byte is assembled
// from the slave's answers. The mask 0xE0 covers SBR, TSB and DIR, which are all clear after a
// read byte.
TEST_F(Ds2482Test, ReadByteAssemblesTheSlotsAndLeavesThePointerOnStatus) {
    slave.driveByte(0x96);
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_READ_BYTE));
    EXPECT_EQ((std::vector<bool>(8, true)), slave.slots);
    EXPECT_EQ(0, idleStatus() & 0xE0);
    ASSERT_TRUE(command(Ds2482::SET_READ_POINTER, Ds2482::POINTER_READ_DATA));
    EXPECT_EQ(0x96, read());
}

// The sampled bit combines the master's bit with the slave's. Parameter 0x00 writes a 0, so SBR
// reads clear even when the slave releases the line; with 0x80, SBR follows the slave.
TEST_F(Ds2482Test, SingleBitSamplesTheLine) {
    struct {
        std::uint8_t parameter;
        bool slaveReleases;
        bool sbr;
    } const cases[] = {{0x80, true, true}, {0x80, false, false}, {0x00, true, false}};
    for (const auto &c : cases) {
        slave.script = {c.slaveReleases};
        ASSERT_TRUE(command(Ds2482::ONE_WIRE_SINGLE_BIT, c.parameter));
        EXPECT_EQ(c.sbr ? Ds2482::STATUS_SBR : 0, idleStatus() & Ds2482::STATUS_SBR);
    }
}

TEST_F(Ds2482Test, TripletTakesTheDirectionTheBitsAllow) {
    struct {
        bool id, complement, parameterDirection;
        std::uint8_t bits; // SBR, TSB, DIR as in the status
        bool written;
    } const cases[] = {
        {false, true, true, 0x40, false},   // only zeros: go 0
        {true, false, false, 0xA0, true},   // only ones: go 1
        {false, false, true, 0x80, true},   // both: the given direction
        {false, false, false, 0x00, false}, //
        {true, true, false, 0xE0, true},    // nobody
    };
    // A triplet uses three slots: the id bit, its complement, then the direction it writes. The
    // script supplies the first two, and the third slot shows the chosen direction.
    for (const auto &c : cases) {
        slave.slots.clear();
        slave.script = {c.id, c.complement};
        ASSERT_TRUE(command(Ds2482::ONE_WIRE_TRIPLET, c.parameterDirection ? 0x80 : 0x00));
        EXPECT_EQ(c.bits, idleStatus() & 0xE0);
        ASSERT_EQ(3u, slave.slots.size());
        EXPECT_EQ(c.written, slave.slots[2]);
    }
}

// 0x00 and 0x44 are not commands. A byte after a command's parameter, or any parameter after
// device reset, is refused.
TEST_F(Ds2482Test, UnknownCommandsAndExtraBytesAreNotAcknowledged) {
    EXPECT_FALSE(command(0x00));
    EXPECT_FALSE(command(0x44));
    ASSERT_TRUE(bridge.addressed(false));
    EXPECT_TRUE(bridge.writeByte(Ds2482::SET_READ_POINTER));
    EXPECT_TRUE(bridge.writeByte(Ds2482::POINTER_CONFIGURATION));
    EXPECT_FALSE(bridge.writeByte(0x00));
    bridge.stop();
    ASSERT_TRUE(bridge.addressed(false));
    EXPECT_TRUE(bridge.writeByte(Ds2482::DEVICE_RESET));
    EXPECT_FALSE(bridge.writeByte(0xF0));
    bridge.stop();
}

// Configuration 0x78 is accepted, and after it a reset finds no presence from the slave.
TEST_F(Ds2482Test, OverdriveLosesTheStandardSpeedMonitor) {
    ASSERT_TRUE(command(Ds2482::WRITE_CONFIGURATION, 0x78));
    ASSERT_TRUE(command(Ds2482::ONE_WIRE_RESET));
    EXPECT_EQ(0, idleStatus() & Ds2482::STATUS_PPD);
}

// arm(NACK, 1) keeps the address answered until one Convert T has been counted; after that, both
// write and read addressing are ignored.
TEST_F(Ds2482Test, NackFaultIgnoresTheAddress) {
    faults.arm(FaultPlan::NACK, 1);
    EXPECT_TRUE(bridge.addressed(false));
    faults.convertTAccepted();
    EXPECT_FALSE(bridge.addressed(false));
    EXPECT_FALSE(bridge.addressed(true));
}

// arm(BUSY, 0) holds 1WB set from the start, whatever the timing, so status stays busy and 1-Wire
// commands and channel selection are refused.
TEST_F(Ds2482Test, BusyFaultKeepsOneWireBusy) {
    faults.arm(FaultPlan::BUSY, 0);
    EXPECT_EQ(Ds2482::STATUS_1WB, read() & Ds2482::STATUS_1WB);
    EXPECT_EQ(Ds2482::STATUS_1WB, read() & Ds2482::STATUS_1WB);
    EXPECT_FALSE(command(Ds2482::ONE_WIRE_RESET));
    EXPECT_FALSE(command(Ds2482::CHANNEL_SELECT, 0xE1));
}

// armChannel(3, 0) makes a channel 3 selection acknowledged but without effect: the readback is
// 0xFF and channel 1 stays selected. Other channels still select normally.
TEST_F(Ds2482Test, ChannelFaultReadsBackFfAndKeepsThePreviousChannel) {
    faults.armChannel(3, 0);
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, 0xE1));
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, 0xC3));
    EXPECT_EQ(0xFF, read());
    EXPECT_EQ(1u, bridge.selectedChannel());
    ASSERT_TRUE(command(Ds2482::CHANNEL_SELECT, 0xD2));
    EXPECT_EQ(0xAA, read());
}

} // namespace
