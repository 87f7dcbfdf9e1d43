#include "vmesim/crc8.h"
#include "vmesim/ds2438.h"
#include "vmesim/manualclock.h"
#include "vmesim/timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vmesim::Ds2438;

// Master side of the line: byte and bit slots as a DS2482 would send them.
class Line {
public:
    explicit Line(vmesim::OneWireSlave &slave) : slave(slave) {}

    bool reset() { return slave.reset(); }
    bool bit(bool value) { return slave.slot(value) && value; }
    void write(std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t byte : bytes) {
            for (int i = 0; i < 8; ++i) {
                bit(((byte >> i) & 1) != 0);
            }
        }
    }
    std::uint8_t read() {
        std::uint8_t value = 0;
        for (int i = 0; i < 8; ++i) {
            if (bit(true)) {
                value = static_cast<std::uint8_t>(value | (1 << i));
            }
        }
        return value;
    }
    std::vector<std::uint8_t> read(int count) {
        std::vector<std::uint8_t> bytes;
        bytes.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            bytes.push_back(read());
        }
        return bytes;
    }
    // Reset and Skip ROM, then a function command.
    void command(std::initializer_list<std::uint8_t> bytes) {
        ASSERT_TRUE(reset());
        write({Ds2438::SKIP_ROM});
        write(bytes);
    }
    // Recall and read a page with its CRC, checking the CRC.
    std::vector<std::uint8_t> page(std::uint8_t page) {
        command({Ds2438::RECALL_MEMORY, page});
        command({Ds2438::READ_SCRATCHPAD, page});
        std::vector<std::uint8_t> bytes = read(9);
        EXPECT_EQ(0, vmesim::crc8(bytes.data(), bytes.size())) << "CRC of page " << int(page);
        bytes.pop_back();
        return bytes;
    }

private:
    vmesim::OneWireSlave &slave;
};

class CountingListener : public vmesim::ConversionListener {
public:
    void convertTAccepted() override { ++count; }
    int count = 0;
};

class Ds2438Test : public testing::Test {
protected:
    static Ds2438::Inputs inputs() {
        Ds2438::Inputs in;
        in.temperature = 25.0625;
        in.vad = 3.3;
        in.vdd = 5.0;
        in.vsens = -1.0 / 4096;
        in.elapsedTime = 3600;
        return in;
    }

    vmesim::ManualClock clock{1000};
    vmesim::Timing timing;
    CountingListener listener;
    Ds2438 chip{0x0000123456789ABCull, inputs(), clock, timing, &listener};
    Line line{chip};
};

struct EncodingCase {
    const char *name;
    enum Kind { TEMPERATURE, VOLTAGE, CURRENT } kind;
    double value;
    std::uint16_t reg;
};

class Ds2438EncodingTest : public testing::TestWithParam<EncodingCase> {};

TEST_P(Ds2438EncodingTest, RoundsAndClipsToTheRegister) {
    const EncodingCase &c = GetParam();
    switch (c.kind) {
    case EncodingCase::TEMPERATURE:
        EXPECT_EQ(c.reg, Ds2438::temperatureRegister(c.value)) << c.value;
        break;
    case EncodingCase::VOLTAGE:
        EXPECT_EQ(c.reg, Ds2438::voltageRegister(c.value)) << c.value;
        break;
    case EncodingCase::CURRENT:
        EXPECT_EQ(c.reg, Ds2438::currentRegister(c.value)) << c.value;
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Registers, Ds2438EncodingTest,
    testing::Values(
        EncodingCase{"TemperatureExactPositive", EncodingCase::TEMPERATURE, 25.0625, 0x1910},
        EncodingCase{"TemperatureExactNegative", EncodingCase::TEMPERATURE, -25.0625, 0xE6F0},
        EncodingCase{"TemperatureZero", EncodingCase::TEMPERATURE, 0.0, 0x0000},
        EncodingCase{"TemperatureRoundsToTheNearestStep", EncodingCase::TEMPERATURE, 0.02, 0x0008},
        EncodingCase{"TemperatureOneStepBelowZero", EncodingCase::TEMPERATURE, -0.03125, 0xFFF8},
        EncodingCase{"TemperatureAtTheTop", EncodingCase::TEMPERATURE, 125.0, 0x7D00},
        EncodingCase{"TemperatureClipsAtTheTop", EncodingCase::TEMPERATURE, 300.0, 0x7D00},
        EncodingCase{"TemperatureAtTheBottom", EncodingCase::TEMPERATURE, -55.0, 0xC900},
        EncodingCase{"TemperatureClipsAtTheBottom", EncodingCase::TEMPERATURE, -80.0, 0xC900},
        EncodingCase{"VoltageFiveVolts", EncodingCase::VOLTAGE, 5.0, 0x01F4},
        EncodingCase{"Voltage3V3", EncodingCase::VOLTAGE, 3.3, 0x014A},
        EncodingCase{"VoltageRoundsDown", EncodingCase::VOLTAGE, 4.984, 0x01F2},
        EncodingCase{"VoltageAtTheTop", EncodingCase::VOLTAGE, 10.23, 0x03FF},
        EncodingCase{"VoltageClipsAtTheTop", EncodingCase::VOLTAGE, 12.0, 0x03FF},
        EncodingCase{"VoltageClipsNegativeToZero", EncodingCase::VOLTAGE, -1.0, 0x0000},
        EncodingCase{"CurrentOneStepBelowZero", EncodingCase::CURRENT, -1.0 / 4096, 0xFFFF},
        EncodingCase{"CurrentPositiveRounds", EncodingCase::CURRENT, 0.0125, 0x0033},
        EncodingCase{"CurrentNegativeRounds", EncodingCase::CURRENT, -0.001, 0xFFFC},
        EncodingCase{"CurrentClipsAtTheTop", EncodingCase::CURRENT, 1.0, 0x03FF},
        EncodingCase{"CurrentClipsAtTheBottom", EncodingCase::CURRENT, -1.0, 0xFC00}),
    [](const testing::TestParamInfo<EncodingCase> &info) { return std::string(info.param.name); });

TEST_F(Ds2438Test, AnswersResetWithPresenceOnlyWhenPowered) {
    EXPECT_TRUE(line.reset());
    chip.setPowered(false);
    EXPECT_FALSE(line.reset());
    EXPECT_EQ(0xFF, line.read());
}

TEST_F(Ds2438Test, ReadRomGivesFamilySerialAndCrc) {
    ASSERT_TRUE(line.reset());
    line.write({Ds2438::READ_ROM});
    const std::vector<std::uint8_t> rom = line.read(8);
    EXPECT_EQ((std::vector<std::uint8_t>{0x26, 0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12}),
              std::vector<std::uint8_t>(rom.begin(), rom.begin() + 7));
    EXPECT_EQ(0, vmesim::crc8(rom.data(), rom.size()));
    line.write({Ds2438::CONVERT_T}); // a function command may follow
    EXPECT_EQ(1, listener.count);
}

TEST_F(Ds2438Test, MatchRomSelectsOnlyTheAddressedChip) {
    const Ds2438::Page rom = chip.rom();
    for (bool matching : {true, false}) {
        Ds2438::Page sent = rom;
        if (!matching) {
            sent[3] ^= 0x10;
        }
        ASSERT_TRUE(line.reset());
        line.write({Ds2438::MATCH_ROM});
        for (int i = 0; i < 64; ++i) {
            line.bit(((sent[i / 8] >> (i % 8)) & 1) != 0); // as single-bit commands
        }
        line.write({Ds2438::READ_SCRATCHPAD, 0x00});
        const std::vector<std::uint8_t> bytes = line.read(9);
        if (matching) {
            EXPECT_EQ(Ds2438::POWER_UP_CONFIG, bytes[0]);
        } else {
            EXPECT_EQ(std::vector<std::uint8_t>(9, 0xFF), bytes);
        }
    }
}

TEST_F(Ds2438Test, SearchRomFindsTheRom) {
    ASSERT_TRUE(line.reset());
    line.write({Ds2438::SEARCH_ROM});
    Ds2438::Page found{};
    for (int i = 0; i < 64; ++i) {
        const bool id = line.bit(true);
        const bool complement = line.bit(true);
        ASSERT_NE(id, complement) << "one device: never a discrepancy, bit " << i;
        line.bit(id);
        found[i / 8] = static_cast<std::uint8_t>(found[i / 8] | (id << (i % 8)));
    }
    EXPECT_EQ(chip.rom(), found);
}

TEST_F(Ds2438Test, ConversionsFillPageZero) {
    line.command({Ds2438::CONVERT_T});
    line.command({Ds2438::CONVERT_V});
    EXPECT_EQ((std::vector<std::uint8_t>{0x0F, 0x10, 0x19, 0xF4, 0x01, 0xFF, 0xFF, 0x00}),
              line.page(0))
        << "power-up AD = 1: Convert V measures VDD";
    EXPECT_EQ(1, listener.count);
}

TEST_F(Ds2438Test, BeforeAnyConversionPageZeroHoldsZeros) {
    EXPECT_EQ((std::vector<std::uint8_t>{0x0F, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0x00}),
              line.page(0));
}

TEST_F(Ds2438Test, ScratchpadKeepsOldValuesUntilRecalled) {
    line.command({Ds2438::CONVERT_T});
    line.command({Ds2438::READ_SCRATCHPAD, 0x00});
    const std::vector<std::uint8_t> stale = line.read(9);
    EXPECT_EQ(0x00, stale[1]);
    EXPECT_EQ(0x00, stale[2]);
    EXPECT_EQ(0x19, line.page(0)[2]);
}

TEST_F(Ds2438Test, ConfigurationTakesEffectWhenCopied) {
    line.command({Ds2438::WRITE_SCRATCHPAD, 0x00, 0x07}); // AD = 0: VAD
    line.command({Ds2438::CONVERT_V});
    EXPECT_EQ(0x01F4, chip.memoryPage(0)[3] | chip.memoryPage(0)[4] << 8) << "still VDD";
    line.command({Ds2438::COPY_SCRATCHPAD, 0x00});
    line.command({Ds2438::CONVERT_V});
    const std::vector<std::uint8_t> page = line.page(0);
    EXPECT_EQ(0x07, page[0]);
    EXPECT_EQ(0x4A, page[3]);
    EXPECT_EQ(0x01, page[4]);
}

TEST_F(Ds2438Test, CopyWritesOnlyTheWritableBytesOfPageZero) {
    line.command({Ds2438::CONVERT_T});
    line.command({Ds2438::WRITE_SCRATCHPAD, 0x00, 0xF6, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x40});
    line.command({Ds2438::COPY_SCRATCHPAD, 0x00});
    EXPECT_EQ((std::vector<std::uint8_t>{0x06, 0x10, 0x19, 0x00, 0x00, 0xFF, 0xFF, 0x40}),
              line.page(0));
}

TEST_F(Ds2438Test, CurrentRegisterHoldsWhileIadIsOff) {
    line.command({Ds2438::WRITE_SCRATCHPAD, 0x00, 0x0E});
    line.command({Ds2438::COPY_SCRATCHPAD, 0x00});
    chip.setVsens(0.0125);
    const std::vector<std::uint8_t> held = line.page(0);
    EXPECT_EQ(0xFF, held[5]);
    EXPECT_EQ(0xFF, held[6]);
    line.command({Ds2438::WRITE_SCRATCHPAD, 0x00, 0x0F});
    line.command({Ds2438::COPY_SCRATCHPAD, 0x00});
    EXPECT_EQ(0x33, line.page(0)[5]);
}

TEST_F(Ds2438Test, ScratchpadRoundTripsThroughUserMemory) {
    line.command({Ds2438::WRITE_SCRATCHPAD, 0x05, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    line.command({Ds2438::READ_SCRATCHPAD, 0x05});
    std::vector<std::uint8_t> bytes = line.read(10);
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}),
              std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 8));
    EXPECT_EQ(vmesim::crc8(bytes.data(), 8), bytes[8]);
    EXPECT_EQ(0xFF, bytes[9]) << "after the CRC the line reads ones";
    EXPECT_EQ(std::vector<std::uint8_t>(8, 0), line.page(5)) << "not copied yet";
    line.command({Ds2438::WRITE_SCRATCHPAD, 0x05, 1, 2, 3, 4, 5, 6, 7, 8});
    line.command({Ds2438::COPY_SCRATCHPAD, 0x05});
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}), line.page(5));
}

TEST_F(Ds2438Test, ElapsedTimeCountsSecondsFromItsStart) {
    EXPECT_EQ((std::vector<std::uint8_t>{0x10, 0x0E, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF}),
              line.page(1));
    clock.advance(2999999);
    EXPECT_EQ(3602u, chip.elapsedTime());
    const std::vector<std::uint8_t> page = line.page(1);
    EXPECT_EQ(3602u, page[0] | page[1] << 8);
}

TEST_F(Ds2438Test, ElapsedTimeWrapsAndCanBeRewritten) {
    line.command({Ds2438::WRITE_SCRATCHPAD, 0x01, 0xFF, 0xFF, 0xFF, 0xFF});
    line.command({Ds2438::COPY_SCRATCHPAD, 0x01});
    EXPECT_EQ(0xFFFFFFFFu, chip.elapsedTime());
    clock.advance(1000000);
    EXPECT_EQ(0u, chip.elapsedTime());
    clock.advance(5000000);
    const std::vector<std::uint8_t> page = line.page(1);
    EXPECT_EQ((std::vector<std::uint8_t>{0x05, 0x00, 0x00, 0x00}),
              std::vector<std::uint8_t>(page.begin(), page.begin() + 4));
}

TEST(Ds2438TimingTest, HardwareConversionIsBusyForItsDuration) {
    vmesim::ManualClock clock;
    const vmesim::Timing timing = vmesim::Timing::hardware();
    Ds2438::Inputs in;
    in.temperature = -25.0625;
    Ds2438 chip(1, in, clock, timing);
    Line line(chip);
    line.command({Ds2438::CONVERT_T});
    EXPECT_FALSE(line.bit(true)) << "a read slot during the conversion reads 0";
    EXPECT_EQ(Ds2438::POWER_UP_CONFIG | Ds2438::STATUS_TB, line.page(0)[0]);
    EXPECT_EQ(0x00, chip.memoryPage(0)[2]);
    clock.advance(vmesim::Timing::CONVERSION_US);
    line.command({Ds2438::CONVERT_V});
    clock.advance(vmesim::Timing::CONVERSION_US - 1);
    EXPECT_FALSE(line.bit(true));
    clock.advance(1);
    EXPECT_TRUE(line.bit(true));
    const std::vector<std::uint8_t> page = line.page(0);
    EXPECT_EQ(Ds2438::POWER_UP_CONFIG, page[0]);
    EXPECT_EQ(0xF0, page[1]);
    EXPECT_EQ(0xE6, page[2]);
}

// A monitor warming from 25 to 60 C and its supply sagging from 5.0 to 4.9 V
// over ten minutes, with a current rising from 0 to 40 steps.
class Ds2438RampTest : public testing::Test {
protected:
    static Ds2438::Inputs inputs() {
        Ds2438::Inputs in;
        in.temperature = vmesim::Ramp(25.0, 60.0, 600.0);
        in.vdd = vmesim::Ramp(5.0, 4.9, 600.0);
        in.vsens = vmesim::Ramp(0.0, 40.0 / 4096, 600.0);
        return in;
    }
    static std::uint16_t word(const std::vector<std::uint8_t> &page, unsigned index) {
        return static_cast<std::uint16_t>(page[index] | page[index + 1] << 8);
    }

    vmesim::ManualClock clock{5000000}; // the clock's origin is not the opening
};

TEST_F(Ds2438RampTest, ConversionsTakeTheValueOfTheirMoment) {
    vmesim::Timing timing;
    Ds2438 chip(1, inputs(), clock, timing);
    Line line(chip);
    // Moments whose values sit clear of the registers' rounding boundaries.
    const struct {
        std::uint64_t second;
        double celsius;
        double volts;
    } moments[] = {
        {0, 25.0, 5.0}, {120, 32.0, 4.98}, {300, 42.5, 4.95}, {600, 60.0, 4.9}, {3600, 60.0, 4.9}};
    std::uint64_t now = 0;
    for (const auto &m : moments) {
        clock.advance((m.second - now) * 1000000);
        now = m.second;
        line.command({Ds2438::CONVERT_T});
        line.command({Ds2438::CONVERT_V});
        const std::vector<std::uint8_t> page = line.page(0);
        EXPECT_EQ(Ds2438::temperatureRegister(m.celsius), word(page, 1)) << m.second << " s";
        EXPECT_EQ(Ds2438::voltageRegister(m.volts), word(page, 3)) << m.second << " s";
    }
}

TEST_F(Ds2438RampTest, ValueOfTheStartOfAConversionReadLater) {
    const vmesim::Timing timing = vmesim::Timing::hardware();
    Ds2438 chip(1, inputs(), clock, timing);
    Line line(chip);
    clock.advance(300000000);
    line.command({Ds2438::CONVERT_T});
    clock.advance(300000000); // read long after the conversion ended
    EXPECT_EQ(Ds2438::temperatureRegister(42.5), word(line.page(0), 1));
}

TEST_F(Ds2438RampTest, CurrentFollowsTheMomentOfReading) {
    vmesim::Timing timing;
    Ds2438 chip(1, inputs(), clock, timing);
    Line line(chip);
    EXPECT_EQ(0, word(line.page(0), 5));
    clock.advance(150000000);
    EXPECT_EQ(10, word(line.page(0), 5));
    clock.advance(1000000000);
    EXPECT_EQ(40, word(line.page(0), 5));
}

TEST_F(Ds2438Test, LosingPowerAbandonsTheCommand) {
    line.command({Ds2438::READ_SCRATCHPAD, 0x00});
    chip.setPowered(false);
    chip.setPowered(true);
    EXPECT_EQ(0xFF, line.read()) << "waits for a reset";
}

} // namespace
