#ifndef EXPORT_LIMITS_H
#define EXPORT_LIMITS_H

#include "reading.h"

#include <istream>
#include <string>

namespace sensor_export {

// How far a value is from where it should be.
enum class Level { Ok, Warn, Alarm };
const char *levelName(Level level); // "ok", "warn", "alarm"

// The limits of one monitor. The supply limits are deviations from the
// monitor's nominal voltage in per cent, the same on both sides.
struct SensorLimits {
    double temperatureWarn = 50;  // degrees C
    double temperatureAlarm = 60; // degrees C
    double nominal = 0;           // volts
    double supplyWarnPercent = 3;
    double supplyAlarmPercent = 5;

    // The band's edges, rounded to the nanovolt: 5.15 is then the same
    // number here, in the /metrics gauge, and in Prometheus comparing a
    // reading of 5.15 with it. Readings are compared with them in whole
    // nanovolts, so that the i386 FPU's wider registers cannot put a reading
    // on the edge beyond it.
    double voltageWarnLow() const { return band(-supplyWarnPercent); }
    double voltageWarnHigh() const { return band(supplyWarnPercent); }
    double voltageAlarmLow() const { return band(-supplyAlarmPercent); }
    double voltageAlarmHigh() const { return band(supplyAlarmPercent); }
    // Beyond a limit means strictly beyond it: a value on the limit is still
    // at the lower level, as the alert rules compare with > and <.
    Level temperatureLevel(double celsius) const;
    Level voltageLevel(double volts) const;

private:
    long long bandNanovolts(double percent) const;
    double band(double percent) const { return static_cast<double>(bandNanovolts(percent)) / 1e9; }
};

// The warning and alarm limits of every monitor of a crate: defaults, with
// overrides for all boards, a board or one monitor read from a file.
//
// The file is made of lines "key = value"; # starts a comment; blank lines
// are ignored. A section line says what the keys below it apply to:
//   (no section yet)  every monitor of every board
//   [* 3.3]           that monitor on every board
//   [KEP3]            every monitor of that board
//   [KEP3 5.0]        that one monitor
// Boards are KEP0..KEP5 and NUV, monitors 5.0, 3.3, 1.8 (readout boards)
// and 5.0, 3.3, TTC (NUV). The more specific setting wins whatever the
// order in the file. Keys: temperature_warn, temperature_alarm (degrees C),
// supply_warn_percent, supply_alarm_percent (per cent of nominal, above 0
// and below 100), supply_nominal (volts, above 0).
class Limits {
public:
    // The defaults: 50 / 60 degrees C, 3 / 5 % of nominal; nominals 5.0,
    // 3.3, 1.8 V, the timing board's TTC supply 3.3 V.
    Limits();

    // Reads a limits file over the defaults. False with a message naming
    // the file and line when it is unreadable or wrong; the limits are then
    // left as they were.
    bool load(const std::string &file, std::string &error);
    // The same from a stream; name is used in messages.
    bool parse(std::istream &in, const std::string &name, std::string &error);

    const SensorLimits &of(int board, int sensor) const { return limits[board][sensor]; }
    Level temperatureLevel(int board, int sensor, double celsius) const {
        return of(board, sensor).temperatureLevel(celsius);
    }
    Level voltageLevel(int board, int sensor, double volts) const {
        return of(board, sensor).voltageLevel(volts);
    }

private:
    SensorLimits limits[BOARD_COUNT][3];
};

} // namespace sensor_export

#endif
