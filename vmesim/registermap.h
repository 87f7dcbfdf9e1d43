#ifndef VMESIM_REGISTERMAP_H
#define VMESIM_REGISTERMAP_H

#include <cstdint>

namespace vmesim {

// Byte offsets of a monitor board's registers in its VME window.
struct RegisterMap {
    static constexpr std::uint32_t UNMAPPED = 0xFFFFFFFFu;

    std::uint32_t control = 0;
    std::uint32_t data = 2;
    std::uint32_t status = 4;
    std::uint32_t enable = 6; // readout (KEP) boards only
    // The PCA9564's own-address register (I2CADR) is reachable only where a
    // description places it, so that the windows of the boards without it
    // stay as they are.
    std::uint32_t address = UNMAPPED;

    bool addressMapped() const { return address != UNMAPPED; }
};

} // namespace vmesim

#endif
