// The board drivers: their own register traffic against a recording device,
// and whole readings over the real driver chain on a simulated crate.
#include "boards/kepcard.h"
#include "boards/nuvcard.h"
#include "foundation/logger.h"
#include "vme/vmedevice.h"

#include "tests/support/mapconfigtree.h"

#include "tests/support/casename.h"
#include "tests/support/cratefile.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <libvme.h>
#include <map>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

using namespace TesmarZEB;

namespace {

// Records every register access by name; reads answer from a table, and
// accesses may also be passed on to a real device.
class RecordingDevice : public I_VMEDevice {
public:
    explicit RecordingDevice(I_VMEDevice *real = nullptr)
        : I_VMEDevice(sinNombres, 0), real(real) {}

    void write(std::string offset, unsigned long valor) override {
        accesos.push_back("W " + offset + " " + std::to_string(valor));
        nombres.insert(offset);
        if (real != nullptr)
            real->write(offset, valor);
        else
            valores[offset] = valor;
    }
    void read(std::string offset, unsigned long *valor) override {
        accesos.push_back("R " + offset);
        nombres.insert(offset);
        if (real != nullptr)
            real->read(offset, valor);
        else
            *valor = valores[offset];
    }

    std::vector<std::string> accesos;
    std::set<std::string> nombres;
    std::map<std::string, unsigned long> valores;

private:
    MapConfigTree sinNombres{std::map<std::string, std::string>{}};
    I_VMEDevice *real;
};

struct Habilitacion {
    const char *nombre;
    unsigned long antes;
    unsigned long escrito;
};

class HabilitarSensoresTest : public ::testing::TestWithParam<Habilitacion> {};

TEST_P(HabilitarSensoresTest, SetsBit1ClearsBit0AndAlwaysWrites) {
    RecordingDevice device;
    device.valores["KEPGOLQPLL"] = GetParam().antes;
    KEPCard kep(device);
    EXPECT_TRUE(device.accesos.empty()) << "building a card touches no register";
    kep.habilitarSensores();
    EXPECT_EQ((std::vector<std::string>{"R KEPGOLQPLL",
                                        "W KEPGOLQPLL " + std::to_string(GetParam().escrito)}),
              device.accesos);
}

// Only the low byte of a register reaches the board: 0x1FD reads as 0xFD.
INSTANTIATE_TEST_SUITE_P(Valores, HabilitarSensoresTest,
                         ::testing::Values(Habilitacion{"all clear", 0x00, 0x02},
                                           Habilitacion{"all set", 0xFF, 0xFE},
                                           Habilitacion{"already on", 0x02, 0x02},
                                           Habilitacion{"above the low byte", 0x1FD, 0xFE}),
                         ByName());

TEST(BoardTraceTest, ByteTracesUseUpperCaseHexAndAPlainZero) {
    RecordingDevice device;
    device.valores["R"] = 0;
    KEPCard kep(device);
    NUVCard nuv(device);
    TraceCapture trazas(Logger::LOG_LEVEL_TRACE);
    unsigned char byte = 0xAA;
    kep.writeVME("R", 0x5A);
    device.valores["R"] = 0;
    kep.readVME("R", &byte);
    nuv.writeVME("R", 0xC3);
    device.valores["R"] = 0x123;
    nuv.readVME("R", &byte);
    EXPECT_EQ((std::vector<std::string>{"[TRACE] KEPCard.writeVME: byte escrito->0X5A",
                                        "[TRACE] KEPCard.readVME: byte leido->0",
                                        "[TRACE] NUVCard.writeVME: byte escrito->0XC3",
                                        "[TRACE] NUVCard.readVME: byte leido->0X23"}),
              trazas.lines());
    EXPECT_EQ(0x23, byte);
}

// Each monitor's VAD and VDD differ, so a reading shows which input and
// which channel it measured: channel c has VAD = c + 1 V and VDD = c + 1.5 V.
const char *const MONITORES = "sensor 0 temp=10 vad=1 vdd=1.5 vsens=0.001 etm=100\n"
                              "sensor 1 temp=11 vad=2 vdd=2.5 vsens=-0.001 etm=101\n"
                              "sensor 2 temp=-12.5 vad=3 vdd=3.5 vsens=0.002 etm=102\n"
                              "sensor 3 temp=13.0625 vad=4 vdd=4.5 vsens=0 etm=103\n";

struct Lectura {
    float temp, volt, curr;
    unsigned long tiempo;
};

// Expected reading of channel c measuring VDD or VAD, from the values above
// as the chips quantize them and the driver converts them.
Lectura esperada(int canal, bool vdd) {
    const double temps[] = {10, 11, -12.5, 13.0625};
    const double vsens[] = {0.001, -0.001, 0.002, 0};
    float volt = static_cast<float>(std::lround((canal + (vdd ? 1.5 : 1.0)) * 100) / 100.0);
    float curr = static_cast<float>(std::lround(vsens[canal] * 4096) /
                                    (static_cast<double>(5100.0f) * 4096.0));
    return {static_cast<float>(temps[canal]), volt, curr, 100ul + static_cast<unsigned>(canal)};
}

class BoardOnCrateTest : public ::testing::Test {
protected:
    BoardOnCrateTest()
        : opened(std::chrono::steady_clock::now()),
          crate(std::string("board KEP 0x800000\n") + MONITORES + "board NUV 0x810000\n" +
                MONITORES),
          bus(0x800000, 0x20000, 0x21, 0, 0),
          registros(std::map<std::string, std::string>{{"KEPPCACONTROL", "0"},
                                                       {"KEPPCADATA", "2"},
                                                       {"KEPPCASTATUS", "4"},
                                                       {"KEPGOLQPLL", "6"},
                                                       {"NUVPCACONTROL", "0"},
                                                       {"NUVPCADATA", "2"},
                                                       {"NUVPCASTATUS", "4"}}),
          kepDevice(registros, bus, 0x800000, 0), nuvDevice(registros, bus, 0x800000, 0x10000) {}

    void compruebaLectura(const Lectura &l, int canal, bool vdd) const {
        Lectura e = esperada(canal, vdd);
        EXPECT_FLOAT_EQ(e.temp, l.temp);
        EXPECT_FLOAT_EQ(e.volt, l.volt);
        EXPECT_FLOAT_EQ(e.curr, l.curr);
        // The elapsed-time meters count on, on the same monotonic clock, from
        // the moment the crate opened, which is after this test's stamp: they
        // have moved by at most the whole seconds the test has run so far,
        // however slow the machine (a sanitized build) makes it.
        auto runFor = std::chrono::steady_clock::now() - opened;
        auto wholeSeconds = std::chrono::duration_cast<std::chrono::seconds>(runFor).count();
        EXPECT_GE(l.tiempo, e.tiempo);
        EXPECT_LE(l.tiempo, e.tiempo + static_cast<unsigned long>(wholeSeconds));
    }

    std::chrono::steady_clock::time_point opened;
    CrateFile crate;
    VMEBus bus;
    MapConfigTree registros;
    VMEDevice kepDevice;
    VMEDevice nuvDevice;
};

enum Placa { KEP, NUV };

// One row of a board's sensor map: the sensor read and the channel and input
// that its reading must show.
struct Cableado {
    const char *nombre;
    Placa placa;
    int sensor;
    int canal;
    bool vdd;
};

class SensorMapTest : public BoardOnCrateTest, public ::testing::WithParamInterface<Cableado> {};

// A reading touches the controller's registers and, on the readout board
// only, the sensor-enable register.
TEST_P(SensorMapTest, ReadsTheWiredChannelAndInput) {
    const Cableado &c = GetParam();
    Lectura l{};
    std::set<std::string> nombres;
    if (c.placa == KEP) {
        RecordingDevice registro(&kepDevice);
        KEPCard kep(registro);
        auto id = static_cast<KEPCard::SENSORS_ID>(c.sensor);
        kep.getTempVoltCurr(id, &l.temp, &l.volt, &l.curr);
        l.tiempo = kep.getSensorElapsedTime(id);
        EXPECT_EQ(
            (std::set<std::string>{"KEPPCACONTROL", "KEPPCADATA", "KEPPCASTATUS", "KEPGOLQPLL"}),
            registro.nombres);
    } else {
        RecordingDevice registro(&nuvDevice);
        NUVCard nuv(registro);
        auto id = static_cast<NUVCard::SENSORS_ID>(c.sensor);
        nuv.getTempVoltCurr(id, &l.temp, &l.volt, &l.curr);
        l.tiempo = nuv.getSensorElapsedTime(id);
        EXPECT_EQ((std::set<std::string>{"NUVPCACONTROL", "NUVPCADATA", "NUVPCASTATUS"}),
                  registro.nombres);
    }
    compruebaLectura(l, c.canal, c.vdd);
}

// The two boards fall back differently for an unknown sensor: the readout
// board reads it like its 5.0 V one, the timing board keeps channel 1 but
// measures VAD.
INSTANTIATE_TEST_SUITE_P(
    Boards, SensorMapTest,
    ::testing::Values(Cableado{"KEP 5V0", KEP, 0, 1, false}, Cableado{"KEP 3V3", KEP, 1, 2, true},
                      Cableado{"KEP 1V8", KEP, 2, 3, false},
                      Cableado{"KEP unknown reads like 5V0", KEP, 3, 1, false},
                      Cableado{"NUV VME 5V", NUV, 0, 1, true},
                      Cableado{"NUV VME 3V3", NUV, 1, 0, false},
                      Cableado{"NUV TTC", NUV, 2, 2, true},
                      Cableado{"NUV unknown keeps channel 1 and reads VAD", NUV, 3, 1, false}),
    ByName());

// The board's own lines of its whole life at info level, the chips' lines
// left out: the readout board's readings nest its sensor-enable step.
TEST_F(BoardOnCrateTest, LifecycleAndReadingLines) {
    TraceCapture trazas(Logger::LOG_LEVEL_INFO);
    {
        Lectura l{};
        KEPCard kep(kepDevice);
        kep.getTempVoltCurr(KEPCard::SENSID5, &l.temp, &l.volt, &l.curr);
        kep.getSensorElapsedTime(KEPCard::SENSID5);
        NUVCard nuv(nuvDevice);
        nuv.getTempVoltCurr(NUVCard::SENSIDTTC, &l.temp, &l.volt, &l.curr);
        nuv.getSensorElapsedTime(NUVCard::SENSIDTTC);
    }
    std::vector<std::string> lineas;
    for (const std::string &linea : trazas.lines())
        if (linea.find("Card") != std::string::npos)
            lineas.push_back(linea);
    EXPECT_EQ((std::vector<std::string>{
                  "[INFO] Creamos un objeto KEPCard", "[INFO] KEPCard: Entramos en getTempVoltCurr",
                  "[INFO] KEPCard: Entramos en habilitarSensores",
                  "[INFO] KEPCard: Salimos de habilitarSensores",
                  "[INFO] KEPCard: Salimos de getTempVoltCurr",
                  "[INFO] KEPCard: Entramos en getSensorElapsedTime",
                  "[INFO] KEPCard: Entramos en habilitarSensores",
                  "[INFO] KEPCard: Salimos de habilitarSensores",
                  "[INFO] KEPCard: Salimos de getSensorElapsedTime",
                  "[INFO] Creamos un objeto NUVCard", "[INFO] NUVCard: Entramos en getTempVoltCurr",
                  "[INFO] NUVCard: Salimos de getTempVoltCurr",
                  "[INFO] NUVCard: Entramos en getSensorElapsedTime",
                  "[INFO] NUVCard: Salimos de getSensorElapsedTime",
                  "[INFO] Destruimos un objeto NUVCard", "[INFO] Destruimos un objeto KEPCard"}),
              lineas);
}

TEST_F(BoardOnCrateTest, ReadoutBoardSwitchesItsMonitorsOn) {
    // The monitors answer only while bit 1 is set and bit 0 clear.
    bus.WriteWord(0x800006, 0x01);
    KEPCard kep(kepDevice);
    Lectura l{};
    kep.getTempVoltCurr(KEPCard::SENSID3_3, &l.temp, &l.volt, &l.curr);
    l.tiempo = kep.getSensorElapsedTime(KEPCard::SENSID3_3);
    compruebaLectura(l, 2, true);
    EXPECT_EQ(0x02, bus.ReadWord(0x800006) & 0xFF);
}

} // namespace
