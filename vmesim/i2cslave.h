#ifndef VMESIM_I2CSLAVE_H
#define VMESIM_I2CSLAVE_H

#include <cstdint>

namespace vmesim {

// A device on an I2C bus, driven by the bus master one byte at a time.
class I2CSlave {
public:
    virtual ~I2CSlave() = default;

    // 7-bit address the device answers to.
    virtual std::uint8_t address() const = 0;
    // A (repeated) START followed by our address; returns the ACK.
    virtual bool addressed(bool read) = 0;
    // A byte from the master; returns the ACK.
    virtual bool writeByte(std::uint8_t value) = 0;
    // The master clocks in a byte.
    virtual std::uint8_t readByte() = 0;
    // STOP, repeated START or abandoned transfer: the transaction is over.
    virtual void stop() = 0;
};

} // namespace vmesim

#endif
