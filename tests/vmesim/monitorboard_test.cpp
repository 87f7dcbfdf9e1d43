/*
 * Drives a MonitorBoard placed in a Crate through a RegisterMaster, which reads and writes the
 * board's registers at offsets from BASE. The I2C controller, the Ds2482 bridge and the Ds2438
 * sensors are therefore reached only through register accesses. The fixture builds a KEP board
 * with sensors on channels 1 and 2; TimingBoardTest reuses it for the NUV type, and the
 * register-map tests build their own boards. With the default map, offsets 0, 2 and 4 hold the
 * controller's control, data and status registers, and offset 6 the enable register.
 */
#include "registermaster.h"

#include "vmesim/crate.h"
#include "vmesim/crc8.h"
#include "vmesim/ds2438.h"
#include "vmesim/ds2482.h"
#include "vmesim/manualclock.h"
#include "vmesim/monitorboard.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using vmesim::Ds2438;
using vmesim::FaultPlan;
using vmesim::MonitorBoard;

constexpr std::uint32_t BASE = 0x100000;

// Every sensor gets the same supply, sense and elapsed-time inputs, so only the temperature tells
// them apart. The elapsed time of 10 is what page 1 reports in its first byte.
Ds2438::Inputs sensorInputs(double temperature) {
    Ds2438::Inputs in;
    in.temperature = temperature;
    in.vad = 3.3;
    in.vdd = 5.0;
    in.vsens = 0.0125;
    in.elapsedTime = 10;
    return in;
}

class MonitorBoardTest : public testing::Test {
protected:
    explicit MonitorBoardTest(MonitorBoard::Type type = MonitorBoard::Type::KEP)
        : board(crate.addMonitorBoard(type, BASE)) {
        board.addSensor(1, 0x42, sensorInputs(25.0625));
        board.addSensor(2, 0x43, sensorInputs(-25.0625));
    }

    void enableSensors() { master.write(6, MonitorBoard::ENABLE_ON); }

    // Members are built in declaration order: the crate first, because board is a reference into
    // it, and master last, because it is built from board.
    vmesim::Crate crate{std::make_unique<vmesim::ManualClock>()};
    MonitorBoard &board;
    RegisterMaster master{board, BASE};
};

// The window runs from BASE to BASE+7: the last register, at offset 6, is a word wide, so BASE+8
// is outside it.
TEST_F(MonitorBoardTest, OwnsItsWindowUpToTheLastRegister) {
    EXPECT_FALSE(board.owns(BASE - 2));
    EXPECT_TRUE(board.owns(BASE));
    EXPECT_TRUE(board.owns(BASE + 7));
    EXPECT_FALSE(board.owns(BASE + 8));
}

TEST_F(MonitorBoardTest, AddressesThatAreNoRegisterAreNotAnswered) {
    std::uint16_t value = 0;
    EXPECT_FALSE(board.readWord(BASE + 1, value));
    EXPECT_FALSE(board.writeWord(BASE + 3, 0));
}

// Only the low byte of a write to a chip register is kept. Status, at offset 4, reads 0xF8 and
// ignores writes.
TEST_F(MonitorBoardTest, ChipRegistersKeepTheLowByte) {
    master.write(2, 0xAB5A);
    EXPECT_EQ(0x005A, master.read(2));
    master.write(0, 0xFF00 | vmesim::Pca9564::CON_ENSIO);
    EXPECT_EQ(vmesim::Pca9564::CON_ENSIO, master.read(0));
    EXPECT_EQ(0x00F8, master.read(4));
    master.write(4, 0x1234); // I2CTO
    EXPECT_EQ(0x00F8, master.read(4));
}

TEST_F(MonitorBoardTest, EnableRegisterReadsBackAndStartsAtZero) {
    EXPECT_EQ(0, master.read(6));
    master.write(6, 0xA5A6);
    EXPECT_EQ(0xA5A6, master.read(6));
}

// The monitors answer only when the enable value has bit 1 set and bit 0 clear: 0x0002 and 0x00F6
// answer, 0x0003 and 0x0004 do not. When they do not answer, a read byte returns 0xFF.
TEST_F(MonitorBoardTest, MonitorsAnswerOnlyWithBitOneSetAndBitZeroClear) {
    struct {
        std::uint16_t enable;
        bool answers;
    } const cases[] = {{0x0000, false}, {0x0001, false}, {0x0002, true},
                       {0x0003, false}, {0x00F6, true},  {0x0004, false}};
    ASSERT_TRUE(master.selectChannel(1));
    for (const auto &c : cases) {
        master.write(6, c.enable);
        EXPECT_EQ(c.answers, master.oneWireReset()) << std::hex << c.enable;
        if (!c.answers) {
            EXPECT_EQ(0xFF, master.readByte());
        }
    }
}

// Page 0 is eight data bytes followed by their CRC, so crc8 over all nine bytes is 0. The fault
// plan counts only Convert T, so the count is 1 after both conversions.
TEST_F(MonitorBoardTest, ReadsAMonitorThroughTheRegisters) {
    enableSensors();
    ASSERT_TRUE(master.selectChannel(2));
    ASSERT_TRUE(master.function({Ds2438::CONVERT_T}));
    ASSERT_TRUE(master.function({Ds2438::CONVERT_V}));
    const std::vector<std::uint8_t> page = master.readPage(0);
    ASSERT_EQ(9u, page.size());
    EXPECT_EQ(0, vmesim::crc8(page.data(), page.size()));
    EXPECT_EQ((std::vector<std::uint8_t>{0x0F, 0xF0, 0xE6, 0xF4, 0x01, 0x33, 0x00, 0x00}),
              std::vector<std::uint8_t>(page.begin(), page.begin() + 8));
    const std::vector<std::uint8_t> meter = master.readPage(1);
    ASSERT_EQ(9u, meter.size());
    EXPECT_EQ(10, meter[0]);
    EXPECT_EQ(1u, board.faults().convertTCount()) << "Convert V does not count";
}

// Channels 0 and 7 have no sensor and give no presence. Channel 1's sensor shows 0x10 in byte 1 of
// page 0, where channel 2's sensor gave 0xF0.
TEST_F(MonitorBoardTest, EachChannelReachesItsOwnMonitor) {
    enableSensors();
    for (unsigned channel : {0u, 1u, 2u, 7u}) {
        ASSERT_TRUE(master.selectChannel(channel));
        EXPECT_EQ(board.sensor(channel) != nullptr, master.oneWireReset()) << channel;
    }
    ASSERT_TRUE(master.selectChannel(1));
    ASSERT_TRUE(master.function({Ds2438::CONVERT_T}));
    EXPECT_EQ(0x10, master.readPage(0)[1]);
}

// arm(ABSENT, 2) takes effect after two counted conversions. After the first, status still
// answers; after the second, counted by hand here, reads and writes fail, yet owns still claims
// the address.
TEST_F(MonitorBoardTest, AbsentBoardStopsAnsweringAfterItsConversions) {
    enableSensors();
    board.faults().arm(FaultPlan::ABSENT, 2);
    ASSERT_TRUE(master.selectChannel(1));
    ASSERT_TRUE(master.function({Ds2438::CONVERT_T}));
    EXPECT_EQ(0x00F8, master.read(4));
    board.faults().convertTAccepted(); // the second conversion, as counted above
    std::uint16_t value = 0;
    EXPECT_FALSE(board.readWord(BASE + 4, value));
    EXPECT_FALSE(board.writeWord(BASE, 0x40));
    EXPECT_TRUE(board.owns(BASE)) << "no other board answers in its place";
}

// The bridge address 0x18 is shifted left, with the direction in bit 0. Under the NACK fault,
// status reads 0x20 after the write address and 0x48 after the read address.
TEST_F(MonitorBoardTest, NackFaultShowsInTheControllerStatus) {
    board.faults().arm(FaultPlan::NACK, 0);
    master.write(0, vmesim::Pca9564::CON_ENSIO | vmesim::Pca9564::CON_STA);
    master.write(2, 0x18 << 1);
    master.write(0, vmesim::Pca9564::CON_ENSIO);
    EXPECT_EQ(0x20, master.read(4));
    master.write(0, vmesim::Pca9564::CON_ENSIO | vmesim::Pca9564::CON_STA);
    master.write(2, (0x18 << 1) | 1);
    master.write(0, vmesim::Pca9564::CON_ENSIO);
    EXPECT_EQ(0x48, master.read(4));
}

// Channel 1 already has a sensor and 8 is past the last channel, so both calls throw.
TEST_F(MonitorBoardTest, RejectsASecondSensorOnAChannel) {
    EXPECT_THROW(board.addSensor(1, 1, sensorInputs(0)), std::invalid_argument);
    EXPECT_THROW(board.addSensor(8, 1, sensorInputs(0)), std::invalid_argument);
}

class TimingBoardTest : public MonitorBoardTest {
protected:
    TimingBoardTest() : MonitorBoardTest(MonitorBoard::Type::NUV) {}
};

// A NUV board has no enable register, so its window ends before offset 6 and its monitors answer
// without being enabled.
TEST_F(TimingBoardTest, HasNoEnableRegisterAndPoweredMonitors) {
    std::uint16_t value = 0;
    EXPECT_FALSE(board.readWord(BASE + 6, value));
    EXPECT_FALSE(board.owns(BASE + 6));
    ASSERT_TRUE(master.selectChannel(1));
    EXPECT_TRUE(master.oneWireReset());
}

// Placing the address register at 0x0A stretches the window to 0x0C, the end of that word. The
// register keeps only the low byte, and neither a start condition nor disabling the controller
// changes it.
TEST(MonitorBoardRegistersTest, OwnAddressRegisterWhereTheMapPlacesIt) {
    vmesim::Crate crate(std::make_unique<vmesim::ManualClock>());
    vmesim::RegisterMap registers;
    registers.address = 0x0A;
    MonitorBoard &board = crate.addMonitorBoard(MonitorBoard::Type::NUV, BASE, registers);
    EXPECT_EQ(0x0Cu, board.windowSize());
    RegisterMaster master(board, BASE, registers);
    EXPECT_EQ(0x0000, master.read(0x0A)) << "power-up";
    master.write(0x0A, 0xAB5A);
    EXPECT_EQ(0x005A, master.read(0x0A));
    // Neither a bus transfer nor disabling the controller touches it.
    master.write(0, vmesim::Pca9564::CON_ENSIO | vmesim::Pca9564::CON_STA);
    master.write(0, 0);
    EXPECT_EQ(0x005A, master.read(0x0A));
    EXPECT_EQ(0x00F8, master.read(4));
}

// With the enable register at 0x40, the window is 0x42 bytes. Offset 0 is not a register in this
// map, so the read at BASE is not answered.
TEST(MonitorBoardRegistersTest, FollowsTheGivenRegisterMap) {
    vmesim::Crate crate(std::make_unique<vmesim::ManualClock>());
    vmesim::RegisterMap registers;
    registers.control = 0x10;
    registers.data = 0x20;
    registers.status = 0x30;
    registers.enable = 0x40;
    MonitorBoard &board = crate.addMonitorBoard(MonitorBoard::Type::KEP, BASE, registers);
    board.addSensor(0, 1, sensorInputs(0));
    EXPECT_EQ(0x42u, board.windowSize());
    RegisterMaster master(board, BASE, registers);
    master.write(0x40, MonitorBoard::ENABLE_ON);
    EXPECT_TRUE(master.oneWireReset());
    std::uint16_t value = 0;
    EXPECT_FALSE(board.readWord(BASE, value));
}

} // namespace
