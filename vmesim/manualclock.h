#ifndef VMESIM_MANUALCLOCK_H
#define VMESIM_MANUALCLOCK_H

#include "vmesim/clock.h"

namespace vmesim {

// A clock that moves only when told to: lets tests check busy periods and
// the elapsed time meter without sleeping.
class ManualClock : public Clock {
public:
    explicit ManualClock(std::uint64_t start = 0) : now(start) {}

    std::uint64_t microseconds() const override { return now; }
    void advance(std::uint64_t us) { now += us; }

private:
    std::uint64_t now;
};

} // namespace vmesim

#endif
