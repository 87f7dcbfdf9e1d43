#ifndef VMESIM_REGISTERMAP_H
#define VMESIM_REGISTERMAP_H

#include <cstdint>

namespace vmesim {

// Byte offsets of a monitor board's registers in its VME window.
struct RegisterMap {
    std::uint32_t control = 0;
    std::uint32_t data = 2;
    std::uint32_t status = 4;
    std::uint32_t enable = 6; // readout (KEP) boards only
};

} // namespace vmesim

#endif
