#ifndef TESMARZEB_NUVCARD_H
#define TESMARZEB_NUVCARD_H

#include "i2c/pca9564.h"
#include "onewire/ds2438.h"
#include "onewire/ds2482.h"
#include "vme/i_vmedevice.h"
#include "vme/i_vmemaster.h"

#include <string>

namespace TesmarZEB {

// Timing board: the same monitor chain as the readout board, other register
// names and wiring, and no sensor-enable register.
class NUVCard : public I_VMEMaster {
public:
    enum SENSORS_ID { SENSIDVME5 = 0, SENSIDVME3_3 = 1, SENSIDTTC = 2 };

    explicit NUVCard(I_VMEDevice &device);
    ~NUVCard() override;

    NUVCard(const NUVCard &) = delete;
    NUVCard &operator=(const NUVCard &) = delete;

    void writeVME(std::string vmeAdd, unsigned char byte) override;
    void readVME(std::string vmeAdd, unsigned char *byte) override;

    void getTempVoltCurr(SENSORS_ID sensor, float *temp, float *volt, float *current);
    unsigned long getSensorElapsedTime(SENSORS_ID sensor);

private:
    I_VMEDevice &device;
    PCA9564 nuvPCA9564;
    DS2482 nuvDS2482;
    DS2438 nuvDS2438;
};

} // namespace TesmarZEB

#endif
