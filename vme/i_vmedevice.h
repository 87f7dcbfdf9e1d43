#ifndef TESMARZEB_I_VMEDEVICE_H
#define TESMARZEB_I_VMEDEVICE_H

#include "config/i_configtree.h"

#include <string>

namespace TesmarZEB {

// A board seen as named 16-bit registers; names resolve to offsets through the
// configuration tree and are placed at the board's relative address.
class I_VMEDevice {
public:
    I_VMEDevice(I_ConfigTree &configTree, int addRelative);
    virtual ~I_VMEDevice();

    virtual void write(std::string offset, unsigned long valor) = 0;
    virtual void read(std::string offset, unsigned long *valor) = 0;

    void setVMEAddRelative(int address);
    int getVMEAddRelative();

protected:
    int convertAddress2MERSA(std::string VMEAddressOffset);

    int VMEAddressRelative;
    I_ConfigTree &configTree;
};

} // namespace TesmarZEB

#endif
