#ifndef TESMARZEB_PCA9564_H
#define TESMARZEB_PCA9564_H

#include "foundation/timegeneral.h"
#include "i2c/i_i2cmaster.h"
#include "vme/i_vmeslave.h"

#include <string>

namespace TesmarZEB {

// NXP PCA9564 parallel-bus-to-I2C controller whose registers are registers of
// a VME board. A polled master: each step of a transfer is a control write, a
// wait for SI and a check of the state code in the status register.
class PCA9564 : public I_I2CMaster, public I_VMESlave {
public:
    explicit PCA9564(I_VMEMaster &master);
    ~PCA9564() override;

    void readI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                      unsigned int bytesNumber) override;
    void writeI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                       unsigned int bytesNumber) override;
    // lista needs room for 128 addresses; demora is kept for callers and
    // does not change the scan.
    void testI2CSlaves(unsigned char *lista, unsigned long demora);

    void setControlRegItem(std::string item);
    std::string getControlRegItem();
    void setStatusRegItem(std::string item);
    std::string getStatusRegItem();
    void setDataRegItem(std::string item);
    std::string getDataRegItem();
    void setOwnAddRegItem(std::string item);
    std::string getOwnAddRegItem();

private:
    void waitSI();

    void enableSerialInterface();
    void sendStart(const char *metodo);
    unsigned char transmitByte(unsigned char byte);
    unsigned char receiveByte(bool acknowledge);
    void sendStop(const char *metodo);

    void writeControl(unsigned char bits);
    unsigned char readControl();
    unsigned char readStatus();

    TimeGeneral tiempoAuxiliar;
    std::string controlRegItem;
    std::string statusRegItem;
    std::string dataRegItem;
    std::string ownAddRegItem;
    bool sioStarted;
    // Clock-rate bits ORed into every control write. Always 0: the boards'
    // buses have only ever run at the rate of code 0, and no operation sets
    // another; the field is the one place where a rate would go.
    unsigned char frecuency;
};

} // namespace TesmarZEB

#endif
