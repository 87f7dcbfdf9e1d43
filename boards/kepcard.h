#ifndef TESMARZEB_KEPCARD_H
#define TESMARZEB_KEPCARD_H

#include "i2c/pca9564.h"
#include "onewire/ds2438.h"
#include "onewire/ds2482.h"
#include "vme/i_vmedevice.h"
#include "vme/i_vmemaster.h"

#include <string>

namespace TesmarZEB {

// Readout board: three DS2438 supply monitors on three channels of the
// board's DS2482, behind the board's PCA9564. One DS2438 driver serves the
// three chips; each reading selects the chip's input and channel first.
class KEPCard : public I_VMEMaster {
public:
    enum SENSORS_ID { SENSID5 = 0, SENSID3_3 = 1, SENSID1_8 = 2 };

    explicit KEPCard(I_VMEDevice &device);
    ~KEPCard() override;

    KEPCard(const KEPCard &) = delete;
    KEPCard &operator=(const KEPCard &) = delete;

    void writeVME(std::string vmeAdd, unsigned char byte) override;
    void readVME(std::string vmeAdd, unsigned char *byte) override;

    void habilitarSensores();
    void getTempVoltCurr(SENSORS_ID sensor, float *temp, float *volt, float *current);
    unsigned long getSensorElapsedTime(SENSORS_ID sensor);

private:
    I_VMEDevice &device;
    PCA9564 kepPCA9564;
    DS2482 kepDS2482;
    DS2438 kepDS2438;
};

} // namespace TesmarZEB

#endif
