#ifndef TESMARZEB_I_I2CMASTER_H
#define TESMARZEB_I_I2CMASTER_H

namespace TesmarZEB {

// A master of one I2C bus: whole transactions with one slave, addressed by its
// 7-bit address. Failures are thrown as ZEBException, never returned.
class I_I2CMaster {
public:
    virtual ~I_I2CMaster() {}
    virtual void readI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                              unsigned int bytesNumber) = 0;
    virtual void writeI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                               unsigned int bytesNumber) = 0;
};

} // namespace TesmarZEB

#endif
