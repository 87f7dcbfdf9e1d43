#ifndef TESMARZEB_MODULE_VMEDEVICE_H
#define TESMARZEB_MODULE_VMEDEVICE_H

#include "config/i_configtree.h"

#include <libvme.h>

#include <string>

namespace TesmarZEB {

// The VMEDevice delivered as an object module for other programs: it opens
// and owns a bus of its own, and a register's address is its configured
// offset + the base address (there is no board relative address).
class VMEDevice {
public:
    VMEDevice(I_ConfigTree &configTree, int VMEBaseAddress, int count, char space, int image,
              int bus);
    ~VMEDevice();

    VMEDevice(const VMEDevice &) = delete;
    VMEDevice &operator=(const VMEDevice &) = delete;

    void write(std::string offset, unsigned long valor);
    void read(std::string offset, unsigned long *valor);

private:
    int convertAddress2MERSA(std::string VMEAddressOffset);

    int VMEBaseAddress;
    VMEBus vmeController;
    I_ConfigTree &configTree;
};

} // namespace TesmarZEB

#endif
