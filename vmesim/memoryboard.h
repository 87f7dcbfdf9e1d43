#ifndef VMESIM_MEMORYBOARD_H
#define VMESIM_MEMORYBOARD_H

#include "vmesim/busslave.h"

#include <cstdint>
#include <unordered_map>

namespace vmesim {

// Plain 16-bit registers that read back what was written (0 at power-up),
// for exercising the VME device layer without any chip behind it. Word
// accesses at odd addresses are not answered. Only written words take
// memory, so a window may span the whole address space.
class MemoryBoard : public BusSlave {
public:
    // size in bytes, even and at least 2.
    MemoryBoard(std::uint32_t base, std::uint32_t size);

    std::uint32_t windowSize() const { return windowBytes; }
    // Switches the board off the bus: every access becomes a bus error.
    void setAbsent(bool absent) { missing = absent; }

    bool owns(std::uint32_t address) const override;
    bool readWord(std::uint32_t address, std::uint16_t &value) override;
    bool writeWord(std::uint32_t address, std::uint16_t value) override;

private:
    bool wordIndex(std::uint32_t address, std::uint32_t &index) const;

    const std::uint32_t windowBase;
    const std::uint32_t windowBytes;
    std::unordered_map<std::uint32_t, std::uint16_t> words; // by word index
    bool missing = false;
};

} // namespace vmesim

#endif
