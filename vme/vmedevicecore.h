#ifndef TESMARZEB_VMEDEVICECORE_H
#define TESMARZEB_VMEDEVICECORE_H

// What the program's VMEDevice and the one delivered as an object module
// share: a register name resolved to an address, and one word moved over the
// bus. The module must stay a single object file of its own, so the shared
// steps are inline here rather than in a library of their own. The bus is a
// template parameter so that I_VMEDevice, which resolves names but moves no
// word, does not need the VME library's header.

#include "config/i_configtree.h"
#include "foundation/logger.h"
#include "foundation/nstring.h"

#include <cstdint>
#include <string>

namespace TesmarZEB::vmedevicecore {

// Addresses add like the controller's 32-bit int: they wrap instead of
// overflowing.
inline int add(int a, int b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

// The configured offset of the register name plus base. trace is the owner's
// trace text, followed by the offset and the base.
inline int convert(I_ConfigTree &configTree, const std::string &name, int base, const char *trace) {
    int offset = NString(configTree.getKeyValue(name)).convert2Int();
    if (traceOn())
        logger().trace(
            NString(trace).nAppend("%i", offset).sAppend(" y base: ").nAppend("%i", base));
    return add(offset, base);
}

// resolve(offset) gives the register's address on the bus; a name that does
// not resolve throws there, before any bus access.
template <class Bus, class Resolve>
void write(Bus &bus, const std::string &offset, unsigned long value, Resolve resolve) {
    if (traceOn())
        logger().trace(NString("VMEDevice.write: escribimos en address-> ")
                           .sAppend(offset)
                           .sAppend(" el valor: ")
                           .nAppend("%#X", value));
    int address = resolve(offset);
    bus.WriteWord(address, static_cast<unsigned short>(value & 0xFFFFu));
}

// *value is left as it was when the bus fails.
template <class Bus, class Resolve>
void read(Bus &bus, const std::string &offset, unsigned long *value, Resolve resolve) {
    if (traceOn())
        logger().trace(NString("VMEDevice.read: leemos del address-> ").sAppend(offset));
    int address = resolve(offset);
    unsigned short word = bus.ReadWord(address);
    *value = word;
}

} // namespace TesmarZEB::vmedevicecore

#endif
