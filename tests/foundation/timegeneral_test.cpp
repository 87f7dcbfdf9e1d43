#include "foundation/timegeneral.h"

#include <gtest/gtest.h>

#include <climits>

using TesmarZEB::TimeGeneral;

namespace {

TEST(TimeGeneralTest, TextIsCtimeWithItsLineBreak) {
    TimeGeneral t;
    std::string texto = t.getActualTime();
    ASSERT_EQ(25u, texto.size());
    EXPECT_EQ('\n', texto[24]);
    EXPECT_EQ(':', texto[13]);
}

TEST(TimeGeneralTest, ElapsedOfAPastTime) {
    TimeGeneral t;
    timeval antes;
    t.getActualTime(&antes);
    antes.tv_sec -= 1;
    long transcurrido = t.utimeElapsed(&antes);
    EXPECT_GE(transcurrido, 1000000);
    EXPECT_LT(transcurrido, 1500000);
}

TEST(TimeGeneralTest, ElapsedWrapsInSigned32Bits) {
    TimeGeneral t;
    timeval ahora;
    t.getActualTime(&ahora);
    // 2148 s ago exceeds the 32-bit microsecond range: the controller's
    // arithmetic wraps to a negative count, and so must every build.
    timeval antes = ahora;
    antes.tv_sec -= 2148;
    long transcurrido = t.utimeElapsed(&antes);
    EXPECT_LT(transcurrido, 0);
    EXPECT_GE(transcurrido, static_cast<long>(INT_MIN));
    // A time in the future gives a negative count.
    timeval futuro = ahora;
    futuro.tv_sec += 10;
    EXPECT_LT(t.utimeElapsed(&futuro), -9000000);
}

} // namespace
