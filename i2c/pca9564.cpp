#include "i2c/pca9564.h"

#include "foundation/logger.h"
#include "foundation/zebexception.h"

#include <cstdint>

namespace TesmarZEB {

namespace {

// I2CCON bits.
const unsigned char CON_AA = 0x80;
const unsigned char CON_ENSIO = 0x40;
const unsigned char CON_STA = 0x20;
const unsigned char CON_STO = 0x10;
const unsigned char CON_SI = 0x08;

// I2CSTA master state codes.
const unsigned char STA_START = 0x08;
const unsigned char STA_REPEATED_START = 0x10;
const unsigned char STA_SLA_W_ACK = 0x18;
const unsigned char STA_DATA_W_ACK = 0x28;
const unsigned char STA_SLA_R_ACK = 0x40;
const unsigned char STA_IDLE = 0xF8;

// The oscillator needs about 500 us after ENSIO is first set; "about" is all
// the chip promises, so the wait keeps a margin of 200 us over it.
const unsigned long OSCILLATOR_START_US = 700;
const unsigned long SI_POLL_US = 100;
const long SI_TIMEOUT_US = 300000;
const int CODIGO_TIMEOUT = 1000;

const char *const MSG_START = "No es posible un START";
const char *const MSG_NO_SLAVE = "Error, ning\xFAn esclavo responde a la direccion enviada";
const char *const MSG_BYTE = "Error, casque en el env\xEDo de un byte";
const char *const MSG_STOP = "Error, fallo al enviar la se\xF1"
                             "al de STOP";

// The read/write bit takes bit 0, so bit 7 of the address falls off.
unsigned char addressByte(unsigned char slaveAdd, bool lectura) {
    std::uint32_t byte = (static_cast<std::uint32_t>(slaveAdd) << 1) | (lectura ? 1u : 0u);
    return static_cast<unsigned char>(byte & 0xFFu);
}

} // namespace

PCA9564::PCA9564(I_VMEMaster &master)
    : I_I2CMaster(), I_VMESlave(master), sioStarted(false), frecuency(0) {
    logger().info("Creamos un PCA9564");
}

PCA9564::~PCA9564() {
    logger().info("Destruimos un PCA9564");
}

void PCA9564::readI2CBytes(unsigned char slaveAdd, unsigned char *datos, unsigned int bytesNumber) {
    const char *const metodo = "PCA9564::readI2CBytes";
    logger().info("PCA9564: Entramos en readI2CBytes");
    enableSerialInterface();
    sendStart(metodo);
    unsigned char status = transmitByte(addressByte(slaveAdd, true));
    if (status != STA_SLA_R_ACK)
        throw ZEBException(metodo, MSG_NO_SLAVE, status);
    // Only the last byte goes unacknowledged, telling the slave to let go.
    for (unsigned int i = 0; i < bytesNumber; ++i)
        datos[i] = receiveByte(i + 1 < bytesNumber);
    sendStop(metodo);
    logger().info("PCA9564: Salimos de readI2CBytes");
}

void PCA9564::writeI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                            unsigned int bytesNumber) {
    const char *const metodo = "PCA9564::writeI2CBytes";
    logger().info("PCA9564: Entramos en writeI2CBytes");
    enableSerialInterface();
    sendStart(metodo);
    unsigned char status = transmitByte(addressByte(slaveAdd, false));
    if (status != STA_SLA_W_ACK)
        throw ZEBException(metodo, MSG_NO_SLAVE, status);
    for (unsigned int i = 0; i < bytesNumber; ++i) {
        status = transmitByte(datos[i]);
        if (status != STA_DATA_W_ACK)
            throw ZEBException(metodo, MSG_BYTE, status);
    }
    sendStop(metodo);
    logger().info("PCA9564: Salimos de writeI2CBytes");
}

void PCA9564::testI2CSlaves(unsigned char *lista, unsigned long /*demora*/) {
    const char *const metodo = "PCA9564::testI2CSlaves";
    logger().info("PCA9564: Entramos en testI2CSlaves");
    unsigned int indice = 0;
    enableSerialInterface();
    for (unsigned int direccion = 0; direccion < 128; ++direccion) {
        sendStart(metodo);
        unsigned char add = static_cast<unsigned char>(direccion);
        // A NACK here only means that nobody lives at this address.
        if (transmitByte(addressByte(add, true)) == STA_SLA_R_ACK)
            lista[indice++] = add;
        sendStop(metodo);
    }
    logger().info("PCA9564: Salimos de testI2CSlaves");
}

void PCA9564::setControlRegItem(std::string item) {
    controlRegItem = std::move(item);
}
std::string PCA9564::getControlRegItem() {
    return controlRegItem;
}
void PCA9564::setStatusRegItem(std::string item) {
    statusRegItem = std::move(item);
}
std::string PCA9564::getStatusRegItem() {
    return statusRegItem;
}
void PCA9564::setDataRegItem(std::string item) {
    dataRegItem = std::move(item);
}
std::string PCA9564::getDataRegItem() {
    return dataRegItem;
}
void PCA9564::setOwnAddRegItem(std::string item) {
    ownAddRegItem = std::move(item);
}
std::string PCA9564::getOwnAddRegItem() {
    return ownAddRegItem;
}

// SI lives in I2CCON, not in I2CSTA. A pause of the process (Ctrl-Z, a
// stopped virtual machine) or a step of the wall clock can pass the limit
// while the chip is long done, so the limit is believed only after one more
// look at the chip.
void PCA9564::waitSI() {
    timeval inicio;
    tiempoAuxiliar.getActualTime(&inicio);
    for (;;) {
        if (tiempoAuxiliar.utimeElapsed(&inicio) > SI_TIMEOUT_US) {
            if (readControl() & CON_SI)
                return;
            throw ZEBException("PCA9564::waitSI", "TIMEOUT esperando el flag SI.", CODIGO_TIMEOUT);
        }
        TimeGeneral::sleepMicroseconds(SI_POLL_US);
        if (readControl() & CON_SI)
            return;
    }
}

void PCA9564::enableSerialInterface() {
    if (sioStarted)
        return;
    writeControl(CON_ENSIO);
    TimeGeneral::sleepMicroseconds(OSCILLATOR_START_US);
    sioStarted = true;
}

// A transfer abandoned earlier leaves the bus taken, so a repeated START is
// as good as a START.
void PCA9564::sendStart(const char *metodo) {
    writeControl(CON_ENSIO | CON_STA);
    waitSI();
    unsigned char status = readStatus();
    if (status != STA_START && status != STA_REPEATED_START)
        throw ZEBException(metodo, MSG_START, status);
}

// Sends the byte (address or data) and returns the state code it led to.
unsigned char PCA9564::transmitByte(unsigned char byte) {
    masterVME.writeVME(dataRegItem, byte);
    writeControl(CON_ENSIO);
    waitSI();
    return readStatus();
}

unsigned char PCA9564::receiveByte(bool acknowledge) {
    writeControl(acknowledge ? (CON_AA | CON_ENSIO) : CON_ENSIO);
    waitSI();
    unsigned char byte = 0;
    masterVME.readVME(dataRegItem, &byte);
    return byte;
}

// The STOP sets no SI: the chip goes back to idle on its own.
void PCA9564::sendStop(const char *metodo) {
    writeControl(CON_ENSIO | CON_STO);
    unsigned char status = readStatus();
    if (status != STA_IDLE)
        throw ZEBException(metodo, MSG_STOP, status);
}

void PCA9564::writeControl(unsigned char bits) {
    masterVME.writeVME(controlRegItem, static_cast<unsigned char>(bits | frecuency));
}

unsigned char PCA9564::readControl() {
    unsigned char valor = 0;
    masterVME.readVME(controlRegItem, &valor);
    return valor;
}

unsigned char PCA9564::readStatus() {
    unsigned char valor = 0;
    masterVME.readVME(statusRegItem, &valor);
    return valor;
}

} // namespace TesmarZEB
