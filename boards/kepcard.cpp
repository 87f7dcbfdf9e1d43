#include "boards/kepcard.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"

namespace TesmarZEB {

namespace {

const char *const REG_CONTROL = "KEPPCACONTROL";
const char *const REG_DATA = "KEPPCADATA";
const char *const REG_STATUS = "KEPPCASTATUS";
const char *const REG_HABILITACION = "KEPGOLQPLL";
const unsigned char DIRECCION_DS2482 = 0x18;
const float RESISTENCIA_SENSOR = 5100.0f;

// Where each supply monitor of the board is wired.
struct Conexion {
    bool entradaVDD;
    DS2482::CHANNEL_CODES canal;
};

Conexion conexion(KEPCard::SENSORS_ID sensor) {
    switch (sensor) {
    case KEPCard::SENSID3_3:
        return {true, DS2482::CH2};
    case KEPCard::SENSID1_8:
        return {false, DS2482::CH3};
    case KEPCard::SENSID5:
    default:
        return {false, DS2482::CH1};
    }
}

} // namespace

KEPCard::KEPCard(I_VMEDevice &device)
    : device(device), kepPCA9564(*this), kepDS2482(kepPCA9564), kepDS2438(kepDS2482) {
    logger().info("Creamos un objeto KEPCard");
    kepPCA9564.setControlRegItem(REG_CONTROL);
    kepPCA9564.setDataRegItem(REG_DATA);
    kepPCA9564.setStatusRegItem(REG_STATUS);
    kepDS2482.setI2CSlaveAddress(DIRECCION_DS2482);
}

KEPCard::~KEPCard() {
    logger().info("Destruimos un objeto KEPCard");
}

void KEPCard::writeVME(std::string vmeAdd, unsigned char byte) {
    device.write(vmeAdd, static_cast<unsigned long>(byte));
    if (traceOn())
        logger().trace(
            NString("KEPCard.writeVME: byte escrito->").nAppend("%#X", static_cast<int>(byte)));
}

void KEPCard::readVME(std::string vmeAdd, unsigned char *byte) {
    unsigned long valor = 0;
    device.read(vmeAdd, &valor);
    *byte = static_cast<unsigned char>(valor & 0xFFu);
    if (traceOn())
        logger().trace(
            NString("KEPCard.readVME: byte leido->").nAppend("%#X", static_cast<int>(*byte)));
}

void KEPCard::habilitarSensores() {
    logger().info("KEPCard: Entramos en habilitarSensores");
    unsigned char registro = 0;
    readVME(REG_HABILITACION, &registro);
    // Bit 1 powers the monitors; bit 0 must be clear for them to answer.
    registro = static_cast<unsigned char>((registro & 0xFEu) | 0x02u);
    writeVME(REG_HABILITACION, registro);
    logger().info("KEPCard: Salimos de habilitarSensores");
}

void KEPCard::getTempVoltCurr(SENSORS_ID sensor, float *temp, float *volt, float *current) {
    logger().info("KEPCard: Entramos en getTempVoltCurr");
    habilitarSensores();
    kepDS2438.setSensorResistance(RESISTENCIA_SENSOR);
    Conexion c = conexion(sensor);
    // The input choice is written to the chip inside the reading, after the
    // channel is selected, so it reaches the right chip.
    if (c.entradaVDD)
        kepDS2438.selectVDDInput();
    else
        kepDS2438.selectVADInput();
    kepDS2482.setChannel(c.canal);
    kepDS2438.getTempVoltCurr(temp, volt, current);
    logger().info("KEPCard: Salimos de getTempVoltCurr");
}

unsigned long KEPCard::getSensorElapsedTime(SENSORS_ID sensor) {
    logger().info("KEPCard: Entramos en getSensorElapsedTime");
    unsigned long time = 0;
    habilitarSensores();
    kepDS2482.setChannel(conexion(sensor).canal);
    time = kepDS2438.getElapsedTime();
    logger().info("KEPCard: Salimos de getSensorElapsedTime");
    return time;
}

} // namespace TesmarZEB
