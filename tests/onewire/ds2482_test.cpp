#include "onewire/ds2482.h"

#include "tests/support/casename.h"
#include "tests/support/fakei2cmaster.h"
#include "tests/support/sleeps.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using TesmarZEB::DS2482;
using TesmarZEB::Logger;

namespace {

const unsigned char BRIDGE = 0x18;

using Trafico = std::vector<I2CTransaction>;

I2CTransaction W(std::vector<unsigned char> bytes) {
    return {'W', BRIDGE, bytes};
}
I2CTransaction R(unsigned char byte) {
    return {'R', BRIDGE, {byte}};
}

class DS2482Test : public ::testing::Test {
protected:
    DS2482Test() : bridge(bus) { bridge.setI2CSlaveAddress(BRIDGE); }

    FakeI2CMaster bus;
    DS2482 bridge;
};

TEST_F(DS2482Test, ConstructionSendsNothing) {
    EXPECT_TRUE(bus.transactions.empty());
    EXPECT_EQ(240u, bridge.getChannel());
    DS2482 otro(bus);
    EXPECT_EQ(0, otro.getI2CSlaveAddress());
}

struct CasoOperacion {
    const char *nombre;
    std::function<int(DS2482 &)> operacion; // the result, or -1 when there is none
    std::vector<unsigned char> lecturas;
    Trafico esperado;
    int resultado;
    unsigned long long polls;
};

void PrintTo(const CasoOperacion &caso, std::ostream *os) {
    *os << caso.nombre;
}

class DS2482OperationTest : public DS2482Test,
                            public ::testing::WithParamInterface<CasoOperacion> {};

// Each busy poll is one status read and one 500 us sleep.
TEST_P(DS2482OperationTest, SendsTheCommandsAndPollsUntilIdle) {
    const CasoOperacion &caso = GetParam();
    bus.answers(caso.lecturas);
    SleepCounter sleeps;

    EXPECT_EQ(caso.resultado, caso.operacion(bridge));

    EXPECT_EQ(caso.esperado, bus.transactions);
    EXPECT_EQ(caso.polls, sleeps.sleeps());
    EXPECT_EQ(500u * caso.polls, sleeps.microseconds());
}

int sinResultado() {
    return -1;
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DS2482OperationTest,
    ::testing::Values(
        CasoOperacion{"resetIdle",
                      [](DS2482 &d) {
                          d.reset1W();
                          return sinResultado();
                      },
                      {0x00},
                      {W({0xB4}), W({0xE1, 0xF0}), R(0x00)},
                      -1,
                      1},
        CasoOperacion{"resetBusyTwice",
                      [](DS2482 &d) {
                          d.reset1W();
                          return sinResultado();
                      },
                      {0x01, 0xFF, 0xFE},
                      {W({0xB4}), W({0xE1, 0xF0}), R(0x01), R(0xFF), R(0xFE)},
                      -1,
                      3},
        CasoOperacion{"writeByte",
                      [](DS2482 &d) {
                          d.write1WByte(0x3C);
                          return sinResultado();
                      },
                      {0x01, 0x00},
                      {W({0xA5, 0x3C}), W({0xE1, 0xF0}), R(0x01), R(0x00)},
                      -1,
                      2},
        CasoOperacion{"readByte",
                      [](DS2482 &d) { return static_cast<int>(d.read1WByte()); },
                      {0x01, 0x00, 0x5A},
                      {W({0x96}), W({0xE1, 0xF0}), R(0x01), R(0x00), W({0xE1, 0xE1}), R(0x5A)},
                      0x5A,
                      2},
        CasoOperacion{"readBitOne",
                      [](DS2482 &d) { return d.singleBit1WRead() ? 1 : 0; },
                      {0x00, 0x20},
                      {W({0x87, 0x80}), W({0xE1, 0xF0}), R(0x00), W({0xE1, 0xF0}), R(0x20)},
                      1,
                      1},
        CasoOperacion{"readBitZero",
                      [](DS2482 &d) { return d.singleBit1WRead() ? 1 : 0; },
                      {0x00, 0xDF},
                      {W({0x87, 0x80}), W({0xE1, 0xF0}), R(0x00), W({0xE1, 0xF0}), R(0xDF)},
                      0,
                      1},
        CasoOperacion{"writeBitOne",
                      [](DS2482 &d) {
                          d.singleBit1WWrite(true);
                          return sinResultado();
                      },
                      {0x00, 0x20},
                      {W({0x87, 0x80}), W({0xE1, 0xF0}), R(0x00), W({0xE1, 0xF0}), R(0x20)},
                      -1,
                      1},
        CasoOperacion{
            "writeBitZero",
            [](DS2482 &d) {
                d.singleBit1WWrite(false);
                return sinResultado();
            },
            {0x01, 0x00, 0x00},
            {W({0x87, 0x00}), W({0xE1, 0xF0}), R(0x01), R(0x00), W({0xE1, 0xF0}), R(0x00)},
            -1,
            2}),
    [](const testing::TestParamInfo<CasoOperacion> &info) {
        return std::string(info.param.nombre);
    });

struct CasoCanal {
    const char *nombre;
    DS2482::CHANNEL_CODES canal;
    unsigned char readBack;
};

class DS2482ChannelTest : public DS2482Test, public ::testing::WithParamInterface<CasoCanal> {};

TEST_P(DS2482ChannelTest, SelectsWhenTheBridgeAnswersTheReadBackCode) {
    bus.answers({GetParam().readBack});
    SleepCounter sleeps;

    bridge.setChannel(GetParam().canal);

    unsigned char codigo = static_cast<unsigned char>(GetParam().canal);
    EXPECT_EQ((Trafico{W({0xC3, codigo}), R(GetParam().readBack)}), bus.transactions);
    EXPECT_EQ(static_cast<unsigned int>(codigo), bridge.getChannel());
    EXPECT_EQ(0u, sleeps.sleeps());
}

TEST_P(DS2482ChannelTest, AnyOtherAnswerThrowsAndKeepsTheChannel) {
    bus.answers({0xB1, static_cast<unsigned char>(~GetParam().readBack)});
    bridge.setChannel(DS2482::CH1);

    unsigned int codigo = static_cast<unsigned int>(GetParam().canal);
    unsigned int respuesta = static_cast<unsigned char>(~GetParam().readBack);
    char mensaje[80];
    std::snprintf(mensaje, sizeof mensaje,
                  "No se puede fijar el canal elegido (0X%X). Respuesta: 0X%X", codigo, respuesta);
    EXPECT_EQ(exceptionText("DS2482::setCurrentChannel", mensaje, 2),
              thrownText([&] { bridge.setChannel(GetParam().canal); }));
    EXPECT_EQ(static_cast<unsigned int>(DS2482::CH1), bridge.getChannel());
}

INSTANTIATE_TEST_SUITE_P(
    AllEight, DS2482ChannelTest,
    ::testing::Values(CasoCanal{"CH0", DS2482::CH0, 0xB8}, CasoCanal{"CH1", DS2482::CH1, 0xB1},
                      CasoCanal{"CH2", DS2482::CH2, 0xAA}, CasoCanal{"CH3", DS2482::CH3, 0xA3},
                      CasoCanal{"CH4", DS2482::CH4, 0x9C}, CasoCanal{"CH5", DS2482::CH5, 0x95},
                      CasoCanal{"CH6", DS2482::CH6, 0x8E}, CasoCanal{"CH7", DS2482::CH7, 0x87}),
    ByName());

TEST_F(DS2482Test, FailedSelectionMessage) {
    bus.answers({0xFF});
    EXPECT_EQ(exceptionText("DS2482::setCurrentChannel",
                            "No se puede fijar el canal elegido (0XC3). Respuesta: 0XFF", 2),
              thrownText([&] { bridge.setChannel(DS2482::CH3); }));
    EXPECT_EQ(240u, bridge.getChannel());
}

TEST_F(DS2482Test, CodeOutsideTheChannelsIsSentAndAcceptedUnchecked) {
    bus.answers({0x00});
    bridge.setChannel(static_cast<DS2482::CHANNEL_CODES>(0x11));
    EXPECT_EQ((Trafico{W({0xC3, 0x11}), R(0x00)}), bus.transactions);
    EXPECT_EQ(0x11u, bridge.getChannel());
}

// The bridge stays busy: the wait gives up after 3 s of 500 us polls and one
// last look without a sleep. Under the virtual clock only the sleeps move
// time, so 3 s is 6000 polls (and the ones around the limit), whatever the
// machine's load.
TEST_F(DS2482Test, BusyTimeout) {
    VirtualClock virtualClock;
    bus.byDefault(0x01);
    SleepCounter sleeps;

    EXPECT_EQ(exceptionText("DS2482::waitUntil_1W_Stop", "Timeout", 1000),
              thrownText([&] { bridge.reset1W(); }));

    ASSERT_GT(bus.transactions.size(), 3u);
    EXPECT_EQ((Trafico{W({0xB4}), W({0xE1, 0xF0})}),
              Trafico(bus.transactions.begin(), bus.transactions.begin() + 2));
    for (std::size_t i = 2; i < bus.transactions.size(); ++i)
        EXPECT_EQ(R(0x01), bus.transactions[i]);
    EXPECT_GE(bus.transactions.size() - 2, 6000u) << "the busy limit is 3 s";
    EXPECT_LE(bus.transactions.size() - 2, 6003u) << "the busy limit is 3 s";
    EXPECT_EQ(bus.transactions.size() - 3, sleeps.sleeps());
    EXPECT_EQ(500u * (bus.transactions.size() - 3), sleeps.microseconds());
}

// A bus whose process stops for a while (Ctrl-Z, a paused virtual machine)
// right after the first status poll has been answered: on the virtual clock,
// 3.2 s pass at once.
class BusQueSePausa : public FakeI2CMaster {
public:
    void readI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                      unsigned int bytesNumber) override {
        FakeI2CMaster::readI2CBytes(slaveAdd, datos, bytesNumber);
        if (!pausado) {
            pausado = true;
            VirtualClock::pause(3200000);
        }
    }

private:
    bool pausado = false;
};

struct CasoPausa {
    const char *nombre;
    std::vector<unsigned char> lecturas; // the first is answered before the pause
    Trafico esperado;
};

void PrintTo(const CasoPausa &caso, std::ostream *os) {
    *os << caso.nombre;
}

class DS2482PauseTest : public ::testing::TestWithParam<CasoPausa> {};

// The pause takes the wait past its limit while the bridge is idle: the wait
// ends well, and still with one sleep after the poll.
TEST_P(DS2482PauseTest, IdleBridgeAfterAPauseIsNoTimeout) {
    const CasoPausa &caso = GetParam();
    VirtualClock virtualClock;
    BusQueSePausa bus;
    bus.answers(caso.lecturas);
    bus.byDefault(0x01);
    DS2482 bridge(bus);
    bridge.setI2CSlaveAddress(BRIDGE);
    SleepCounter sleeps;

    bridge.reset1W();

    EXPECT_EQ(caso.esperado, bus.transactions);
    EXPECT_EQ(1u, sleeps.sleeps());
}

INSTANTIATE_TEST_SUITE_P(
    Pauses, DS2482PauseTest,
    ::testing::Values(
        CasoPausa{"idleBeforeThePause", {0x00}, {W({0xB4}), W({0xE1, 0xF0}), R(0x00)}},
        CasoPausa{
            "idleOnlyAfterThePause", {0x01, 0x00}, {W({0xB4}), W({0xE1, 0xF0}), R(0x01), R(0x00)}}),
    [](const testing::TestParamInfo<CasoPausa> &info) { return std::string(info.param.nombre); });

// An I2C failure stops the operation where it stands.
TEST_F(DS2482Test, I2CFailurePassesThroughAndStopsTheOperation) {
    for (std::size_t indice = 0; indice < 5; ++indice) {
        SCOPED_TRACE(indice);
        FakeI2CMaster otroBus;
        otroBus.answers({0x00, 0x77});
        otroBus.failAt(indice);
        DS2482 otro(otroBus);
        EXPECT_EQ(FakeI2CMaster::FAULT().getMensaje(), thrownText([&] { otro.read1WByte(); }))
            << indice;
        EXPECT_EQ(indice, otroBus.transactions.size());
    }
}

TEST_F(DS2482Test, LogLines) {
    bus.answers({0x00, 0x00, 0x00, 0x5A, 0x00, 0x20, 0xB8});
    TraceCapture trazas(Logger::LOG_LEVEL_TRACE);
    bridge.reset1W();
    bridge.write1WByte(0xCC);
    bridge.read1WByte();
    bridge.singleBit1WRead();
    bridge.setChannel(DS2482::CH0);
    { DS2482 otro(bus); }

    const std::string ENTRA_WAIT = "[INFO] DS2482: Entramos en waitUntil_1W_Stop";
    const std::string SALE_WAIT = "[INFO] DS2482: Salimos de waitUntil_1W_Stop";
    EXPECT_EQ((std::vector<std::string>{ENTRA_WAIT,
                                        SALE_WAIT,
                                        "[DEBUG] DS2482: Enviado comando RESET_1W",
                                        "[INFO] DS2482: Entramos en write1WByte",
                                        ENTRA_WAIT,
                                        SALE_WAIT,
                                        "[DEBUG] DS2482: Enviado comando WRITE_BYTE",
                                        "[INFO] DS2482: Entramos en read1WByte",
                                        ENTRA_WAIT,
                                        SALE_WAIT,
                                        "[DEBUG] DS2482: Enviado comando READ_BYTE",
                                        "[DEBUG] DS2482: Enviado comando SET_READPOINTER",
                                        "[INFO] DS2482: Salimos de read1WByte",
                                        "[INFO] DS2482: Entramos en singleBitOperation",
                                        ENTRA_WAIT,
                                        SALE_WAIT,
                                        "[DEBUG] DS2482: Enviado comando SINGLEBIT_OPER",
                                        "[INFO] DS2482: Salimos de singleBitOperation",
                                        "[INFO] DS2482: Entramos en setChannel",
                                        "[INFO] DS2482: Salimos de setChannel",
                                        "[INFO] Creamos un objeto DS2482",
                                        "[INFO] Destruimos un objeto DS2482"}),
              trazas.lines());
}

} // namespace
