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
};

} // namespace TesmarZEB

#endif
