#include "boards/nuvcard.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"

namespace TesmarZEB {

namespace {

const char *const REG_CONTROL = "NUVPCACONTROL";
const char *const REG_DATA = "NUVPCADATA";
const char *const REG_STATUS = "NUVPCASTATUS";
const unsigned char DIRECCION_DS2482 = 0x18;
const float RESISTENCIA_SENSOR = 5100.0f;

struct Conexion {
    bool entradaVDD;
    DS2482::CHANNEL_CODES canal;
};

// Unlike the readout board, an unknown sensor is not read like sensor 0: it
// keeps sensor 0's channel but measures VAD.
Conexion conexion(NUVCard::SENSORS_ID sensor) {
    switch (sensor) {
    case NUVCard::SENSIDVME5:
        return {true, DS2482::CH1};
    case NUVCard::SENSIDVME3_3:
        return {false, DS2482::CH0};
    case NUVCard::SENSIDTTC:
        return {true, DS2482::CH2};
    default:
        return {false, DS2482::CH1};
    }
}

} // namespace

NUVCard::NUVCard(I_VMEDevice &device)
    : device(device), nuvPCA9564(*this), nuvDS2482(nuvPCA9564), nuvDS2438(nuvDS2482) {
    logger().info("Creamos un objeto NUVCard");
    nuvPCA9564.setControlRegItem(REG_CONTROL);
    nuvPCA9564.setDataRegItem(REG_DATA);
    nuvPCA9564.setStatusRegItem(REG_STATUS);
    nuvDS2482.setI2CSlaveAddress(DIRECCION_DS2482);
}

NUVCard::~NUVCard() {
    logger().info("Destruimos un objeto NUVCard");
}

void NUVCard::writeVME(std::string vmeAdd, unsigned char byte) {
    device.write(vmeAdd, static_cast<unsigned long>(byte));
    if (traceOn())
        logger().trace(
            NString("NUVCard.writeVME: byte escrito->").nAppend("%#X", static_cast<int>(byte)));
}

void NUVCard::readVME(std::string vmeAdd, unsigned char *byte) {
    unsigned long valor = 0;
    device.read(vmeAdd, &valor);
    *byte = static_cast<unsigned char>(valor & 0xFFu);
    if (traceOn())
        logger().trace(
            NString("NUVCard.readVME: byte leido->").nAppend("%#X", static_cast<int>(*byte)));
}

void NUVCard::getTempVoltCurr(SENSORS_ID sensor, float *temp, float *volt, float *current) {
    logger().info("NUVCard: Entramos en getTempVoltCurr");
    nuvDS2438.setSensorResistance(RESISTENCIA_SENSOR);
    Conexion c = conexion(sensor);
    if (c.entradaVDD)
        nuvDS2438.selectVDDInput();
    else
        nuvDS2438.selectVADInput();
    nuvDS2482.setChannel(c.canal);
    nuvDS2438.getTempVoltCurr(temp, volt, current);
    logger().info("NUVCard: Salimos de getTempVoltCurr");
}

unsigned long NUVCard::getSensorElapsedTime(SENSORS_ID sensor) {
    logger().info("NUVCard: Entramos en getSensorElapsedTime");
    unsigned long time = 0;
    nuvDS2482.setChannel(conexion(sensor).canal);
    time = nuvDS2438.getElapsedTime();
    logger().info("NUVCard: Salimos de getSensorElapsedTime");
    return time;
}

} // namespace TesmarZEB
