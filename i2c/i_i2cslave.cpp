#include "i2c/i_i2cslave.h"

namespace TesmarZEB {

I_I2CSlave::I_I2CSlave(I_I2CMaster &master) : masterI2C(master), slaveI2COwnAddress(0) {}

I_I2CSlave::~I_I2CSlave() {}

void I_I2CSlave::setI2CSlaveAddress(unsigned char add) {
    slaveI2COwnAddress = add;
}

unsigned char I_I2CSlave::getI2CSlaveAddress() const {
    return slaveI2COwnAddress;
}

} // namespace TesmarZEB
