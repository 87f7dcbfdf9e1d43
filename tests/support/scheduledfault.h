#ifndef TESTS_SUPPORT_SCHEDULEDFAULT_H
#define TESTS_SUPPORT_SCHEDULEDFAULT_H

#include "foundation/zebexception.h"

#include <cstddef>

// When a fake fails: the call with the chosen index (the first is 0) throws
// the fake's exception instead of doing its work. Every fake counts its own
// calls (register accesses, I2C transactions, 1-Wire operations) and asks
// before each one.
class ScheduledFault {
public:
    void failAt(std::size_t index) {
        armed = true;
        faultIndex = index;
    }
    void noFault() { armed = false; }

protected:
    void checkFault(std::size_t callsMade, const TesmarZEB::ZEBException &exception) const {
        if (armed && callsMade == faultIndex)
            throw exception;
    }

private:
    bool armed = false;
    std::size_t faultIndex = 0;
};

#endif
