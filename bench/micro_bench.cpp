// Where the processor time of a reading goes: one register access through
// VMEDevice, and one full sensor reading's driver work with the sleeps taken
// out, both on the simulated crate (whose own work is included).
#include "boards/kepcard.h"
#include "config/i_configtree.h"
#include "foundation/logger.h"
#include "foundation/timegeneral.h"
#include "vme/vmedevice.h"

#include "tests/support/cratefile.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <unistd.h>

using namespace TesmarZEB;

namespace {

class Registros : public I_ConfigTree {
public:
    std::string getKeyValue(std::string key) override { return valores[key]; }
    std::map<std::string, std::string> valores{{"KEPPCACONTROL", "0"},
                                               {"KEPPCADATA", "2"},
                                               {"KEPPCASTATUS", "4"},
                                               {"KEPGOLQPLL", "6"},
                                               {"MEMORIA", "8"}};
};

void BM_RegisterAccess(benchmark::State &state) {
    logger().setLevel(Logger::LOG_LEVEL_WARN);
    CrateFile crate("board MEM 0x800000 size=0x100\n");
    VMEBus bus(0x800000, 0x100, 0x21, 0, 0);
    Registros registros;
    VMEDevice device(registros, bus, 0x800000, 0);
    unsigned long valor = 0;
    for (auto _ : state) {
        device.write("MEMORIA", 0x5A);
        device.read("MEMORIA", &valor);
        benchmark::DoNotOptimize(valor);
    }
    state.SetItemsProcessed(2 * state.iterations());
}
BENCHMARK(BM_RegisterAccess);

void BM_SensorReading(benchmark::State &state) {
    logger().setLevel(Logger::LOG_LEVEL_WARN);
    CrateFile crate("board KEP 0x800000\n"
                    "sensor 1 temp=31.5 vad=5.02 vdd=4.98 vsens=0.0125 etm=3600\n");
    VMEBus bus(0x800000, 0x10000, 0x21, 0, 0);
    Registros registros;
    VMEDevice device(registros, bus, 0x800000, 0);
    KEPCard kep(device);
    TimeGeneral::setSleepsEnabled(false);
    float temp = 0, volt = 0, curr = 0;
    for (auto _ : state) {
        kep.getTempVoltCurr(KEPCard::SENSID5, &temp, &volt, &curr);
        benchmark::DoNotOptimize(kep.getSensorElapsedTime(KEPCard::SENSID5));
    }
    TimeGeneral::setSleepsEnabled(true);
    benchmark::DoNotOptimize(temp + volt + curr);
}
BENCHMARK(BM_SensorReading)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
