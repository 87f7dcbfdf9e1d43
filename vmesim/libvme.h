#ifndef LIBVME_H
#define LIBVME_H

// Stand-in for the crate controller's VME access library: the same names and
// signatures that sensor_poll uses, with word accesses served by a simulated
// crate described by a text file (the format, with an example crate, in
// examples/crate.sim).

#include <memory>

namespace vmesim {
class Crate;
}

class VMEExecption {
public:
    VMEExecption() {}
    virtual ~VMEExecption() {}
};

class VME_BusError : public VMEExecption {
public:
    VME_BusError(int address, int count, int access_type)
        : address(address), count(count), access_type(access_type) {}

    int address;
    int count;
    int access_type;
};

const unsigned char VME_TYPE_READ = 1;
const unsigned char VME_TYPE_WRITE = 2;

class VMEBus {
public:
    // base and count give the window of the crate that this bus reaches.
    VMEBus(unsigned int base, int count, char space, int image, int bus);
    ~VMEBus();

    VMEBus(const VMEBus &) = delete;
    VMEBus &operator=(const VMEBus &) = delete;

    unsigned short ReadWord(int address);
    void WriteWord(int address, unsigned short value);

private:
    bool inWindow(unsigned int address) const;

    unsigned int windowBase;
    unsigned int windowSize;
    std::unique_ptr<vmesim::Crate> crate;
};

#endif
