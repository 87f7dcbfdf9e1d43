#include "registermaster.h"

#include "vmesim/ds2438.h"
#include "vmesim/ds2482.h"
#include "vmesim/pca9564.h"

#include <gtest/gtest.h>

using vmesim::Ds2438;
using vmesim::Ds2482;
using vmesim::Pca9564;

namespace {
constexpr std::uint8_t ENSIO = Pca9564::CON_ENSIO;
constexpr std::uint8_t BRIDGE = Ds2482::DEFAULT_ADDRESS << 1;
} // namespace

RegisterMaster::RegisterMaster(vmesim::BusSlave &board, std::uint32_t base,
                               const vmesim::RegisterMap &registers)
    : board(board), base(base), registers(registers) {}

void RegisterMaster::write(std::uint32_t offset, std::uint16_t value) {
    EXPECT_TRUE(board.writeWord(base + offset, value)) << "write at offset " << offset;
}

std::uint16_t RegisterMaster::read(std::uint32_t offset) {
    std::uint16_t value = 0xDEAD;
    EXPECT_TRUE(board.readWord(base + offset, value)) << "read at offset " << offset;
    return value;
}

std::uint8_t RegisterMaster::step(std::uint8_t control) {
    write(registers.control, control);
    for (int poll = 0; poll < 3; ++poll) {
        if ((read(registers.control) & Pca9564::CON_SI) != 0) {
            return static_cast<std::uint8_t>(read(registers.status));
        }
    }
    ADD_FAILURE() << "SI never set";
    return 0xFF;
}

bool RegisterMaster::start(bool readTransfer) {
    EXPECT_EQ(Pca9564::STA_START, step(ENSIO | Pca9564::CON_STA));
    write(registers.data, static_cast<std::uint8_t>(BRIDGE | (readTransfer ? 1 : 0)));
    const std::uint8_t status = step(ENSIO);
    return status == (readTransfer ? Pca9564::STA_SLA_R_ACK : Pca9564::STA_SLA_W_ACK);
}

void RegisterMaster::stop() {
    write(registers.control, ENSIO | Pca9564::CON_STO);
    EXPECT_EQ(Pca9564::STA_IDLE, read(registers.status));
}

bool RegisterMaster::command(std::uint8_t code) {
    bool ack = start(false);
    if (ack) {
        write(registers.data, code);
        ack = step(ENSIO) == Pca9564::STA_DATA_TX_ACK;
    }
    stop();
    return ack;
}

bool RegisterMaster::command(std::uint8_t code, std::uint8_t parameter) {
    bool ack = start(false);
    for (std::uint8_t byte : {code, parameter}) {
        if (ack) {
            write(registers.data, byte);
            ack = step(ENSIO) == Pca9564::STA_DATA_TX_ACK;
        }
    }
    stop();
    return ack;
}

std::uint8_t RegisterMaster::readRegister() {
    std::uint8_t value = 0xFF;
    if (start(true)) {
        EXPECT_EQ(Pca9564::STA_DATA_RX_NACK, step(ENSIO));
        value = static_cast<std::uint8_t>(read(registers.data));
    }
    stop();
    return value;
}

std::uint8_t RegisterMaster::readPointed(std::uint8_t pointer) {
    EXPECT_TRUE(command(Ds2482::SET_READ_POINTER, pointer));
    return readRegister();
}

std::uint8_t RegisterMaster::waitIdle() {
    std::uint8_t status = readPointed(Ds2482::POINTER_STATUS);
    for (int poll = 0; poll < 20 && (status & Ds2482::STATUS_1WB) != 0; ++poll) {
        status = readRegister();
    }
    EXPECT_EQ(0, status & Ds2482::STATUS_1WB);
    return status;
}

bool RegisterMaster::oneWireReset() {
    EXPECT_TRUE(command(Ds2482::ONE_WIRE_RESET));
    return (waitIdle() & Ds2482::STATUS_PPD) != 0;
}

void RegisterMaster::writeByte(std::uint8_t value) {
    EXPECT_TRUE(command(Ds2482::ONE_WIRE_WRITE_BYTE, value));
    waitIdle();
}

std::uint8_t RegisterMaster::readByte() {
    EXPECT_TRUE(command(Ds2482::ONE_WIRE_READ_BYTE));
    waitIdle();
    return readPointed(Ds2482::POINTER_READ_DATA);
}

bool RegisterMaster::selectChannel(unsigned channel) {
    return command(Ds2482::CHANNEL_SELECT, Ds2482::SELECT_CODES[channel]) &&
           readRegister() == Ds2482::READBACK_CODES[channel];
}

bool RegisterMaster::function(const std::vector<std::uint8_t> &bytes) {
    if (!oneWireReset()) {
        return false;
    }
    writeByte(Ds2438::SKIP_ROM);
    for (std::uint8_t byte : bytes) {
        writeByte(byte);
    }
    return true;
}

std::vector<std::uint8_t> RegisterMaster::readPage(std::uint8_t page) {
    std::vector<std::uint8_t> bytes;
    if (function({Ds2438::RECALL_MEMORY, page}) && function({Ds2438::READ_SCRATCHPAD, page})) {
        for (int i = 0; i < 9; ++i) {
            bytes.push_back(readByte());
        }
    }
    return bytes;
}
