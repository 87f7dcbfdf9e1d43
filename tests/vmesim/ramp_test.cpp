#include "vmesim/ramp.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using vmesim::Ramp;

struct RampCase {
    const char *name;
    Ramp ramp;
    double seconds;
    double value;
};

class RampTest : public testing::TestWithParam<RampCase> {};

TEST_P(RampTest, ValueAtATime) {
    EXPECT_DOUBLE_EQ(GetParam().value, GetParam().ramp.at(GetParam().seconds));
}

INSTANTIATE_TEST_SUITE_P(
    Values, RampTest,
    testing::Values(RampCase{"FixedAtOpening", 3.3, 0.0, 3.3},
                    RampCase{"FixedLater", 3.3, 1e6, 3.3},
                    RampCase{"RisingAtOpening", Ramp(25, 60, 600), 0.0, 25.0},
                    RampCase{"RisingHalfway", Ramp(25, 60, 600), 300.0, 42.5},
                    RampCase{"RisingAtItsEnd", Ramp(25, 60, 600), 600.0, 60.0},
                    RampCase{"RisingHoldsTheEnd", Ramp(25, 60, 600), 86400.0, 60.0},
                    RampCase{"FallingAQuarter", Ramp(5.03, 4.91, 240), 60.0, 5.0},
                    RampCase{"ThroughZero", Ramp(-10, 10, 4), 1.0, -5.0},
                    RampCase{"EndExactlyDespiteRounding", Ramp(0.1, 0.7, 3), 3.0, 0.7}),
    [](const testing::TestParamInfo<RampCase> &info) { return std::string(info.param.name); });

TEST(RampTest, NeedsATime) {
    EXPECT_THROW(Ramp(1, 2, 0), std::invalid_argument);
    EXPECT_THROW(Ramp(1, 2, -1), std::invalid_argument);
}

} // namespace
