/*
 * Computes the 1-Wire CRC-8 of a byte buffer bit by bit, least significant bit first, by shifting
 * right and folding in the reflected polynomial whenever the low bits differ.
 */
#include "vmesim/crc8.h"

namespace vmesim {

std::uint8_t crc8(const std::uint8_t *data, std::size_t length) {
    std::uint8_t crc = 0;
    for (std::size_t i = 0; i < length; ++i) {
        std::uint8_t byte = data[i];
        for (int bit = 0; bit < 8; ++bit) {
            const bool mix = ((crc ^ byte) & 0x01u) != 0;
            crc = static_cast<std::uint8_t>(crc >> 1);
            if (mix) {
                crc = static_cast<std::uint8_t>(crc ^ 0x8Cu);
            }
            byte = static_cast<std::uint8_t>(byte >> 1);
        }
    }
    return crc;
}

} // namespace vmesim
