#include "options.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <getopt.h>

#ifndef SENSOR_EXPORT_VERSION
#define SENSOR_EXPORT_VERSION "0"
#endif

namespace sensor_export {

namespace {

const char *const USAGE = "Usage: sensor_export [OPTIONS] REPORT...\n";

const char *const HELP =
    "Turns sensor_poll reports into CSV, InfluxDB line protocol or a Prometheus\n"
    "exposition, or draws them. REPORT is a report file, or - for standard input.\n"
    "\n"
    "  -f, --format FMT     csv (default), influx or prometheus\n"
    "  -o, --output FILE    write to FILE instead of standard output; for prometheus\n"
    "                       FILE is replaced whole each time (temporary file beside\n"
    "                       it, flushed, renamed), as node_exporter's textfile\n"
    "                       collector needs. FILE must be a regular file or new:\n"
    "                       a symbolic link, device, FIFO or folder is refused, and\n"
    "                       so is a REPORT itself (same device and inode)\n"
    "  -t, --tag KEY=VALUE  extra label on every influx point and prometheus sample\n"
    "                       (repeatable), e.g. --tag crate=3. KEY: letters, digits\n"
    "                       and _, not board, sensor, time, _measurement, _field,\n"
    "                       le, quantile nor __*; VALUE: UTF-8, not empty\n"
    "      --tz ZONE        time zone the report's time stamps were written in\n"
    "                       (default: TZ, else the system's local time); a zone of\n"
    "                       the system's database or a POSIX TZ rule, from --tz or\n"
    "                       TZ alike, else a usage error\n"
    "  -F, --follow         keep reading a report that sensor_poll is writing; emit\n"
    "                       each cycle when complete (prometheus: rewrite --output);\n"
    "                       wait for a report not created yet (its folder must\n"
    "                       exist); see below for restarts and rotation; stop on\n"
    "                       SIGINT, SIGTERM or SIGHUP\n"
    "      --settle SECONDS with --follow or --listen: how long the report must stay\n"
    "                       unchanged before a board header without its block is\n"
    "                       taken as a failed board and the cycle as complete\n"
    "                       (default 5)\n"
    "  -l, --listen [ADDRESS][:PORT]\n"
    "                       follow the one REPORT as --follow does and serve it\n"
    "                       over HTTP: /metrics (Prometheus), / (status page),\n"
    "                       /api/v1/status and /api/v1/history (JSON). ADDRESS\n"
    "                       empty: every IPv4 interface; IPv6 as [::1]:PORT;\n"
    "                       PORT default 19496, 0 takes a free one (told on\n"
    "                       standard error); stop on SIGINT/SIGTERM/SIGHUP\n"
    "      --limits FILE    warning and alarm limits per board and monitor (see\n"
    "                       sensor_export(1)); default: temperature 50/60 C,\n"
    "                       supply 3/5 % off nominal; with --listen, --plot or\n"
    "                       prometheus\n"
    "      --history CYCLES with --listen: cycles kept for the charts and\n"
    "                       /api/v1/history (default 8640, 24 h at a 10 s period)\n"
    "  -p, --plot FILE      draw the readings to FILE.png or FILE.svg with gnuplot:\n"
    "                       a column per board, rows of temperature and of supply\n"
    "                       voltage as % of its nominal, warning and alarm levels\n"
    "      --from TIME      with --plot: start at TIME, the report's local time as\n"
    "                       YYYY-MM-DD, YYYY-MM-DD HH:MM or YYYY-MM-DD HH:MM:SS\n"
    "      --to TIME        with --plot: end at TIME\n"
    "      --last SPAN      with --plot: the last SPAN of the reports (s, m, h, d: 6h)\n"
    "      --boards LIST    with --plot: only these boards (e.g. KEP1,KEP3,NUV)\n"
    "      --size WxH       with --plot: image size in pixels (default 1600x900)\n"
    "      --current        with --plot: add a row of compensated current\n"
    "  -h, --help           show this help\n"
    "  -V, --version        show the version\n"
    "\n"
    "CSV columns: time,run,cycle,board,sensor,status,temperature_celsius,\n"
    "voltage_volts,current_amperes,current_compensated_amperes,elapsed_seconds;\n"
    "status is ok, no_answer (the monitor read all ones: values empty) or\n"
    "board_failed (the board's reading failed and ended the run).\n"
    "\n"
    "Time: within a run a stamp is never taken as earlier than the one before it.\n"
    "In the hour that the autumn change repeats, the first pass keeps the summer\n"
    "offset and the second pass, after it, gets the winter one; a run whose first\n"
    "stamp falls inside that hour takes it as the first pass. Influx: a cycle that\n"
    "prints the same second as the cycle before it is written 1 ns after it (the\n"
    "n-th in a row n-1 ns), so that no point of a series overwrites another.\n"
    "\n"
    "Several reports or runs: csv and influx write every cycle of each in turn;\n"
    "prometheus writes the one latest complete cycle by its time stamp among all\n"
    "of them (meant for one crate per invocation).\n"
    "\n"
    "A board header with no block after it is a failed board: when the next cycle\n"
    "or run starts, at the end of the input, or with --follow once the report has\n"
    "not grown for --settle seconds; the boards of the previous cycle that the run\n"
    "then never reached are down too (board_up 0). A block cut short is never\n"
    "exported; a last cycle that lacks boards with none failed (sensor_poll killed,\n"
    "or still writing) is never taken as the latest complete cycle.\n"
    "\n"
    "Restarts and rotation: a report emptied and written again (--follow notices\n"
    "it shrinking, or its first bytes or the last bytes read changing) is a new\n"
    "run when it starts with the report header (sensor_poll started again), and\n"
    "the same run going on without one (logrotate's copytruncate): nothing read\n"
    "is lost. A report replaced by another of its name is read to its end first.\n"
    "A file that starts inside a run (a rotated piece) is read from its first\n"
    "time stamp, with a note; its last line without a line end is skipped with a\n"
    "warning. A file with no report line at all is an error.\n"
    "\n"
    "Exit status: 0 success, 1 error (unreadable input, not a report, output\n"
    "failed), 2 usage error (also an unknown zone in TZ, or an --output refused).\n";

int usageError(const std::string &message) {
    std::fprintf(stderr, "sensor_export: %s\n%sTry 'sensor_export --help'.\n", message.c_str(),
                 USAGE);
    return 2;
}

bool asciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool validLabelName(const std::string &key) {
    if (key.empty() || !(asciiLetter(key[0]) || key[0] == '_'))
        return false;
    for (char c : key)
        if (!(asciiLetter(c) || (c >= '0' && c <= '9') || c == '_'))
            return false;
    return true;
}

// Names that the exporter's own labels take, or that InfluxDB (time,
// _measurement, _field) or Prometheus (le, quantile, and every name
// starting with two underscores) reserve: a tag of that name makes the
// server refuse or misread every point.
bool reservedLabelName(const std::string &key) {
    static const char *const RESERVED[] = {"board",  "sensor", "time",    "_measurement",
                                           "_field", "le",     "quantile"};
    for (const char *name : RESERVED)
        if (key == name)
            return true;
    return key.compare(0, 2, "__") == 0;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no
// surrogate, nothing above U+10FFFF.
bool validUtf8(const std::string &text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t length;
        std::uint32_t point;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
            point = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            point = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            point = c & 0x07u;
        } else {
            return false;
        }
        if (text.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0u) != 0x80u)
                return false;
            point = (point << 6) | (next & 0x3Fu);
        }
        if ((length == 3 && point < 0x800) || (length == 4 && point < 0x10000) ||
            (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF)
            return false;
        i += length;
    }
    return true;
}

// [ADDRESS][:PORT], an IPv6 address in brackets.
bool parseListen(const std::string &text, Options &o) {
    std::string host = text;
    std::string port;
    if (!text.empty() && text[0] == '[') {
        std::string::size_type close = text.find(']');
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        std::string rest = text.substr(close + 1);
        if (!rest.empty() && rest[0] != ':')
            return false;
        if (!rest.empty() && (port = rest.substr(1)).empty())
            return false;
        if (host.empty())
            return false;
    } else {
        std::string::size_type colon = text.rfind(':');
        if (colon != std::string::npos) {
            host = text.substr(0, colon);
            port = text.substr(colon + 1);
            if (port.empty() || host.find(':') != std::string::npos)
                return false;
        }
    }
    o.listenHost = host;
    o.listenPort = Options::DEFAULT_PORT;
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        unsigned long value = std::strtoul(port.c_str(), nullptr, 10);
        if (value > 65535)
            return false;
        o.listenPort = static_cast<unsigned>(value);
    }
    return true;
}

// Empty when the value is usable, else why not.
std::string labelValueProblem(const std::string &value) {
    if (value.empty())
        return "the value is empty";
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '\\' || c == '"')
            return "the value holds a quote, a backslash or a control character";
    if (!validUtf8(value))
        return "the value is not UTF-8 (typed on an ISO 8859-1 console?)";
    return std::string();
}

bool endsWith(const std::string &text, const char *suffix) {
    std::string s(suffix);
    return text.size() > s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

} // namespace

CommandLine parseCommandLine(int argc, char **argv) {
    enum { TZ_OPTION = 1000, SETTLE_OPTION, PLOT_OPTION, LIMITS_OPTION, HISTORY_OPTION };
    static const option LONG_OPTIONS[] = {
        {"format", required_argument, nullptr, 'f'},
        {"output", required_argument, nullptr, 'o'},
        {"tag", required_argument, nullptr, 't'},
        {"tz", required_argument, nullptr, TZ_OPTION},
        {"follow", no_argument, nullptr, 'F'},
        {"settle", required_argument, nullptr, SETTLE_OPTION},
        {"plot", required_argument, nullptr, 'p'},
        {"from", required_argument, nullptr, PLOT_OPTION},
        {"to", required_argument, nullptr, PLOT_OPTION},
        {"last", required_argument, nullptr, PLOT_OPTION},
        {"boards", required_argument, nullptr, PLOT_OPTION},
        {"size", required_argument, nullptr, PLOT_OPTION},
        {"current", no_argument, nullptr, PLOT_OPTION},
        {"listen", required_argument, nullptr, 'l'},
        {"limits", required_argument, nullptr, LIMITS_OPTION},
        {"history", required_argument, nullptr, HISTORY_OPTION},
        {"help", no_argument, nullptr, 'h'},
        {"version", no_argument, nullptr, 'V'},
        {nullptr, 0, nullptr, 0},
    };
    CommandLine result;
    Options &o = result.options;
    bool formatGiven = false;
    bool settleGiven = false;
    bool plotOptionGiven = false;
    bool historyGiven = false;
    int optionIndex = 0;
    optind = 0; // also resets getopt between calls in one process
    opterr = 0;
    for (;;) {
        int c = getopt_long(argc, argv, ":f:o:t:Fp:l:hV", LONG_OPTIONS, &optionIndex);
        if (c == -1)
            break;
        std::string arg = optarg != nullptr ? optarg : "";
        switch (c) {
        case 'f':
            formatGiven = true;
            if (arg == "csv")
                o.format = Format::Csv;
            else if (arg == "influx")
                o.format = Format::Influx;
            else if (arg == "prometheus")
                o.format = Format::Prometheus;
            else
                return {false, usageError("unknown format '" + arg + "' (csv, influx, prometheus)"),
                        o};
            break;
        case 'o':
            if (arg.empty())
                return {false, usageError("--output needs a file name"), o};
            o.output = arg;
            break;
        case 't': {
            std::string::size_type eq = arg.find('=');
            std::string key = arg.substr(0, eq);
            std::string value = eq == std::string::npos ? "" : arg.substr(eq + 1);
            std::string problem;
            if (eq == std::string::npos)
                problem = "KEY=VALUE expected";
            else if (!validLabelName(key))
                problem = "KEY is letters, digits and _, not starting with a digit";
            else if (reservedLabelName(key))
                problem = "the name " + key +
                          " is reserved (board, sensor, time, _measurement, _field, le, "
                          "quantile, __*)";
            else
                problem = labelValueProblem(value);
            if (!problem.empty()) {
                std::string message = "bad --tag '" + arg;
                message += "': ";
                message += problem;
                return {false, usageError(message), o};
            }
            for (const auto &tag : o.tags)
                if (tag.first == key)
                    return {false, usageError("--tag " + key + " given twice"), o};
            o.tags.emplace_back(key, value);
            break;
        }
        case TZ_OPTION:
            o.timeZone = arg;
            if (arg.empty())
                return {false, usageError("--tz needs a zone, e.g. Europe/Madrid or UTC"), o};
            break;
        case 'F':
            o.follow = true;
            break;
        case SETTLE_OPTION: {
            settleGiven = true;
            char *end = nullptr;
            double seconds = std::strtod(arg.c_str(), &end);
            if (arg.empty() || *end != '\0' || !(seconds >= 0.1 && seconds <= 86400))
                return {false, usageError("bad --settle '" + arg + "' (seconds, 0.1 to 86400)"), o};
            o.settleSeconds = seconds;
            break;
        }
        case 'l':
            o.listen = true;
            if (!parseListen(arg, o))
                return {false,
                        usageError("bad --listen '" + arg +
                                   "' ([ADDRESS][:PORT], e.g. :19496, 127.0.0.1:19496 or "
                                   "[::1]:19496)"),
                        o};
            break;
        case LIMITS_OPTION:
            if (arg.empty())
                return {false, usageError("--limits needs a file name"), o};
            o.limitsFile = arg;
            break;
        case HISTORY_OPTION: {
            historyGiven = true;
            char *end = nullptr;
            unsigned long cycles = std::strtoul(arg.c_str(), &end, 10);
            if (arg.empty() || *end != '\0' || arg[0] == '-' || cycles < 1 || cycles > 100000)
                return {false, usageError("bad --history '" + arg + "' (cycles, 1 to 100000)"), o};
            o.historyCycles = cycles;
            break;
        }
        case 'p':
            if (!endsWith(arg, ".png") && !endsWith(arg, ".svg"))
                return {false, usageError("--plot needs a FILE.png or FILE.svg"), o};
            o.plot = arg;
            break;
        case PLOT_OPTION: {
            std::string error;
            if (!o.plotOptions.take(LONG_OPTIONS[optionIndex].name, arg, error))
                return {false, usageError(error), o};
            plotOptionGiven = true;
            break;
        }
        case 'h':
            std::printf("%s%s", USAGE, HELP);
            return {false, 0, o};
        case 'V':
            std::printf("sensor_export %s\n", SENSOR_EXPORT_VERSION);
            return {false, 0, o};
        case ':':
            return {false, usageError(std::string("option ") + argv[optind - 1] + " needs a value"),
                    o};
        default:
            return {false,
                    usageError("unknown option " + (optopt > 0 && optopt < 256
                                                        ? std::string("-") + char(optopt)
                                                        : std::string(argv[optind - 1]))),
                    o};
        }
    }
    for (int i = optind; i < argc; ++i)
        o.reports.emplace_back(argv[i]);
    std::sort(o.tags.begin(), o.tags.end());

    if (o.reports.empty())
        return {false, usageError("no REPORT given"), o};
    if (o.follow && o.reports.size() != 1)
        return {false, usageError("--follow reads exactly one REPORT"), o};
    if (o.listen && (o.reports.size() != 1 || formatGiven || !o.output.empty() || !o.plot.empty()))
        return {false,
                usageError("--listen reads exactly one REPORT, without --format, --output and "
                           "--plot"),
                o};
    if (historyGiven && !o.listen)
        return {false, usageError("--history goes with --listen"), o};
    if (!o.limitsFile.empty() && !o.listen && o.plot.empty() && o.format != Format::Prometheus)
        return {false, usageError("--limits goes with --listen, --plot or --format prometheus"), o};
    if (settleGiven && !o.follow && !o.listen)
        return {false, usageError("--settle goes with --follow or --listen"), o};
    if (!o.plot.empty() && (o.follow || formatGiven || !o.output.empty()))
        return {false, usageError("--plot goes without --follow, --format and --output"), o};
    std::string plotError;
    if (plotOptionGiven && o.plot.empty())
        return {false,
                usageError("--from, --to, --last, --boards, --size and --current go with --plot"),
                o};
    if (!o.plotOptions.check(plotError))
        return {false, usageError(plotError), o};
    int stdinCount = static_cast<int>(std::count(o.reports.begin(), o.reports.end(), "-"));
    if (stdinCount > 1)
        return {false, usageError("standard input (-) given more than once"), o};
    result.run = true;
    return result;
}

} // namespace sensor_export
