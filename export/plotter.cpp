#include "plotter.h"

#include "reportparser.h"
#include "reportreader.h"
#include "stopsignals.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sensor_export {

namespace {

// Layout in pixels.
constexpr int TITLE_HEIGHT = 44;
constexpr int LEGEND_ROW_HEIGHT = 26;
constexpr int COLUMN_TITLE_HEIGHT = 32;
constexpr int BOTTOM_HEIGHT = 52; // time tick labels and the axis name
constexpr int ROW_GAP = 14;
constexpr int ROW_LABEL_WIDTH = 26;  // the rotated row name left of the first column
constexpr int TICK_LABEL_WIDTH = 44; // each panel's own scale
constexpr int COLUMN_GAP = 8;
constexpr int RIGHT_MARGIN = 14;

// The keys take a second row on narrow images.
int legendRows(int width) {
    return width < 1400 ? 2 : 1;
}

// One colour per monitor, the same in every panel; none of them the
// orange or red that mark a level.
const char *const MONITOR_COLOURS[3] = {"#1f77b4", "#2ca02c", "#9467bd"};
const char *const WARNING_BAND = "#fbeec4";
const char *const ALARM_BAND = "#f8cfc9";
const char *const WARNING_POINT = "#f08c00";
const char *const ALARM_POINT = "#d62728";
const char *const NO_DATA = "#e2e2e2";

// Readings with few cycles get a mark on each; with many, lines alone.
constexpr std::uint64_t MARKED_CYCLES = 80;

bool endsWith(const std::string &text, const char *suffix) {
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// A gnuplot string literal: single quotes, a quote inside doubled.
std::string quoted(const std::string &text) {
    std::string result = "'";
    for (char c : text) {
        if (c == '\'')
            result += '\'';
        if (c != '\n' && c != '\r')
            result += c;
    }
    return result + "'";
}

bool toFloat(const Number &number, float &value) {
    std::string_view text = number;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Hands the readings of the reports to the reducer, as plot values.
class PlotData : public ReadingSink {
public:
    PlotData(PlotReducer &reducer, std::uint32_t boards, const CrateLimits &limits)
        : reducer(reducer), wanted(boards) {
        for (int b = 0; b < BOARD_COUNT; ++b)
            for (int s = 0; s < 3; ++s)
                nominal[b][s] = static_cast<float>(limits.of(b, s).nominal);
    }

    void board(const Cycle &cycle, const BoardReading &reading) override {
        if (reading.board < 0 || reading.board >= BOARD_COUNT ||
            (wanted != 0 && (wanted >> reading.board & 1) == 0))
            return;
        const bool newCycle = !anyCycle || cycle.run != lastRun || cycle.index != lastIndex;
        anyCycle = true;
        lastRun = cycle.run;
        lastIndex = cycle.index;
        PlotBucket *bucket = reducer.bucketFor(cycle.time, cycle.run, newCycle);
        if (bucket == nullptr)
            return;
        const int b = reading.board;
        const auto bit = static_cast<std::uint8_t>(1u << b);
        if (reading.failed) {
            if ((bucket->boardsFailed & bit) == 0)
                bucket->failedAt[b] = cycle.time;
            bucket->boardsFailed |= bit;
            return;
        }
        bucket->boardsRead |= bit;
        for (int s = 0; s < 3; ++s) {
            const Reading &r = reading.sensors[s];
            if (r.status != Status::Ok)
                continue;
            float value;
            if (toFloat(r.temperature, value))
                bucket->record(seriesIndex(b, s, TEMPERATURE), value);
            if (toFloat(r.voltage, value))
                bucket->record(seriesIndex(b, s, SUPPLY), (value / nominal[b][s] - 1) * 100);
            if (toFloat(r.compensated, value))
                bucket->record(seriesIndex(b, s, CURRENT), value);
        }
    }
    void cycleComplete(const Cycle &) override {}

private:
    PlotReducer &reducer;
    std::uint32_t wanted;
    float nominal[BOARD_COUNT][3];
    bool anyCycle = false;
    unsigned lastRun = 0;
    std::uint32_t lastIndex = 0;
};

std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

std::string localText(std::int64_t unixSeconds, const char *pattern) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    char text[96] = "";
    if (localtime_r(&t, &local) != nullptr)
        std::strftime(text, sizeof text, pattern, &local);
    return text;
}

long utcOffsetAt(std::int64_t unixSeconds, std::string &zone) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    zone = local.tm_zone != nullptr ? local.tm_zone : "";
    return local.tm_gmtoff;
}

// "12 Dec 2026 18:00 to 18:06 CET", the second day only when it differs.
std::string spanText(std::int64_t first, std::int64_t last) {
    const bool seconds = last - first < 600;
    const char *clock = seconds ? "%H:%M:%S" : "%H:%M";
    std::string text = localText(first, "%d %b %Y ") + localText(first, clock) + " to ";
    if (localText(first, "%Y%m%d") != localText(last, "%Y%m%d"))
        text += localText(last, "%d %b %Y ");
    return text + localText(last, clock) + localText(last, " %Z");
}

// The y range of a panel: its data, and the levels it comes near, so that
// each panel shows its own movement and how far it is from its limits.
void panelRange(int quantity, double low, double high, const PlotLevels &levels, double &from,
                double &to) {
    if (!(low <= high)) {
        low = quantity == TEMPERATURE ? 20 : (quantity == SUPPLY ? -1 : 0);
        high = quantity == TEMPERATURE ? 30 : (quantity == SUPPLY ? 1 : 0.1);
    }
    // A level within this distance of the data is shown with its band.
    const double reach = quantity == TEMPERATURE ? 10 : (quantity == SUPPLY ? 1e9 : 0);
    const double minimumSpan = quantity == TEMPERATURE ? 8 : (quantity == SUPPLY ? 2 : 0.02);
    double top = high, bottom = low;
    if (levels.warnHigh < NO_LEVEL && high >= levels.warnHigh - reach) {
        top = std::max(top, levels.warnHigh);
        if (levels.alarmHigh < NO_LEVEL)
            top = std::max(top, levels.alarmHigh);
    }
    if (levels.warnLow > -NO_LEVEL && low <= levels.warnLow + reach) {
        bottom = std::min(bottom, levels.warnLow);
        if (levels.alarmLow > -NO_LEVEL)
            bottom = std::min(bottom, levels.alarmLow);
    }
    if (top - bottom < minimumSpan) {
        const double middle = (top + bottom) / 2;
        top = middle + minimumSpan / 2;
        bottom = middle - minimumSpan / 2;
    }
    const double pad = (top - bottom) * 0.08;
    from = bottom - pad;
    to = top + pad;
}

// Strictest of the panel's monitors: the bands are drawn once per panel.
PlotLevels panelLevels(const CrateLimits &limits, int board, int quantity) {
    PlotLevels result = plotLevels(limits, board, 0, static_cast<Quantity>(quantity));
    for (int s = 1; s < 3; ++s) {
        PlotLevels l = plotLevels(limits, board, s, static_cast<Quantity>(quantity));
        result.warnLow = std::max(result.warnLow, l.warnLow);
        result.alarmLow = std::max(result.alarmLow, l.alarmLow);
        result.warnHigh = std::min(result.warnHigh, l.warnHigh);
        result.alarmHigh = std::min(result.alarmHigh, l.alarmHigh);
    }
    return result;
}

// Time tick spacing: the smallest usual step that leaves room for the labels.
std::int64_t tickStep(std::int64_t span, int panelWidth, bool withDate) {
    static const std::int64_t STEPS[] = {1,      2,      5,       10,      15,      30,
                                         60,     120,    300,     600,     900,     1800,
                                         3600,   7200,   10800,   21600,   43200,   86400,
                                         172800, 604800, 1209600, 2419200, 7257600, 31536000};
    const int pixelsPerLabel = withDate ? 78 : 52;
    const std::int64_t most = std::max(1, panelWidth / pixelsPerLabel);
    for (std::int64_t step : STEPS)
        if (span / step <= most)
            return step;
    return STEPS[sizeof STEPS / sizeof STEPS[0] - 1];
}

// Value tick spacing: 1, 2 or 5 times a power of ten, a tick every 24
// pixels at the closest.
double valueStep(double span, int panelHeight) {
    const double most = std::max(2, panelHeight / 24);
    double step = std::pow(10.0, std::floor(std::log10(span / most)));
    for (double factor : {1.0, 2.0, 5.0, 10.0})
        if (span / (step * factor) <= most)
            return step * factor;
    return step * 10;
}

const char *rowName(int quantity) {
    switch (quantity) {
    case TEMPERATURE:
        return "temperature (\xC2\xB0"
               "C)";
    case SUPPLY:
        return "supply, % from nominal";
    default:
        return "current, compensated (A)";
    }
}

// The gnuplot commands for the data of one series of a panel: a line
// through the least and greatest value of each pixel column, broken where
// a run ends, the board failed or the monitor did not answer.
void seriesData(std::string &out, const std::vector<PlotBucket> &columns, int board, int series,
                long offset, bool &any) {
    bool pendingBreak = false;
    bool started = false;
    unsigned lastRun = 0;
    char line[128];
    const auto bit = static_cast<std::uint8_t>(1u << board);
    for (const PlotBucket &c : columns) {
        if (c.empty())
            continue;
        if (started && (lastRun != c.runFirst || c.restartInside))
            pendingBreak = true;
        if (!c.has(series)) {
            // The board read in this column but this monitor said nothing,
            // or the board failed: a gap.
            if ((c.boardsRead & bit) != 0 || (c.boardsFailed & bit) != 0) {
                pendingBreak = true;
                started = true;
                lastRun = c.runLast;
            }
            continue;
        }
        if (pendingBreak && any)
            out += '\n';
        pendingBreak = c.restartInside || (c.boardsFailed & bit) != 0;
        const long long x = (c.first + c.last) / 2 + offset;
        const double low = c.low[series], high = c.high[series];
        if (low == high) {
            std::snprintf(line, sizeof line, "%lld %.6g\n", x, low);
            out += line;
        } else {
            const bool lowFirst = c.lowComesFirst(series);
            std::snprintf(line, sizeof line, "%lld %.6g\n%lld %.6g\n", x, lowFirst ? low : high, x,
                          lowFirst ? high : low);
            out += line;
        }
        any = true;
        started = true;
        lastRun = c.runLast;
    }
}

// Points of a panel beyond its monitors' warning or alarm levels, at the
// value that went beyond.
void beyondData(std::string &warn, std::string &alarm, const std::vector<PlotBucket> &columns,
                const CrateLimits &limits, int board, int quantity, long offset) {
    char line[128];
    for (int s = 0; s < 3; ++s) {
        const PlotLevels levels = plotLevels(limits, board, s, static_cast<Quantity>(quantity));
        const int series = seriesIndex(board, s, quantity);
        for (const PlotBucket &c : columns) {
            if (!c.has(series))
                continue;
            const long long x = (c.first + c.last) / 2 + offset;
            const int extremes = c.low[series] == c.high[series] ? 1 : 2;
            for (int e = 0; e < extremes; ++e) {
                const double v = e == 0 ? c.low[series] : c.high[series];
                std::string *target = nullptr;
                if (v > levels.alarmHigh || v < levels.alarmLow)
                    target = &alarm;
                else if (v > levels.warnHigh || v < levels.warnLow)
                    target = &warn;
                if (target == nullptr)
                    continue;
                std::snprintf(line, sizeof line, "%lld %.6g\n", x, v);
                *target += line;
            }
        }
    }
}

// "+01:00", "-03:30".
std::string offsetText(long offset) {
    const long magnitude = offset < 0 ? -offset : offset;
    char text[48];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', magnitude / 3600,
                  magnitude / 60 % 60);
    return text;
}

// A supply tick at a level, labelled with its sign.
std::string tick(double level) {
    return "'" + format("%+g", level) + "' " + format("%g", level);
}

std::string screen(double pixels, int total) {
    return format("%.5f", pixels / total);
}

} // namespace

PlotLevels plotLevels(const CrateLimits &limits, int board, int sensor, Quantity quantity) {
    const SensorLimits &l = limits.of(board, sensor);
    PlotLevels levels;
    if (quantity == TEMPERATURE) {
        levels.warnHigh = l.temperatureWarn;
        levels.alarmHigh = l.temperatureAlarm;
    } else if (quantity == SUPPLY) {
        levels.warnLow = -l.supplyWarnPercent;
        levels.warnHigh = l.supplyWarnPercent;
        levels.alarmLow = -l.supplyAlarmPercent;
        levels.alarmHigh = l.supplyAlarmPercent;
    }
    return levels;
}

PlotLayout layOut(const PlotOptions &options, std::vector<int> boards) {
    PlotLayout layout;
    layout.width = options.width;
    layout.height = options.height;
    layout.boards = std::move(boards);
    layout.rows = {TEMPERATURE, SUPPLY};
    if (options.current)
        layout.rows.push_back(CURRENT);
    const int n = std::max<int>(1, static_cast<int>(layout.boards.size()));
    layout.panelWidth = std::max(
        8,
        (layout.width - ROW_LABEL_WIDTH - RIGHT_MARGIN - n * (TICK_LABEL_WIDTH + COLUMN_GAP)) / n);
    return layout;
}

std::string plotScript(const std::string &image, const PlotLayout &layout,
                       const std::vector<PlotBucket> &columns) {
    const int w = layout.width, h = layout.height;
    const int rowCount = static_cast<int>(layout.rows.size());
    const int panelHeight =
        std::max(8, (h - TITLE_HEIGHT - legendRows(w) * LEGEND_ROW_HEIGHT - COLUMN_TITLE_HEIGHT -
                     BOTTOM_HEIGHT - (rowCount - 1) * ROW_GAP) /
                        rowCount);
    const long offset = layout.utcOffset;
    std::int64_t x0 = layout.x0, x1 = layout.x1;
    if (x1 <= x0) {
        x0 -= 30;
        x1 += 30;
    }
    const std::int64_t span = x1 - x0;
    const bool withDate = span > 86400;
    const std::int64_t step = tickStep(span, layout.panelWidth, withDate);
    const char *timeFormat = step < 60 ? "%H:%M:%S" : (step >= 86400 ? "%d %b" : "%H:%M");
    if (withDate && step < 86400)
        timeFormat = "%d %b\\n%H:%M";
    std::uint64_t cycles = 0;
    std::uint8_t failed = 0;
    bool restarts = false;
    {
        unsigned lastRun = 0;
        bool started = false;
        for (const PlotBucket &c : columns) {
            if (c.empty())
                continue;
            cycles += c.cycles;
            failed |= c.boardsFailed;
            if (c.restartInside || (started && c.runFirst != lastRun))
                restarts = true;
            started = true;
            lastRun = c.runLast;
        }
    }
    const bool marked = cycles <= MARKED_CYCLES;

    std::string gp;
    gp.reserve(std::size_t{64} * 1024);
    gp += "# Drawn by sensor_export: min and max per pixel column of each panel.\n";
    if (layout.svg)
        gp += "set terminal svg size " + std::to_string(w) + "," + std::to_string(h) +
              " font 'sans,11' noenhanced background '#ffffff'\n";
    else
        gp += "set terminal pngcairo size " + std::to_string(w) + "," + std::to_string(h) +
              " font 'sans,11' noenhanced background '#ffffff'\n";
    gp += "set output " + quoted(image) + "\n";
    gp += "set encoding utf8\n";

    // The data, as datablocks: one per series, and the points beyond a level
    // per panel.
    std::vector<std::vector<std::vector<bool>>> present(
        layout.boards.size(), std::vector<std::vector<bool>>(rowCount, std::vector<bool>(5)));
    for (std::size_t bi = 0; bi < layout.boards.size(); ++bi) {
        const int b = layout.boards[bi];
        for (int ri = 0; ri < rowCount; ++ri) {
            const int q = layout.rows[static_cast<std::size_t>(ri)];
            for (int s = 0; s < 3; ++s) {
                std::string data;
                bool any = false;
                seriesData(data, columns, b, seriesIndex(b, s, q), offset, any);
                if (!any)
                    continue;
                present[bi][static_cast<std::size_t>(ri)][static_cast<std::size_t>(s)] = true;
                gp += "$s" + std::to_string(b) + "_" + std::to_string(q) + "_" + std::to_string(s) +
                      " << EOD\n" + data + "EOD\n";
            }
            std::string warn, alarm;
            beyondData(warn, alarm, columns, layout.limits, b, q, offset);
            const std::string suffix = std::to_string(b) + "_" + std::to_string(q);
            if (!warn.empty()) {
                present[bi][static_cast<std::size_t>(ri)][3] = true;
                gp += "$w" + suffix + " << EOD\n";
                gp += warn;
                gp += "EOD\n";
            }
            if (!alarm.empty()) {
                present[bi][static_cast<std::size_t>(ri)][4] = true;
                gp += "$a" + suffix + " << EOD\n";
                gp += alarm;
                gp += "EOD\n";
            }
        }
    }

    gp += "set multiplot\n";
    // Title and the one legend.
    gp += "set label 1 " + quoted(layout.title) + " at screen 0.5, screen " + screen(h - 22, h) +
          " center font 'sans,15'\n";
    // Two keys side by side: the monitors, then the levels and the marks.
    const int legendHeight = legendRows(w) * LEGEND_ROW_HEIGHT;
    gp += "set tmargin at screen " + screen(h - TITLE_HEIGHT, h) + "\n";
    gp += "set bmargin at screen " + screen(h - TITLE_HEIGHT - legendHeight, h) + "\n";
    gp += "unset border\nunset xtics\nunset ytics\nset xrange [0:1]\nset yrange [0:1]\n";
    gp += "set key center center horizontal Left reverse samplen 1.6 width 0 font 'sans,10' "
          "noautotitle\n";
    gp += "set style fill solid 1.0 noborder\n";
    gp += "set lmargin at screen 0.01\nset rmargin at screen 0.32\n";
    gp += "plot NaN with lines lw 2.5 lc rgb '" + std::string(MONITOR_COLOURS[0]) +
          "' title '5.0 V', NaN with lines lw 2.5 lc rgb '" + MONITOR_COLOURS[1] +
          "' title '3.3 V', NaN with lines lw 2.5 lc rgb '" + MONITOR_COLOURS[2] +
          "' title '1.8 V / NUV TTC'\n";
    gp += "unset label\nset lmargin at screen 0.32\nset rmargin at screen 0.99\n";
    gp += "plot NaN with boxes fc rgb '" + std::string(WARNING_BAND) +
          "' title 'warning band', NaN with boxes fc rgb '" + ALARM_BAND +
          "' title 'alarm band', NaN with points pt 7 ps 1.2 lc rgb '" + WARNING_POINT +
          "' title 'past warning', NaN with points pt 7 ps 1.2 lc rgb '" + ALARM_POINT +
          "' title 'past alarm'";
    if (failed != 0)
        gp += ", NaN with points pt 2 ps 1.6 lw 2 lc rgb '#000000' title 'board failed'";
    if (restarts)
        gp += ", NaN with boxes fc rgb '" + std::string(NO_DATA) + "' title 'no data'";
    gp += "\n";
    gp += "unset label\nunset key\nset border 15 lc rgb '#707070'\n";
    gp += "set style fill solid 1.0 noborder\n";
    gp += "set grid xtics ytics lc rgb '#d8d8d8' lw 1 dt 1\n";
    gp += "set xtics time out nomirror scale 0.6 font 'sans,10'\n";
    gp += "set ytics out nomirror scale 0.6 font 'sans,10'\n";
    gp += "set xrange [" + std::to_string(x0 + offset) + ":" + std::to_string(x1 + offset) + "]\n";
    {
        const std::int64_t first = ((x0 + offset) / step + 1) * step;
        gp += "set xtics " + std::to_string(first - step) + "," + std::to_string(step) + "," +
              std::to_string(x1 + offset) + "\n";
    }

    const int n = static_cast<int>(layout.boards.size());
    for (int bi = 0; bi < n; ++bi) {
        const int b = layout.boards[static_cast<std::size_t>(bi)];
        const double left = ROW_LABEL_WIDTH + TICK_LABEL_WIDTH +
                            bi * (layout.panelWidth + TICK_LABEL_WIDTH + COLUMN_GAP);
        const double right = left + layout.panelWidth;
        for (int ri = 0; ri < rowCount; ++ri) {
            const int q = layout.rows[static_cast<std::size_t>(ri)];
            const double top = h - TITLE_HEIGHT - legendRows(w) * LEGEND_ROW_HEIGHT -
                               COLUMN_TITLE_HEIGHT - ri * (panelHeight + ROW_GAP);
            const double bottom = top - panelHeight;
            gp += "unset object\nunset label\n";
            gp += "set lmargin at screen " + screen(left, w) + "\nset rmargin at screen " +
                  screen(right, w) + "\nset tmargin at screen " + screen(top, h) +
                  "\nset bmargin at screen " + screen(bottom, h) + "\n";
            gp += ri == 0 ? "set title " + quoted(boardName(b)) + " font 'sans,13' offset 0,-0.5\n"
                          : "unset title\n";
            gp += bi == 0 ? "set ylabel " + quoted(rowName(q)) + " font 'sans,10'\n"
                          : "unset ylabel\n";
            gp += ri == rowCount - 1 ? "set format x \"" + std::string(timeFormat) + "\" time\n"
                                     : "set format x ''\n";

            double low = HUGE_VAL, high = -HUGE_VAL;
            for (int s = 0; s < 3; ++s)
                for (const PlotBucket &c : columns) {
                    const int series = seriesIndex(b, s, q);
                    if (c.has(series)) {
                        low = std::min(low, static_cast<double>(c.low[series]));
                        high = std::max(high, static_cast<double>(c.high[series]));
                    }
                }
            const PlotLevels levels = panelLevels(layout.limits, b, q);
            double from, to;
            panelRange(q, low, high, levels, from, to);
            gp += "set yrange [" + format("%.6g", from) + ":" + format("%.6g", to) + "]\n";
            if (q == SUPPLY) {
                gp += "set format y '%+g'\n";
                // The levels themselves as ticks while they are in view.
                if (from <= levels.alarmLow && to >= levels.alarmHigh && to - from < 16)
                    gp += "set ytics (" + tick(levels.alarmLow) + ", " + tick(levels.warnLow) +
                          ", '0' 0, " + tick(levels.warnHigh) + ", " + tick(levels.alarmHigh) +
                          ")\n";
                else
                    gp += "set ytics " + format("%g", valueStep(to - from, panelHeight)) + "\n";
            } else {
                gp += "set format y '%g'\nset ytics " +
                      format("%g", valueStep(to - from, panelHeight)) + "\n";
            }

            // Bands between warning and alarm, and beyond the alarm, cut to
            // the panel's range.
            int object = 1;
            auto band = [&](double a, double b2, const char *colour) {
                a = std::max(a, from);
                b2 = std::min(b2, to);
                if (!(a < b2))
                    return;
                gp += "set object " + std::to_string(object++) + " rect from graph 0, first " +
                      format("%.6g", a) + " to graph 1, first " + format("%.6g", b2) +
                      " behind fc rgb '" + colour + "' fs solid 1.0 noborder\n";
            };
            band(levels.warnHigh, levels.alarmHigh, WARNING_BAND);
            band(levels.alarmHigh, to, ALARM_BAND);
            band(levels.alarmLow, levels.warnLow, WARNING_BAND);
            band(from, levels.alarmLow, ALARM_BAND);
            // No data between runs.
            {
                bool started = false;
                unsigned lastRun = 0;
                std::int64_t lastTime = 0;
                for (const PlotBucket &c : columns) {
                    if (c.empty())
                        continue;
                    if (started && c.runFirst != lastRun && c.first > lastTime)
                        gp += "set object " + std::to_string(object++) + " rect from first " +
                              std::to_string(lastTime + offset) + ", graph 0 to first " +
                              std::to_string(c.first + offset) + ", graph 1 behind fc rgb '" +
                              NO_DATA + "' fs solid 1.0 noborder\n";
                    started = true;
                    lastRun = c.runLast;
                    lastTime = c.last;
                }
            }
            // A cross where the board failed, with the word in the top row.
            int label = 1;
            for (const PlotBucket &c : columns)
                if ((c.boardsFailed >> b & 1) != 0) {
                    const std::string at = std::to_string(c.failedAt[b] + offset);
                    gp += "set label " + std::to_string(label++) + " '' at first " + at +
                          ", graph 0.88 point pt 2 ps 1.8 lw 2 lc rgb '#000000' front\n";
                    if (ri == 0)
                        gp += "set label " + std::to_string(label++) + " 'failed' at first " + at +
                              ", graph 0.88 right offset -1.2,0 font 'sans,10' front\n";
                }

            std::string plot;
            auto add = [&plot](const std::string &item) {
                plot += plot.empty() ? "plot " : ", ";
                plot += item;
            };
            const auto &has = present[static_cast<std::size_t>(bi)][static_cast<std::size_t>(ri)];
            for (int s = 0; s < 3; ++s)
                if (has[static_cast<std::size_t>(s)])
                    add("$s" + std::to_string(b) + "_" + std::to_string(q) + "_" +
                        std::to_string(s) + " using 1:2 with " +
                        (marked ? "linespoints pt 7 ps 0.45" : "lines") + " lw 1.6 lc rgb '" +
                        MONITOR_COLOURS[s] + "'");
            const std::string suffix = std::to_string(b) + "_" + std::to_string(q);
            if (has[3])
                add("$w" + suffix + " using 1:2 with points pt 7 ps 0.9 lc rgb '" + WARNING_POINT +
                    "'");
            if (has[4])
                add("$a" + suffix + " using 1:2 with points pt 7 ps 0.9 lc rgb '" + ALARM_POINT +
                    "'");
            if (plot.empty())
                add("NaN");
            gp += plot + "\n";
        }
    }
    // The time axis named once, under the bottom row.
    gp += "unset object\nunset label\nunset title\nunset ylabel\nunset border\nunset xtics\n"
          "unset ytics\nunset grid\n";
    gp +=
        "set label 1 " +
        quoted("local time of the report (" +
               (offset == 0 && layout.zone == "UTC" ? std::string("UTC")
                                                    : layout.zone + ", UTC" + offsetText(offset)) +
               ")") +
        " at screen 0.5, screen " + screen(12, h) + " center font 'sans,11'\n";
    gp += "set lmargin at screen 0.4\nset rmargin at screen 0.6\nset tmargin at screen 0.02\n"
          "set bmargin at screen 0.01\nset xrange [0:1]\nset yrange [0:1]\nplot NaN\n";
    gp += "unset multiplot\nunset output\n";
    return gp;
}

namespace {

// The image is drawn to a temporary file beside it, renamed into place once
// complete; removed if anything goes wrong.
class TemporaryImage {
public:
    explicit TemporaryImage(const std::string &image) : target(image) {
        std::string::size_type slash = image.rfind('/');
        std::string folder =
            slash == std::string::npos ? std::string() : image.substr(0, slash + 1);
        std::string base = slash == std::string::npos ? image : image.substr(slash + 1);
        // The ending stays, so that nothing takes it for another kind of file.
        std::string pattern = folder + "." + base + ".XXXXXX";
        int fd = mkstemp(&pattern[0]);
        if (fd < 0) {
            failure = std::strerror(errno);
            return;
        }
        mode_t mask = umask(0);
        umask(mask);
        if (fchmod(fd, 0666 & ~mask) != 0)
            failure = std::strerror(errno);
        ::close(fd);
        path = pattern;
    }
    ~TemporaryImage() {
        if (!path.empty())
            ::unlink(path.c_str());
    }
    bool ok() const { return !path.empty() && failure.empty(); }
    const std::string &name() const { return path; }
    const std::string &error() const { return failure; }
    // Flushed to the disk and renamed over the target.
    bool install(std::string &error) {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info {};
        if (fd < 0 || fstat(fd, &info) != 0 || info.st_size == 0) {
            error = "gnuplot drew nothing";
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        bool synced = fsync(fd) == 0;
        int saved = errno;
        ::close(fd);
        if (!synced || std::rename(path.c_str(), target.c_str()) != 0) {
            error = target + ": " + std::strerror(synced ? errno : saved);
            return false;
        }
        path.clear();
        return true;
    }

private:
    std::string target;
    std::string path;
    std::string failure;
};

// Runs gnuplot from PATH on the script, fed through a pipe. Its messages go
// straight to standard error as they come. A stop signal ends it too. The
// exit status; -1 when it could not be run; -2 when stopped.
int runGnuplot(const std::string &script, Diagnostics &diag) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        diag.error(std::string("cannot make a pipe: ") + std::strerror(errno));
        return -1;
    }
    // Where exec fails the child says so through this pipe.
    int execEnds[2];
    if (pipe2(execEnds, O_CLOEXEC) != 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        diag.error(std::string("cannot make a pipe: ") + std::strerror(errno));
        return -1;
    }
    pid_t child = fork();
    if (child < 0) {
        int saved = errno;
        for (int fd : {pipeEnds[0], pipeEnds[1], execEnds[0], execEnds[1]})
            ::close(fd);
        diag.error(std::string("cannot start gnuplot: ") + std::strerror(saved));
        return -1;
    }
    if (child == 0) {
        // Default dispositions: the stop handlers are the parent's business.
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        if (dup2(pipeEnds[0], STDIN_FILENO) < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0)
            _exit(127);
        char *const argv[] = {const_cast<char *>("gnuplot"), const_cast<char *>("/dev/stdin"),
                              nullptr};
        execvp("gnuplot", argv);
        int error = errno;
        ssize_t ignored = ::write(execEnds[1], &error, sizeof error);
        (void)ignored;
        _exit(127);
    }
    ::close(pipeEnds[0]);
    ::close(execEnds[1]);
    int execError = 0;
    ssize_t got;
    do
        got = ::read(execEnds[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    ::close(execEnds[0]);
    if (got == static_cast<ssize_t>(sizeof execError)) {
        ::close(pipeEnds[1]);
        while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        if (execError == ENOENT)
            diag.error("gnuplot not found in PATH; install it (Debian: apt install gnuplot-nox) "
                       "to draw plots");
        else
            diag.error(std::string("cannot run gnuplot: ") + std::strerror(execError));
        return -1;
    }

    // Feed the script while watching for a stop; a gnuplot that stops
    // reading (it failed) closes the pipe, which is not our failure.
    const int writeEnd = pipeEnds[1];
    fcntl(writeEnd, F_SETFL, fcntl(writeEnd, F_GETFL) | O_NONBLOCK);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    std::size_t sent = 0;
    bool writing = true;
    bool stopped = false;
    int status = 0;
    for (;;) {
        if (stopRequested()) {
            stopped = true;
            break;
        }
        if (writing && sent == script.size()) {
            ::close(writeEnd);
            writing = false;
        }
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            break;
        pollfd fds[2] = {{stopFd(), POLLIN, 0}, {writing ? writeEnd : -1, POLLOUT, 0}};
        // The timeout only bounds the wait for gnuplot's exit, which sends
        // no event here.
        poll(fds, 2, writing ? -1 : 20);
        if (writing && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            ssize_t n = ::write(writeEnd, script.data() + sent, script.size() - sent);
            if (n > 0) {
                sent += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                ::close(writeEnd);
                writing = false;
            }
        }
    }
    if (writing)
        ::close(writeEnd);
    sigaction(SIGPIPE, &previous, nullptr);
    if (stopped) {
        kill(child, SIGTERM);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        return -2;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    diag.error("gnuplot ended by signal " + std::to_string(WTERMSIG(status)));
    return -1;
}

} // namespace

int plotReports(const Options &options, const CrateLimits &limits, Diagnostics &diag) {
    const PlotOptions &po = options.plotOptions;
    std::int64_t from = std::numeric_limits<std::int64_t>::min();
    std::int64_t to = std::numeric_limits<std::int64_t>::max();
    if ((po.hasFrom && !localTimeToUnix(po.from, from)) ||
        (po.hasTo && !localTimeToUnix(po.to, to))) {
        diag.error("--from or --to cannot be represented as a time on this system");
        return 2;
    }
    PlotReducer reducer(std::size_t{2} * static_cast<std::size_t>(po.width), from, to,
                        po.lastSeconds);
    PlotData data(reducer, po.boards, limits);
    ReportParser parser(data, diag);
    const bool allRead = readReports(options.reports, parser, diag);
    if (stopRequested()) {
        diag.error("interrupted");
        return 1;
    }
    if (!reducer.any()) {
        diag.error(po.hasFrom || po.hasTo || po.boards != 0 ? "no readings to plot in the window"
                                                            : "no readings to plot");
        return 1;
    }

    PlotLayout layout;
    const std::int64_t first = reducer.firstTime(), last = reducer.lastTime();
    const std::int64_t x0 =
        po.hasFrom ? from : (po.lastSeconds > 0 ? std::max(first, last - po.lastSeconds) : first);
    const std::int64_t x1 = po.hasTo ? to : last;
    // Which boards the window holds, and its cycles.
    const PlotBucket whole = reducer.columns(1, x0, x1)[0];
    std::vector<int> boards;
    for (int b = 0; b < BOARD_COUNT; ++b)
        if (((whole.boardsRead | whole.boardsFailed) >> b & 1) != 0)
            boards.push_back(b);
    for (int b = 0; b < BOARD_COUNT; ++b)
        if ((po.boards >> b & 1) != 0 && std::find(boards.begin(), boards.end(), b) == boards.end())
            diag.note(std::string(boardName(b)) + ": no readings in the reports to plot");
    layout = layOut(po, boards);
    layout.limits = limits;
    layout.svg = endsWith(options.plot, ".svg");
    layout.x0 = x0;
    layout.x1 = x1;
    layout.utcOffset = utcOffsetAt(x1, layout.zone);
    std::string crate;
    for (const auto &tag : options.tags)
        if (tag.first == "crate")
            crate = tag.second;
    layout.title = (crate.empty() ? std::string("sensor_poll readings") : "Crate " + crate) +
                   "  \xC2\xB7  " + spanText(whole.first, whole.last) + "  \xC2\xB7  " +
                   std::to_string(whole.cycles) + (whole.cycles == 1 ? " cycle" : " cycles");
    const std::vector<PlotBucket> columns = reducer.columns(layout.panelWidth, x0, x1);

    TemporaryImage drawing(options.plot);
    if (!drawing.ok()) {
        diag.error(options.plot + ": cannot create a temporary file beside it: " + drawing.error());
        return 1;
    }
    const int status = runGnuplot(plotScript(drawing.name(), layout, columns), diag);
    if (status == -2) {
        diag.error("interrupted");
        return 1;
    }
    if (status != 0) {
        if (status > 0)
            diag.error("gnuplot failed (exit status " + std::to_string(status) + ")");
        return 1;
    }
    std::string error;
    if (!drawing.install(error)) {
        diag.error(error);
        return 1;
    }
    return allRead ? 0 : 1;
}

} // namespace sensor_export
