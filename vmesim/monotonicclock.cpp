/*
 * Reads the system's monotonic clock and folds its seconds and nanoseconds into one count of
 * microseconds.
 */
#include "vmesim/monotonicclock.h"

#include <ctime>

namespace vmesim {

std::uint64_t MonotonicClock::microseconds() const {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

} // namespace vmesim
