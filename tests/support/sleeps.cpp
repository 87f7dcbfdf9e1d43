#include "tests/support/sleeps.h"

#include <cerrno>
#include <cstdint>
#include <ctime>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

unsigned long long totalSleeps = 0;
unsigned long long totalMicrosegundos = 0;

bool virtualActivo = false;
std::uint64_t inicioVirtual = 0; // microseconds since the epoch
std::uint64_t dormidoVirtual = 0;

std::uint64_t ahoraReal() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(t.tv_nsec) / 1000u;
}

} // namespace

// Both stand in for the C library's for the whole test program; outside a
// RelojVirtual they do what the library's would, through the kernel. (The
// library's headers name the parameters with reserved names.)
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int clock_nanosleep(clockid_t reloj, int flags, const timespec *pedido,
                               timespec *resto) {
    std::uint64_t micros = static_cast<std::uint64_t>(pedido->tv_sec) * 1000000u +
                           static_cast<std::uint64_t>(pedido->tv_nsec) / 1000u;
    ++totalSleeps;
    totalMicrosegundos += micros;
    if (virtualActivo) {
        dormidoVirtual += micros;
        return 0;
    }
    if (syscall(SYS_clock_nanosleep, reloj, flags, pedido, resto) == 0)
        return 0;
    return errno;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
extern "C" int gettimeofday(timeval *tv, void * /*tz*/) noexcept {
    std::uint64_t ahora = virtualActivo ? inicioVirtual + dormidoVirtual : ahoraReal();
    tv->tv_sec = static_cast<time_t>(ahora / 1000000u);
    tv->tv_usec = static_cast<suseconds_t>(ahora % 1000000u);
    return 0;
}

ContadorSleeps::ContadorSleeps() : cuenta(totalSleeps), nominal(totalMicrosegundos) {}

unsigned long long ContadorSleeps::sleeps() const {
    return totalSleeps - cuenta;
}

unsigned long long ContadorSleeps::microsegundos() const {
    return totalMicrosegundos - nominal;
}

RelojVirtual::RelojVirtual() {
    inicioVirtual = ahoraReal();
    dormidoVirtual = 0;
    virtualActivo = true;
}

RelojVirtual::~RelojVirtual() {
    virtualActivo = false;
}
