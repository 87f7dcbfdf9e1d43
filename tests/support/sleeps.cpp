#include "tests/support/sleeps.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

unsigned long long totalSleeps = 0;
unsigned long long totalMicroseconds = 0;

bool virtualActive = false;
std::uint64_t virtualStart = 0; // microseconds since the epoch
std::uint64_t virtualElapsed = 0;

std::uint64_t realNow() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

} // namespace

// Both stand in for the C library's for the whole test program; outside a
// VirtualClock they do what the library's would, through the kernel. (The
// library's headers name the parameters with reserved names.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int clock_nanosleep(clockid_t clock, int flags, const timespec *request,
                               timespec *remain) {
    std::uint64_t micros = static_cast<std::uint64_t>(request->tv_sec) * 1000000u +
                           static_cast<std::uint64_t>(request->tv_nsec) / 1000u;
    ++totalSleeps;
    totalMicroseconds += micros;
    if (virtualActive) {
        virtualElapsed += micros;
        return 0;
    }
    if (syscall(SYS_clock_nanosleep, clock, flags, request, remain) == 0)
        return 0;
    return errno;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int gettimeofday(timeval *tv, void * /*tz*/) noexcept {
    std::uint64_t now = virtualActive ? virtualStart + virtualElapsed : realNow();
    tv->tv_sec = static_cast<time_t>(now / 1000000u);
    tv->tv_usec = static_cast<suseconds_t>(now % 1000000u);
    return 0;
}

SleepCounter::SleepCounter() : count(totalSleeps), nominal(totalMicroseconds) {}

unsigned long long SleepCounter::sleeps() const {
    return totalSleeps - count;
}

unsigned long long SleepCounter::microseconds() const {
    return totalMicroseconds - nominal;
}

VirtualClock::VirtualClock() {
    virtualStart = realNow();
    virtualElapsed = 0;
    virtualActive = true;
}

VirtualClock::~VirtualClock() {
    virtualActive = false;
}

void VirtualClock::pause(std::uint64_t microseconds) {
    virtualElapsed += microseconds;
}
