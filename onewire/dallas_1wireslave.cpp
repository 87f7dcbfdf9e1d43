#include "onewire/dallas_1wireslave.h"

#include "foundation/zebexception.h"

#include <cstdint>

namespace TesmarZEB {

namespace {

const unsigned char ROM_SKIP = 0xCC;
const unsigned char ROM_MATCH = 0x55;
const int ROM_BITS = 64;

} // namespace

Dallas_1WireSlave::Dallas_1WireSlave(I_OneWireMaster &master)
    : I_OneWireSlave(master), own1WROMAddress(0) {}

Dallas_1WireSlave::~Dallas_1WireSlave() {}

void Dallas_1WireSlave::setROMAddress(unsigned long add) {
    own1WROMAddress = add;
}

unsigned long Dallas_1WireSlave::getROMAddress() const {
    return own1WROMAddress;
}

void Dallas_1WireSlave::skipRom() {
    master1W.write1WByte(ROM_SKIP);
}

void Dallas_1WireSlave::matchRom(unsigned long slaveAdd) {
    master1W.write1WByte(ROM_MATCH);
    // The mask is as wide as unsigned long on the controller, 32 bits: once
    // it has shifted out, the upper slots go out as 0 on every build.
    std::uint32_t mascara = 1;
    for (int slot = 0; slot < ROM_BITS; ++slot) {
        master1W.singleBit1WWrite((slaveAdd & mascara) != 0);
        mascara <<= 1;
    }
    throw ZEBException("Dallas_1WireSlave::matchRom(void)",
                       "!! CAGADA: Metodo sin probar. Comenta la excepcion y pru\xE9"
                       "balo !!",
                       0);
}

} // namespace TesmarZEB
