#include "boards/kepcard.h"

#include "boards/monitorchain.h"
#include "foundation/logger.h"

namespace TesmarZEB {

// An unknown sensor reads like the 5.0 V one.
const monitorchain::Wiring KEP = {{"KEPCard", "KEPPCACONTROL", "KEPPCADATA", "KEPPCASTATUS"},
                                  {{false, DS2482::CH1}, {true, DS2482::CH2}, {false, DS2482::CH3}},
                                  {false, DS2482::CH1}};

const char *const REG_HABILITACION = "KEPGOLQPLL";

KEPCard::KEPCard(I_VMEDevice &device)
    : device(device), kepPCA9564(*this), kepDS2482(kepPCA9564), kepDS2438(kepDS2482) {
    monitorchain::connect(KEP, kepPCA9564, kepDS2482);
}

KEPCard::~KEPCard() {
    monitorchain::disconnect(KEP);
}

// What the timing board lacks: the readout board powers its monitors only on
// request, before every reading.
void KEPCard::habilitarSensores() {
    logger().info("KEPCard: Entramos en habilitarSensores");
    unsigned char registro = 0;
    readVME(REG_HABILITACION, &registro);
    // Bit 1 powers the monitors; bit 0 must be clear for them to answer.
    registro = static_cast<unsigned char>((registro & 0xFEu) | 0x02u);
    writeVME(REG_HABILITACION, registro);
    logger().info("KEPCard: Salimos de habilitarSensores");
}

void KEPCard::writeVME(std::string vmeAdd, unsigned char byte) {
    monitorchain::writeByte(KEP, device, std::move(vmeAdd), byte);
}

void KEPCard::readVME(std::string vmeAdd, unsigned char *byte) {
    monitorchain::readByte(KEP, device, std::move(vmeAdd), byte);
}

void KEPCard::getTempVoltCurr(SENSORS_ID sensor, float *temp, float *volt, float *current) {
    monitorchain::readTempVoltCurr(
        KEP, [this] { habilitarSensores(); }, sensor, kepDS2482, kepDS2438, temp, volt, current);
}

unsigned long KEPCard::getSensorElapsedTime(SENSORS_ID sensor) {
    return monitorchain::readElapsedTime(
        KEP, [this] { habilitarSensores(); }, sensor, kepDS2482, kepDS2438);
}

} // namespace TesmarZEB
