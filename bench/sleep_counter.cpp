// Preloaded into sensor_poll by the benchmarks (LD_PRELOAD): counts every
// sleep that the process asks of the C library, by length, and at exit
// writes the counts where SLEEP_COUNTER_REPORT says:
//   sleeps N / nominal_us N / length_us LENGTH COUNT (one line per length)
// The shipped program knows nothing of it. Sleeps to an absolute time are
// passed on uncounted: the program makes none.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

const int MAX_LENGTHS = 16;

struct Length {
    std::uint64_t microseconds;
    std::uint64_t count;
};

std::uint64_t sleeps = 0;
std::uint64_t nominal = 0;
Length lengths[MAX_LENGTHS];
int numLengths = 0;

void count(std::uint64_t microseconds) {
    ++sleeps;
    nominal += microseconds;
    for (int i = 0; i < numLengths; ++i) {
        if (lengths[i].microseconds == microseconds) {
            ++lengths[i].count;
            return;
        }
    }
    if (numLengths < MAX_LENGTHS)
        lengths[numLengths++] = {microseconds, 1};
}

std::uint64_t microsecondsOf(const timespec *t) {
    return static_cast<std::uint64_t>(t->tv_sec) * 1000000u +
           static_cast<std::uint64_t>(t->tv_nsec) / 1000u;
}

// A sleep cut short by a signal and resumed with what was left is still the
// one sleep that was asked for.
bool resumed = false;

template <typename F> F next(const char *name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void report() {
    const char *path = std::getenv("SLEEP_COUNTER_REPORT");
    if (path == nullptr)
        return;
    std::FILE *f = std::fopen(path, "w");
    if (f == nullptr)
        return;
    std::fprintf(f, "sleeps %llu\nnominal_us %llu\n", static_cast<unsigned long long>(sleeps),
                 static_cast<unsigned long long>(nominal));
    for (int i = 0; i < numLengths; ++i)
        std::fprintf(f, "length_us %llu %llu\n",
                     static_cast<unsigned long long>(lengths[i].microseconds),
                     static_cast<unsigned long long>(lengths[i].count));
    std::fclose(f);
}

} // namespace

// The C library's headers name these parameters with reserved names.
extern "C" {

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int clock_nanosleep(clockid_t clock, int flags, const timespec *request, timespec *remain) {
    static auto real =
        next<int (*)(clockid_t, int, const timespec *, timespec *)>("clock_nanosleep");
    if (!(flags & TIMER_ABSTIME) && !resumed)
        count(microsecondsOf(request));
    int result = real(clock, flags, request, remain);
    resumed = result == EINTR && remain != nullptr && !(flags & TIMER_ABSTIME);
    return result;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int nanosleep(const timespec *request, timespec *remain) {
    static auto real = next<int (*)(const timespec *, timespec *)>("nanosleep");
    if (!resumed)
        count(microsecondsOf(request));
    int result = real(request, remain);
    resumed = result != 0 && errno == EINTR && remain != nullptr;
    return result;
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int usleep(useconds_t microseconds) {
    static auto real = next<int (*)(useconds_t)>("usleep");
    count(microseconds);
    return real(microseconds);
}
}
