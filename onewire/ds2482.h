#ifndef TESMARZEB_DS2482_H
#define TESMARZEB_DS2482_H

#include "foundation/timegeneral.h"
#include "i2c/i_i2cslave.h"
#include "onewire/i_onewiremaster.h"

namespace TesmarZEB {

// Maxim DS2482-800: an I2C slave that is the 1-Wire master of eight channels.
// Every 1-Wire operation is a bridge command followed by status polls until
// the line is idle; the bridge runs with its power-on configuration.
class DS2482 : public I_OneWireMaster, public I_I2CSlave {
public:
    // The code written with Channel Select, one per channel.
    enum CHANNEL_CODES {
        CH0 = 0xF0,
        CH1 = 0xE1,
        CH2 = 0xD2,
        CH3 = 0xC3,
        CH4 = 0xB4,
        CH5 = 0xA5,
        CH6 = 0x96,
        CH7 = 0x87
    };

    explicit DS2482(I_I2CMaster &master);
    ~DS2482() override;

    bool singleBit1WRead() override;
    void singleBit1WWrite(bool bitValue) override;
    unsigned char read1WByte() override;
    void write1WByte(unsigned char byte) override;
    void reset1W() override;

    void setChannel(CHANNEL_CODES dato);
    unsigned int getChannel() const;

private:
    void waitUntil_1W_Stop();
    bool singleBitOperation(bool bitValue);

    void sendCommand(unsigned char command);
    void sendCommand(unsigned char command, unsigned char parameter);
    void setReadPointer(unsigned char registro);
    unsigned char readRegister();

    TimeGeneral tiempoAuxiliar;
    CHANNEL_CODES currentChannel;
};

} // namespace TesmarZEB

#endif
