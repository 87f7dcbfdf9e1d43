#include "vme/vmedevice.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"

#include <cstdint>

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
    std::uint32_t relativa = static_cast<std::uint32_t>(convertAddress2MERSA(offset));
    return static_cast<std::int32_t>(relativa + static_cast<std::uint32_t>(VMEBaseAddress));
}

void VMEDevice::write(std::string offset, unsigned long valor) {
    if (traceOn())
        logger().trace(NString("VMEDevice.write: escribimos en address-> ")
                           .sAppend(offset)
                           .sAppend(" el valor: ")
                           .nAppend("%#X", valor));
    int address = busAddress(offset);
    vmeController.WriteWord(address, static_cast<unsigned short>(valor & 0xFFFFu));
}

void VMEDevice::read(std::string offset, unsigned long *valor) {
    if (traceOn())
        logger().trace(NString("VMEDevice.read: leemos del address-> ").sAppend(offset));
    int address = busAddress(offset);
    unsigned short palabra = vmeController.ReadWord(address);
    *valor = palabra;
}

int VMEDevice::getVMEBaseAddress() {
    return VMEBaseAddress;
}

void VMEDevice::setVMEBaseAddress(int add) {
    VMEBaseAddress = add;
}

} // namespace TesmarZEB
