#include "i2c/pca9516.h"
#include "i2c/pca9564.h"

#include "tests/i2c/fakevmemaster.h"
#include "tests/support/fakei2cmaster.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TesmarZEB::Logger;
using TesmarZEB::PCA9516;

namespace {

TEST(PCA9516Test, ConstructionSendsAndLogsNothing) {
    FakeI2CMaster bus;
    TraceCapture trazas(Logger::LOG_LEVEL_TRACE);
    {
        PCA9516 hub(bus);
        EXPECT_EQ(0, hub.getI2CSlaveAddress());
    }
    EXPECT_TRUE(trazas.lines().empty());
    EXPECT_TRUE(bus.transactions.empty());
}

// One hub, and two in a row: the caller's address, buffer and count reach
// the upstream master untouched.
class PCA9516PassThroughTest : public ::testing::TestWithParam<int> {
protected:
    PCA9516PassThroughTest() : primero(bus), segundo(primero) {}
    TesmarZEB::I_I2CMaster &hub() {
        if (GetParam() == 1)
            return primero;
        return segundo;
    }

    FakeI2CMaster bus;
    PCA9516 primero;
    PCA9516 segundo;
};

TEST_P(PCA9516PassThroughTest, ReadReachesTheUpstreamMasterUnchanged) {
    bus.answers({0x11, 0x22, 0x33});
    unsigned char datos[3] = {};
    hub().readI2CBytes(0x98, datos, 3);

    EXPECT_EQ(datos, bus.lastBuffer);
    EXPECT_EQ(3u, bus.lastCount);
    ASSERT_EQ(1u, bus.transactions.size());
    EXPECT_EQ((I2CTransaction{'R', 0x98, {0x11, 0x22, 0x33}}), bus.transactions[0]);
}

TEST_P(PCA9516PassThroughTest, WriteReachesTheUpstreamMasterUnchanged) {
    unsigned char datos[2] = {0xC3, 0x87};
    hub().writeI2CBytes(0x18, datos, 2);

    EXPECT_EQ(datos, bus.lastBuffer);
    EXPECT_EQ(2u, bus.lastCount);
    ASSERT_EQ(1u, bus.transactions.size());
    EXPECT_EQ((I2CTransaction{'W', 0x18, {0xC3, 0x87}}), bus.transactions[0]);
}

TEST_P(PCA9516PassThroughTest, UpstreamFailurePassesThroughWithoutExitLine) {
    bus.failAt(0);
    TraceCapture trazas(Logger::LOG_LEVEL_INFO);
    unsigned char byte = 0;
    EXPECT_EQ(FakeI2CMaster::FAULT().getMensaje(),
              thrownText([&] { hub().writeI2CBytes(0x18, &byte, 1); }));
    std::vector<std::string> entradas(static_cast<std::size_t>(GetParam()),
                                      "[INFO] PCA9516: Entramos en writeI2CBytes");
    EXPECT_EQ(entradas, trazas.lines());
}

INSTANTIATE_TEST_SUITE_P(Hubs, PCA9516PassThroughTest, ::testing::Values(1, 2),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param == 1 ? std::string("one") : std::string("chained");
                         });

TEST(PCA9516Test, UpstreamLinesComeBetweenTheHubLines) {
    FakeVMEMaster placa;
    placa.byDefault("CON", 0x48);
    placa.answers("STA", {0x08, 0x40, 0xF8, 0x08, 0x18, 0xF8});
    TesmarZEB::PCA9564 pca(placa);
    pca.setControlRegItem("CON");
    pca.setStatusRegItem("STA");
    pca.setDataRegItem("DAT");
    PCA9516 hub(pca);
    TraceCapture trazas(Logger::LOG_LEVEL_INFO);

    hub.readI2CBytes(0x18, nullptr, 0);
    hub.writeI2CBytes(0x18, nullptr, 0);

    EXPECT_EQ(
        (std::vector<std::string>{
            "[INFO] PCA9516: Entramos en readI2CBytes", "[INFO] PCA9564: Entramos en readI2CBytes",
            "[INFO] PCA9564: Salimos de readI2CBytes", "[INFO] PCA9516: Salimos de readI2CBytes",
            "[INFO] PCA9516: Entramos en writeI2CBytes",
            "[INFO] PCA9564: Entramos en writeI2CBytes", "[INFO] PCA9564: Salimos de writeI2CBytes",
            "[INFO] PCA9516: Salimos de writeI2CBytes"}),
        trazas.lines());
}

} // namespace
