/*
 * Emulates the bridge's I2C side as a small command interpreter: addressed() opens a write
 * transaction, writeByte() treats the first byte as a command and at most one more as its
 * parameter, and readByte() returns whichever register the read pointer names. Each 1-Wire command
 * runs at once against the OneWireSlave attached to the selected channel and leaves its result in
 * status or readData. It then marks the bridge busy, either until a clock deadline or for a number
 * of status reads, depending on Timing. The FaultPlan can make the bridge ignore its address, stay
 * busy, or fail to latch a channel.
 */
#include "vmesim/ds2482.h"

namespace vmesim {

Ds2482::Ds2482(const FaultPlan &faults, const Clock &clock, const Timing &timing,
               std::uint8_t address)
    : faults(faults), clock(clock), timing(timing), i2cAddress(address) {}

void Ds2482::attach(unsigned ioChannel, OneWireSlave *slave) {
    if (ioChannel < CHANNELS) {
        lines[ioChannel] = slave;
    }
}

// The read flag is ignored. Each addressing restarts byte counting and clears rejection, so a
// repeated START begins a fresh command. Under the NACK fault the address is never acknowledged.
bool Ds2482::addressed(bool) {
    if (faults.active(FaultPlan::NACK)) {
        return false;
    }
    bytesReceived = 0;
    rejecting = false;
    return true;
}

bool Ds2482::writeByte(std::uint8_t value) {
    if (rejecting) {
        return false;
    }
    // The first byte of a transaction is always a command and later bytes are parameters. Once any
    // byte is refused, rejecting makes every further byte of the same transaction refused too,
    // until stop() or a new addressing.
    const bool ack = bytesReceived == 0 ? acceptCommand(value) : acceptParameter(value);
    ++bytesReceived;
    rejecting = !ack;
    return ack;
}

std::uint8_t Ds2482::readByte() {
    // The default branch serves POINTER_STATUS. Every assignment to readPointer uses one of the
    // four pointer codes, so no other value reaches here.
    switch (readPointer) {
    case POINTER_READ_DATA:
        return readData;
    case POINTER_CHANNEL_SELECTION:
        return channelReadback;
    case POINTER_CONFIGURATION:
        return configuration;
    default:
        return readStatus();
    }
}

void Ds2482::stop() {
    bytesReceived = 0;
    rejecting = false;
}

bool Ds2482::oneWireBusy() const {
    if (faults.active(FaultPlan::BUSY)) {
        return true;
    }
    // In real-time mode busy lasts until a clock deadline. Otherwise it lasts for a count of
    // status reads that only readStatus spends, so the busy checks in acceptCommand do not shorten
    // it.
    if (timing.realTime()) {
        return clock.microseconds() < busyUntil;
    }
    return busyReadsLeft > 0;
}

std::uint8_t Ds2482::readStatus() {
    // busy is taken before the count drops: with busyReads() of 3, the three status reads after a
    // command show 1WB and the fourth does not.
    const bool busy = oneWireBusy();
    if (busyReadsLeft > 0) {
        --busyReadsLeft;
    }
    return static_cast<std::uint8_t>(status | (busy ? STATUS_1WB : 0));
}

bool Ds2482::takesParameter(std::uint8_t code) {
    return code == SET_READ_POINTER || code == WRITE_CONFIGURATION || code == CHANNEL_SELECT ||
           code == ONE_WIRE_SINGLE_BIT || code == ONE_WIRE_WRITE_BYTE || code == ONE_WIRE_TRIPLET;
}

bool Ds2482::startsOneWire(std::uint8_t code) {
    return code == ONE_WIRE_RESET || code == ONE_WIRE_SINGLE_BIT || code == ONE_WIRE_WRITE_BYTE ||
           code == ONE_WIRE_READ_BYTE || code == ONE_WIRE_TRIPLET;
}

bool Ds2482::acceptCommand(std::uint8_t code) {
    const bool known = takesParameter(code) || code == DEVICE_RESET || code == ONE_WIRE_RESET ||
                       code == ONE_WIRE_READ_BYTE;
    if (!known) {
        return false;
    }
    // Set Read Pointer and Device Reset are still accepted while 1WB is set. 1-Wire commands,
    // Write Configuration and Channel Select are refused and leave command unchanged.
    const bool blockedWhileBusy =
        startsOneWire(code) || code == WRITE_CONFIGURATION || code == CHANNEL_SELECT;
    if (blockedWhileBusy && oneWireBusy()) {
        return false;
    }
    // Commands without a parameter run here; the others only record the code for acceptParameter.
    command = code;
    switch (code) {
    case DEVICE_RESET:
        deviceReset();
        break;
    case ONE_WIRE_RESET:
        oneWireReset();
        break;
    case ONE_WIRE_READ_BYTE:
        oneWireReadByte();
        break;
    default:
        break;
    }
    return true;
}

bool Ds2482::acceptParameter(std::uint8_t parameter) {
    // Only the second byte of a transaction is a parameter, and only for a command that takes one.
    // A third byte, or any byte after a parameterless command, is refused.
    if (bytesReceived != 1 || !takesParameter(command)) {
        return false;
    }
    switch (command) {
    case SET_READ_POINTER:
        return setReadPointer(parameter);
    case WRITE_CONFIGURATION:
        return writeConfiguration(parameter);
    case CHANNEL_SELECT:
        return selectChannel(parameter);
    // Single Bit and Triplet use only bit 7 of the parameter, as the bit to write or as the search
    // direction.
    case ONE_WIRE_SINGLE_BIT:
        oneWireSingleBit((parameter & 0x80) != 0);
        return true;
    case ONE_WIRE_WRITE_BYTE:
        oneWireWriteByte(parameter);
        return true;
    case ONE_WIRE_TRIPLET:
        oneWireTriplet((parameter & 0x80) != 0);
        return true;
    default:
        return false;
    }
}

// Restores the power-up register values and ends any busy period. Attached devices and readData
// are left as they were.
void Ds2482::deviceReset() {
    channel = 0;
    channelReadback = READBACK_CODES[0];
    status = STATUS_RST | STATUS_LL;
    configuration = 0;
    strongPullup = false;
    readPointer = POINTER_STATUS;
    busyReadsLeft = 0;
    busyUntil = 0;
}

bool Ds2482::setReadPointer(std::uint8_t code) {
    if (code != POINTER_STATUS && code != POINTER_READ_DATA && code != POINTER_CHANNEL_SELECTION &&
        code != POINTER_CONFIGURATION) {
        return false;
    }
    readPointer = code;
    return true;
}

bool Ds2482::writeConfiguration(std::uint8_t value) {
    const std::uint8_t low = value & 0x0F;
    const std::uint8_t high = static_cast<std::uint8_t>(value >> 4);
    // The upper nibble must be the one's complement of the lower. For example, 0xE1 writes APU
    // (low 0x1, high 0xE), while 0x01 is refused and leaves configuration unchanged.
    if (high != (~low & 0x0F)) {
        return false;
    }
    configuration = low;
    // Clearing SPU also drops a strong pull-up in progress.
    if ((low & CONFIG_SPU) == 0) {
        strongPullup = false;
    }
    status = static_cast<std::uint8_t>(status & ~STATUS_RST);
    readPointer = POINTER_CONFIGURATION;
    return true;
}

bool Ds2482::selectChannel(std::uint8_t code) {
    for (unsigned io = 0; io < CHANNELS; ++io) {
        if (SELECT_CODES[io] != code) {
            continue;
        }
        // The read pointer moves even when the fault blocks the selection, so the next read shows
        // 0xFF rather than a channel's code.
        readPointer = POINTER_CHANNEL_SELECTION;
        if (faults.channelFails(io)) {
            // The selection does not latch: the previous channel stays.
            channelReadback = 0xFF;
            return true;
        }
        channel = io;
        channelReadback = READBACK_CODES[io];
        return true;
    }
    // A code not in SELECT_CODES is refused and changes nothing.
    return false;
}

void Ds2482::oneWireReset() {
    endStrongPullup();
    const bool presence = lineReset();
    // PPD is cleared and set afresh for each reset. SD is cleared here but never set by this
    // class.
    status = static_cast<std::uint8_t>(status & ~(STATUS_PPD | STATUS_SD));
    if (presence) {
        status |= STATUS_PPD;
    }
    readPointer = POINTER_STATUS;
    startBusy(Timing::RESET_US);
}

void Ds2482::oneWireSingleBit(bool bit) {
    endStrongPullup();
    // A written 0 always reads back 0. A 1 reads back 0 only when the device pulls the line low
    // (see lineSlot).
    const bool sampled = lineSlot(bit);
    status = static_cast<std::uint8_t>(status & ~STATUS_SBR);
    if (sampled) {
        status |= STATUS_SBR;
    }
    // The pull-up starts after the slot, so the endStrongPullup above only ends one left by an
    // earlier command.
    startStrongPullup();
    readPointer = POINTER_STATUS;
    startBusy(Timing::BIT_US);
}

void Ds2482::oneWireWriteByte(std::uint8_t value) {
    endStrongPullup();
    for (int bit = 0; bit < 8; ++bit) {
        // Bits go out least significant first; what the line returns is not kept.
        lineSlot(((value >> bit) & 0x01) != 0);
    }
    startStrongPullup();
    readPointer = POINTER_STATUS;
    startBusy(Timing::BYTE_US);
}

void Ds2482::oneWireReadByte() {
    endStrongPullup();
    std::uint8_t value = 0;
    for (int bit = 0; bit < 8; ++bit) {
        // Each bit is a 1 slot, so it reads 1 when the device releases the line or the channel is
        // empty. The byte is built least significant bit first.
        if (lineSlot(true)) {
            value = static_cast<std::uint8_t>(value | (1u << bit));
        }
    }
    readData = value;
    readPointer = POINTER_STATUS;
    startBusy(Timing::BYTE_US);
}

void Ds2482::oneWireTriplet(bool direction) {
    endStrongPullup();
    const bool idBit = lineSlot(true);
    const bool complement = lineSlot(true);
    bool taken = direction;
    // Different id and complement bits mean all answering devices agree, so that bit is taken
    // whatever the direction. Both 0 is a discrepancy settled by the requested direction.
    if (idBit != complement) {
        taken = idBit;
    } else if (idBit) {
        taken = true; // nobody answered: the search is over anyway
    }
    lineSlot(taken);
    status = static_cast<std::uint8_t>(status & ~(STATUS_SBR | STATUS_TSB | STATUS_DIR));
    status |= (idBit ? STATUS_SBR : 0) | (complement ? STATUS_TSB : 0) | (taken ? STATUS_DIR : 0);
    readPointer = POINTER_STATUS;
    startBusy(Timing::TRIPLET_US);
}

void Ds2482::startBusy(std::uint64_t microseconds) {
    // Only the measure for the current mode is set; oneWireBusy reads only that one.
    if (timing.realTime()) {
        busyUntil = clock.microseconds() + microseconds;
    } else {
        busyReadsLeft = timing.busyReads();
    }
}

void Ds2482::startStrongPullup() {
    // Only a Write Byte or Single Bit uses SPU; it stays set while the
    // pull-up lasts.
    strongPullup = (configuration & CONFIG_SPU) != 0;
}

void Ds2482::endStrongPullup() {
    // The next 1-Wire command ends a strong pull-up, and SPU with it. SPU
    // written but not yet used stays for the next Write Byte or Single Bit.
    if (strongPullup) {
        strongPullup = false;
        configuration = static_cast<std::uint8_t>(configuration & ~CONFIG_SPU);
    }
}

OneWireSlave *Ds2482::slaveOnLine() const {
    // The monitors run at standard speed only; in overdrive nobody answers.
    if ((configuration & CONFIG_1WS) != 0) {
        return nullptr;
    }
    return lines[channel];
}

bool Ds2482::lineReset() {
    OneWireSlave *slave = slaveOnLine();
    // An empty channel, or overdrive, gives no presence pulse.
    return slave != nullptr && slave->reset();
}

bool Ds2482::lineSlot(bool bit) {
    OneWireSlave *slave = slaveOnLine();
    // With no device the line stays released, so a 1 slot reads 1. A device sees slot() only when
    // present, and a 0 slot reads 0 whatever it answers.
    const bool released = slave == nullptr || slave->slot(bit);
    return bit && released;
}

} // namespace vmesim
