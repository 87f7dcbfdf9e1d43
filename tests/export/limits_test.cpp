// The limits file: defaults, overrides by specificity, and the errors that
// name file and line.
#include "limits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <unistd.h>

using namespace sensor_export;

namespace {

constexpr int KEP1 = 1;
constexpr int KEP3 = 3;

std::string parseError(const std::string &text) {
    Limits limits;
    std::istringstream in(text);
    std::string error;
    EXPECT_FALSE(limits.parse(in, "limits.conf", error)) << text;
    return error;
}

Limits parsed(const std::string &text) {
    Limits limits;
    std::istringstream in(text);
    std::string error;
    EXPECT_TRUE(limits.parse(in, "limits.conf", error)) << error;
    return limits;
}

TEST(Limits, DefaultsAreThoseOfTheShippedAlertRules) {
    Limits limits;
    for (int b = 0; b < BOARD_COUNT; ++b)
        for (int s = 0; s < 3; ++s) {
            EXPECT_EQ(50, limits.of(b, s).temperatureWarn);
            EXPECT_EQ(60, limits.of(b, s).temperatureAlarm);
            EXPECT_EQ(3, limits.of(b, s).supplyWarnPercent);
            EXPECT_EQ(5, limits.of(b, s).supplyAlarmPercent);
        }
    EXPECT_EQ(5.0, limits.of(0, 0).nominal);
    EXPECT_EQ(3.3, limits.of(0, 1).nominal);
    EXPECT_EQ(1.8, limits.of(KEP3, 2).nominal);
    EXPECT_EQ(3.3, limits.of(NUV_BOARD, 2).nominal); // the TTC supply
    EXPECT_DOUBLE_EQ(4.75, limits.of(0, 0).voltageAlarmLow());
    EXPECT_DOUBLE_EQ(5.15, limits.of(0, 0).voltageWarnHigh());
}

TEST(Limits, ClassifiesStrictlyBeyondEachLimit) {
    struct Case {
        double value;
        Level level;
    };
    const Case temperatures[] = {{-40.0, Level::Ok},  {50.0, Level::Ok},     {50.01, Level::Warn},
                                 {60.0, Level::Warn}, {60.01, Level::Alarm}, {120.0, Level::Alarm}};
    const Case supplies5V[] = {{5.0, Level::Ok},    {5.15, Level::Ok},     {5.16, Level::Warn},
                               {5.25, Level::Warn}, {5.26, Level::Alarm},  {4.85, Level::Ok},
                               {4.84, Level::Warn}, {4.75, Level::Warn},   {4.74, Level::Alarm},
                               {0.0, Level::Alarm}, {655.35, Level::Alarm}};
    Limits limits;
    for (const Case &c : temperatures)
        EXPECT_EQ(c.level, limits.temperatureLevel(0, 0, c.value)) << c.value;
    for (const Case &c : supplies5V)
        EXPECT_EQ(c.level, limits.voltageLevel(0, 0, c.value)) << c.value;
    // The TTC supply runs at 3.3 V although the report labels it 1.8.
    EXPECT_EQ(Level::Ok, limits.voltageLevel(NUV_BOARD, 2, 3.29));
    EXPECT_EQ(Level::Alarm, limits.voltageLevel(NUV_BOARD, 2, 1.8));
    EXPECT_STREQ("warn", levelName(Level::Warn));
    EXPECT_STREQ("alarm", levelName(Level::Alarm));
}

TEST(Limits, TheMoreSpecificSettingWinsWhateverTheOrder) {
    Limits limits = parsed("# crate 3, fitted with a warmer board\n"
                           "[KEP3 5.0]\n"
                           "temperature_warn = 58   # this monitor only\n"
                           "[KEP3]\n"
                           "temperature_warn = 55\n"
                           "temperature_alarm = 65\n"
                           "[* 1.8]\n"
                           "supply_warn_percent = 4\n"
                           "supply_alarm_percent = 8\n"
                           "[NUV TTC]\n"
                           "supply_nominal = 3.25\n");
    EXPECT_EQ(58, limits.of(KEP3, 0).temperatureWarn);
    EXPECT_EQ(55, limits.of(KEP3, 1).temperatureWarn);
    EXPECT_EQ(65, limits.of(KEP3, 0).temperatureAlarm);
    EXPECT_EQ(50, limits.of(KEP1, 0).temperatureWarn);
    EXPECT_EQ(8, limits.of(KEP1, 2).supplyAlarmPercent);
    EXPECT_EQ(5, limits.of(NUV_BOARD, 2).supplyAlarmPercent); // [* 1.8] is not the TTC
    EXPECT_EQ(3.25, limits.of(NUV_BOARD, 2).nominal);
    EXPECT_EQ(3.3, limits.of(NUV_BOARD, 1).nominal);

    Limits global = parsed("temperature_alarm = 70\n[KEP1]\ntemperature_alarm = 62\n");
    EXPECT_EQ(70, global.of(0, 0).temperatureAlarm);
    EXPECT_EQ(62, global.of(KEP1, 2).temperatureAlarm);
    EXPECT_EQ(Level::Alarm, global.temperatureLevel(KEP1, 2, 63));
    EXPECT_EQ(Level::Warn, global.temperatureLevel(0, 2, 63));
}

TEST(Limits, BadFilesAreRefusedNamingFileAndLine) {
    struct Case {
        const char *text;
        const char *error;
    };
    const Case cases[] = {
        {"[KEP7]\n", "limits.conf:1: unknown board 'KEP7'"},
        {"\n[KEP1 2.5]\n", "limits.conf:2: unknown sensor '2.5' for KEP1"},
        {"[NUV 1.8]\n", "limits.conf:1: unknown sensor '1.8' for NUV"},
        {"[KEP0 TTC]\n", "limits.conf:1: unknown sensor 'TTC' for KEP0"},
        {"[*]\n", "limits.conf:1: [*] needs a sensor"},
        {"[KEP1\n", "limits.conf:1: section not closed"},
        {"[KEP1 5.0 x]\n", "limits.conf:1: section is [BOARD]"},
        {"temperature_warn = hot\n", "limits.conf:1: bad number 'hot' for temperature_warn"},
        {"temperature_warn = 5O\n", "limits.conf:1: bad number '5O'"},
        {"temperature_warn =\n", "limits.conf:1: bad number ''"},
        {"temperature_warn = nan\n", "limits.conf:1: bad number 'nan'"},
        {"temperature_warm = 50\n", "limits.conf:1: unknown key 'temperature_warm'"},
        {"just words\n", "limits.conf:1: expected 'key = value'"},
        {"supply_warn_percent = 0\n", "limits.conf:1: supply_warn_percent 0 is not above 0"},
        {"supply_alarm_percent = 100\n", "limits.conf:1: supply_alarm_percent 100 is not"},
        {"[KEP2 3.3]\nsupply_nominal = -3.3\n", "limits.conf:2: supply_nominal -3.3 is not"},
        {"temperature_warn = 50\ntemperature_warn = 51\n",
         "limits.conf:2: temperature_warn given twice for this section (first on line 1)"},
        {"temperature_warn = 65\n",
         "limits.conf:1: temperature_warn 65 beyond temperature_alarm 60 for KEP0 5.0"},
        // The alarm lowered for one board below the warning of all: the
        // line that made it wrong is named.
        {"temperature_warn = 55\n\n[KEP1 3.3]\ntemperature_alarm = 52\n",
         "limits.conf:4: temperature_warn 55 beyond temperature_alarm 52 for KEP1 3.3"},
        {"[NUV]\nsupply_warn_percent = 6\n",
         "limits.conf:2: supply_warn_percent 6 beyond supply_alarm_percent 5 for NUV 5.0"},
    };
    for (const Case &c : cases) {
        std::string error = parseError(c.text);
        EXPECT_EQ(0u, error.find(c.error)) << c.text << "\n" << error;
    }
}

TEST(Limits, RefusedFileLeavesTheLimitsAsTheyWere) {
    Limits limits;
    std::istringstream in("temperature_alarm = 70\n[KEP9]\n");
    std::string error;
    EXPECT_FALSE(limits.parse(in, "x", error));
    EXPECT_EQ(60, limits.of(0, 0).temperatureAlarm);
}

TEST(Limits, LoadsAFileAndNamesOneThatCannotBeOpened) {
    char name[] = "/tmp/limits_test_XXXXXX";
    int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    const char text[] = "[KEP1]\ntemperature_alarm = 61\n";
    ASSERT_EQ(static_cast<ssize_t>(sizeof text - 1), write(fd, text, sizeof text - 1));
    close(fd);
    Limits limits;
    std::string error;
    EXPECT_TRUE(limits.load(name, error)) << error;
    EXPECT_EQ(61, limits.of(KEP1, 0).temperatureAlarm);
    std::remove(name);
    EXPECT_FALSE(limits.load(name, error));
    EXPECT_EQ(std::string(name) + ": cannot open: No such file or directory", error);
}

} // namespace
