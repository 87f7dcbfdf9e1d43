#ifndef VMESIM_FAULTPLAN_H
#define VMESIM_FAULTPLAN_H

#include "vmesim/conversionlistener.h"

#include <array>
#include <cstdint>

namespace vmesim {

// Failures injected into one board. Each starts once the board's monitors
// have accepted a given number of Convert T commands (0: from power-up), so a
// run can go well for a while and then break.
class FaultPlan : public ConversionListener {
public:
    enum Fault {
        ABSENT,   // the board answers no VME access
        SI_STUCK, // the PCA9564 never finishes a step
        NACK,     // the DS2482 ignores its address
        BUSY,     // the DS2482 keeps 1WB set
        CHANNEL,  // selecting one channel reads back 0xFF
        STOP,     // a STOP ends in the bus error state
        FAULT_COUNT
    };

    void arm(Fault fault, std::uint32_t afterConversions);
    void armChannel(unsigned channel, std::uint32_t afterConversions);

    bool armed(Fault fault) const { return faults[fault].armed; }
    bool active(Fault fault) const {
        return faults[fault].armed && conversions >= faults[fault].after;
    }
    bool channelFails(unsigned channel) const {
        return channel == failingChannel && active(CHANNEL);
    }
    std::uint32_t convertTCount() const { return conversions; }

    void convertTAccepted() override;

private:
    struct Schedule {
        bool armed = false;
        std::uint32_t after = 0;
    };

    std::array<Schedule, FAULT_COUNT> faults{};
    unsigned failingChannel = 0;
    std::uint32_t conversions = 0;
};

} // namespace vmesim

#endif
