#ifndef VMESIM_RAMP_H
#define VMESIM_RAMP_H

namespace vmesim {

// A physical input of a monitor: a fixed value, or one that moves linearly
// from a start to an end value over some seconds from the moment the crate
// is opened, and then holds the end value.
class Ramp {
public:
    // A fixed value; a plain number converts to it.
    Ramp(double value = 0.0) : from(value), to(value), duration(0.0) {}
    // seconds > 0.
    Ramp(double start, double end, double seconds);

    // The value that many seconds after the crate was opened.
    double at(double seconds) const;

private:
    double from;
    double to;
    double duration;
};

} // namespace vmesim

#endif
