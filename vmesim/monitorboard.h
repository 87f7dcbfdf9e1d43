#ifndef VMESIM_MONITORBOARD_H
#define VMESIM_MONITORBOARD_H

#include "vmesim/busslave.h"
#include "vmesim/clock.h"
#include "vmesim/ds2438.h"
#include "vmesim/ds2482.h"
#include "vmesim/faultplan.h"
#include "vmesim/pca9564.h"
#include "vmesim/registermap.h"
#include "vmesim/timing.h"

#include <array>
#include <cstdint>
#include <memory>

namespace vmesim {

// A readout (KEP) or timing (NUV) board: a PCA9564 on three of its registers,
// a DS2482-800 at 0x18 on that I2C bus and up to one DS2438 per 1-Wire
// channel. A readout board also has its sensor-enable register (power-up 0);
// its monitors are powered only while that register reads binary ...10 in its
// two low bits.
//
// The window spans from the board address to the last register; an address
// in it that is not a register is not answered (bus error). Writes to chip
// registers keep the low byte; reads return the chip's byte in the low byte.
class MonitorBoard : public BusSlave {
public:
    enum class Type { KEP, NUV };

    static constexpr std::uint16_t ENABLE_MASK = 0x0003;
    static constexpr std::uint16_t ENABLE_ON = 0x0002;

    MonitorBoard(Type type, std::uint32_t base, const RegisterMap &registers, const Clock &clock,
                 const Timing &timing);

    Type type() const { return boardType; }
    std::uint32_t windowSize() const { return windowBytes; }
    static std::uint32_t windowSize(Type type, const RegisterMap &registers);

    // Places a monitor on a bridge channel; throws std::invalid_argument for a
    // channel out of range or already taken.
    Ds2438 &addSensor(unsigned channel, std::uint64_t serial, const Ds2438::Inputs &inputs);
    Ds2438 *sensor(unsigned channel);

    FaultPlan &faults() { return faultPlan; }

    bool owns(std::uint32_t address) const override;
    bool readWord(std::uint32_t address, std::uint16_t &value) override;
    bool writeWord(std::uint32_t address, std::uint16_t value) override;

private:
    bool hasEnable() const { return boardType == Type::KEP; }
    bool sensorsPowered() const;
    void powerSensors();

    const Type boardType;
    const std::uint32_t windowBase;
    const RegisterMap registers;
    const std::uint32_t windowBytes;
    const Clock &clock;
    const Timing &timing;

    FaultPlan faultPlan;
    std::array<std::unique_ptr<Ds2438>, Ds2482::CHANNELS> sensors;
    Ds2482 oneWireBridge;
    Pca9564 i2cController;
    std::uint16_t enable = 0;
};

} // namespace vmesim

#endif
