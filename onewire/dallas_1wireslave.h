#ifndef TESMARZEB_DALLAS_1WIRESLAVE_H
#define TESMARZEB_DALLAS_1WIRESLAVE_H

#include "onewire/i_onewireslave.h"

namespace TesmarZEB {

// The ROM commands that select a Dallas/Maxim device on the bus. The caller
// resets the bus before calling one of them.
class Dallas_1WireSlave : public I_OneWireSlave {
public:
    explicit Dallas_1WireSlave(I_OneWireMaster &master);
    ~Dallas_1WireSlave() override;

    void setROMAddress(unsigned long add);
    unsigned long getROMAddress() const;

protected:
    virtual void skipRom();
    // Never tried on hardware: it sends the command and the address, then
    // always throws.
    virtual void matchRom(unsigned long slaveAdd);

    unsigned long own1WROMAddress;
};

} // namespace TesmarZEB

#endif
