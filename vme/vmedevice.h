#ifndef TESMARZEB_VMEDEVICE_H
#define TESMARZEB_VMEDEVICE_H

#include "vme/i_vmedevice.h"

#include <libvme.h>

#include <string>

namespace TesmarZEB {

// A board's registers on the crate's one shared bus: the address of a
// register is its configured offset + the board's relative address + the
// crate base address.
class VMEDevice : public I_VMEDevice {
public:
    VMEDevice(I_ConfigTree &configTree, VMEBus &vmeControl, int VMEBaseAddress, int addRelative);
    ~VMEDevice() override;

    void write(std::string offset, unsigned long valor) override;
    void read(std::string offset, unsigned long *valor) override;

    int getVMEBaseAddress();
    void setVMEBaseAddress(int add);

private:
    int busAddress(const std::string &offset);

    VMEBus &vmeController;
    int VMEBaseAddress;
};

} // namespace TesmarZEB

#endif
