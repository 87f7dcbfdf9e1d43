// Time stamps: the report's ctime text is local time of the zone it was
// written in.
#include "timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using namespace sensor_export;

namespace {

struct StampCase {
    std::string name;
    std::string zone;
    std::string ctimeText;
    std::int64_t unixSeconds;
    std::string iso;
};

void PrintTo(const StampCase &c, std::ostream *os) {
    *os << c.name;
}

class CtimeTest : public ::testing::TestWithParam<StampCase> {
protected:
    void TearDown() override { useTimeZone("UTC"); }
};

TEST_P(CtimeTest, ReadsLocalTimeOfTheZone) {
    const StampCase &c = GetParam();
    ASSERT_TRUE(useTimeZone(c.zone));
    std::int64_t t = 0;
    ASSERT_TRUE(parseCtime(c.ctimeText, t));
    EXPECT_EQ(c.unixSeconds, t);
    EXPECT_EQ(c.iso, isoLocalTime(t));
}

INSTANTIATE_TEST_SUITE_P(
    Zones, CtimeTest,
    ::testing::Values(StampCase{"Utc", "UTC", "Sat Dec 12 18:00:43 2026", 1797098443,
                                "2026-12-12T18:00:43+00:00"},
                      StampCase{"MadridWinter", "Europe/Madrid", "Sat Dec 12 18:00:43 2026",
                                1797094843, "2026-12-12T18:00:43+01:00"},
                      StampCase{"MadridSummer", "Europe/Madrid", "Sun Jul 12 18:00:43 2026",
                                1783872043, "2026-07-12T18:00:43+02:00"},
                      StampCase{"NewYorkPaddedDay", "America/New_York", "Wed Dec  2 08:03:07 2026",
                                1796216587, "2026-12-02T08:03:07-05:00"},
                      StampCase{"KolkataHalfHour", "Asia/Kolkata", "Thu Jan  1 05:30:00 1970", 0,
                                "1970-01-01T05:30:00+05:30"},
                      StampCase{"PosixRule", "CET-1CEST,M3.5.0,M10.5.0/3",
                                "Sun Jul 12 18:00:43 2026", 1783872043,
                                "2026-07-12T18:00:43+02:00"}),
    [](const ::testing::TestParamInfo<StampCase> &info) { return info.param.name; });

TEST(CtimeTextTest, RefusesWhatIsNoCtimeText) {
    useTimeZone("UTC");
    for (const char *text :
         {"", "Sat Dec 12 18:00:43", "Sat Dec 12 18:00:43 2026 ", "Xyz Dec 12 18:00:43 2026",
          "Sat Dcm 12 18:00:43 2026", "Sat Dec 32 18:00:43 2026", "Sat Feb 31 18:00:43 2026",
          "Sat Dec 12 24:00:00 2026", "Sat Dec 12 18:60:00 2026", "Sat Dec 12 18:00:43 20261",
          "Sat Dec 12 18:00:4 2026x", "Sat Dec 123 18:00:43 2026", "Sat Dec 12 18:00:43 2262",
          "Sat Dec 12 18:00:43 9999", "Sat Dec 12 18:00:43 1899"}) {
        std::int64_t t = 0;
        EXPECT_FALSE(parseCtime(text, t)) << text;
    }
}

TEST(ExportTimeZoneTest, UnknownZoneIsRefusedAndChangesNothing) {
    ASSERT_TRUE(useTimeZone("Europe/Madrid"));
    EXPECT_FALSE(useTimeZone("Mars/Olympus"));
    EXPECT_FALSE(useTimeZone("../../etc/passwd"));
    EXPECT_FALSE(useTimeZone(""));
    EXPECT_STREQ("Europe/Madrid", std::getenv("TZ"));
    useTimeZone("UTC");
}

} // namespace

namespace {

// The reader of a report's stamps guesses each offset from the one before:
// the guess must give way when the offset changes.
TEST(CtimeReaderTest, FollowsChangesOfOffset) {
    ASSERT_TRUE(useTimeZone("Europe/Madrid"));
    CtimeReader reader;
    struct Step {
        const char *text;
        std::int64_t unixSeconds;
        const char *iso;
    };
    const Step steps[] = {
        {"Sat Dec 12 18:00:43 2026", 1797094843, "2026-12-12T18:00:43+01:00"},
        {"Sat Dec 12 18:01:43 2026", 1797094903, "2026-12-12T18:01:43+01:00"},
        {"Sun Jul 12 18:00:43 2026", 1783872043, "2026-07-12T18:00:43+02:00"},
        {"Sun Mar 29 01:59:59 2026", 1774745999, "2026-03-29T01:59:59+01:00"},
        {"Sun Mar 29 03:00:00 2026", 1774746000, "2026-03-29T03:00:00+02:00"},
        {"Sat Dec 12 18:00:43 2026", 1797094843, "2026-12-12T18:00:43+01:00"},
    };
    for (const Step &step : steps) {
        std::int64_t t = 0;
        std::string iso;
        ASSERT_TRUE(reader.read(step.text, t, iso)) << step.text;
        EXPECT_EQ(step.unixSeconds, t) << step.text;
        EXPECT_EQ(step.iso, iso) << step.text;
    }
    std::int64_t t = 0;
    std::string iso;
    EXPECT_FALSE(reader.read("Sat Dec 12 18:00:43 2262", t, iso));
    useTimeZone("UTC");
}

} // namespace
