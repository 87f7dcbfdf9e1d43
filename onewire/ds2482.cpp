#include "onewire/ds2482.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"
#include "foundation/zebexception.h"

namespace TesmarZEB {

namespace {

// Bridge commands.
const unsigned char CMD_CHANNEL_SELECT = 0xC3;
const unsigned char CMD_1WIRE_RESET = 0xB4;
const unsigned char CMD_1WIRE_WRITE_BYTE = 0xA5;
const unsigned char CMD_1WIRE_READ_BYTE = 0x96;
const unsigned char CMD_1WIRE_SINGLE_BIT = 0x87;
const unsigned char CMD_SET_READ_POINTER = 0xE1;

// Read pointer codes.
const unsigned char PTR_STATUS = 0xF0;
const unsigned char PTR_READ_DATA = 0xE1;

// Status register bits.
const unsigned char STATUS_1WB = 0x01;
const unsigned char STATUS_SBR = 0x20;

// The slot is driven from bit 7 of the parameter.
const unsigned char BIT_ONE = 0x80;
const unsigned char BIT_ZERO = 0x00;

const unsigned long BUSY_POLL_US = 500;
const long BUSY_TIMEOUT_US = 3000000;
const int CODIGO_TIMEOUT = 1000;
const int CODIGO_CANAL = 2;

struct CanalRespuesta {
    DS2482::CHANNEL_CODES canal;
    unsigned char readBack;
};

// What the channel selection register reads after each channel is selected.
const CanalRespuesta READ_BACK[] = {{DS2482::CH0, 0xB8}, {DS2482::CH1, 0xB1}, {DS2482::CH2, 0xAA},
                                    {DS2482::CH3, 0xA3}, {DS2482::CH4, 0x9C}, {DS2482::CH5, 0x95},
                                    {DS2482::CH6, 0x8E}, {DS2482::CH7, 0x87}};

// False for a code that names no channel: such a code is not checked.
bool readBackCode(DS2482::CHANNEL_CODES canal, unsigned char &readBack) {
    for (const CanalRespuesta &entrada : READ_BACK) {
        if (entrada.canal == canal) {
            readBack = entrada.readBack;
            return true;
        }
    }
    return false;
}

} // namespace

DS2482::DS2482(I_I2CMaster &master) : I_OneWireMaster(), I_I2CSlave(master), currentChannel(CH0) {
    logger().info("Creamos un objeto DS2482");
}

DS2482::~DS2482() {
    logger().info("Destruimos un objeto DS2482");
}

bool DS2482::singleBit1WRead() {
    return singleBitOperation(true);
}

void DS2482::singleBit1WWrite(bool bitValue) {
    singleBitOperation(bitValue);
}

unsigned char DS2482::read1WByte() {
    logger().info("DS2482: Entramos en read1WByte");
    sendCommand(CMD_1WIRE_READ_BYTE);
    waitUntil_1W_Stop();
    logger().debug("DS2482: Enviado comando READ_BYTE");
    setReadPointer(PTR_READ_DATA);
    logger().debug("DS2482: Enviado comando SET_READPOINTER");
    unsigned char byte = readRegister();
    logger().info("DS2482: Salimos de read1WByte");
    return byte;
}

void DS2482::write1WByte(unsigned char byte) {
    logger().info("DS2482: Entramos en write1WByte");
    sendCommand(CMD_1WIRE_WRITE_BYTE, byte);
    waitUntil_1W_Stop();
    logger().debug("DS2482: Enviado comando WRITE_BYTE");
}

// The presence pulse is not looked at: an empty channel is not an error here.
void DS2482::reset1W() {
    sendCommand(CMD_1WIRE_RESET);
    waitUntil_1W_Stop();
    logger().debug("DS2482: Enviado comando RESET_1W");
}

void DS2482::setChannel(CHANNEL_CODES dato) {
    logger().info("DS2482: Entramos en setChannel");
    sendCommand(CMD_CHANNEL_SELECT, static_cast<unsigned char>(dato));
    unsigned char respuesta = readRegister();
    unsigned char esperada = 0;
    if (readBackCode(dato, esperada) && respuesta != esperada) {
        NString mensaje("No se puede fijar el canal elegido (");
        mensaje.nAppend("%#X", static_cast<int>(dato))
            .sAppend("). Respuesta: ")
            .nAppend("%#X", static_cast<int>(respuesta));
        throw ZEBException("DS2482::setCurrentChannel", std::move(mensaje), CODIGO_CANAL);
    }
    currentChannel = dato;
    logger().info("DS2482: Salimos de setChannel");
}

unsigned int DS2482::getChannel() const {
    return static_cast<unsigned int>(currentChannel);
}

// The read pointer is set once: the status register is read again on every
// poll. The last poll is followed by a sleep too, so even an idle bridge
// costs one sleep. A pause of the process (Ctrl-Z, a stopped virtual machine)
// or a step of the wall clock can pass the limit while the bridge is idle:
// an idle answer always ends the wait, and the limit is believed only after
// one more look at the bridge.
void DS2482::waitUntil_1W_Stop() {
    logger().info("DS2482: Entramos en waitUntil_1W_Stop");
    setReadPointer(PTR_STATUS);
    timeval inicio;
    tiempoAuxiliar.getActualTime(&inicio);
    for (;;) {
        unsigned char status = readRegister();
        TimeGeneral::sleepMicroseconds(BUSY_POLL_US);
        if (!(status & STATUS_1WB))
            break;
        if (tiempoAuxiliar.utimeElapsed(&inicio) > BUSY_TIMEOUT_US) {
            if (readRegister() & STATUS_1WB)
                throw ZEBException("DS2482::waitUntil_1W_Stop", "Timeout", CODIGO_TIMEOUT);
            break;
        }
    }
    logger().info("DS2482: Salimos de waitUntil_1W_Stop");
}

bool DS2482::singleBitOperation(bool bitValue) {
    logger().info("DS2482: Entramos en singleBitOperation");
    sendCommand(CMD_1WIRE_SINGLE_BIT, bitValue ? BIT_ONE : BIT_ZERO);
    waitUntil_1W_Stop();
    logger().debug("DS2482: Enviado comando SINGLEBIT_OPER");
    setReadPointer(PTR_STATUS);
    unsigned char status = readRegister();
    logger().info("DS2482: Salimos de singleBitOperation");
    return (status & STATUS_SBR) != 0;
}

void DS2482::sendCommand(unsigned char command) {
    unsigned char bytes[1] = {command};
    masterI2C.writeI2CBytes(slaveI2COwnAddress, bytes, 1);
}

void DS2482::sendCommand(unsigned char command, unsigned char parameter) {
    unsigned char bytes[2] = {command, parameter};
    masterI2C.writeI2CBytes(slaveI2COwnAddress, bytes, 2);
}

void DS2482::setReadPointer(unsigned char registro) {
    sendCommand(CMD_SET_READ_POINTER, registro);
}

// Returns whatever register the read pointer selects.
unsigned char DS2482::readRegister() {
    unsigned char byte = 0;
    masterI2C.readI2CBytes(slaveI2COwnAddress, &byte, 1);
    return byte;
}

} // namespace TesmarZEB
