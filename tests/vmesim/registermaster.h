#ifndef VMESIM_TESTS_REGISTERMASTER_H
#define VMESIM_TESTS_REGISTERMASTER_H

#include "vmesim/busslave.h"
#include "vmesim/registermap.h"

#include <cstdint>
#include <vector>

// Drives a monitor board through its VME registers the way the datasheets
// describe it: PCA9564 steps polled on SI, DS2482 commands polled on 1WB.
// Every step checks its status code, so a test sees where a sequence breaks.
class RegisterMaster {
public:
    RegisterMaster(vmesim::BusSlave &board, std::uint32_t base,
                   const vmesim::RegisterMap &registers = vmesim::RegisterMap());

    // I2C transactions with the DS2482 at 0x18; false when a byte is refused.
    bool command(std::uint8_t code);
    bool command(std::uint8_t code, std::uint8_t parameter);
    std::uint8_t readRegister();

    // DS2482 register selection and 1-Wire operations, each waiting for 1WB.
    std::uint8_t readPointed(std::uint8_t pointer);
    std::uint8_t waitIdle();
    bool oneWireReset();
    void writeByte(std::uint8_t value);
    std::uint8_t readByte();
    bool selectChannel(unsigned channel);

    // Reset, Skip ROM and function command bytes.
    bool function(const std::vector<std::uint8_t> &bytes);
    // Recalls a page and reads it with its CRC byte; empty without presence.
    std::vector<std::uint8_t> readPage(std::uint8_t page);

    void write(std::uint32_t offset, std::uint16_t value);
    std::uint16_t read(std::uint32_t offset);

private:
    std::uint8_t step(std::uint8_t control);
    bool start(bool read);
    void stop();

    vmesim::BusSlave &board;
    std::uint32_t base;
    vmesim::RegisterMap registers;
};

#endif
