#ifndef TESMARZEB_I_ONEWIREMASTER_H
#define TESMARZEB_I_ONEWIREMASTER_H

namespace TesmarZEB {

// A master of one 1-Wire bus: reset/presence cycles, single time slots and
// whole bytes. Failures are thrown as ZEBException.
class I_OneWireMaster {
public:
    virtual ~I_OneWireMaster() {}
    virtual bool singleBit1WRead() = 0;
    virtual void singleBit1WWrite(bool bitValue) = 0;
    virtual unsigned char read1WByte() = 0;
    virtual void write1WByte(unsigned char byte) = 0;
    virtual void reset1W() = 0;
};

} // namespace TesmarZEB

#endif
