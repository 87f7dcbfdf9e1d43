// The board drivers: their own register traffic against a recording device,
// and whole readings over the real driver chain on a simulated crate.
#include "boards/kepcard.h"
#include "boards/nuvcard.h"
#include "foundation/logger.h"
#include "vme/vmedevice.h"

#include "../vme/mapconfigtree.h"

#include "tests/support/cratefile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <libvme.h>
#include <map>
#include <set>
#include <sstream>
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
                         ::testing::Values(Habilitacion{0x00, 0x02}, Habilitacion{0xFF, 0xFE},
                                           Habilitacion{0x02, 0x02}, Habilitacion{0x1FD, 0xFE}));

TEST(BoardTraceTest, ByteTracesUseUpperCaseHexAndAPlainZero) {
    RecordingDevice device;
    device.valores["R"] = 0;
    KEPCard kep(device);
    NUVCard nuv(device);
    Logger &logger = Logger::getdefaultLogger();
    Logger::LOG_LEVELS antes = logger.getLevel();
    logger.setLevel(Logger::LOG_LEVEL_TRACE);
    logger.hideTime();
    logger.hideName();
    testing::internal::CaptureStderr();
    unsigned char byte = 0xAA;
    kep.writeVME("R", 0x5A);
    device.valores["R"] = 0;
    kep.readVME("R", &byte);
    nuv.writeVME("R", 0xC3);
    device.valores["R"] = 0x123;
    nuv.readVME("R", &byte);
    std::string trazas = testing::internal::GetCapturedStderr();
    logger.showTime();
    logger.showName();
    logger.setLevel(antes);
    EXPECT_EQ("[TRACE] KEPCard.writeVME: byte escrito->0X5A\n"
              "[TRACE] KEPCard.readVME: byte leido->0\n"
              "[TRACE] NUVCard.writeVME: byte escrito->0XC3\n"
              "[TRACE] NUVCard.readVME: byte leido->0X23\n",
              trazas);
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
        : crate(std::string("board KEP 0x800000\n") + MONITORES + "board NUV 0x810000\n" +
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

    static void compruebaLectura(const Lectura &l, int canal, bool vdd) {
        Lectura e = esperada(canal, vdd);
        EXPECT_FLOAT_EQ(e.temp, l.temp);
        EXPECT_FLOAT_EQ(e.volt, l.volt);
        EXPECT_FLOAT_EQ(e.curr, l.curr);
        // The elapsed-time meters count on from the moment the crate opened.
        EXPECT_GE(l.tiempo, e.tiempo);
        EXPECT_LE(l.tiempo, e.tiempo + 2);
    }

    CrateFile crate;
    VMEBus bus;
    MapConfigTree registros;
    VMEDevice kepDevice;
    VMEDevice nuvDevice;
};

struct Cableado {
    int sensor;
    int canal;
    bool vdd;
};

TEST_F(BoardOnCrateTest, ReadoutBoardSensorMap) {
    RecordingDevice registro(&kepDevice);
    KEPCard kep(registro);
    // An unknown sensor reads like the 5.0 V one.
    for (Cableado c : {Cableado{0, 1, false}, Cableado{1, 2, true}, Cableado{2, 3, false},
                       Cableado{3, 1, false}}) {
        SCOPED_TRACE(c.sensor);
        Lectura l{};
        auto id = static_cast<KEPCard::SENSORS_ID>(c.sensor);
        kep.getTempVoltCurr(id, &l.temp, &l.volt, &l.curr);
        l.tiempo = kep.getSensorElapsedTime(id);
        compruebaLectura(l, c.canal, c.vdd);
    }
    EXPECT_EQ((std::set<std::string>{"KEPPCACONTROL", "KEPPCADATA", "KEPPCASTATUS", "KEPGOLQPLL"}),
              registro.nombres);
}

TEST_F(BoardOnCrateTest, TimingBoardSensorMap) {
    RecordingDevice registro(&nuvDevice);
    NUVCard nuv(registro);
    // Unlike the readout board, an unknown sensor keeps channel 1 but
    // measures VAD.
    for (Cableado c : {Cableado{0, 1, true}, Cableado{1, 0, false}, Cableado{2, 2, true},
                       Cableado{3, 1, false}}) {
        SCOPED_TRACE(c.sensor);
        Lectura l{};
        auto id = static_cast<NUVCard::SENSORS_ID>(c.sensor);
        nuv.getTempVoltCurr(id, &l.temp, &l.volt, &l.curr);
        l.tiempo = nuv.getSensorElapsedTime(id);
        compruebaLectura(l, c.canal, c.vdd);
    }
    EXPECT_EQ((std::set<std::string>{"NUVPCACONTROL", "NUVPCADATA", "NUVPCASTATUS"}),
              registro.nombres)
        << "the timing board touches only its controller's registers";
}

// The board's own lines of its whole life at info level, the chips' lines
// left out: the readout board's readings nest its sensor-enable step.
TEST_F(BoardOnCrateTest, LifecycleAndReadingLines) {
    Logger &logger = Logger::getdefaultLogger();
    Logger::LOG_LEVELS antes = logger.getLevel();
    logger.setLevel(Logger::LOG_LEVEL_INFO);
    logger.hideTime();
    logger.hideName();
    testing::internal::CaptureStderr();
    {
        Lectura l{};
        KEPCard kep(kepDevice);
        kep.getTempVoltCurr(KEPCard::SENSID5, &l.temp, &l.volt, &l.curr);
        kep.getSensorElapsedTime(KEPCard::SENSID5);
        NUVCard nuv(nuvDevice);
        nuv.getTempVoltCurr(NUVCard::SENSIDTTC, &l.temp, &l.volt, &l.curr);
        nuv.getSensorElapsedTime(NUVCard::SENSIDTTC);
    }
    std::istringstream trazas(testing::internal::GetCapturedStderr());
    logger.showTime();
    logger.showName();
    logger.setLevel(antes);
    std::vector<std::string> lineas;
    for (std::string linea; std::getline(trazas, linea);)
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
