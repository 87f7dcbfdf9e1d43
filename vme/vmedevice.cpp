#include "vme/vmedevice.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"
#include "vme/vmedevicecore.h"

namespace TesmarZEB {

VMEDevice::VMEDevice(I_ConfigTree &configTree, VMEBus &vmeControl, int VMEBaseAddress,
                     int addRelative)
    : I_VMEDevice(configTree, addRelative), vmeController(vmeControl),
      VMEBaseAddress(VMEBaseAddress) {
    logger().info(NString("Creamos un VMEDevice. Base: ").nAppend("%i", VMEBaseAddress));
}

VMEDevice::~VMEDevice() {
    logger().info("Destruimos un VMEDevice");
}

int VMEDevice::busAddress(const std::string &offset) {
    return vmedevicecore::add(convertAddress2MERSA(offset), VMEBaseAddress);
}

void VMEDevice::write(std::string offset, unsigned long valor) {
    vmedevicecore::write(vmeController, offset, valor,
                         [this](const std::string &name) { return busAddress(name); });
}

void VMEDevice::read(std::string offset, unsigned long *valor) {
    vmedevicecore::read(vmeController, offset, valor,
                        [this](const std::string &name) { return busAddress(name); });
}

int VMEDevice::getVMEBaseAddress() {
    return VMEBaseAddress;
}

void VMEDevice::setVMEBaseAddress(int add) {
    VMEBaseAddress = add;
}

} // namespace TesmarZEB
