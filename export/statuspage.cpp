#include "statuspage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace sensor_export {

namespace {

// Colours chosen to read on a plain screen and to stay apart for the
// common colour blindnesses; the words say the same.
const char *const STYLE =
    "body{font-family:sans-serif;margin:0.8em;background:#f6f6f4;color:#111}"
    "h1{font-size:1.3em;margin:0 0 0.3em}"
    ".banner{padding:0.4em 0.6em;margin:0.3em 0;border-radius:4px;font-weight:bold}"
    ".banner.ok{background:#dfeedd}.banner.warn{background:#ffe08a}"
    ".banner.alarm{background:#e03c31;color:#fff}.banner.stale{background:#6b4fa0;color:#fff}"
    ".banner.failed{background:#444;color:#fff}"
    ".boards{display:grid;grid-template-columns:repeat(auto-fill,minmax(40em,1fr));gap:0.6em}"
    ".board{background:#fff;border:3px solid #9bbf96;border-radius:6px;padding:0.3em 0.5em;"
    "overflow-x:auto}"
    ".board.warn{border-color:#e0a800}.board.alarm{border-color:#e03c31}"
    ".board.failed{border-color:#444;background:#e4e4e4}.board.silent{border-color:#6b4fa0}"
    "h2{font-size:1.1em;margin:0.1em 0 0.3em}"
    ".badge{font-size:0.8em;padding:0.1em 0.4em;border-radius:3px;margin-left:0.4em}"
    ".badge.ok{background:#dfeedd}.badge.warn{background:#ffe08a}"
    ".badge.alarm{background:#e03c31;color:#fff}.badge.failed{background:#444;color:#fff}"
    ".badge.silent{background:#6b4fa0;color:#fff}.badge.unread{background:#ccc}"
    ".board.unread{border-color:#999;background:#eee}"
    "table{border-collapse:collapse;font-size:0.82em}"
    "th,td{padding:0.1em 0.25em;text-align:left;white-space:nowrap}"
    "td.warn{background:#ffe08a}td.alarm{background:#e03c31;color:#fff}"
    "td.silent{background:#6b4fa0;color:#fff}"
    "td.num{text-align:right;font-variant-numeric:tabular-nums}"
    "svg{display:block}footer{margin-top:0.8em;font-size:0.8em;color:#555}";

// Appends the pieces one after the other, without a temporary string for
// each + of a long expression.
void append(std::string &out, std::initializer_list<std::string_view> pieces) {
    for (std::string_view piece : pieces)
        out.append(piece.data(), piece.size());
}

std::string format(const char *pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

double toDouble(std::string_view number) {
    std::string text(number);
    char *end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return text.empty() || *end != '\0' ? NAN : value;
}

std::string duration(std::int64_t seconds) {
    if (seconds < 0)
        seconds = 0;
    char text[64];
    if (seconds < 120)
        std::snprintf(text, sizeof text, "%d s", static_cast<int>(seconds));
    else if (seconds < 7200)
        std::snprintf(text, sizeof text, "%d min", static_cast<int>(seconds / 60));
    else if (seconds < 172800)
        std::snprintf(text, sizeof text, "%d h", static_cast<int>(seconds / 3600));
    else
        std::snprintf(text, sizeof text, "%lld days", static_cast<long long>(seconds / 86400));
    return text;
}

std::string elapsedText(std::uint32_t seconds) {
    char text[48];
    std::uint32_t days = seconds / 86400u;
    std::uint32_t rest = seconds % 86400u;
    if (days > 0)
        std::snprintf(text, sizeof text, "%lud %02lu:%02lu:%02lu", static_cast<unsigned long>(days),
                      static_cast<unsigned long>(rest / 3600u),
                      static_cast<unsigned long>(rest / 60u % 60u),
                      static_cast<unsigned long>(rest % 60u));
    else
        std::snprintf(
            text, sizeof text, "%02lu:%02lu:%02lu", static_cast<unsigned long>(rest / 3600u),
            static_cast<unsigned long>(rest / 60u % 60u), static_cast<unsigned long>(rest % 60u));
    return text;
}

// A small chart of one value: the low and high of each time slot, joined,
// with the limits that fall in its range as dashed lines.
std::string chart(const std::vector<History::Slot> &slots, const std::vector<double> &limitLines,
                  double minimumSpan, const std::string &label, Level level) {
    constexpr double W = 72, H = 24;
    double low = INFINITY, high = -INFINITY;
    for (const History::Slot &s : slots)
        if (s.any) {
            low = std::min(low, static_cast<double>(s.low));
            high = std::max(high, static_cast<double>(s.high));
        }
    std::string svg;
    append(svg,
           {R"(<svg xmlns="http://www.w3.org/2000/svg" width="72" height="24" )",
            R"(viewBox="0 0 72 24" role="img"><title>)", StatusPage::escape(label), "</title>"});
    if (!(low <= high)) {
        svg += R"(<text x="2" y="15" font-size="9" fill="#777">no history</text></svg>)";
        return svg;
    }
    double middle = (low + high) / 2;
    double span = std::max(high - low, minimumSpan) * 1.2;
    double bottom = middle - span / 2;
    auto y = [&](double v) { return H - 1 - (v - bottom) / span * (H - 2); };
    for (double limit : limitLines)
        if (limit > bottom && limit < bottom + span)
            append(svg, {R"(<line x1="0" x2="72" y1=")", format("%.1f", y(limit)), R"(" y2=")",
                         format("%.1f", y(limit)),
                         R"(" stroke="#e03c31" stroke-width="0.8" stroke-dasharray="3,2"/>)"});
    std::string path;
    bool pen = false;
    std::size_t count = slots.size();
    // A slot no cycle fell in is bridged (few cycles over a long span); a
    // cycle without a value breaks the line.
    for (std::size_t i = 0; i < count; ++i) {
        if (!slots[i].any) {
            pen = pen && !slots[i].missing;
            continue;
        }
        double x = count > 1 ? static_cast<double>(i) * (W - 2) / static_cast<double>(count - 1) + 1
                             : W / 2;
        append(path, {pen ? "L" : "M", format("%.1f", x), ",", format("%.1f", y(slots[i].high))});
        if (!pen) // a lone point still shows
            path += "h0.8";
        if (slots[i].low != slots[i].high)
            append(path, {"L", format("%.1f", x), ",", format("%.1f", y(slots[i].low))});
        pen = true;
    }
    const char *colour = level == Level::Alarm  ? "#c0261c"
                         : level == Level::Warn ? "#a87800"
                                                : "#2d6a2a";
    append(svg, {R"(<path d=")", path, R"(" fill="none" stroke=")", colour,
                 R"(" stroke-width="1.3"/></svg>)"});
    return svg;
}

// A value's cell: the number, and beyond a limit the word.
std::string valueCell(const std::string &text, Level level, const std::string &limitsTitle) {
    std::string cell = "<td class=\"num " + std::string(levelName(level)) + "\" title=\"" +
                       StatusPage::escape(limitsTitle) + "\">" + text;
    if (level != Level::Ok)
        cell += " <b>" + std::string(levelWord(level)) + "</b>";
    return cell + "</td>";
}

} // namespace

const char *levelWord(Level level) {
    switch (level) {
    case Level::Warn:
        return "WARN";
    case Level::Alarm:
        return "ALARM";
    default:
        return "OK";
    }
}

std::string StatusPage::escape(const std::string &text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// "Crate 3", as the plot's title names it, with any other tags after it:
// "Crate 3 (site=lab)".
StatusPage::StatusPage(const Tags &tags, const CrateLimits &limits) : limits(limits) {
    std::string others;
    for (const auto &tag : tags) {
        if (tag.first == "crate")
            title = tag.second;
        else
            others += (others.empty() ? "" : ", ") + tag.first + "=" + tag.second;
    }
    if (!others.empty())
        title += (title.empty() ? "(" : " (") + others + ")";
}

std::string StatusPage::render(const LiveState::Snapshot &snapshot, const History &history,
                               std::int64_t now) const {
    std::int64_t period = snapshot.period > 0 ? snapshot.period : 10;
    std::int64_t refresh = std::min<std::int64_t>(std::max<std::int64_t>(period, 5), 60);
    std::string heading = title.empty() ? "Crate" : "Crate " + title;
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta http-equiv=\"refresh\" content=\"" +
                       std::to_string(refresh) +
                       "\"><meta name=\"viewport\" content=\"width=device-width, "
                       "initial-scale=1\"><title>" +
                       escape(heading) + " - sensor_export</title><style>" + STYLE +
                       "</style></head>\n<body>\n<header><h1>" + escape(heading) + "</h1>\n";
    if (!snapshot.haveCycle) {
        page +=
            "<p class=\"banner stale\" id=\"crate-state\" data-state=\"waiting\">No complete "
            "reading cycle yet: waiting for sensor_poll's report.</p></header>\n</body></html>\n";
        return page;
    }
    const Cycle &cycle = snapshot.cycle;
    std::int64_t age = now - cycle.time;
    bool stale = LiveState::stale(age, snapshot.period);

    // Count first, so that the summary stands above the tiles.
    std::vector<const BoardReading *> boards;
    // A board the run ended before is a NOT READ tile below, not a failed one.
    for (const BoardReading &b : cycle.boards)
        if (b.board >= 0 && b.board < BOARD_COUNT && !b.notRead)
            boards.push_back(&b);
    std::sort(boards.begin(), boards.end(),
              [](const BoardReading *a, const BoardReading *b) { return a->board < b->board; });
    int alarms = 0, warnings = 0, failed = 0, silent = 0;
    std::string tileOf[BOARD_COUNT]; // in board order, whatever the report's
    unsigned inCycle = 0;
    for (const BoardReading *b : boards)
        inCycle |= 1u << b->board;
    for (int number = 0; number < BOARD_COUNT; ++number) {
        if ((snapshot.boardsSeen & ~inCycle & (1u << number)) == 0)
            continue;
        std::string name = boardName(number);
        append(tileOf[number],
               {R"(<section class="board unread" id="board-)", name, R"(" data-board=")", name,
                R"(" data-level="unread"><h2>)", name,
                R"(<span class="badge unread">NOT READ</span></h2><p>Not read in the last )",
                R"(cycle: the run ended before it. Its earlier values are in )",
                R"(<a href="api/v1/history">api/v1/history</a>.</p></section>)", "\n"});
    }
    for (const BoardReading *b : boards) {
        std::string name = boardName(b->board);
        if (b->failed) {
            ++failed;
            append(tileOf[b->board],
                   {R"(<section class="board failed" id="board-)", name, R"(" data-board=")", name,
                    R"(" data-level="failed"><h2>)", name,
                    R"(<span class="badge failed">FAILED</span></h2><p>The reading of this )",
                    "board failed and ended sensor_poll's run: no values.</p></section>\n"});
            continue;
        }
        Level boardLevel = Level::Ok;
        bool boardSilent = false;
        std::string rows;
        for (int s = 0; s < 3; ++s) {
            const Reading &r = b->sensors[s];
            const SensorLimits &l = limits.of(b->board, s);
            std::string sensor = sensorName(b->board, s);
            std::string label = name;
            append(label, {" ", sensor});
            if (r.status != Status::Ok) {
                boardSilent = true;
                ++silent;
                append(rows,
                       {R"(<tr data-sensor=")", sensor, R"(" data-level="silent"><th>)", sensor,
                        R"(</th><td class="silent" colspan="7"><b>NO ANSWER</b>: the )",
                        "monitor did not answer (it read all ones)</td></tr>\n"});
                continue;
            }
            double t = toDouble(r.temperature);
            double v = toDouble(r.voltage);
            Level tl = l.temperatureLevel(t);
            Level vl = l.voltageLevel(v);
            Level worst = std::max(tl, vl);
            boardLevel = std::max(boardLevel, worst);
            alarms += (tl == Level::Alarm) + (vl == Level::Alarm);
            warnings += (tl == Level::Warn) + (vl == Level::Warn);
            const char *const degrees = " \xC2\xB0"
                                        "C"; // UTF-8
            std::string tTitle;
            append(tTitle, {"warn above ", format("%g", l.temperatureWarn), degrees,
                            ", alarm above ", format("%g", l.temperatureAlarm), degrees});
            std::string vTitle;
            append(vTitle,
                   {"nominal ", format("%g", l.nominal), " V; warn outside ",
                    format("%g", l.voltageWarnLow()), "..", format("%g", l.voltageWarnHigh()),
                    " V, alarm outside ", format("%g", l.voltageAlarmLow()), "..",
                    format("%g", l.voltageAlarmHigh()), " V"});
            std::string temperature = format("%.2f", t);
            temperature += " &deg;C";
            std::string voltage = format("%.3f", v);
            append(voltage, {" V (", format("%.1f", v / l.nominal * 100), " %)"});
            append(rows, {R"(<tr data-sensor=")",
                          sensor,
                          R"(" data-level=")",
                          levelName(worst),
                          R"("><th>)",
                          sensor,
                          "</th>",
                          valueCell(temperature, tl, tTitle),
                          "<td>",
                          chart(history.slots(b->board, s, History::TEMPERATURE, CHART_SLOTS),
                                {l.temperatureWarn, l.temperatureAlarm}, 1.0,
                                label + " temperature," + degrees, tl),
                          "</td>",
                          valueCell(voltage, vl, vTitle),
                          "<td>",
                          chart(history.slots(b->board, s, History::VOLTAGE, CHART_SLOTS),
                                {l.voltageWarnLow(), l.voltageWarnHigh(), l.voltageAlarmLow(),
                                 l.voltageAlarmHigh()},
                                l.nominal * 0.02, label + " supply, V", vl),
                          R"(</td><td class="num">)",
                          format("%.3f", toDouble(r.compensated)),
                          " A</td><td>",
                          chart(history.slots(b->board, s, History::CURRENT, CHART_SLOTS), {}, 0.01,
                                label + " compensated current, A", Level::Ok),
                          R"(</td><td class="num">)",
                          elapsedText(r.elapsed),
                          "</td></tr>\n"});
        }
        std::string level = levelName(boardLevel);
        if (boardLevel == Level::Ok && boardSilent)
            level = "silent";
        std::string badge = boardLevel != Level::Ok ? levelWord(boardLevel)
                            : boardSilent           ? "NO ANSWER"
                                                    : "OK";
        append(tileOf[b->board],
               {R"(<section class="board )", level, R"(" id="board-)", name, R"(" data-board=")",
                name, R"(" data-level=")", level, R"("><h2>)", name, R"(<span class="badge )",
                level, R"(">)", badge,
                "</span></h2>\n<table><thead><tr><th>Monitor</th><th>Temperature</th><th>",
                "</th><th>Supply (% nominal)</th><th></th><th>Current</th><th></th>",
                "<th>Elapsed</th></tr></thead><tbody>\n", rows, "</tbody></table></section>\n"});
    }

    page +=
        R"(<p class="banner )" + std::string(stale ? "stale" : "ok") +
        R"(" id="crate-state" data-state=")" + (stale ? "stale" : "fresh") + "\">Last cycle " +
        escape(cycle.isoTime) + " (run " + std::to_string(cycle.run) + ", cycle " +
        std::to_string(cycle.index) + "), " + duration(age) + " ago" +
        (stale ? ": STALE, no new cycle for longer than " +
                     duration(snapshot.period > 0 ? std::max<std::int64_t>(3 * snapshot.period, 30)
                                                  : 300) +
                     " (is sensor_poll running?)"
               : std::string()) +
        ".</p>\n";
    std::string tiles;
    for (const std::string &tile : tileOf)
        tiles += tile;
    std::string summary;
    if (alarms > 0)
        summary += std::to_string(alarms) + " ALARM" + (alarms > 1 ? "S" : "");
    if (warnings > 0)
        summary += (summary.empty() ? "" : ", ") + std::to_string(warnings) + " WARN";
    if (failed > 0)
        summary += (summary.empty() ? "" : ", ") + std::to_string(failed) + " board" +
                   (failed > 1 ? "s" : "") + " FAILED";
    if (silent > 0)
        summary += (summary.empty() ? "" : ", ") + std::to_string(silent) + " monitor" +
                   (silent > 1 ? "s" : "") + " NOT ANSWERING";
    std::string summaryClass = alarms > 0     ? "alarm"
                               : failed > 0   ? "failed"
                               : warnings > 0 ? "warn"
                                              : "ok";
    page += R"(<p class="banner )" + summaryClass + R"(" id="summary">)" +
            (summary.empty() ? std::string("All values within their limits.") : summary) +
            "</p></header>\n<main class=\"boards\">\n" + tiles + "</main>\n";
    std::size_t points = history.size();
    std::string span =
        points > 1 ? duration(history.at(points - 1).time - history.at(0).time) : "0 s";
    page += "<footer>Charts: the last " + std::to_string(points) + " cycles (" + span +
            "), low and high of each of " + std::to_string(CHART_SLOTS) +
            " slots; dashed: the limits in range; current: the compensated one. Values from " +
            escape(cycle.source) +
            R"(. Data as JSON: <a href="api/v1/status">api/v1/status</a>, <a )"
            R"(href="api/v1/history">api/v1/history</a>; Prometheus: <a )"
            R"(href="metrics">metrics</a>.</footer>)"
            "\n</body></html>\n";
    return page;
}

} // namespace sensor_export
