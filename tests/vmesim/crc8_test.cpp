#include "vmesim/crc8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct CrcCase {
    const char *name;
    std::vector<std::uint8_t> data;
    std::uint8_t crc;
};

class Crc8Test : public testing::TestWithParam<CrcCase> {};

TEST_P(Crc8Test, MatchesTheCheckValues) {
    const CrcCase &c = GetParam();
    EXPECT_EQ(c.crc, vmesim::crc8(c.data.data(), c.data.size()));
}

TEST_P(Crc8Test, DataFollowedByItsCrcGivesZero) {
    std::vector<std::uint8_t> data = GetParam().data;
    data.push_back(vmesim::crc8(data.data(), data.size()));
    EXPECT_EQ(0, vmesim::crc8(data.data(), data.size()));
}

INSTANTIATE_TEST_SUITE_P(
    CheckValues, Crc8Test,
    testing::Values(CrcCase{"RomCodeExample", {0x02, 0x1C, 0xB8, 0x01, 0x00, 0x00, 0x00}, 0xA2},
                    CrcCase{"AllZeros", {0, 0, 0, 0, 0, 0, 0, 0}, 0x00},
                    CrcCase{"AllOnes", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, 0xC9}),
    [](const testing::TestParamInfo<CrcCase> &info) { return std::string(info.param.name); });

} // namespace
