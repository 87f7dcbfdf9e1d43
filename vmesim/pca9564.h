#ifndef VMESIM_PCA9564_H
#define VMESIM_PCA9564_H

#include "vmesim/faultplan.h"
#include "vmesim/i2cslave.h"

#include <cstdint>
#include <vector>

namespace vmesim {

// PCA9564 parallel-bus to I2C controller in master mode. Every step (START,
// address, data byte) completes at once when software clears SI; the byte
// time on the wire is not modelled. The 500 us oscillator start-up after
// ENSIO is not modelled either.
class Pca9564 {
public:
    // I2CCON bits
    static constexpr std::uint8_t CON_AA = 0x80;
    static constexpr std::uint8_t CON_ENSIO = 0x40;
    static constexpr std::uint8_t CON_STA = 0x20;
    static constexpr std::uint8_t CON_STO = 0x10;
    static constexpr std::uint8_t CON_SI = 0x08;
    static constexpr std::uint8_t CON_CR = 0x07;

    // I2CSTA master codes
    static constexpr std::uint8_t STA_BUS_ERROR = 0x00;
    static constexpr std::uint8_t STA_START = 0x08;
    static constexpr std::uint8_t STA_REPEATED_START = 0x10;
    static constexpr std::uint8_t STA_SLA_W_ACK = 0x18;
    static constexpr std::uint8_t STA_SLA_W_NACK = 0x20;
    static constexpr std::uint8_t STA_DATA_TX_ACK = 0x28;
    static constexpr std::uint8_t STA_DATA_TX_NACK = 0x30;
    static constexpr std::uint8_t STA_SLA_R_ACK = 0x40;
    static constexpr std::uint8_t STA_SLA_R_NACK = 0x48;
    static constexpr std::uint8_t STA_DATA_RX_ACK = 0x50;
    static constexpr std::uint8_t STA_DATA_RX_NACK = 0x58;
    static constexpr std::uint8_t STA_IDLE = 0xF8;

    explicit Pca9564(const FaultPlan &faults);

    void attach(I2CSlave &slave);

    std::uint8_t readControl() const;
    std::uint8_t readStatus() const { return status; }
    std::uint8_t readData() const { return data; }
    // I2CADR: only used in slave mode, which is not modelled; it keeps what
    // is written.
    std::uint8_t readOwnAddress() const { return ownAddress; }

    void writeControl(std::uint8_t value);
    void writeData(std::uint8_t value) { data = value; }
    void writeOwnAddress(std::uint8_t value) { ownAddress = value; }
    // I2CTO: the time-out is not modelled.
    void writeTimeout(std::uint8_t) {}

private:
    bool inTransfer() const { return status != STA_IDLE && status != STA_BUS_ERROR; }
    bool transmitting() const;
    bool receiving() const;

    void disable();
    void step(std::uint8_t value);
    void generateStart();
    void generateStop();
    void sendAddress();
    void sendData();
    void receiveData(bool acknowledge);
    void complete(std::uint8_t newStatus);
    void endTransaction();
    I2CSlave *findSlave(std::uint8_t address) const;

    const FaultPlan &faults;
    std::vector<I2CSlave *> slaves;
    I2CSlave *addressedSlave = nullptr; // holds the transaction, until STOP
    bool slaveSending = false;          // a read slave drives SDA until NACKed
    std::uint8_t control = 0x00;
    std::uint8_t status = STA_IDLE;
    std::uint8_t data = 0x00;
    std::uint8_t ownAddress = 0x00;
    bool si = false;
};

} // namespace vmesim

#endif
