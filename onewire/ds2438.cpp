#include "onewire/ds2438.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"
#include "foundation/timegeneral.h"

#include <cstdint>

namespace TesmarZEB {

namespace {

// Function commands.
const unsigned char CMD_CONVERT_T = 0x44;
const unsigned char CMD_CONVERT_V = 0xB4;
const unsigned char CMD_RECALL_MEMORY = 0xB8;
const unsigned char CMD_READ_SCRATCHPAD = 0xBE;
const unsigned char CMD_WRITE_SCRATCHPAD = 0x4E;
const unsigned char CMD_COPY_SCRATCHPAD = 0x48;

// Configuration byte bits.
const unsigned char CFG_IAD = 0x01;
const unsigned char CFG_AD = 0x08;

const unsigned int PAGE_STATUS = 0;
const unsigned int PAGE_ETM = 1;
const unsigned int PAGE_DATA_BYTES = 8;

// Page 0 and page 1 layout.
const unsigned int BYTE_TEMP_LSB = 1;
const unsigned int BYTE_TEMP_MSB = 2;
const unsigned int BYTE_VOLT_LSB = 3;
const unsigned int BYTE_VOLT_MSB = 4;
const unsigned int BYTE_CURR_LSB = 5;
const unsigned int BYTE_CURR_MSB = 6;
const unsigned int BYTE_ETM = 0;

// Each conversion takes up to 10 ms. The busy state is not polled, so one
// fixed sleep has to cover both, started back to back, on a slow chip too:
// 50 ms leaves more than twice their sum.
const unsigned long CONVERSION_US = 50000;

const float PRECISION_TEMP = 0.03125f;

void traceByte(const char *texto, unsigned char byte) {
    if (!traceOn())
        return;
    NString linea(texto);
    linea.nAppend("%#X", static_cast<int>(byte));
    logger().trace(std::move(linea));
}

void traceValue(const char *texto, float valor) {
    if (!traceOn())
        return;
    NString linea(texto);
    linea.nAppend("%f", valor);
    logger().trace(std::move(linea));
}

std::uint32_t word(unsigned char lsb, unsigned char msb) {
    return static_cast<std::uint32_t>(lsb) + (static_cast<std::uint32_t>(msb) << 8);
}

// 10 mV per step. The upper bits are used as read, not masked.
float voltageFromRegister(unsigned char lsb, unsigned char msb) {
    return static_cast<float>(word(lsb, msb) / 100.0);
}

// 13-bit two's complement, left-justified; the step below 1/32 degree is
// dropped with the three low bits.
float temperatureFromRegister(unsigned char lsb, unsigned char msb) {
    std::int32_t signTemp = (msb & 0x80) ? -1 : 1;
    std::uint32_t r = word(lsb, static_cast<unsigned char>(msb & 0x7F)) >> 3;
    if (signTemp < 0)
        r = (4096u - r) & 0xFFFu;
    return static_cast<float>(signTemp) * PRECISION_TEMP * static_cast<float>(r);
}

// The current register is a 16-bit two's complement number (the sign fills
// bits 10 to 15): a current flowing backwards must come out negative.
float currentFromRegister(unsigned char lsb, unsigned char msb, float sensorResistance) {
    std::int32_t registroIntensidad = static_cast<std::int32_t>(word(lsb, msb));
    if (registroIntensidad > 0x7FFF)
        registroIntensidad -= 0x10000;
    return static_cast<float>(registroIntensidad / (sensorResistance * 4096.0));
}

} // namespace

DS2438::DS2438(I_OneWireMaster &master)
    : Dallas_1WireSlave(master), sensorResistance(0.0f), bit_IAD(true), bit_AD(true),
      configChanged(true) {
    logger().info("Creamos un objeto DS2438");
    clearMemPageData();
}

DS2438::~DS2438() {
    logger().info("Destruimos un objeto DS2438");
}

// The outputs are written only once the page is in: a failed reading leaves
// the caller's values as they were.
void DS2438::getTempVoltCurr(float *temp, float *volt, float *curr) {
    logger().info("DS2438: Entramos en getTempVoltCurr");
    configDevice();
    sendFunction(CMD_CONVERT_T);
    logger().debug("DS2438: Enviado Conversi\xF3n de T.");
    sendFunction(CMD_CONVERT_V);
    logger().debug("DS2438: Enviado Conversi\xF3n de V.");
    TimeGeneral::sleepMicroseconds(CONVERSION_US);
    readPage(PAGE_STATUS);
    logger().debug("DS2438: Le\xED"
                   "da p\xE1gina de memoria.");
    convert(temp, volt, curr);
    logger().info("DS2438: Salimos de getTempVoltCurr");
}

unsigned long DS2438::getElapsedTime() {
    logger().info("DS2438: Entramos en getElapsedTime");
    clearMemPageData();
    readPage(PAGE_ETM);
    const unsigned char *etm = &paginaInterna.memPageData[BYTE_ETM];
    std::uint32_t time = word(etm[0], etm[1]) + (word(etm[2], etm[3]) << 16);
    logger().info("DS2438: Salimos de getElapsedTime");
    return time;
}

void DS2438::setSensorResistance(float dato) {
    sensorResistance = dato;
}

float DS2438::getSensorResistance() const {
    return sensorResistance;
}

void DS2438::enableCurrentAD() {
    bit_IAD = true;
    configChanged = true;
}

void DS2438::disableCurrentAD() {
    bit_IAD = false;
    configChanged = true;
}

void DS2438::selectVADInput() {
    bit_AD = false;
    configChanged = true;
}

void DS2438::selectVDDInput() {
    bit_AD = true;
    configChanged = true;
}

// Only the configuration byte is sent; a failure on the way leaves
// configChanged set so that the next reading tries again.
void DS2438::configDevice() {
    logger().info("DS2438: Entramos en configDevice");
    if (configChanged) {
        logger().info("DS2438: Procedemos a configurar");
        clearMemPageData();
        if (bit_IAD)
            paginaInterna.memPageData[0] |= CFG_IAD;
        if (bit_AD)
            paginaInterna.memPageData[0] |= CFG_AD;
        writeToPage(PAGE_STATUS, 1);
    }
    configChanged = false;
    logger().info("DS2438: Salimos de configDevice");
}

void DS2438::convert(float *temp, float *volt, float *curr) {
    logger().info("DS2438: Entramos en convert");
    const unsigned char *pagina = paginaInterna.memPageData;

    traceByte("DS2438: Valor de voltLSB->", pagina[BYTE_VOLT_LSB]);
    traceByte("DS2438: Valor de voltMSB->", pagina[BYTE_VOLT_MSB]);
    *volt = voltageFromRegister(pagina[BYTE_VOLT_LSB], pagina[BYTE_VOLT_MSB]);
    traceValue("DS2438: Valor calculado de volt->", *volt);

    *temp = temperatureFromRegister(pagina[BYTE_TEMP_LSB], pagina[BYTE_TEMP_MSB]);
    traceByte("DS2438: Valor de tempLSB->", pagina[BYTE_TEMP_LSB]);
    traceByte("DS2438: Valor de tempMSB->", pagina[BYTE_TEMP_MSB]);
    traceValue("DS2438: Valor calculado de temp->", *temp);

    *curr = currentFromRegister(pagina[BYTE_CURR_LSB], pagina[BYTE_CURR_MSB], sensorResistance);
    traceByte("DS2438: Valor de currLSB->", pagina[BYTE_CURR_LSB]);
    traceByte("DS2438: Valor de currMSB->", pagina[BYTE_CURR_MSB]);
    traceValue("DS2438: Valor calculado de curr->", *curr);

    logger().info("DS2438: Salimos de convert");
}

// Recall Memory brings the page into the scratchpad, which is then read with
// its CRC; the CRC is kept but not checked.
void DS2438::readPage(unsigned int pageNum) {
    logger().info("DS2438: Entramos en readPage");
    sendFunction(CMD_RECALL_MEMORY, pageNum);
    logger().debug("DS2438: Enviado orden RCLL_MEMPAGE");
    sendFunction(CMD_READ_SCRATCHPAD, pageNum);
    logger().debug("DS2438: Enviado orden RD_SCRPAGE");
    for (unsigned char &byte : paginaInterna.memPageData)
        byte = master1W.read1WByte();
    logger().info("DS2438: Salimos de readPage");
}

// A scratchpad page holds 8 bytes; more would run past the page.
void DS2438::writeToPage(unsigned int pageNum, unsigned int numberOfBytes) {
    logger().info("DS2438: Entramos en writeToPage");
    sendFunction(CMD_WRITE_SCRATCHPAD, pageNum);
    if (numberOfBytes > PAGE_DATA_BYTES)
        numberOfBytes = PAGE_DATA_BYTES;
    for (unsigned int i = 0; i < numberOfBytes; ++i)
        master1W.write1WByte(paginaInterna.memPageData[i]);
    sendFunction(CMD_COPY_SCRATCHPAD, pageNum);
    logger().info("DS2438: Salimos de writeToPage");
}

void DS2438::clearMemPageData() {
    for (unsigned char &byte : paginaInterna.memPageData)
        byte = 0;
}

// Every function command follows a reset and Skip ROM. Whether a chip
// answered the reset is not checked.
void DS2438::addressDevice() {
    master1W.reset1W();
    skipRom();
}

void DS2438::sendFunction(unsigned char command) {
    addressDevice();
    master1W.write1WByte(command);
}

void DS2438::sendFunction(unsigned char command, unsigned int pageNum) {
    sendFunction(command);
    master1W.write1WByte(static_cast<unsigned char>(pageNum & 0xFFu));
}

} // namespace TesmarZEB
