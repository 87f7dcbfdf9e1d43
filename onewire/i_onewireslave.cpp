#include "onewire/i_onewireslave.h"

namespace TesmarZEB {

I_OneWireSlave::I_OneWireSlave(I_OneWireMaster &master) : master1W(master) {}

I_OneWireSlave::~I_OneWireSlave() {}

} // namespace TesmarZEB
