#include "i2c/pca9564.h"

#include "tests/i2c/fakevmemaster.h"
#include "tests/support/casename.h"
#include "tests/support/sleeps.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using TesmarZEB::Logger;
using TesmarZEB::PCA9564;

namespace {

const std::string CON = "KEPPCACONTROL";
const std::string STA = "KEPPCASTATUS";
const std::string DAT = "KEPPCADATA";

const unsigned char SI_SET = 0x48; // ENSIO + SI, as the chip shows it
const unsigned char SLAVE = 0x18;

using Trafico = std::vector<AccesoVME>;

Trafico operator+(Trafico a, const Trafico &b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The register traffic of each step of a transfer, with the board answering
// SI at the first poll.
Trafico enable() {
    return {{'W', CON, 0x40}};
}
Trafico start(unsigned char status) {
    return {{'W', CON, 0x60}, {'R', CON, SI_SET}, {'R', STA, status}};
}
Trafico sendByte(unsigned char byte, unsigned char status) {
    return {{'W', DAT, byte}, {'W', CON, 0x40}, {'R', CON, SI_SET}, {'R', STA, status}};
}
Trafico receive(unsigned char control, unsigned char byte) {
    return {{'W', CON, control}, {'R', CON, SI_SET}, {'R', DAT, byte}};
}
Trafico stop(unsigned char status) {
    return {{'W', CON, 0x50}, {'R', STA, status}};
}

class PCA9564Test : public ::testing::Test {
protected:
    PCA9564Test() : pca(placa) {
        pca.setControlRegItem(CON);
        pca.setStatusRegItem(STA);
        pca.setDataRegItem(DAT);
        placa.byDefault(CON, SI_SET);
    }

    FakeVMEMaster placa;
    PCA9564 pca;
};

TEST_F(PCA9564Test, ConstructionTouchesNoRegisterAndKeepsTheNames) {
    pca.setOwnAddRegItem("KEPPCAOWN");
    EXPECT_TRUE(placa.accesos.empty());
    EXPECT_EQ(CON, pca.getControlRegItem());
    EXPECT_EQ(STA, pca.getStatusRegItem());
    EXPECT_EQ(DAT, pca.getDataRegItem());
    EXPECT_EQ("KEPPCAOWN", pca.getOwnAddRegItem());
}

enum Sentido { LECTURA, ESCRITURA };

struct CasoTransferencia {
    const char *nombre;
    Sentido sentido;
    std::vector<unsigned char> datos;
    Trafico esperado;
};

void PrintTo(const CasoTransferencia &caso, std::ostream *os) {
    *os << caso.nombre;
}

class PCA9564TransferTest : public PCA9564Test,
                            public ::testing::WithParamInterface<CasoTransferencia> {};

// The board acknowledges every step; a read hands back the case's bytes and
// must not write past them.
TEST_P(PCA9564TransferTest, FullTrafficAndSleepsOfAFirstTransfer) {
    const CasoTransferencia &caso = GetParam();
    unsigned int n = static_cast<unsigned int>(caso.datos.size());
    std::vector<unsigned char> datos = caso.datos;
    SleepCounter sleeps;

    if (caso.sentido == LECTURA) {
        placa.answers(STA, {0x08, 0x40, 0xF8});
        placa.answers(DAT, caso.datos);
        std::vector<unsigned char> recibidos(n + 1, 0xEE);
        pca.readI2CBytes(SLAVE, recibidos.data(), n);
        EXPECT_EQ(caso.datos, std::vector<unsigned char>(recibidos.begin(), recibidos.begin() + n));
        EXPECT_EQ(0xEE, recibidos[n]);
    } else {
        placa.answers(STA, {0x08, 0x18});
        placa.answers(STA, std::vector<unsigned char>(n, 0x28));
        placa.answer(STA, 0xF8);
        pca.writeI2CBytes(SLAVE, datos.data(), n);
    }

    EXPECT_EQ(caso.esperado, placa.accesos);
    // The enable once, then one SI poll per step: START, address, each byte.
    EXPECT_EQ(1u + (n + 2), sleeps.sleeps());
    EXPECT_EQ(700u + 100u * (n + 2), sleeps.microseconds());
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, PCA9564TransferTest,
    ::testing::Values(
        CasoTransferencia{
            "read none", LECTURA, {}, enable() + start(0x08) + sendByte(0x31, 0x40) + stop(0xF8)},
        CasoTransferencia{"read one",
                          LECTURA,
                          {0x5A},
                          enable() + start(0x08) + sendByte(0x31, 0x40) + receive(0x40, 0x5A) +
                              stop(0xF8)},
        CasoTransferencia{"read three",
                          LECTURA,
                          {0x01, 0x80, 0xFF},
                          enable() + start(0x08) + sendByte(0x31, 0x40) + receive(0xC0, 0x01) +
                              receive(0xC0, 0x80) + receive(0x40, 0xFF) + stop(0xF8)},
        CasoTransferencia{"write none",
                          ESCRITURA,
                          {},
                          enable() + start(0x08) + sendByte(0x30, 0x18) + stop(0xF8)},
        CasoTransferencia{"write one",
                          ESCRITURA,
                          {0xA5},
                          enable() + start(0x08) + sendByte(0x30, 0x18) + sendByte(0xA5, 0x28) +
                              stop(0xF8)},
        CasoTransferencia{"write three",
                          ESCRITURA,
                          {0xE1, 0xF0, 0x00},
                          enable() + start(0x08) + sendByte(0x30, 0x18) + sendByte(0xE1, 0x28) +
                              sendByte(0xF0, 0x28) + sendByte(0x00, 0x28) + stop(0xF8)}),
    ByName());

TEST_F(PCA9564Test, EnablesTheInterfaceOnlyOnce) {
    unsigned char byte = 0x33;
    placa.answers(STA, {0x08, 0x18, 0x28, 0xF8});
    pca.writeI2CBytes(SLAVE, &byte, 1);
    placa.accesos.clear();
    placa.answers(STA, {0x08, 0x40, 0xF8});
    placa.answer(DAT, 0x44);
    SleepCounter sleeps;

    pca.readI2CBytes(SLAVE, &byte, 1);

    EXPECT_EQ(start(0x08) + sendByte(0x31, 0x40) + receive(0x40, 0x44) + stop(0xF8), placa.accesos);
    EXPECT_EQ(3u, sleeps.sleeps());
    EXPECT_EQ(300u, sleeps.microseconds());
}

struct CasoDireccion {
    const char *nombre;
    unsigned char slaveAdd;
    unsigned char escritura;
    unsigned char lectura;
};

class PCA9564AddressTest : public PCA9564Test,
                           public ::testing::WithParamInterface<CasoDireccion> {};

// The address byte is the first byte written to the data register.
TEST_P(PCA9564AddressTest, AddsTheDirectionBitAndDropsBit7) {
    placa.answers(STA, {0x08, 0x18, 0xF8, 0x08, 0x40, 0xF8});
    pca.writeI2CBytes(GetParam().slaveAdd, nullptr, 0);
    pca.readI2CBytes(GetParam().slaveAdd, nullptr, 0);

    std::vector<unsigned char> direcciones;
    for (const AccesoVME &a : placa.accesos)
        if (a.tipo == 'W' && a.registro == DAT)
            direcciones.push_back(a.byte);
    EXPECT_EQ((std::vector<unsigned char>{GetParam().escritura, GetParam().lectura}), direcciones);
}

INSTANTIATE_TEST_SUITE_P(Addresses, PCA9564AddressTest,
                         ::testing::Values(CasoDireccion{"bridge 0x18", 0x18, 0x30, 0x31},
                                           CasoDireccion{"zero", 0x00, 0x00, 0x01},
                                           CasoDireccion{"highest 0x7F", 0x7F, 0xFE, 0xFF},
                                           CasoDireccion{"bit 7 of 0x98 dropped", 0x98, 0x30, 0x31},
                                           CasoDireccion{"bit 7 of 0xFF dropped", 0xFF, 0xFE,
                                                         0xFF}),
                         ByName());

TEST_F(PCA9564Test, RepeatedStartIsAcceptedAsStart) {
    placa.answers(STA, {0x10, 0x18, 0xF8});
    EXPECT_NO_THROW(pca.writeI2CBytes(SLAVE, nullptr, 0));
}

enum Operacion { LEER, ESCRIBIR, EXPLORAR };

struct CasoFallo {
    const char *nombre;
    Operacion operacion;
    std::vector<unsigned char> status;
    const char *metodo;
    const char *mensaje;
    unsigned char codigo;
};

void PrintTo(const CasoFallo &caso, std::ostream *os) {
    *os << caso.nombre;
}

class PCA9564FailureTest : public PCA9564Test, public ::testing::WithParamInterface<CasoFallo> {
protected:
    void ejecuta(Operacion operacion) {
        unsigned char datos[2] = {0xAA, 0xBB};
        unsigned char lista[128];
        switch (operacion) {
        case LEER:
            pca.readI2CBytes(SLAVE, datos, 2);
            break;
        case ESCRIBIR:
            pca.writeI2CBytes(SLAVE, datos, 2);
            break;
        case EXPLORAR:
            pca.testI2CSlaves(lista, 0);
            break;
        }
    }
};

// A failed transfer stops at the status read that failed: no STOP, nothing
// restored. The next transfer starts over with a START, and the repeated
// START that the abandoned bus then shows is fine.
TEST_P(PCA9564FailureTest, ThrowsTheStatusAndAbandonsTheTransfer) {
    const CasoFallo &caso = GetParam();
    for (unsigned char s : caso.status)
        placa.answer(STA, s);

    EXPECT_EQ(exceptionText(caso.metodo, caso.mensaje, caso.codigo),
              thrownText([&] { ejecuta(caso.operacion); }));
    ASSERT_FALSE(placa.accesos.empty());
    EXPECT_EQ((AccesoVME{'R', STA, caso.codigo}), placa.accesos.back());

    placa.accesos.clear();
    placa.answers(STA, {0x10, 0x18, 0xF8});
    pca.writeI2CBytes(SLAVE, nullptr, 0);
    EXPECT_EQ(start(0x10) + sendByte(0x30, 0x18) + stop(0xF8), placa.accesos);
}

const char *const NO_START = "No es posible un START";
const char *const NO_SLAVE = "Error, ning\xFAn esclavo responde a la direccion enviada";
const char *const NO_BYTE = "Error, casque en el env\xEDo de un byte";
const char *const NO_STOP = "Error, fallo al enviar la se\xF1"
                            "al de STOP";

INSTANTIATE_TEST_SUITE_P(
    Statuses, PCA9564FailureTest,
    ::testing::Values(
        CasoFallo{"readStart", LEER, {0x38}, "PCA9564::readI2CBytes", NO_START, 0x38},
        CasoFallo{"writeStart", ESCRIBIR, {0xF8}, "PCA9564::writeI2CBytes", NO_START, 0xF8},
        CasoFallo{"scanStart", EXPLORAR, {0x00}, "PCA9564::testI2CSlaves", NO_START, 0x00},
        CasoFallo{"readAddressNack", LEER, {0x08, 0x48}, "PCA9564::readI2CBytes", NO_SLAVE, 0x48},
        CasoFallo{
            "readAddressWriteAck", LEER, {0x08, 0x18}, "PCA9564::readI2CBytes", NO_SLAVE, 0x18},
        CasoFallo{
            "writeAddressNack", ESCRIBIR, {0x08, 0x20}, "PCA9564::writeI2CBytes", NO_SLAVE, 0x20},
        CasoFallo{"writeSecondByteNack",
                  ESCRIBIR,
                  {0x08, 0x18, 0x28, 0x30},
                  "PCA9564::writeI2CBytes",
                  NO_BYTE,
                  0x30},
        CasoFallo{"readStop", LEER, {0x08, 0x40, 0x58}, "PCA9564::readI2CBytes", NO_STOP, 0x58},
        CasoFallo{"writeStop",
                  ESCRIBIR,
                  {0x08, 0x18, 0x28, 0x28, 0x00},
                  "PCA9564::writeI2CBytes",
                  NO_STOP,
                  0x00},
        CasoFallo{
            "scanStop", EXPLORAR, {0x08, 0x48, 0x70}, "PCA9564::testI2CSlaves", NO_STOP, 0x70}),
    [](const testing::TestParamInfo<CasoFallo> &info) { return std::string(info.param.nombre); });

// SI comes for START, address and the first byte, then never again: the wait
// gives up after 0.3 s, polling the control register every 100 us, and one
// last look without a sleep. Under the virtual clock only the sleeps move
// time, so 0.3 s is 3000 polls (and the ones around the limit), whatever the
// machine's load.
TEST_F(PCA9564Test, SITimeoutAbandonsAReadKeepingTheBytesReceived) {
    VirtualClock virtualClock;
    placa.answers(CON, {SI_SET, SI_SET, SI_SET});
    placa.byDefault(CON, 0x40);
    placa.answers(STA, {0x08, 0x40});
    placa.answer(DAT, 0x11);
    unsigned char datos[3] = {0xEE, 0xEE, 0xEE};
    SleepCounter sleeps;

    EXPECT_EQ(exceptionText("PCA9564::waitSI", "TIMEOUT esperando el flag SI.", 1000),
              thrownText([&] { pca.readI2CBytes(SLAVE, datos, 3); }));

    EXPECT_EQ(0x11, datos[0]);
    EXPECT_EQ(0xEE, datos[1]);
    EXPECT_EQ(0xEE, datos[2]);
    Trafico hastaElSegundoByte = enable() + start(0x08) + sendByte(0x31, 0x40) +
                                 receive(0xC0, 0x11) + Trafico{{'W', CON, 0xC0}};
    ASSERT_GT(placa.accesos.size(), hastaElSegundoByte.size() + 1);
    EXPECT_EQ(hastaElSegundoByte,
              Trafico(placa.accesos.begin(), placa.accesos.begin() + hastaElSegundoByte.size()));
    unsigned long long polls = placa.accesos.size() - hastaElSegundoByte.size();
    for (std::size_t i = hastaElSegundoByte.size(); i < placa.accesos.size(); ++i)
        EXPECT_EQ((AccesoVME{'R', CON, 0x40}), placa.accesos[i]);
    EXPECT_GE(polls, 3000u) << "the SI limit is 0.3 s";
    EXPECT_LE(polls, 3003u) << "the SI limit is 0.3 s";
    EXPECT_EQ(1u + 3u + polls - 1u, sleeps.sleeps());
    EXPECT_EQ(700u + 100u * (3u + polls - 1u), sleeps.microseconds());
}

// A board whose process stops for a while (Ctrl-Z, a paused virtual machine)
// right after one of its register reads has been answered: on the virtual
// clock, the pause passes at once.
class PlacaQueSePausa : public FakeVMEMaster {
public:
    PlacaQueSePausa(std::size_t acceso, std::uint64_t microsegundos)
        : accesoPausado(acceso), pausa(microsegundos) {}

    void readVME(std::string vmeAdd, unsigned char *byte) override {
        FakeVMEMaster::readVME(vmeAdd, byte);
        if (accesos.size() == accesoPausado + 1)
            VirtualClock::pause(pausa);
    }

private:
    std::size_t accesoPausado;
    std::uint64_t pausa;
};

// The first poll of the START answers "no SI yet" just before a pause longer
// than the SI limit; when the process goes on, SI has long been set.
TEST(PCA9564PauseTest, SISetDuringAPauseIsNoTimeout) {
    VirtualClock virtualClock;
    PlacaQueSePausa placa(2, 400000);
    PCA9564 pca(placa);
    pca.setControlRegItem(CON);
    pca.setStatusRegItem(STA);
    pca.setDataRegItem(DAT);
    placa.answer(CON, 0x40);
    placa.byDefault(CON, SI_SET);
    placa.answers(STA, {0x08, 0x18, 0x28, 0xF8});
    unsigned char dato = 0x5A;
    SleepCounter sleeps;

    pca.writeI2CBytes(SLAVE, &dato, 1);

    Trafico startConPausa = {
        {'W', CON, 0x60}, {'R', CON, 0x40}, {'R', CON, SI_SET}, {'R', STA, 0x08}};
    EXPECT_EQ(enable() + startConPausa + sendByte(0x30, 0x18) + sendByte(0x5A, 0x28) + stop(0xF8),
              placa.accesos);
    EXPECT_EQ(1u + 3u, sleeps.sleeps()) << "the look after the limit does not sleep";
}

unsigned char probeStatus(unsigned int a) {
    return (a == 0x18 || a == 0x4C) ? 0x40 : 0x48;
}

TEST_F(PCA9564Test, ScanListsTheRespondingAddressesInOrder) {
    for (unsigned int a = 0; a < 128; ++a)
        placa.answers(STA, {0x08, probeStatus(a), 0xF8});
    unsigned char lista[128];
    for (unsigned char &entrada : lista)
        entrada = 0xEE;

    pca.testI2CSlaves(lista, 123456);

    EXPECT_EQ(0x18, lista[0]);
    EXPECT_EQ(0x4C, lista[1]);
    for (unsigned int i = 2; i < 128; ++i)
        EXPECT_EQ(0xEE, lista[i]) << i;
    Trafico esperado = enable();
    for (unsigned int a = 0; a < 128; ++a)
        esperado = esperado + start(0x08) +
                   sendByte(static_cast<unsigned char>(a * 2 + 1), probeStatus(a)) + stop(0xF8);
    EXPECT_EQ(esperado, placa.accesos);
}

TEST_F(PCA9564Test, BoardFailurePassesThroughUnchanged) {
    placa.answers(STA, {0x08, 0x18});
    placa.failAt(9); // the data byte written to the data register
    unsigned char byte = 0x42;

    EXPECT_EQ(FakeVMEMaster::FAULT().getMensaje(),
              thrownText([&] { pca.writeI2CBytes(SLAVE, &byte, 1); }));
    EXPECT_EQ(9u, placa.accesos.size());
}

TEST_F(PCA9564Test, LogsEntryAndExitAtInfoLevel) {
    TraceCapture trazas(Logger::LOG_LEVEL_TRACE);
    placa.answers(STA, {0x08, 0x40, 0xF8, 0x08, 0x18, 0xF8, 0x08, 0x20});
    pca.readI2CBytes(SLAVE, nullptr, 0);
    pca.writeI2CBytes(SLAVE, nullptr, 0);
    EXPECT_THROW(pca.writeI2CBytes(SLAVE, nullptr, 0), TesmarZEB::ZEBException);
    { PCA9564 otro(placa); }

    EXPECT_EQ(
        (std::vector<std::string>{
            "[INFO] PCA9564: Entramos en readI2CBytes", "[INFO] PCA9564: Salimos de readI2CBytes",
            "[INFO] PCA9564: Entramos en writeI2CBytes", "[INFO] PCA9564: Salimos de writeI2CBytes",
            "[INFO] PCA9564: Entramos en writeI2CBytes", "[INFO] Creamos un PCA9564",
            "[INFO] Destruimos un PCA9564"}),
        trazas.lines());
}

TEST_F(PCA9564Test, ScanLogsEntryAndExit) {
    for (unsigned int a = 0; a < 128; ++a)
        placa.answers(STA, {0x08, 0x48, 0xF8});
    unsigned char lista[128] = {};
    TraceCapture trazas(Logger::LOG_LEVEL_INFO);
    pca.testI2CSlaves(lista, 0);
    EXPECT_EQ((std::vector<std::string>{"[INFO] PCA9564: Entramos en testI2CSlaves",
                                        "[INFO] PCA9564: Salimos de testI2CSlaves"}),
              trazas.lines());
}

} // namespace
