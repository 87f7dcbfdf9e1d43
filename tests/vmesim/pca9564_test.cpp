#include "vmesim/faultplan.h"
#include "vmesim/pca9564.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

namespace {

using vmesim::FaultPlan;
using vmesim::Pca9564;

// An I2C device that records what reaches it and answers as told.
class RecordingSlave : public vmesim::I2CSlave {
public:
    std::uint8_t address() const override { return 0x18; }
    bool addressed(bool read) override {
        reads.push_back(read);
        return ackAddress;
    }
    bool writeByte(std::uint8_t value) override {
        written.push_back(value);
        return ackData;
    }
    std::uint8_t readByte() override {
        const std::uint8_t value = toSend.empty() ? 0x00 : toSend.front();
        if (!toSend.empty()) {
            toSend.pop_front();
        }
        return value;
    }
    void stop() override { ++stops; }

    bool ackAddress = true;
    bool ackData = true;
    std::vector<bool> reads;
    std::vector<std::uint8_t> written;
    std::deque<std::uint8_t> toSend;
    int stops = 0;
};

class Pca9564Test : public testing::Test {
protected:
    Pca9564Test() { chip.attach(slave); }

    static constexpr std::uint8_t ENSIO = Pca9564::CON_ENSIO;

    // One step: what a driver does between two SI polls.
    std::uint8_t step(std::uint8_t control) {
        chip.writeControl(control);
        return chip.readStatus();
    }
    std::uint8_t start() { return step(ENSIO | Pca9564::CON_STA); }
    std::uint8_t send(std::uint8_t byte) {
        chip.writeData(byte);
        return step(ENSIO);
    }
    bool siSet() const { return (chip.readControl() & Pca9564::CON_SI) != 0; }

    FaultPlan faults;
    RecordingSlave slave;
    Pca9564 chip{faults};
};

TEST_F(Pca9564Test, PowersUpIdle) {
    EXPECT_EQ(0xF8, chip.readStatus());
    EXPECT_EQ(0x00, chip.readControl());
}

TEST_F(Pca9564Test, WriteTransferWalksTheMasterTransmitterCodes) {
    EXPECT_EQ(0x08, start());
    EXPECT_TRUE(siSet());
    EXPECT_EQ(0x18, send(0x18 << 1));
    EXPECT_EQ(0x28, send(0xB4));
    slave.ackData = false;
    EXPECT_EQ(0x30, send(0x77));
    EXPECT_EQ(0xF8, step(ENSIO | Pca9564::CON_STO));
    EXPECT_FALSE(siSet());
    EXPECT_EQ(0, chip.readControl() & Pca9564::CON_STO) << "STO clears itself";
    EXPECT_EQ((std::vector<std::uint8_t>{0xB4, 0x77}), slave.written);
    EXPECT_EQ(1, slave.stops);
}

TEST_F(Pca9564Test, ReadTransferReturnsBytesWithAndWithoutAck) {
    slave.toSend = {0x5A, 0xA5};
    start();
    EXPECT_EQ(0x40, send((0x18 << 1) | 1));
    EXPECT_EQ(0x50, step(ENSIO | Pca9564::CON_AA));
    EXPECT_EQ(0x5A, chip.readData());
    EXPECT_EQ(0x58, step(ENSIO));
    EXPECT_EQ(0xA5, chip.readData());
    EXPECT_EQ(0x58, step(ENSIO)) << "after the NACK the slave no longer drives SDA";
    EXPECT_EQ(0xFF, chip.readData());
    EXPECT_EQ(0xF8, step(ENSIO | Pca9564::CON_STO));
}

TEST_F(Pca9564Test, AddressesNobodyAnswersAreNotAcknowledged) {
    start();
    EXPECT_EQ(0x20, send(0x50 << 1));
    EXPECT_EQ(0x30, send(0x00)) << "data after an unanswered address";
    step(ENSIO | Pca9564::CON_STO);
    start();
    EXPECT_EQ(0x48, send((0x50 << 1) | 1));
    EXPECT_EQ(0x58, step(ENSIO));
    EXPECT_EQ(0xFF, chip.readData());
    EXPECT_TRUE(slave.reads.empty());
}

TEST_F(Pca9564Test, SlaveRefusingItsAddressGivesTheNackCodes) {
    slave.ackAddress = false;
    start();
    EXPECT_EQ(0x20, send(0x18 << 1));
    step(ENSIO | Pca9564::CON_STO);
    start();
    EXPECT_EQ(0x48, send((0x18 << 1) | 1));
}

TEST_F(Pca9564Test, StartDuringATransferIsARepeatedStart) {
    start();
    send(0x18 << 1);
    send(0xE1);
    EXPECT_EQ(0x10, start());
    EXPECT_EQ(1, slave.stops) << "the repeated START ends the slave's transaction";
    EXPECT_EQ(0x40, send((0x18 << 1) | 1));
}

TEST_F(Pca9564Test, StaLeftSetWhenSendingTheAddressRepeatsTheStart) {
    start();
    chip.writeData(0x18 << 1);
    EXPECT_EQ(0x10, step(ENSIO | Pca9564::CON_STA));
    EXPECT_TRUE(slave.reads.empty());
}

TEST_F(Pca9564Test, NothingMovesUntilSoftwareClearsSi) {
    start();
    chip.writeData(0x18 << 1);
    chip.writeControl(ENSIO | Pca9564::CON_SI);
    EXPECT_EQ(0x08, chip.readStatus());
    EXPECT_TRUE(siSet());
    EXPECT_TRUE(slave.reads.empty());
}

TEST_F(Pca9564Test, WithoutEnsioNothingHappens) {
    EXPECT_EQ(0xF8, step(Pca9564::CON_STA));
    EXPECT_FALSE(siSet());
}

TEST_F(Pca9564Test, ClearingEnsioAbandonsTheTransfer) {
    start();
    send(0x18 << 1);
    EXPECT_EQ(0xF8, step(0x00));
    EXPECT_FALSE(siSet());
    EXPECT_EQ(1, slave.stops);
    EXPECT_EQ(0x08, start());
}

TEST_F(Pca9564Test, SiStuckFaultNeverReportsAStep) {
    faults.arm(FaultPlan::SI_STUCK, 0);
    EXPECT_EQ(0xF8, start());
    EXPECT_FALSE(siSet());
}

TEST_F(Pca9564Test, SiStuckFaultStartsAfterTheGivenConversions) {
    faults.arm(FaultPlan::SI_STUCK, 1);
    EXPECT_EQ(0x08, start());
    EXPECT_EQ(0x18, send(0x18 << 1));
    faults.convertTAccepted();
    chip.writeData(0xB4);
    chip.writeControl(ENSIO);
    EXPECT_FALSE(siSet());
    EXPECT_EQ(0x18, chip.readStatus());
}

TEST_F(Pca9564Test, StopFaultEndsInTheBusErrorStateUntilRecovered) {
    faults.arm(FaultPlan::STOP, 0);
    start();
    send(0x18 << 1);
    EXPECT_EQ(0x00, step(ENSIO | Pca9564::CON_STO));
    EXPECT_TRUE(siSet());
    EXPECT_EQ(0x00, start()) << "a START does not leave the bus error state";
    EXPECT_EQ(0xF8, step(ENSIO | Pca9564::CON_STO));
    EXPECT_FALSE(siSet());
}

} // namespace
