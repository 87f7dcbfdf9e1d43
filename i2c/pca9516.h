#ifndef TESMARZEB_PCA9516_H
#define TESMARZEB_PCA9516_H

#include "i2c/i_i2cmaster.h"
#include "i2c/i_i2cslave.h"

namespace TesmarZEB {

// NXP PCA9516 hub: a buffered repeater with no address and no registers.
// Devices behind it see it as their master; it hands every transfer, as it
// is, to the master upstream.
class PCA9516 : public I_I2CMaster, public I_I2CSlave {
public:
    explicit PCA9516(I_I2CMaster &master);
    // A hub built on another hub chains to it. Without this the implicit copy
    // constructor would be chosen and the new hub would skip the upstream one.
    explicit PCA9516(PCA9516 &upstream);
    ~PCA9516() override;

    void readI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                      unsigned int bytesNumber) override;
    void writeI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                       unsigned int bytesNumber) override;
};

} // namespace TesmarZEB

#endif
