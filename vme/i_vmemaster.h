#ifndef TESMARZEB_I_VMEMASTER_H
#define TESMARZEB_I_VMEMASTER_H

#include <string>

namespace TesmarZEB {

// Byte access to named board registers, offered by a board to the chips on it.
class I_VMEMaster {
public:
    virtual ~I_VMEMaster() {}
    virtual void writeVME(std::string vmeAdd, unsigned char byte) = 0;
    virtual void readVME(std::string vmeAdd, unsigned char *byte) = 0;
};

} // namespace TesmarZEB

#endif
