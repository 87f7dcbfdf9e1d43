/*
 * Models a monitor board as a register window in front of an I2C controller, the Ds2482 bridge it
 * drives, and up to eight Ds2438 sensors on the bridge's channels. One FaultPlan is shared by the
 * controller, the bridge and each sensor, which reports accepted Convert T commands to it, so
 * faults start after a chosen number of conversions. Word accesses are routed by offset from the
 * board base, either to the controller's registers or to an enable register that switches sensor
 * power.
 */
#include "vmesim/monitorboard.h"

#include <algorithm>
#include <stdexcept>

namespace vmesim {

MonitorBoard::MonitorBoard(Type type, std::uint32_t base, const RegisterMap &registers,
                           const Clock &clock, const Timing &timing)
    : boardType(type), windowBase(base), registers(registers),
      windowBytes(windowSize(type, registers)), clock(clock), timing(timing),
      oneWireBridge(faultPlan, clock, timing), i2cController(faultPlan) {
    // Wires the controller to the bridge so that its I2C transfers reach the Ds2482.
    i2cController.attach(oneWireBridge);
}

std::uint32_t MonitorBoard::windowSize(Type type, const RegisterMap &registers) {
    // The window ends after the highest register used: control 0, data 2 and status 4 give 6
    // bytes.
    std::uint32_t last = std::max({registers.control, registers.data, registers.status});
    if (type == Type::KEP) {
        last = std::max(last, registers.enable);
    }
    if (registers.addressMapped()) {
        last = std::max(last, registers.address);
    }
    return last + 2;
}

Ds2438 &MonitorBoard::addSensor(unsigned channel, std::uint64_t serial,
                                const Ds2438::Inputs &inputs) {
    if (channel >= sensors.size()) {
        throw std::invalid_argument("channel out of range 0..7");
    }
    if (sensors[channel]) {
        throw std::invalid_argument("channel already has a sensor");
    }
    // Each sensor reports Convert T to the board's FaultPlan and starts with the power that the
    // enable register currently gives.
    sensors[channel] = std::make_unique<Ds2438>(serial, inputs, clock, timing, &faultPlan);
    sensors[channel]->setPowered(sensorsPowered());
    oneWireBridge.attach(channel, sensors[channel].get());
    return *sensors[channel];
}

Ds2438 *MonitorBoard::sensor(unsigned channel) {
    return channel < sensors.size() ? sensors[channel].get() : nullptr;
}

bool MonitorBoard::owns(std::uint32_t address) const {
    return address - windowBase < windowBytes;
}

bool MonitorBoard::readWord(std::uint32_t address, std::uint16_t &value) {
    // Under the ABSENT fault every access becomes a bus error.
    if (faultPlan.active(FaultPlan::ABSENT)) {
        return false;
    }
    const std::uint32_t offset = address - windowBase;
    // If two registers share an offset, the first match in this order wins.
    if (offset == registers.control) {
        value = i2cController.readControl();
    } else if (offset == registers.data) {
        value = i2cController.readData();
    } else if (offset == registers.status) {
        value = i2cController.readStatus();
    } else if (registers.addressMapped() && offset == registers.address) {
        value = i2cController.readOwnAddress();
    } else if (hasEnable() && offset == registers.enable) {
        value = enable;
    } else {
        return false;
    }
    return true;
}

bool MonitorBoard::writeWord(std::uint32_t address, std::uint16_t value) {
    if (faultPlan.active(FaultPlan::ABSENT)) {
        return false;
    }
    const std::uint32_t offset = address - windowBase;
    // Controller registers take only the low byte; the enable register keeps all 16 bits.
    const std::uint8_t low = static_cast<std::uint8_t>(value & 0xFF);
    if (offset == registers.control) {
        i2cController.writeControl(low);
    } else if (offset == registers.data) {
        i2cController.writeData(low);
    } else if (offset == registers.status) {
        i2cController.writeTimeout(low);
    } else if (registers.addressMapped() && offset == registers.address) {
        i2cController.writeOwnAddress(low);
    } else if (hasEnable() && offset == registers.enable) {
        enable = value;
        powerSensors();
    } else {
        return false;
    }
    return true;
}

bool MonitorBoard::sensorsPowered() const {
    // A board without an enable register always powers its sensors. Otherwise the bits under
    // ENABLE_MASK must equal ENABLE_ON.
    return !hasEnable() || (enable & ENABLE_MASK) == ENABLE_ON;
}

void MonitorBoard::powerSensors() {
    const bool on = sensorsPowered();
    for (auto &monitor : sensors) {
        // Only sensors whose power changes are switched, so rewriting the same enable value calls
        // setPowered on no sensor.
        if (monitor && monitor->powered() != on) {
            monitor->setPowered(on);
        }
    }
}

} // namespace vmesim
