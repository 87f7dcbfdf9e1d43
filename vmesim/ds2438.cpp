/*
 * Simulates a 1-Wire battery monitor as one bus slave driven slot by slot: reset starts a ROM
 * command, and slot takes the master's bit and returns the bit the chip leaves on the bus. A state
 * machine moves through ROM command, match or search, function command, page address, scratchpad
 * write and transmit. memory holds the stored pages and scratch the scratchpad copies; pages 0 and
 * 1 are read through livePage, which settles pending conversions, samples the current and inserts
 * status bits and elapsed time. Conversions end at a clock time given by Timing, or at once when
 * that is 0, and read the input Ramps at the moment they start.
 */
#include "vmesim/ds2438.h"

#include "vmesim/crc8.h"

#include <cmath>

namespace vmesim {

namespace {

// Rounds to the nearest step and clips to what the register can hold, as
// the chip's converter saturates at the ends of its range.
std::int32_t quantize(double value, double stepsPerUnit, std::int32_t low, std::int32_t high) {
    // A NaN input becomes 0, clipped into the range if 0 lies outside it.
    if (std::isnan(value)) {
        return 0 < low ? low : (0 > high ? high : 0);
    }
    const double steps = std::round(value * stepsPerUnit);
    // Example: 200 C gives 6400 steps, clipped to 4000.
    if (steps <= low) {
        return low;
    }
    if (steps >= high) {
        return high;
    }
    return static_cast<std::int32_t>(steps);
}

std::uint16_t toRegister(std::int32_t value) {
    // Negative values keep their two's complement low 16 bits: -1024 becomes 0xFC00.
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) & 0xFFFFu);
}

std::int32_t fromRegister(std::uint8_t lsb, std::uint8_t msb) {
    // Rebuilds a signed 16-bit value from little-endian bytes.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(lsb | (msb << 8)));
}

void putWord(Ds2438::Page &page, unsigned index, std::uint16_t value) {
    page[index] = static_cast<std::uint8_t>(value & 0xFF);
    page[index + 1] = static_cast<std::uint8_t>(value >> 8);
}

constexpr std::int32_t TEMPERATURE_MIN = -55 * 32; // 0.03125 C steps
constexpr std::int32_t TEMPERATURE_MAX = 125 * 32;
constexpr std::int32_t CURRENT_MIN = -1024; // 10 bits and sign
constexpr std::int32_t CURRENT_MAX = 1023;

} // namespace

Ds2438::Ds2438(std::uint64_t serial, const Inputs &inputs, const Clock &clock, const Timing &timing,
               ConversionListener *listener)
    : clock(clock), timing(timing), listener(listener), measured(inputs),
      elapsedTimeAtOpen(inputs.elapsedTime), openedAt(clock.microseconds()) {
    // ROM layout: family byte, six serial bytes least significant first, then the CRC of those
    // seven.
    romBytes[0] = FAMILY;
    for (unsigned i = 0; i < 6; ++i) {
        romBytes[1 + i] = static_cast<std::uint8_t>((serial >> (8 * i)) & 0xFF);
    }
    romBytes[7] = crc8(romBytes.data(), 7);

    memory[0][0] = POWER_UP_CONFIG;
    memory[1][7] = 0xFF;
    // Priming the scratchpad from the live pages means a read before any recall shows current
    // contents.
    for (unsigned page = 0; page < PAGES; ++page) {
        scratch[page] = livePage(page);
    }
}

std::uint16_t Ds2438::temperatureRegister(double celsius) {
    // 13 bits left-justified: one step of 0.03125 C is 8 in the register.
    return toRegister(quantize(celsius, 32.0, TEMPERATURE_MIN, TEMPERATURE_MAX) * 8);
}

// 0.01 V steps clipped to 10 bits: 5.0 V gives 500.
std::uint16_t Ds2438::voltageRegister(double volts) {
    return toRegister(quantize(volts, 100.0, 0, 1023));
}

// 1/4096 V steps clipped to -1024..1023: -0.25 V gives -1024, stored as 0xFC00.
std::uint16_t Ds2438::currentRegister(double senseVolts) {
    return toRegister(quantize(senseVolts, 4096.0, CURRENT_MIN, CURRENT_MAX));
}

// Losing power drops any transaction; reset answers false while off.
void Ds2438::setPowered(bool on) {
    power = on;
    if (!on) {
        state = State::WAIT_RESET;
    }
}

std::uint32_t Ds2438::elapsedTime() const {
    // Only whole seconds count: 2.9 s after opening adds 2.
    const std::uint64_t seconds = (clock.microseconds() - openedAt) / 1000000u;
    return elapsedTimeAtOpen + static_cast<std::uint32_t>(seconds);
}

Ds2438::Page Ds2438::memoryPage(unsigned page) {
    return livePage(page % PAGES);
}

// The return value is the presence answer; bitCount is cleared so the next command byte is
// assembled from its first bit.
bool Ds2438::reset() {
    if (!power) {
        return false;
    }
    state = State::ROM_COMMAND;
    bitCount = 0;
    return true;
}

// An unpowered chip, one waiting for reset, or one receiving, answers every slot with 1.
bool Ds2438::slot(bool masterBit) {
    if (!power) {
        return true;
    }
    switch (state) {
    case State::ROM_COMMAND:
        if (receiveBit(masterBit)) {
            romCommand(shift);
        }
        return true;
    case State::MATCH_ROM:
        return matchRomSlot(masterBit);
    case State::SEARCH_ROM:
        return searchRomSlot(masterBit);
    case State::FUNCTION_COMMAND:
        if (receiveBit(masterBit)) {
            functionCommand(shift);
        }
        return true;
    case State::PAGE_ADDRESS:
        if (receiveBit(masterBit)) {
            pageCommand(shift);
        }
        return true;
    case State::WRITE_SCRATCHPAD_DATA:
        // Bytes written past the end of the page are dropped.
        if (receiveBit(masterBit) && writeIndex < scratch[scratchPage].size()) {
            scratch[scratchPage][writeIndex++] = shift;
        }
        return true;
    case State::TRANSMIT:
        return transmitBit();
    case State::CONVERTING:
        // Reads 0 while a conversion is still running and 1 once it is done.
        return !converting();
    case State::WAIT_RESET:
        break;
    }
    return true;
}

bool Ds2438::receiveBit(bool bit) {
    // Bits arrive least significant first: each one enters at bit 7 and moves down, so after 8
    // slots the first bit sits in bit 0.
    shift = static_cast<std::uint8_t>((shift >> 1) | (bit ? 0x80 : 0x00));
    if (++bitCount < 8) {
        return false;
    }
    bitCount = 0;
    return true;
}

bool Ds2438::transmitBit() {
    // Sends each byte least significant bit first; after the last bit the state becomes
    // afterTransmit and receiving starts on a fresh byte.
    const unsigned index = transmitBitIndex++;
    const bool bit = ((transmitBuffer[index / 8] >> (index % 8)) & 0x01) != 0;
    if (transmitBitIndex == transmitLength * 8) {
        state = afterTransmit;
        bitCount = 0;
    }
    return bit;
}

void Ds2438::startTransmit(const std::uint8_t *bytes, unsigned count, State next) {
    for (unsigned i = 0; i < count; ++i) {
        transmitBuffer[i] = bytes[i];
    }
    transmitLength = count;
    transmitBitIndex = 0;
    afterTransmit = next;
    state = State::TRANSMIT;
}

void Ds2438::romCommand(std::uint8_t code) {
    // Cleared here so that a match or search starts at ROM bit 0; an unknown code leaves the chip
    // waiting for reset.
    romBit = 0;
    searchPhase = 0;
    switch (code) {
    case READ_ROM:
        startTransmit(romBytes.data(), 8, State::FUNCTION_COMMAND);
        break;
    case MATCH_ROM:
        state = State::MATCH_ROM;
        break;
    case SKIP_ROM:
        state = State::FUNCTION_COMMAND;
        break;
    case SEARCH_ROM:
        state = State::SEARCH_ROM;
        break;
    default:
        state = State::WAIT_RESET;
        break;
    }
}

bool Ds2438::matchRomSlot(bool bit) {
    // The master's 64 bits are compared with the ROM one by one; a single mismatch deselects the
    // chip.
    const bool own = ((romBytes[romBit / 8] >> (romBit % 8)) & 0x01) != 0;
    if (bit != own) {
        state = State::WAIT_RESET; // not us: stay quiet until the next reset
    } else if (++romBit == 64) {
        state = State::FUNCTION_COMMAND;
        bitCount = 0;
    }
    return true;
}

bool Ds2438::searchRomSlot(bool bit) {
    // Each ROM bit takes three slots: the chip sends its bit, then its complement, then follows
    // the bit the master writes, dropping out on a mismatch.
    const bool own = ((romBytes[romBit / 8] >> (romBit % 8)) & 0x01) != 0;
    switch (searchPhase) {
    case 0:
        searchPhase = 1;
        return own;
    case 1:
        searchPhase = 2;
        return !own;
    default:
        searchPhase = 0;
        if (bit != own) {
            state = State::WAIT_RESET;
        } else if (++romBit == 64) {
            state = State::FUNCTION_COMMAND;
            bitCount = 0;
        }
        return true;
    }
}

void Ds2438::functionCommand(std::uint8_t code) {
    // Kept for pageCommand, which acts on it once the page byte arrives.
    function = code;
    switch (code) {
    case CONVERT_T:
        if (listener != nullptr) {
            listener->convertTAccepted();
        }
        startConversion(true);
        break;
    case CONVERT_V:
        startConversion(false);
        break;
    case RECALL_MEMORY:
    case READ_SCRATCHPAD:
    case WRITE_SCRATCHPAD:
    case COPY_SCRATCHPAD:
        state = State::PAGE_ADDRESS;
        break;
    default:
        state = State::WAIT_RESET;
        break;
    }
}

void Ds2438::pageCommand(unsigned page) {
    // Set first so that an out-of-range page or a function without a page action leaves the chip
    // waiting; the other cases replace it.
    state = State::WAIT_RESET;
    if (page >= PAGES) {
        return;
    }
    switch (function) {
    case RECALL_MEMORY:
        recallMemory(page);
        break;
    case READ_SCRATCHPAD: {
        // Eight scratchpad bytes followed by their CRC.
        std::array<std::uint8_t, 9> bytes{};
        for (unsigned i = 0; i < 8; ++i) {
            bytes[i] = scratch[page][i];
        }
        bytes[8] = crc8(bytes.data(), 8);
        startTransmit(bytes.data(), 9, State::WAIT_RESET);
        break;
    }
    case WRITE_SCRATCHPAD:
        scratchPage = page;
        writeIndex = 0;
        state = State::WRITE_SCRATCHPAD_DATA;
        break;
    case COPY_SCRATCHPAD:
        copyScratchpad(page);
        break;
    default:
        break;
    }
}

double Ds2438::secondsOpen(std::uint64_t microseconds) const {
    // Times before opening count as 0 seconds.
    return microseconds > openedAt ? static_cast<double>(microseconds - openedAt) / 1e6 : 0.0;
}

void Ds2438::startConversion(bool temperature) {
    const std::uint64_t now = clock.microseconds();
    const std::uint64_t duration = timing.conversionMicroseconds();
    // A zero duration is stored as doneAt 0, marking the conversion as immediate.
    const std::uint64_t doneAt = duration == 0 ? 0 : now + duration;
    if (temperature) {
        temperaturePending = true;
        temperatureDoneAt = doneAt;
        temperatureStartedAt = now;
    } else {
        voltagePending = true;
        voltageDoneAt = doneAt;
        voltageStartedAt = now;
        // The configuration bit at the start of the conversion chooses vdd or vad as input.
        voltageFromVdd = (memory[0][0] & CONFIG_AD) != 0;
    }
    state = State::CONVERTING;
    // Completes a zero-duration conversion before the next slot.
    settleConversions();
}

void Ds2438::settleConversions() {
    if (!temperaturePending && !voltagePending) {
        return;
    }
    // When both deadlines are 0, now is 0 and the clock is not read; the inputs are sampled at
    // each conversion's start time, not at its end.
    const bool immediate = temperatureDoneAt == 0 && voltageDoneAt == 0;
    const std::uint64_t now = immediate ? 0 : clock.microseconds();
    if (temperaturePending && now >= temperatureDoneAt) {
        putWord(memory[0], 1,
                temperatureRegister(measured.temperature.at(secondsOpen(temperatureStartedAt))));
        temperaturePending = false;
    }
    if (voltagePending && now >= voltageDoneAt) {
        const Ramp &input = voltageFromVdd ? measured.vdd : measured.vad;
        putWord(memory[0], 3, voltageRegister(input.at(secondsOpen(voltageStartedAt))));
        voltagePending = false;
    }
}

bool Ds2438::converting() {
    settleConversions();
    return temperaturePending || voltagePending;
}

void Ds2438::storeCurrent() {
    // The offset register is added to every current measurement.
    const std::int32_t offset = fromRegister(memory[1][5], memory[1][6]);
    const std::uint16_t raw = currentRegister(measured.vsens.at(secondsOpen(clock.microseconds())));
    // The sum is clipped again: raw 1000 with offset 100 gives 1023.
    std::int32_t value = static_cast<std::int16_t>(raw) + offset;
    if (value < CURRENT_MIN) {
        value = CURRENT_MIN;
    } else if (value > CURRENT_MAX) {
        value = CURRENT_MAX;
    }
    putWord(memory[0], 5, toRegister(value));
}

Ds2438::Page Ds2438::livePage(unsigned page) {
    if (page == 0) {
        settleConversions();
        if ((memory[0][0] & CONFIG_IAD) != 0) {
            storeCurrent(); // IAD on: about 36 conversions a second
        }
        Page live = memory[0];
        // The stored upper nibble is replaced by the live busy flags.
        live[0] = static_cast<std::uint8_t>(memory[0][0] & 0x0F);
        live[0] |= temperaturePending ? STATUS_TB : 0;
        live[0] |= voltagePending ? STATUS_ADB : 0;
        return live;
    }
    if (page == 1) {
        Page live = memory[1];
        // Bytes 0 to 3 carry the elapsed-time counter, little-endian.
        const std::uint32_t etm = elapsedTime();
        for (unsigned i = 0; i < 4; ++i) {
            live[i] = static_cast<std::uint8_t>((etm >> (8 * i)) & 0xFF);
        }
        return live;
    }
    return memory[page];
}

void Ds2438::recallMemory(unsigned page) {
    scratch[page] = livePage(page);
}

void Ds2438::copyScratchpad(unsigned page) {
    const Page &source = scratch[page];
    switch (page) {
    case 0:
        // Only the four configuration bits and the threshold are writable;
        // the new configuration rules the next conversions.
        memory[0][0] = static_cast<std::uint8_t>((memory[0][0] & 0xF0) | (source[0] & 0x0F));
        memory[0][7] = source[7];
        break;
    case 1: {
        std::uint32_t etm = 0;
        for (unsigned i = 0; i < 4; ++i) {
            etm |= static_cast<std::uint32_t>(source[i]) << (8 * i);
        }
        // The meter goes on counting from the written value.
        elapsedTimeAtOpen += etm - elapsedTime();
        // Bytes 4 to 6 are copied as written, byte 7 keeps its value.
        for (unsigned i = 4; i < 7; ++i) {
            memory[1][i] = source[i];
        }
        break;
    }
    default:
        // Other pages are copied whole.
        memory[page] = source;
        break;
    }
}

} // namespace vmesim
