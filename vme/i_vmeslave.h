#ifndef TESMARZEB_I_VMESLAVE_H
#define TESMARZEB_I_VMESLAVE_H

#include "vme/i_vmemaster.h"

namespace TesmarZEB {

// Base of a chip reached through the registers of a board.
class I_VMESlave {
public:
    explicit I_VMESlave(I_VMEMaster &master) : masterVME(master) {}
    virtual ~I_VMESlave() {}

protected:
    I_VMEMaster &masterVME;
};

} // namespace TesmarZEB

#endif
