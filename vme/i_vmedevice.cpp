#include "vme/i_vmedevice.h"

#include "vme/vmedevicecore.h"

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
    return vmedevicecore::convert(configTree, VMEAddressOffset, VMEAddressRelative,
                                  "I_VMEDevice::convertAddress2MERSA: convertimos offset: ");
}

} // namespace TesmarZEB
