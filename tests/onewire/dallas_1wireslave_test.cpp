#include "onewire/dallas_1wireslave.h"

#include "tests/onewire/fakeonewiremaster.h"
#include "tests/support/casename.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Opens the protected ROM commands to the tests.
class Esclavo : public TesmarZEB::Dallas_1WireSlave {
public:
    using Dallas_1WireSlave::Dallas_1WireSlave;
    using Dallas_1WireSlave::matchRom;
    using Dallas_1WireSlave::skipRom;
};

const char *const MATCH_METODO = "Dallas_1WireSlave::matchRom(void)";
const char *const MATCH_MENSAJE = "!! CAGADA: Metodo sin probar. Comenta la excepcion y pru\xE9"
                                  "balo !!";

TEST(Dallas1WireSlaveTest, RomAddressIsKeptWithoutBusTraffic) {
    FakeOneWireMaster bus;
    Esclavo esclavo(bus);
    EXPECT_EQ(0ul, esclavo.getROMAddress());
    esclavo.setROMAddress(0x12345678ul);
    EXPECT_EQ(0x12345678ul, esclavo.getROMAddress());
    EXPECT_TRUE(bus.operaciones.empty());
}

TEST(Dallas1WireSlaveTest, SkipRomIsOneByte) {
    FakeOneWireMaster bus;
    Esclavo esclavo(bus);
    esclavo.skipRom();
    EXPECT_EQ((std::vector<Operacion1W>{escribe(0xCC)}), bus.operaciones);
}

struct CasoMatch {
    const char *nombre;
    unsigned long direccion;
};

class MatchRomTest : public ::testing::TestWithParam<CasoMatch> {};

// The address goes out least significant bit first through a 32-bit mask:
// slots 32 to 63 carry 0 on the controller, and so on every build.
TEST_P(MatchRomTest, SendsTheCommandAnd64SlotsThenThrows) {
    FakeOneWireMaster bus;
    Esclavo esclavo(bus);

    EXPECT_EQ(exceptionText(MATCH_METODO, MATCH_MENSAJE, 0),
              thrownText([&] { esclavo.matchRom(GetParam().direccion); }));

    std::uint32_t bajos = static_cast<std::uint32_t>(GetParam().direccion);
    std::vector<Operacion1W> esperado{escribe(0x55)};
    for (int slot = 0; slot < 64; ++slot)
        esperado.push_back(bit(slot < 32 && ((bajos >> slot) & 1u)));
    EXPECT_EQ(esperado, bus.operaciones);
}

// The last address has bits above 32 where unsigned long is wider.
INSTANTIATE_TEST_SUITE_P(
    Addresses, MatchRomTest,
    ::testing::Values(CasoMatch{"lowest bit", 1ul}, CasoMatch{"zero", 0ul},
                      CasoMatch{"bit 31", 0x80000000ul}, CasoMatch{"all 32 bits", 0xFFFFFFFFul},
                      CasoMatch{"bits above 32 dropped",
                                static_cast<unsigned long>(0xA5A5A5A5F0F0F00Full)}),
    ByName());

TEST(Dallas1WireSlaveTest, MasterFailureInMatchRomPassesThrough) {
    FakeOneWireMaster bus;
    bus.failAt(10);
    Esclavo esclavo(bus);
    EXPECT_EQ(FakeOneWireMaster::FAULT().getMensaje(), thrownText([&] { esclavo.matchRom(1); }));
    EXPECT_EQ(10u, bus.operaciones.size());
}

} // namespace
