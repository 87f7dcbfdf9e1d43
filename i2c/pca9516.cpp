#include "i2c/pca9516.h"

#include "foundation/logger.h"

namespace TesmarZEB {

PCA9516::PCA9516(I_I2CMaster &master) : I_I2CMaster(), I_I2CSlave(master) {}

PCA9516::PCA9516(PCA9516 &upstream) : PCA9516(static_cast<I_I2CMaster &>(upstream)) {}

PCA9516::~PCA9516() {}

void PCA9516::readI2CBytes(unsigned char slaveAdd, unsigned char *datos, unsigned int bytesNumber) {
    logger().info("PCA9516: Entramos en readI2CBytes");
    masterI2C.readI2CBytes(slaveAdd, datos, bytesNumber);
    logger().info("PCA9516: Salimos de readI2CBytes");
}

void PCA9516::writeI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                            unsigned int bytesNumber) {
    logger().info("PCA9516: Entramos en writeI2CBytes");
    masterI2C.writeI2CBytes(slaveAdd, datos, bytesNumber);
    logger().info("PCA9516: Salimos de writeI2CBytes");
}

} // namespace TesmarZEB
