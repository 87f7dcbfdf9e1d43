#include "vmesim/faultplan.h"

namespace vmesim {

void FaultPlan::arm(Fault fault, std::uint32_t afterConversions) {
    faults[fault].armed = true;
    faults[fault].after = afterConversions;
}

void FaultPlan::armChannel(unsigned channel, std::uint32_t afterConversions) {
    failingChannel = channel;
    arm(CHANNEL, afterConversions);
}

void FaultPlan::convertTAccepted() {
    // Saturate: a fault that has started must not stop after 2^32 conversions.
    if (conversions != UINT32_MAX) {
        ++conversions;
    }
}

} // namespace vmesim
