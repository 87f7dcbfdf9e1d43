// Preloaded into a 32-bit sensor_poll built with 64-bit time, to move its
// clock: Debian 12's libfaketime for i386 wraps only the 32-bit time calls
// (time, gettimeofday), which such a program no longer makes; it calls
// __time64 and __gettimeofday64 instead. CLOCK_SHIFT_SECONDS is added to
// what the C library answers. No system header is included: they declare
// time() and gettimeofday() under these very symbol names.
#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>

namespace {

struct Timeval64 {
    std::int64_t tv_sec;
    std::int64_t tv_usec;
};

std::int64_t shift() {
    const char *text = std::getenv("CLOCK_SHIFT_SECONDS");
    return text != nullptr ? std::strtoll(text, nullptr, 10) : 0;
}

template <typename Function> Function next(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The C library's own symbol names: these definitions replace them.
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" std::int64_t __time64(std::int64_t *result) {
    static auto real = next<std::int64_t (*)(std::int64_t *)>("__time64");
    std::int64_t now = real(nullptr) + shift();
    if (result != nullptr)
        *result = now;
    return now;
}

// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" int __gettimeofday64(Timeval64 *now, void *zone) {
    static auto real = next<int (*)(Timeval64 *, void *)>("__gettimeofday64");
    int status = real(now, zone);
    if (status == 0 && now != nullptr)
        now->tv_sec += shift();
    return status;
}
