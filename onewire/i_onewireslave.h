#ifndef TESMARZEB_I_ONEWIRESLAVE_H
#define TESMARZEB_I_ONEWIRESLAVE_H

#include "onewire/i_onewiremaster.h"

namespace TesmarZEB {

// Base of a device on a 1-Wire bus. The master is not owned and must outlive
// the device.
class I_OneWireSlave {
public:
    explicit I_OneWireSlave(I_OneWireMaster &master);
    virtual ~I_OneWireSlave();

protected:
    I_OneWireMaster &master1W;
};

} // namespace TesmarZEB

#endif
