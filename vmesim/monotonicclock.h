#ifndef VMESIM_MONOTONICCLOCK_H
#define VMESIM_MONOTONICCLOCK_H

#include "vmesim/clock.h"

namespace vmesim {

// Wall-clock time that never jumps back, so that busy periods and the elapsed
// time meter follow real time even if the date is set during a run.
class MonotonicClock : public Clock {
public:
    std::uint64_t microseconds() const override;
};

} // namespace vmesim

#endif
