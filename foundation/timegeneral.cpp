#include "foundation/timegeneral.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/prctl.h>

namespace TesmarZEB {

namespace {

bool durmiendo = true;

// Linux lets a sleeping thread wake up to its "timer slack" late (50 us by
// default) so that the kernel can batch wake-ups. The polls here sleep 100 us
// at a time, thousands of times per reading: the slack alone would add half
// again to every poll. The process asks for the smallest slack once.
void ajustaHolgura() {
    static bool ajustada = false;
    if (ajustada)
        return;
    ajustada = true;
    prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
}

void duerme(std::uint64_t microseconds) {
    if (!durmiendo)
        return;
    ajustaHolgura();
    timespec resto;
    resto.tv_sec = static_cast<time_t>(microseconds / 1000000u);
    resto.tv_nsec = static_cast<long>((microseconds % 1000000u) * 1000u);
    // A signal may cut the sleep short; go on sleeping for what is left.
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &resto, &resto) == EINTR) {
    }
}

} // namespace

void TimeGeneral::getActualTime(timeval *t) {
    gettimeofday(t, nullptr);
}

std::string TimeGeneral::getActualTime() {
    time_t ahora = time(nullptr);
    char texto[64];
    if (ctime_r(&ahora, texto) == nullptr)
        return std::string();
    return texto;
}

long TimeGeneral::utimeElapsed(timeval *initialTime) {
    timeval actualTime;
    getActualTime(&actualTime);
    // Unsigned 32-bit arithmetic wraps without undefined behaviour; the
    // result is then read back as the signed difference.
    std::uint32_t segundos = static_cast<std::uint32_t>(actualTime.tv_sec) -
                             static_cast<std::uint32_t>(initialTime->tv_sec);
    std::uint32_t micros = static_cast<std::uint32_t>(actualTime.tv_usec) -
                           static_cast<std::uint32_t>(initialTime->tv_usec);
    std::uint32_t diferencia = segundos * 1000000u + micros;
    return static_cast<std::int32_t>(diferencia);
}

void TimeGeneral::sleepMicroseconds(unsigned long microseconds) {
    duerme(static_cast<std::uint32_t>(microseconds));
}

void TimeGeneral::sleepSeconds(unsigned long seconds) {
    duerme(static_cast<std::uint64_t>(static_cast<std::uint32_t>(seconds)) * 1000000u);
}

void TimeGeneral::setSleepsEnabled(bool enabled) {
    durmiendo = enabled;
}

} // namespace TesmarZEB
