#include "vme/module/vmedevice.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"

#include <cstdint>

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
    int offset = NString(configTree.getKeyValue(VMEAddressOffset)).convert2Int();
    if (traceOn())
        logger().trace(NString("VMEDevice::convertAddress2MERSA: convertimos offset: ")
                           .nAppend("%i", offset)
                           .sAppend(" y base: ")
                           .nAppend("%i", VMEBaseAddress));
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(offset) +
                                     static_cast<std::uint32_t>(VMEBaseAddress));
}

void VMEDevice::write(std::string offset, unsigned long valor) {
    if (traceOn())
        logger().trace(NString("VMEDevice.write: escribimos en address-> ")
                           .sAppend(offset)
                           .sAppend(" el valor: ")
                           .nAppend("%#X", valor));
    int address = convertAddress2MERSA(offset);
    vmeController.WriteWord(address, static_cast<unsigned short>(valor & 0xFFFFu));
}

void VMEDevice::read(std::string offset, unsigned long *valor) {
    if (traceOn())
        logger().trace(NString("VMEDevice.read: leemos del address-> ").sAppend(offset));
    int address = convertAddress2MERSA(offset);
    unsigned short palabra = vmeController.ReadWord(address);
    *valor = palabra;
}

} // namespace TesmarZEB
