/*
 * Runs the controller's master state machine from writes to the control register: each write that
 * clears SI carries out one step (a START, the address byte, or one data byte out or in) and then
 * posts its status code with SI set again. On each address step the attached slaves are searched
 * by their 7-bit address. The slave that acknowledges holds the transaction until a STOP, a new
 * START or disabling the controller ends it. The fault plan can hang the controller so that SI
 * never comes back, or turn a STOP into a bus error.
 */
#include "vmesim/pca9564.h"

namespace vmesim {

Pca9564::Pca9564(const FaultPlan &faults) : faults(faults) {}

void Pca9564::attach(I2CSlave &slave) {
    slaves.push_back(&slave);
}

std::uint8_t Pca9564::readControl() const {
    return static_cast<std::uint8_t>(control | (si ? CON_SI : 0));
}

void Pca9564::writeControl(std::uint8_t value) {
    // SI cannot be set by software; writing it as 1 only leaves it set.
    const bool releaseSI = (value & CON_SI) == 0;
    control = static_cast<std::uint8_t>(value & ~CON_SI);
    if ((value & CON_ENSIO) == 0) {
        disable();
        return;
    }
    // While SI is set and this write leaves it at 1, nothing advances, although the other control
    // bits are still stored.
    if (si && !releaseSI) {
        return;
    }
    si = false;
    if (faults.active(FaultPlan::SI_STUCK)) {
        // The chip hangs in the step it was asked for and never reports back.
        return;
    }
    step(value);
}

void Pca9564::disable() {
    endTransaction();
    status = STA_IDLE;
    si = false;
}

void Pca9564::step(std::uint8_t value) {
    if (status == STA_BUS_ERROR) {
        // Leaving the bus error state takes STO with SI cleared.
        if ((value & CON_STO) != 0) {
            control = static_cast<std::uint8_t>(control & ~CON_STO);
            status = STA_IDLE;
        } else {
            si = true;
        }
        return;
    }
    // STO only acts during a transfer, and it is cleared from the stored bits in every case so
    // that it never shows in the readback.
    if ((value & CON_STO) != 0 && inTransfer()) {
        generateStop();
    }
    control = static_cast<std::uint8_t>(control & ~CON_STO);
    // A STOP that hits the STOP fault leaves a bus error, so a STA in the same write does not
    // start.
    if (status == STA_BUS_ERROR) {
        return;
    }
    if ((value & CON_STA) != 0) {
        generateStart();
        return;
    }
    if (!inTransfer()) {
        return;
    }
    switch (status) {
    case STA_START:
    case STA_REPEATED_START:
        sendAddress();
        break;
    default:
        if (transmitting()) {
            sendData();
        } else if (receiving()) {
            receiveData((value & CON_AA) != 0);
        }
        break;
    }
}

bool Pca9564::transmitting() const {
    return status == STA_SLA_W_ACK || status == STA_SLA_W_NACK || status == STA_DATA_TX_ACK ||
           status == STA_DATA_TX_NACK;
}

bool Pca9564::receiving() const {
    return status == STA_SLA_R_ACK || status == STA_SLA_R_NACK || status == STA_DATA_RX_ACK ||
           status == STA_DATA_RX_NACK;
}

void Pca9564::generateStart() {
    // A START during an open transfer becomes a repeated START, and the current slave's
    // transaction is ended first.
    const bool repeated = inTransfer();
    endTransaction();
    complete(repeated ? STA_REPEATED_START : STA_START);
}

void Pca9564::generateStop() {
    endTransaction();
    if (faults.active(FaultPlan::STOP)) {
        complete(STA_BUS_ERROR);
        return;
    }
    status = STA_IDLE;
}

void Pca9564::sendAddress() {
    // The data register holds the address byte, and its low bit chooses a read: for example, 0x31
    // addresses slave 0x18 for reading.
    const bool read = (data & 0x01) != 0;
    I2CSlave *slave = findSlave(static_cast<std::uint8_t>(data >> 1));
    const bool ack = slave != nullptr && slave->addressed(read);
    addressedSlave = ack ? slave : nullptr;
    slaveSending = ack && read;
    if (read) {
        complete(ack ? STA_SLA_R_ACK : STA_SLA_R_NACK);
    } else {
        complete(ack ? STA_SLA_W_ACK : STA_SLA_W_NACK);
    }
}

void Pca9564::sendData() {
    const bool ack = addressedSlave != nullptr && addressedSlave->writeByte(data);
    complete(ack ? STA_DATA_TX_ACK : STA_DATA_TX_NACK);
}

void Pca9564::receiveData(bool acknowledge) {
    // With nobody driving SDA the pull-up makes every bit a one.
    data = slaveSending ? addressedSlave->readByte() : 0xFF;
    if (!acknowledge) {
        slaveSending = false;
    }
    complete(acknowledge ? STA_DATA_RX_ACK : STA_DATA_RX_NACK);
}

void Pca9564::complete(std::uint8_t newStatus) {
    status = newStatus;
    si = true;
}

void Pca9564::endTransaction() {
    if (addressedSlave != nullptr) {
        addressedSlave->stop();
    }
    addressedSlave = nullptr;
    slaveSending = false;
}

I2CSlave *Pca9564::findSlave(std::uint8_t address) const {
    for (I2CSlave *slave : slaves) {
        if (slave->address() == address) {
            return slave;
        }
    }
    return nullptr;
}

} // namespace vmesim
