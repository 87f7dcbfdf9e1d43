#ifndef VMESIM_BUSSLAVE_H
#define VMESIM_BUSSLAVE_H

#include <cstdint>

namespace vmesim {

// A board as the crate sees it: it claims a range of absolute VME addresses
// and answers word accesses there. Returning false means no board drove the
// bus, which the VME library reports as a bus error.
class BusSlave {
public:
    virtual ~BusSlave() = default;

    virtual bool owns(std::uint32_t address) const = 0;
    virtual bool readWord(std::uint32_t address, std::uint16_t &value) = 0;
    virtual bool writeWord(std::uint32_t address, std::uint16_t value) = 0;
};

} // namespace vmesim

#endif
