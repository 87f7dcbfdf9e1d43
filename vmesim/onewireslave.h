#ifndef VMESIM_ONEWIRESLAVE_H
#define VMESIM_ONEWIRESLAVE_H

namespace vmesim {

// A device on a 1-Wire line at the level of time slots. Bytes are eight slots,
// least significant bit first; a read slot is a write-1 slot in which the
// device may hold the line low.
class OneWireSlave {
public:
    virtual ~OneWireSlave() = default;

    // Reset pulse; returns true when the device answers with a presence pulse.
    virtual bool reset() = 0;
    // One time slot in which the master sends masterBit. Returns what the
    // device leaves on the line: false when it pulls the line low.
    virtual bool slot(bool masterBit) = 0;
};

} // namespace vmesim

#endif
