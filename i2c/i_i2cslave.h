#ifndef TESMARZEB_I_I2CSLAVE_H
#define TESMARZEB_I_I2CSLAVE_H

#include "i2c/i_i2cmaster.h"

namespace TesmarZEB {

// Base of a device on an I2C bus. The address is kept unshifted: the master
// adds the read/write bit.
class I_I2CSlave {
public:
    explicit I_I2CSlave(I_I2CMaster &master);
    virtual ~I_I2CSlave();

    void setI2CSlaveAddress(unsigned char add);
    unsigned char getI2CSlaveAddress() const;

protected:
    I_I2CMaster &masterI2C;
    unsigned char slaveI2COwnAddress;
};

} // namespace TesmarZEB

#endif
