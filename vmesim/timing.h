#ifndef VMESIM_TIMING_H
#define VMESIM_TIMING_H

#include <cstdint>

namespace vmesim {

// How long the models stay busy. By default a 1-Wire operation shows 1WB for
// a fixed number of status reads, which keeps runs fast and repeatable; the
// hardware mode follows the durations of the chips at standard speed, so a
// run on the simulator lasts as long as on a crate.
class Timing {
public:
    enum class Mode { STATUS_READS, HARDWARE };

    // 1-Wire operations at standard speed, as the DS2482 performs them.
    static constexpr std::uint64_t RESET_US = 1200;
    static constexpr std::uint64_t BYTE_US = 560;
    static constexpr std::uint64_t BIT_US = 70;
    static constexpr std::uint64_t TRIPLET_US = 200;
    // Worst case of a DS2438 temperature or A/D conversion.
    static constexpr std::uint64_t CONVERSION_US = 10000;

    static Timing statusReads(std::uint32_t reads) { return {Mode::STATUS_READS, reads}; }
    static Timing hardware() { return {Mode::HARDWARE, 0}; }

    Timing() : Timing(Mode::STATUS_READS, 1) {}

    Mode mode() const { return timingMode; }
    bool realTime() const { return timingMode == Mode::HARDWARE; }
    std::uint32_t busyReads() const { return reads; }
    // Without real time a conversion is over as soon as it is asked for.
    std::uint64_t conversionMicroseconds() const { return realTime() ? CONVERSION_US : 0; }

private:
    Timing(Mode mode, std::uint32_t reads) : timingMode(mode), reads(reads) {}

    Mode timingMode;
    std::uint32_t reads;
};

} // namespace vmesim

#endif
