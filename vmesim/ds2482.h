/*
 * Declares the bridge's registers, a table of the devices on its eight channels, and the
 * transaction and busy-timing fields that its command handlers update. A 1-Wire command acts only
 * on the device attached to the selected channel. While 1WB shows busy, the bridge refuses further
 * 1-Wire, configuration and channel-select commands.
 */
#ifndef VMESIM_DS2482_H
#define VMESIM_DS2482_H

#include "vmesim/clock.h"
#include "vmesim/faultplan.h"
#include "vmesim/i2cslave.h"
#include "vmesim/onewireslave.h"
#include "vmesim/timing.h"

#include <array>
#include <cstdint>

namespace vmesim {

// DS2482-800 I2C to eight-channel 1-Wire master. A command runs as soon as
// its last byte is acknowledged; its result is ready at once, while 1WB shows
// busy for as long as the crate's Timing says.
class Ds2482 : public I2CSlave {
public:
    // 7-bit I2C address used when the constructor gets none.
    static constexpr std::uint8_t DEFAULT_ADDRESS = 0x18;
    static constexpr unsigned CHANNELS = 8;

    // commands
    static constexpr std::uint8_t DEVICE_RESET = 0xF0;
    static constexpr std::uint8_t SET_READ_POINTER = 0xE1;
    static constexpr std::uint8_t WRITE_CONFIGURATION = 0xD2;
    static constexpr std::uint8_t CHANNEL_SELECT = 0xC3;
    static constexpr std::uint8_t ONE_WIRE_RESET = 0xB4;
    static constexpr std::uint8_t ONE_WIRE_SINGLE_BIT = 0x87;
    static constexpr std::uint8_t ONE_WIRE_WRITE_BYTE = 0xA5;
    static constexpr std::uint8_t ONE_WIRE_READ_BYTE = 0x96;
    static constexpr std::uint8_t ONE_WIRE_TRIPLET = 0x78;

    // read pointer codes
    static constexpr std::uint8_t POINTER_STATUS = 0xF0;
    static constexpr std::uint8_t POINTER_READ_DATA = 0xE1;
    static constexpr std::uint8_t POINTER_CHANNEL_SELECTION = 0xD2;
    static constexpr std::uint8_t POINTER_CONFIGURATION = 0xC3;

    // status register
    static constexpr std::uint8_t STATUS_1WB = 0x01;
    static constexpr std::uint8_t STATUS_PPD = 0x02;
    static constexpr std::uint8_t STATUS_SD = 0x04;
    static constexpr std::uint8_t STATUS_LL = 0x08;
    static constexpr std::uint8_t STATUS_RST = 0x10;
    static constexpr std::uint8_t STATUS_SBR = 0x20;
    static constexpr std::uint8_t STATUS_TSB = 0x40;
    static constexpr std::uint8_t STATUS_DIR = 0x80;

    // configuration register
    static constexpr std::uint8_t CONFIG_APU = 0x01;
    static constexpr std::uint8_t CONFIG_PPM = 0x02;
    // SPU applies to the next Write Byte or Single Bit and is cleared when the next 1-Wire command
    // ends the pull-up.
    static constexpr std::uint8_t CONFIG_SPU = 0x04;
    // With 1WS set, no attached device answers.
    static constexpr std::uint8_t CONFIG_1WS = 0x08;

    // Channel select codes and the codes read back, IO0 to IO7.
    static constexpr std::array<std::uint8_t, CHANNELS> SELECT_CODES = {0xF0, 0xE1, 0xD2, 0xC3,
                                                                        0xB4, 0xA5, 0x96, 0x87};
    static constexpr std::array<std::uint8_t, CHANNELS> READBACK_CODES = {0xB8, 0xB1, 0xAA, 0xA3,
                                                                          0x9C, 0x95, 0x8E, 0x87};

    Ds2482(const FaultPlan &faults, const Clock &clock, const Timing &timing,
           std::uint8_t address = DEFAULT_ADDRESS);

    // Puts a device on channel IOn; nullptr leaves the line empty.
    void attach(unsigned ioChannel, OneWireSlave *slave);
    // A blocked selection leaves this unchanged.
    unsigned selectedChannel() const { return channel; }

    std::uint8_t address() const override { return i2cAddress; }
    bool addressed(bool read) override;
    bool writeByte(std::uint8_t value) override;
    std::uint8_t readByte() override;
    void stop() override;

private:
    bool oneWireBusy() const;
    std::uint8_t readStatus();

    bool acceptCommand(std::uint8_t code);
    bool acceptParameter(std::uint8_t parameter);
    // True for the six commands that need a second byte.
    static bool takesParameter(std::uint8_t code);
    // True for the five commands that drive the 1-Wire line and start a busy period.
    static bool startsOneWire(std::uint8_t code);

    void deviceReset();
    bool setReadPointer(std::uint8_t code);
    bool writeConfiguration(std::uint8_t value);
    bool selectChannel(std::uint8_t code);
    void oneWireReset();
    void oneWireSingleBit(bool bit);
    void oneWireWriteByte(std::uint8_t value);
    void oneWireReadByte();
    void oneWireTriplet(bool direction);

    void startBusy(std::uint64_t microseconds);
    void startStrongPullup();
    void endStrongPullup();
    // nullptr when the channel is empty or overdrive is selected.
    OneWireSlave *slaveOnLine() const;
    bool lineReset();
    bool lineSlot(bool bit);

    const FaultPlan &faults;
    const Clock &clock;
    const Timing &timing;
    const std::uint8_t i2cAddress;
    // Not owned: attach only stores the pointer, so a device must outlive the bridge or be
    // replaced with nullptr first.
    std::array<OneWireSlave *, CHANNELS> lines{};

    unsigned channel = 0;
    // Read through POINTER_CHANNEL_SELECTION; 0xFF after a selection that the fault blocked.
    std::uint8_t channelReadback = READBACK_CODES[0];
    // Same value that deviceReset restores; RST stays set until a configuration write clears it.
    std::uint8_t status = STATUS_RST | STATUS_LL;
    std::uint8_t configuration = 0;
    bool strongPullup = false; // SPU was used and the pull-up is still on
    // Byte from the last Read Byte, read through POINTER_READ_DATA; kept across Device Reset.
    std::uint8_t readData = 0;
    std::uint8_t readPointer = POINTER_STATUS;

    // the write transaction in progress
    std::uint8_t command = 0;
    // Bytes taken in this transaction; 0 means the next byte is a command.
    unsigned bytesReceived = 0;
    // Set after a refused byte, so the rest of the transaction is refused.
    bool rejecting = false;

    // Status reads left that show 1WB when Timing is not real-time.
    std::uint32_t busyReadsLeft = 0;
    // Clock time, in microseconds, at which 1WB clears in real-time mode.
    std::uint64_t busyUntil = 0;
};

} // namespace vmesim

#endif
