#ifndef VMESIM_CRC8_H
#define VMESIM_CRC8_H

#include <cstddef>
#include <cstdint>

namespace vmesim {

// Dallas/Maxim 1-Wire CRC: x^8 + x^5 + x^4 + 1, least significant bit first.
std::uint8_t crc8(const std::uint8_t *data, std::size_t length);

} // namespace vmesim

#endif
