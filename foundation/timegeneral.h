#ifndef TESMARZEB_TIMEGENERAL_H
#define TESMARZEB_TIMEGENERAL_H

#include <string>
#include <sys/time.h>

namespace TesmarZEB {

// Time of day, time stamps and elapsed microseconds for the polling loops.
// Every wait of the system goes through sleepMicroseconds / sleepSeconds, so
// that one place decides how the process sleeps and counts what it asked for.
class TimeGeneral {
public:
    TimeGeneral() = default;
    ~TimeGeneral() = default;

    void getActualTime(timeval *t);
    std::string getActualTime();
    // Microseconds from *initialTime to now, wrapping in 32 bits as on the
    // controller: meaningful for intervals up to about 2147 seconds.
    long utimeElapsed(timeval *initialTime);

    static void sleepMicroseconds(unsigned long microseconds);
    static void sleepSeconds(unsigned long seconds);

    // What the process has asked to sleep so far: number of sleeps and their
    // nominal total, for the benchmarks.
    static unsigned long long sleepCount();
    static unsigned long long sleepNominalMicroseconds();
    // How many sleeps of each length (microseconds) were asked for, so that a
    // benchmark can replay them; lengths beyond the table are not listed.
    struct SleepLength {
        unsigned long long microseconds;
        unsigned long long count;
    };
    static const int MAX_SLEEP_LENGTHS = 16;
    static int sleepLengths(SleepLength *lengths);
    // Benchmarks of the processor work turn the sleeping itself off; the
    // sleeps are still counted.
    static void setSleepsEnabled(bool enabled);
};

} // namespace TesmarZEB

#endif
