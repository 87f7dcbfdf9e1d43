#include "vme/module/vmedevice.h"

#include "foundation/logger.h"
#include "vme/vmedevicecore.h"

namespace TesmarZEB {

VMEDevice::VMEDevice(I_ConfigTree &configTree, int VMEBaseAddress, int count, char space, int image,
                     int bus)
    : VMEBaseAddress(0),
      vmeController(static_cast<unsigned int>(VMEBaseAddress), count, space, image, bus),
      configTree(configTree) {
    logger().info("Creamos un VMEDevice");
    this->VMEBaseAddress = VMEBaseAddress;
}

VMEDevice::~VMEDevice() {
    logger().info("Destruimos un VMEDevice");
}

int VMEDevice::convertAddress2MERSA(std::string VMEAddressOffset) {
    return vmedevicecore::convert(configTree, VMEAddressOffset, VMEBaseAddress,
                                  "VMEDevice::convertAddress2MERSA: convertimos offset: ");
}

void VMEDevice::write(std::string offset, unsigned long valor) {
    vmedevicecore::write(vmeController, offset, valor,
                         [this](const std::string &name) { return convertAddress2MERSA(name); });
}

void VMEDevice::read(std::string offset, unsigned long *valor) {
    vmedevicecore::read(vmeController, offset, valor,
                        [this](const std::string &name) { return convertAddress2MERSA(name); });
}

} // namespace TesmarZEB
