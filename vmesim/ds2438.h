#ifndef VMESIM_DS2438_H
#define VMESIM_DS2438_H

#include "vmesim/clock.h"
#include "vmesim/conversionlistener.h"
#include "vmesim/onewireslave.h"
#include "vmesim/ramp.h"
#include "vmesim/timing.h"

#include <array>
#include <cstdint>

namespace vmesim {

// DS2438 smart battery monitor (family 0x26), driven one time slot at a time.
//
// Power-up: configuration 0x0F (IAD, CA, EE, AD: the chip's factory state,
// so Convert V measures VDD until AD is cleared and copied), temperature and
// voltage registers 0 until the first conversion, the current register
// following the sense voltage while IAD is set, threshold 0, ICA and offset
// 0, pages 2 to 7 all 0, and every scratchpad equal to its memory page.
// Copy Scratchpad takes effect at once (no 10 ms EEPROM busy time);
// conversions take Timing::conversionMicroseconds() and the chip answers
// read slots with 0 until they are over.
class Ds2438 : public OneWireSlave {
public:
    static constexpr std::uint8_t FAMILY = 0x26;
    static constexpr unsigned PAGES = 8;
    using Page = std::array<std::uint8_t, 8>;

    // ROM commands
    static constexpr std::uint8_t READ_ROM = 0x33;
    static constexpr std::uint8_t MATCH_ROM = 0x55;
    static constexpr std::uint8_t SKIP_ROM = 0xCC;
    static constexpr std::uint8_t SEARCH_ROM = 0xF0;
    // function commands
    static constexpr std::uint8_t CONVERT_T = 0x44;
    static constexpr std::uint8_t CONVERT_V = 0xB4;
    static constexpr std::uint8_t RECALL_MEMORY = 0xB8;
    static constexpr std::uint8_t READ_SCRATCHPAD = 0xBE;
    static constexpr std::uint8_t WRITE_SCRATCHPAD = 0x4E;
    static constexpr std::uint8_t COPY_SCRATCHPAD = 0x48;

    // status/configuration byte (page 0, byte 0)
    static constexpr std::uint8_t CONFIG_IAD = 0x01;
    static constexpr std::uint8_t CONFIG_CA = 0x02;
    static constexpr std::uint8_t CONFIG_EE = 0x04;
    static constexpr std::uint8_t CONFIG_AD = 0x08;
    static constexpr std::uint8_t STATUS_TB = 0x10;
    static constexpr std::uint8_t STATUS_NVB = 0x20;
    static constexpr std::uint8_t STATUS_ADB = 0x40;
    static constexpr std::uint8_t POWER_UP_CONFIG = CONFIG_IAD | CONFIG_CA | CONFIG_EE | CONFIG_AD;

    // What the chip measures: degrees Celsius, volts, volts across the sense
    // resistor, each fixed or moving from the moment the chip is created
    // (when the crate opens), and the elapsed time meter's value then. A
    // conversion takes the value of the moment it is started; the current,
    // converted all the time, that of the moment it is read.
    struct Inputs {
        Ramp temperature = 25.0;
        Ramp vad = 0.0;
        Ramp vdd = 0.0;
        Ramp vsens = 0.0;
        std::uint32_t elapsedTime = 0;
    };

    Ds2438(std::uint64_t serial, const Inputs &inputs, const Clock &clock, const Timing &timing,
           ConversionListener *listener = nullptr);

    // Register encodings, rounded to the chip's step and clipped to its range.
    static std::uint16_t temperatureRegister(double celsius);
    static std::uint16_t voltageRegister(double volts);
    static std::uint16_t currentRegister(double senseVolts);

    void setVsens(double volts) { measured.vsens = volts; }
    const Inputs &inputs() const { return measured; }

    // Without power the chip neither answers resets nor drives the line, and
    // forgets where it was in a command.
    void setPowered(bool on);
    bool powered() const { return power; }

    Page rom() const { return romBytes; }
    std::uint32_t elapsedTime() const;
    // Memory page and scratchpad as the chip holds them now.
    Page memoryPage(unsigned page);

    bool reset() override;
    bool slot(bool masterBit) override;

private:
    enum class State {
        WAIT_RESET,
        ROM_COMMAND,
        MATCH_ROM,
        SEARCH_ROM,
        FUNCTION_COMMAND,
        PAGE_ADDRESS,
        WRITE_SCRATCHPAD_DATA,
        TRANSMIT,
        CONVERTING
    };

    bool receiveBit(bool bit);
    bool transmitBit();
    void startTransmit(const std::uint8_t *bytes, unsigned count, State next);

    void romCommand(std::uint8_t code);
    bool matchRomSlot(bool bit);
    bool searchRomSlot(bool bit);
    void functionCommand(std::uint8_t code);
    void pageCommand(unsigned page);

    double secondsOpen(std::uint64_t microseconds) const;
    void startConversion(bool temperature);
    void settleConversions();
    bool converting();
    void storeCurrent();
    void recallMemory(unsigned page);
    void copyScratchpad(unsigned page);
    Page livePage(unsigned page);

    const Clock &clock;
    const Timing &timing;
    ConversionListener *listener;
    Inputs measured;
    Page romBytes{};
    std::array<Page, PAGES> memory{};
    std::array<Page, PAGES> scratch{};
    std::uint32_t elapsedTimeAtOpen;
    std::uint64_t openedAt;

    bool power = true;
    State state = State::WAIT_RESET;
    State afterTransmit = State::WAIT_RESET;
    std::uint8_t function = 0;
    std::uint8_t shift = 0;
    unsigned bitCount = 0;
    unsigned romBit = 0;
    unsigned searchPhase = 0;
    unsigned scratchPage = 0;
    unsigned writeIndex = 0;
    std::array<std::uint8_t, 9> transmitBuffer{};
    unsigned transmitLength = 0;
    unsigned transmitBitIndex = 0;

    bool temperaturePending = false;
    bool voltagePending = false;
    std::uint64_t temperatureDoneAt = 0; // 0: over as soon as started
    std::uint64_t voltageDoneAt = 0;     // 0: over as soon as started
    std::uint64_t temperatureStartedAt = 0;
    std::uint64_t voltageStartedAt = 0;
    bool voltageFromVdd = true;
};

} // namespace vmesim

#endif
