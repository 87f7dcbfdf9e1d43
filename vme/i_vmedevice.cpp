#include "vme/i_vmedevice.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"

#include <cstdint>

namespace TesmarZEB {

I_VMEDevice::I_VMEDevice(I_ConfigTree &configTree, int addRelative)
    : VMEAddressRelative(addRelative), configTree(configTree) {}

I_VMEDevice::~I_VMEDevice() {}

void I_VMEDevice::setVMEAddRelative(int address) {
    VMEAddressRelative = address;
}

int I_VMEDevice::getVMEAddRelative() {
    return VMEAddressRelative;
}

int I_VMEDevice::convertAddress2MERSA(std::string VMEAddressOffset) {
    int offset = NString(configTree.getKeyValue(VMEAddressOffset)).convert2Int();
    if (traceOn())
        logger().trace(NString("I_VMEDevice::convertAddress2MERSA: convertimos offset: ")
                           .nAppend("%i", offset)
                           .sAppend(" y base: ")
                           .nAppend("%i", VMEAddressRelative));
    // Wraps like the controller's 32-bit int instead of overflowing.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) +
                                     static_cast<std::uint32_t>(VMEAddressRelative));
}

} // namespace TesmarZEB
