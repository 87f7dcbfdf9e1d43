#ifndef TESTS_SUPPORT_SLEEPS_H
#define TESTS_SUPPORT_SLEEPS_H

#include <cstdint>

// The sleeps of the code under test, as the test itself sees them. A test
// program linked with sleeps.cpp has its own clock_nanosleep and
// gettimeofday in front of the C library's: they count every sleep asked
// for, and under a VirtualClock the sleeps take no time and the time of day
// moves only by what was slept (and by pauses the test makes). A polling
// loop then makes exactly the number of polls that its time limit allows, so
// a test can bound the limit from the count, whatever the load of the
// machine.

// Sleeps asked for since construction, and their nominal total.
class SleepCounter {
public:
    SleepCounter();
    unsigned long long sleeps() const;
    unsigned long long microseconds() const;

private:
    unsigned long long count;
    unsigned long long nominal;
};

// While one lives, sleeps do not sleep and the clock stands still but for
// them.
class VirtualClock {
public:
    VirtualClock();
    ~VirtualClock();
    VirtualClock(const VirtualClock &) = delete;
    VirtualClock &operator=(const VirtualClock &) = delete;

    // The process stood still for a while (Ctrl-Z, a paused virtual
    // machine): the time of day jumps on, and no sleep is counted.
    static void pause(std::uint64_t microseconds);
};

#endif
