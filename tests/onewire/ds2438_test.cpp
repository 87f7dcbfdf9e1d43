#include "onewire/ds2438.h"

#include "tests/onewire/fakeonewiremaster.h"
#include "tests/support/casename.h"
#include "tests/support/sleeps.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using TesmarZEB::DS2438;
using TesmarZEB::Logger;

namespace TesmarZEB {

// Reaches the page operations that the public calls use only in one way.
class DS2438Probe {
public:
    static void fillPage(DS2438 &monitor, const std::vector<unsigned char> &bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            monitor.paginaInterna.memPageData[i] = bytes[i];
    }
    static void writeToPage(DS2438 &monitor, unsigned int pagina, unsigned int bytes) {
        monitor.writeToPage(pagina, bytes);
    }
};

} // namespace TesmarZEB

namespace {

using Trafico = std::vector<Operacion1W>;

Trafico operator+(Trafico a, const Trafico &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A function command after the reset and Skip ROM that always precede it.
Trafico funcion(unsigned char comando) {
    return {reset(), escribe(0xCC), escribe(comando)};
}
Trafico funcion(unsigned char comando, unsigned char pagina) {
    return funcion(comando) + Trafico{escribe(pagina)};
}
Trafico escribeConfig(unsigned char config) {
    return funcion(0x4E, 0) + Trafico{escribe(config)} + funcion(0x48, 0);
}
Trafico leePagina(unsigned char pagina, const std::vector<unsigned char> &bytes) {
    Trafico t = funcion(0xB8, pagina) + funcion(0xBE, pagina);
    for (unsigned char b : bytes)
        t.push_back(lee(b));
    return t;
}
Trafico convierte(const std::vector<unsigned char> &pagina0) {
    return funcion(0x44) + funcion(0xB4) + leePagina(0, pagina0);
}

// Page 0: configuration, temperature, voltage, current (LSB first), threshold, CRC.
const std::vector<unsigned char> PAGINA = {0x09, 0x10, 0x19, 0xF4, 0x01, 0x00, 0xFC, 0x5A, 0x77};

// 0.25 ohm makes one current step exactly 1/1024 A.
const float RESISTENCIA = 0.25f;

class DS2438Test : public ::testing::Test {
protected:
    DS2438Test() : monitor(bus) { monitor.setSensorResistance(RESISTENCIA); }

    void mide(const std::vector<unsigned char> &pagina) {
        bus.answers(pagina);
        monitor.getTempVoltCurr(&temp, &volt, &curr);
    }

    FakeOneWireMaster bus;
    DS2438 monitor;
    float temp = -1.0f;
    float volt = -1.0f;
    float curr = -1.0f;
};

TEST_F(DS2438Test, ConstructionSendsNothing) {
    EXPECT_TRUE(bus.operaciones.empty());
    DS2438 otro(bus);
    EXPECT_EQ(0.0f, otro.getSensorResistance());
    EXPECT_EQ(0ul, otro.getROMAddress());
}

TEST_F(DS2438Test, FirstReadingConfiguresConvertsWaitsAndReadsPage0) {
    SleepCounter sleeps;
    mide(PAGINA);
    EXPECT_EQ(escribeConfig(0x09) + convierte(PAGINA), bus.operaciones);
    EXPECT_EQ(1u, sleeps.sleeps());
    EXPECT_EQ(50000u, sleeps.microseconds());
}

struct CasoConfig {
    const char *nombre;
    std::function<void(DS2438 &)> setters;
    unsigned char byte;
};

void PrintTo(const CasoConfig &caso, std::ostream *os) {
    *os << caso.nombre;
}

class DS2438ConfigTest : public DS2438Test, public ::testing::WithParamInterface<CasoConfig> {};

TEST_P(DS2438ConfigTest, ConfigurationByteFollowsTheSetters) {
    GetParam().setters(monitor);
    mide(PAGINA);
    EXPECT_EQ(escribeConfig(GetParam().byte) + convierte(PAGINA), bus.operaciones);
}

INSTANTIATE_TEST_SUITE_P(
    Setters, DS2438ConfigTest,
    ::testing::Values(CasoConfig{"defaults", [](DS2438 &) {}, 0x09},
                      CasoConfig{"currentOff", [](DS2438 &m) { m.disableCurrentAD(); }, 0x08},
                      CasoConfig{"vadInput", [](DS2438 &m) { m.selectVADInput(); }, 0x01},
                      CasoConfig{"both",
                                 [](DS2438 &m) {
                                     m.disableCurrentAD();
                                     m.selectVADInput();
                                 },
                                 0x00},
                      CasoConfig{"backOn",
                                 [](DS2438 &m) {
                                     m.disableCurrentAD();
                                     m.selectVADInput();
                                     m.enableCurrentAD();
                                     m.selectVDDInput();
                                 },
                                 0x09}),
    [](const testing::TestParamInfo<CasoConfig> &info) { return std::string(info.param.nombre); });

struct CasoSegunda {
    const char *nombre;
    std::function<void(DS2438 &)> entreLecturas;
    bool escribe;
    unsigned char byte;
};

void PrintTo(const CasoSegunda &caso, std::ostream *os) {
    *os << caso.nombre;
}

class DS2438SecondReadingTest : public DS2438Test,
                                public ::testing::WithParamInterface<CasoSegunda> {};

// Any configuration setter, even one that changes nothing, sends the byte
// again; the sense resistance is not part of the configuration.
TEST_P(DS2438SecondReadingTest, WritesTheConfigurationOnlyAfterASetter) {
    mide(PAGINA);
    GetParam().entreLecturas(monitor);
    bus.operaciones.clear();
    mide(PAGINA);
    Trafico esperado = convierte(PAGINA);
    if (GetParam().escribe)
        esperado = escribeConfig(GetParam().byte) + esperado;
    EXPECT_EQ(esperado, bus.operaciones);
}

INSTANTIATE_TEST_SUITE_P(
    Between, DS2438SecondReadingTest,
    ::testing::Values(
        CasoSegunda{"nothing", [](DS2438 &) {}, false, 0},
        CasoSegunda{"resistance", [](DS2438 &m) { m.setSensorResistance(1.0f); }, false, 0},
        CasoSegunda{"elapsedTime", [](DS2438 &m) { m.getElapsedTime(); }, false, 0},
        CasoSegunda{"enableAgain", [](DS2438 &m) { m.enableCurrentAD(); }, true, 0x09},
        CasoSegunda{"vddAgain", [](DS2438 &m) { m.selectVDDInput(); }, true, 0x09},
        CasoSegunda{"disable", [](DS2438 &m) { m.disableCurrentAD(); }, true, 0x08},
        CasoSegunda{"vad", [](DS2438 &m) { m.selectVADInput(); }, true, 0x01}),
    [](const testing::TestParamInfo<CasoSegunda> &info) { return std::string(info.param.nombre); });

struct CasoConversion {
    const char *nombre;
    std::vector<unsigned char> pagina;
    float temp;
    float volt;
    float curr;
};

void PrintTo(const CasoConversion &caso, std::ostream *os) {
    *os << caso.nombre;
}

class DS2438ConversionTest : public DS2438Test,
                             public ::testing::WithParamInterface<CasoConversion> {};

TEST_P(DS2438ConversionTest, ConvertsPage0) {
    mide(GetParam().pagina);
    EXPECT_FLOAT_EQ(GetParam().temp, temp);
    EXPECT_FLOAT_EQ(GetParam().volt, volt);
    EXPECT_FLOAT_EQ(GetParam().curr, curr);
}

// Bytes: config, tempLSB, tempMSB, voltLSB, voltMSB, currLSB, currMSB,
// threshold, CRC. The current register is signed: 0xFFFF is -1 step.
INSTANTIATE_TEST_SUITE_P(
    Registers, DS2438ConversionTest,
    ::testing::Values(
        CasoConversion{
            "plus125", {0x09, 0x00, 0x7D, 0xF4, 0x01, 0x00, 0x00, 0xAA, 0xBB}, 125.0f, 5.0f, 0.0f},
        CasoConversion{
            "plus25_0625", {0, 0x10, 0x19, 0, 0, 0x01, 0x00, 0, 0}, 25.0625f, 0.0f, 1.0f / 1024},
        CasoConversion{"lowBitsDropped", {0, 0x17, 0x19, 0, 0, 0, 0, 0, 0}, 25.0625f, 0.0f, 0.0f},
        CasoConversion{"minus25_0625",
                       {0, 0xF0, 0xE6, 0, 0, 0xFF, 0x03, 0, 0},
                       -25.0625f,
                       0.0f,
                       1023.0f / 1024},
        CasoConversion{
            "minus55", {0, 0x00, 0xC9, 0, 0, 0xFF, 0xFF, 0, 0}, -55.0f, 0.0f, -1.0f / 1024},
        CasoConversion{"zero", {0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.0f, 0.0f, 0.0f},
        CasoConversion{
            "volt655_35", {0, 0, 0, 0xFF, 0xFF, 0x01, 0xFC, 0, 0}, 0.0f, 655.35f, -1023.0f / 1024},
        CasoConversion{
            "currentMostNegative", {0, 0, 0, 0, 0, 0x00, 0x80, 0, 0}, 0.0f, 0.0f, -32.0f},
        CasoConversion{"allFF",
                       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                       -0.03125f,
                       655.35f,
                       -1.0f / 1024}),
    [](const testing::TestParamInfo<CasoConversion> &info) {
        return std::string(info.param.nombre);
    });

TEST_F(DS2438Test, CurrentWithoutSenseResistance) {
    monitor.setSensorResistance(0.0f);
    mide({0, 0, 0, 0, 0, 0x01, 0x00, 0, 0});
    EXPECT_EQ(std::numeric_limits<float>::infinity(), curr);
    mide({0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0});
    EXPECT_EQ(-std::numeric_limits<float>::infinity(), curr);
    mide({0, 0, 0, 0, 0, 0x00, 0x00, 0, 0});
    EXPECT_TRUE(std::isnan(curr));
}

struct CasoTiempo {
    const char *nombre;
    std::vector<unsigned char> pagina;
    unsigned long segundos;
};

class DS2438ElapsedTimeTest : public DS2438Test,
                              public ::testing::WithParamInterface<CasoTiempo> {};

// Page 1 only: no configuration, no conversion, no sleep.
TEST_P(DS2438ElapsedTimeTest, ReadsPage1LeastSignificantByteFirst) {
    bus.answers(GetParam().pagina);
    SleepCounter sleeps;
    EXPECT_EQ(GetParam().segundos, monitor.getElapsedTime());
    EXPECT_EQ(leePagina(1, GetParam().pagina), bus.operaciones);
    EXPECT_EQ(0u, sleeps.sleeps());
}

INSTANTIATE_TEST_SUITE_P(
    Counters, DS2438ElapsedTimeTest,
    ::testing::Values(
        CasoTiempo{"one second", {0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 1ul},
        CasoTiempo{"bit 31", {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 2147483648ul},
        CasoTiempo{"bytes in order", {0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0, 0}, 0x12345678ul},
        CasoTiempo{"all ones", {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0}, 4294967295ul}),
    ByName());

struct CasoPagina {
    const char *nombre;
    unsigned int pagina;
    unsigned int bytes;
    unsigned int enviados;
};

class DS2438WriteToPageTest : public DS2438Test,
                              public ::testing::WithParamInterface<CasoPagina> {};

// A scratchpad page holds 8 bytes; the page number goes out as its low byte.
TEST_P(DS2438WriteToPageTest, SendsAtMostEightBytes) {
    TesmarZEB::DS2438Probe::fillPage(monitor,
                                     {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18});
    TesmarZEB::DS2438Probe::writeToPage(monitor, GetParam().pagina, GetParam().bytes);

    unsigned char pagina = static_cast<unsigned char>(GetParam().pagina & 0xFF);
    Trafico esperado = funcion(0x4E, pagina);
    for (unsigned int i = 0; i < GetParam().enviados; ++i)
        esperado.push_back(escribe(static_cast<unsigned char>(0x10 + i)));
    esperado = esperado + funcion(0x48, pagina);
    EXPECT_EQ(esperado, bus.operaciones);
}

INSTANTIATE_TEST_SUITE_P(Lengths, DS2438WriteToPageTest,
                         ::testing::Values(CasoPagina{"no bytes", 0, 0, 0},
                                           CasoPagina{"one byte", 0, 1, 1},
                                           CasoPagina{"whole page", 3, 8, 8},
                                           CasoPagina{"cut at eight", 1, 20, 8},
                                           CasoPagina{"page number as its low byte", 0x101, 2, 2}),
                         ByName());

// The outputs keep their values when a reading fails. A failure while
// configuring leaves the configuration pending; a later one does not: the
// next reading resends exactly what is still owed.
class DS2438FailureTest : public DS2438Test {
protected:
    void fallaYRepite(std::size_t operacion, const std::vector<Operacion1W> &repetido) {
        bus.failAt(operacion);
        EXPECT_EQ(FakeOneWireMaster::FAULT().getMensaje(), thrownText([&] { mide(PAGINA); }));
        EXPECT_EQ(-1.0f, temp);
        EXPECT_EQ(-1.0f, volt);
        EXPECT_EQ(-1.0f, curr);

        bus.noFault();
        bus.operaciones.clear();
        mide(PAGINA);
        EXPECT_EQ(repetido, bus.operaciones);
    }
};

TEST_F(DS2438FailureTest, WhileConfiguringKeepsTheConfigurationPending) {
    fallaYRepite(3, escribeConfig(0x09) + convierte(PAGINA)); // Write Scratchpad's page number
}

TEST_F(DS2438FailureTest, AfterConfiguringDoesNotConfigureAgain) {
    const std::size_t recallMemory =
        escribeConfig(0x09).size() + funcion(0x44).size() + funcion(0xB4).size() + 2;
    fallaYRepite(recallMemory, convierte(PAGINA));
}

TEST_F(DS2438Test, ReadingLogLines) {
    TraceCapture trazas(Logger::LOG_LEVEL_TRACE);
    mide(PAGINA);
    EXPECT_EQ((std::vector<std::string>{"[INFO] DS2438: Entramos en getTempVoltCurr",
                                        "[INFO] DS2438: Entramos en configDevice",
                                        "[INFO] DS2438: Procedemos a configurar",
                                        "[INFO] DS2438: Entramos en writeToPage",
                                        "[INFO] DS2438: Salimos de writeToPage",
                                        "[INFO] DS2438: Salimos de configDevice",
                                        "[DEBUG] DS2438: Enviado Conversi\xF3n de T.",
                                        "[DEBUG] DS2438: Enviado Conversi\xF3n de V.",
                                        "[INFO] DS2438: Entramos en readPage",
                                        "[DEBUG] DS2438: Enviado orden RCLL_MEMPAGE",
                                        "[DEBUG] DS2438: Enviado orden RD_SCRPAGE",
                                        "[INFO] DS2438: Salimos de readPage",
                                        "[DEBUG] DS2438: Le\355da p\341gina de memoria.",
                                        "[INFO] DS2438: Entramos en convert",
                                        "[TRACE] DS2438: Valor de voltLSB->0XF4",
                                        "[TRACE] DS2438: Valor de voltMSB->0X1",
                                        "[TRACE] DS2438: Valor calculado de volt->5.000000",
                                        "[TRACE] DS2438: Valor de tempLSB->0X10",
                                        "[TRACE] DS2438: Valor de tempMSB->0X19",
                                        "[TRACE] DS2438: Valor calculado de temp->25.062500",
                                        "[TRACE] DS2438: Valor de currLSB->0",
                                        "[TRACE] DS2438: Valor de currMSB->0XFC",
                                        "[TRACE] DS2438: Valor calculado de curr->-1.000000",
                                        "[INFO] DS2438: Salimos de convert",
                                        "[INFO] DS2438: Salimos de getTempVoltCurr"}),
              trazas.lines());
}

TEST_F(DS2438Test, SecondReadingAndElapsedTimeLogLines) {
    mide(PAGINA);
    bus.answers(PAGINA);
    TraceCapture trazas(Logger::LOG_LEVEL_INFO);
    monitor.getTempVoltCurr(&temp, &volt, &curr);
    monitor.getElapsedTime();
    EXPECT_EQ(
        (std::vector<std::string>{
            "[INFO] DS2438: Entramos en getTempVoltCurr", "[INFO] DS2438: Entramos en configDevice",
            "[INFO] DS2438: Salimos de configDevice", "[INFO] DS2438: Entramos en readPage",
            "[INFO] DS2438: Salimos de readPage", "[INFO] DS2438: Entramos en convert",
            "[INFO] DS2438: Salimos de convert", "[INFO] DS2438: Salimos de getTempVoltCurr",
            "[INFO] DS2438: Entramos en getElapsedTime", "[INFO] DS2438: Entramos en readPage",
            "[INFO] DS2438: Salimos de readPage", "[INFO] DS2438: Salimos de getElapsedTime"}),
        trazas.lines());
}

TEST(DS2438LifeTest, CreationAndDestructionLines) {
    FakeOneWireMaster bus;
    TraceCapture trazas(Logger::LOG_LEVEL_INFO);
    { DS2438 monitor(bus); }
    EXPECT_EQ((std::vector<std::string>{"[INFO] Creamos un objeto DS2438",
                                        "[INFO] Destruimos un objeto DS2438"}),
              trazas.lines());
}

} // namespace
