/*
 * Backs a window of word registers with a sparse map keyed by word index. Reads and writes share
 * wordIndex, which refuses odd, out-of-window and absent-board accesses.
 */
#include "vmesim/memoryboard.h"

#include <stdexcept>

namespace vmesim {

MemoryBoard::MemoryBoard(std::uint32_t base, std::uint32_t size)
    : windowBase(base), windowBytes(size) {
    if (size < 2 || size % 2 != 0) {
        throw std::invalid_argument("size must be even and at least 2");
    }
}

bool MemoryBoard::owns(std::uint32_t address) const {
    // Unsigned wrap makes addresses below the base fail too. owns ignores the absent flag, so an
    // absent board still claims its window and its accesses fail.
    return address - windowBase < windowBytes;
}

bool MemoryBoard::wordIndex(std::uint32_t address, std::uint32_t &index) const {
    const std::uint32_t offset = address - windowBase;
    if (missing || offset >= windowBytes || offset % 2 != 0) {
        return false;
    }
    index = offset / 2;
    return true;
}

bool MemoryBoard::readWord(std::uint32_t address, std::uint16_t &value) {
    std::uint32_t index = 0;
    if (!wordIndex(address, index)) {
        return false;
    }
    const auto word = words.find(index);
    // A word never written reads 0 and is not added to the map.
    value = word != words.end() ? word->second : 0;
    return true;
}

bool MemoryBoard::writeWord(std::uint32_t address, std::uint16_t value) {
    std::uint32_t index = 0;
    if (!wordIndex(address, index)) {
        return false;
    }
    words[index] = value;
    return true;
}

} // namespace vmesim
