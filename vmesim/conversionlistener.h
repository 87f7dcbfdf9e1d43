#ifndef VMESIM_CONVERSIONLISTENER_H
#define VMESIM_CONVERSIONLISTENER_H

namespace vmesim {

// Told when a monitor accepts a Convert T: the board's faults are scheduled
// on that count.
class ConversionListener {
public:
    virtual ~ConversionListener() = default;
    virtual void convertTAccepted() = 0;
};

} // namespace vmesim

#endif
