#include "vmesim/ramp.h"

#include <stdexcept>

namespace vmesim {

Ramp::Ramp(double start, double end, double seconds) : from(start), to(end), duration(seconds) {
    if (!(seconds > 0.0)) {
        throw std::invalid_argument("a ramp needs a time of more than 0 seconds");
    }
}

double Ramp::at(double seconds) const {
    if (seconds >= duration) {
        return to; // exactly, not start plus the whole rise rounded
    }
    if (seconds <= 0.0) {
        return from;
    }
    return from + (to - from) * (seconds / duration);
}

} // namespace vmesim
