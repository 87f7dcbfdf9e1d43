#include "boards/nuvcard.h"

#include "boards/monitorchain.h"

namespace TesmarZEB {

// Unlike the readout board, an unknown sensor is not read like sensor 0: it
// keeps sensor 0's channel but measures VAD.
const monitorchain::Wiring NUV = {{"NUVCard", "NUVPCACONTROL", "NUVPCADATA", "NUVPCASTATUS"},
                                  {{true, DS2482::CH1}, {false, DS2482::CH0}, {true, DS2482::CH2}},
                                  {false, DS2482::CH1}};

NUVCard::NUVCard(I_VMEDevice &device)
    : device(device), nuvPCA9564(*this), nuvDS2482(nuvPCA9564), nuvDS2438(nuvDS2482) {
    monitorchain::connect(NUV, nuvPCA9564, nuvDS2482);
}

NUVCard::~NUVCard() {
    monitorchain::disconnect(NUV);
}

void NUVCard::writeVME(std::string vmeAdd, unsigned char byte) {
    monitorchain::writeByte(NUV, device, std::move(vmeAdd), byte);
}

void NUVCard::readVME(std::string vmeAdd, unsigned char *byte) {
    monitorchain::readByte(NUV, device, std::move(vmeAdd), byte);
}

// The timing board's monitors are always powered: nothing to do first.
void NUVCard::getTempVoltCurr(SENSORS_ID sensor, float *temp, float *volt, float *current) {
    monitorchain::readTempVoltCurr(NUV, monitorchain::nothing, sensor, nuvDS2482, nuvDS2438, temp,
                                   volt, current);
}

unsigned long NUVCard::getSensorElapsedTime(SENSORS_ID sensor) {
    return monitorchain::readElapsedTime(NUV, monitorchain::nothing, sensor, nuvDS2482, nuvDS2438);
}

} // namespace TesmarZEB
