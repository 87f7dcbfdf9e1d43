// Time stamps: the report's ctime text is local time of the zone it was
// written in.
#include "timestamp.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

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

// Whatever the route (--tz or TZ), a zone must be one of the database or a
// POSIX rule: the C library would read anything else as UTC.
TEST(ExportTimeZoneTest, KnownZonesAndRules) {
    for (const char *zone :
         {"Europe/Madrid", ":Europe/Madrid", "America/New_York", "Australia/Sydney", "UTC",
          "/usr/share/zoneinfo/Europe/Madrid", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT", "<-03>3",
          "AEST-10AEDT,M10.1.0,M4.1.0/3", "JST-9", "XYZ+5:30ABC,J60/2,300/-1:30"})
        EXPECT_TRUE(knownTimeZone(zone)) << zone;
    for (const char *zone : {"Europe/Madird", "Europe", "Europe/Madrid2", "/etc/passwd", "1",
                             "Mars/Olympus", "../../etc/passwd", "", "CETX", "CET-1CEST,M3.5.0",
                             "CET-1CEST,M13.5.0,M10.5.0", "CET-25", "AB1", ":CET-1"})
        EXPECT_FALSE(knownTimeZone(zone)) << zone;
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

namespace {

// The autumn change repeats an hour of local time. Within a run, time never
// runs backwards: the first pass keeps the summer offset, the second gets
// the winter one; a run that starts inside the hour gets the first pass.
struct ClockChangeCase {
    std::string name;
    std::string zone;
    std::vector<std::vector<std::string>> runs; // {ctime text, Unix seconds, ISO} per stamp
};

void PrintTo(const ClockChangeCase &c, std::ostream *os) {
    *os << c.name;
}

class ClockChangeTest : public ::testing::TestWithParam<ClockChangeCase> {
protected:
    void TearDown() override { useTimeZone("UTC"); }
};

TEST_P(ClockChangeTest, StampsOfARunNeverGoBack) {
    ASSERT_TRUE(useTimeZone(GetParam().zone));
    CtimeReader reader;
    for (const auto &run : GetParam().runs) {
        reader.newRun();
        for (std::size_t i = 0; i < run.size(); i += 3) {
            std::int64_t t = 0;
            std::string iso;
            ASSERT_TRUE(reader.read(run[i], t, iso)) << run[i];
            EXPECT_EQ(std::stoll(run[i + 1]), t) << run[i];
            EXPECT_EQ(run[i + 2], iso) << run[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Zones, ClockChangeTest,
    ::testing::Values(
        ClockChangeCase{"EuropeMadrid",
                        "Europe/Madrid",
                        {{"Sun Oct 25 01:59:30 2026", "1792886370", "2026-10-25T01:59:30+02:00",
                          "Sun Oct 25 02:30:00 2026", "1792888200", "2026-10-25T02:30:00+02:00",
                          "Sun Oct 25 02:59:59 2026", "1792889999", "2026-10-25T02:59:59+02:00",
                          "Sun Oct 25 02:00:00 2026", "1792890000", "2026-10-25T02:00:00+01:00",
                          "Sun Oct 25 02:30:00 2026", "1792891800", "2026-10-25T02:30:00+01:00",
                          "Sun Oct 25 03:00:00 2026", "1792893600", "2026-10-25T03:00:00+01:00"},
                         // A new run inside the repeated hour: the first pass.
                         {"Sun Oct 25 02:30:00 2026", "1792888200", "2026-10-25T02:30:00+02:00",
                          "Sun Oct 25 02:10:00 2026", "1792890600", "2026-10-25T02:10:00+01:00"}}},
        ClockChangeCase{"AmericaNewYork",
                        "America/New_York",
                        {{"Sun Nov  1 00:59:00 2026", "1793509140", "2026-11-01T00:59:00-04:00",
                          "Sun Nov  1 01:30:00 2026", "1793511000", "2026-11-01T01:30:00-04:00",
                          "Sun Nov  1 01:10:00 2026", "1793513400", "2026-11-01T01:10:00-05:00",
                          "Sun Nov  1 02:00:00 2026", "1793516400", "2026-11-01T02:00:00-05:00"}}},
        // Its autumn is in April.
        ClockChangeCase{"AustraliaSydney",
                        "Australia/Sydney",
                        {{"Sun Apr  5 02:45:00 2026", "1775317500", "2026-04-05T02:45:00+11:00",
                          "Sun Apr  5 02:15:00 2026", "1775319300", "2026-04-05T02:15:00+10:00",
                          "Sun Apr  5 03:00:00 2026", "1775322000", "2026-04-05T03:00:00+10:00"}}}),
    [](const ::testing::TestParamInfo<ClockChangeCase> &info) { return info.param.name; });

} // namespace
