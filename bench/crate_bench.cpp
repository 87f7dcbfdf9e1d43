// How opening a simulated crate grows with its number of boards: the same
// description at N and 10N boards, listed in a scattered address order so
// that the window check cannot rely on the file being sorted. Ten times the
// boards should take about ten times as long.
#include "vmesim/cratefileparser.h"
#include "vmesim/manualclock.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

namespace {

std::string description(std::int64_t boards) {
    std::ostringstream text;
    const std::uint64_t count = static_cast<std::uint64_t>(boards);
    for (std::uint64_t i = 0; i < count; ++i) {
        // 7919 is prime and divides no count used here: a permutation of the slots.
        const std::uint64_t slot = (i * 7919u) % count;
        text << "board KEP " << 0x1000000u + slot * 0x10u << "\n"
             << "sensor 1 temp=31.5 vad=5.02 vdd=4.98 vsens=0.0125 etm=3600\n";
    }
    return text.str();
}

void BM_OpenCrate(benchmark::State &state) {
    const std::string text = description(state.range(0));
    for (auto _ : state) {
        std::istringstream in(text);
        auto crate =
            vmesim::CrateFileParser("bench.sim").parse(in, std::make_unique<vmesim::ManualClock>());
        benchmark::DoNotOptimize(crate.get());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_OpenCrate)
    ->Arg(5000)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oAuto);

} // namespace

BENCHMARK_MAIN();
