#ifndef VMESIM_CLOCK_H
#define VMESIM_CLOCK_H

#include <cstdint>

namespace vmesim {

// Time base of the models. Only differences matter, so the origin is free;
// tests substitute a ManualClock to step time without waiting.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::uint64_t microseconds() const = 0;
};

} // namespace vmesim

#endif
