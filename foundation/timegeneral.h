#ifndef TESMARZEB_TIMEGENERAL_H
#define TESMARZEB_TIMEGENERAL_H

#include <string>
#include <sys/time.h>

namespace TesmarZEB {

// Time of day, time stamps and elapsed microseconds for the polling loops.
// Every wait of the system goes through sleepMicroseconds / sleepSeconds, so
// that one place decides how the process sleeps.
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

    // Benchmarks of the processor work turn the sleeping itself off. (The
    // sleeps of a whole run are counted from outside the program, by the
    // preloaded library in bench/.)
    static void setSleepsEnabled(bool enabled);
};

} // namespace TesmarZEB

#endif
