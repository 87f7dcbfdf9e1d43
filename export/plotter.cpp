#include "plotter.h"

#include "csvwriter.h"
#include "output.h"
#include "reportparser.h"
#include "reportreader.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sensor_export {

namespace {

// The CSV export, and what the plot needs to know of it.
class PlotData : public ReadingSink {
public:
    explicit PlotData(Output &out) : csv(out) {}
    void board(const Cycle &cycle, const BoardReading &board) override {
        csv.board(cycle, board);
        if (!any || cycle.time < contents.firstTime)
            contents.firstTime = cycle.time;
        if (!any || cycle.time > contents.lastTime)
            contents.lastTime = cycle.time;
        any = true;
        if (!board.failed)
            for (int s = 0; s < 3; ++s)
                seen[board.board][s] = true;
    }
    void cycleComplete(const Cycle &) override {}

    PlotContents result() {
        contents.series.clear();
        for (int b = 0; b < BOARD_COUNT; ++b)
            for (int s = 0; s < 3; ++s)
                if (seen[b][s])
                    contents.series.emplace_back(b, s);
        return contents;
    }
    bool hasReadings() const { return any; }

private:
    CsvWriter csv;
    bool any = false;
    bool seen[BOARD_COUNT][3] = {};
    PlotContents contents;
};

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

bool endsWith(const std::string &text, const char *suffix) {
    std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// gnuplot in the PATH, or empty.
std::string findGnuplot() {
    const char *path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::string::size_type start = 0;
    while (start <= dirs.size()) {
        std::string::size_type end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        std::string candidate = (dir.empty() ? "." : dir) + "/gnuplot";
        struct stat info {};
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::string();
}

std::string readWhole(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs gnuplot on the script; its messages are returned in messages. The
// exit status, or -1 when it could not be run.
int runGnuplot(const std::string &gnuplot, const std::string &script,
               const std::string &messagesFile, std::string &messages) {
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        int out = ::open(messagesFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || in < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0)
            _exit(127);
        execl(gnuplot.c_str(), gnuplot.c_str(), script.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    messages = readWhole(messagesFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A private folder for the CSV, the script and the image until it is put in
// place; removed with its files.
class WorkFolder {
public:
    WorkFolder() {
        const char *tmp = std::getenv("TMPDIR");
        std::string base = tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
        std::string pattern = base + "/sensor_export_plot.XXXXXX";
        if (mkdtemp(&pattern[0]) != nullptr)
            dir = pattern;
    }
    ~WorkFolder() {
        if (dir.empty())
            return;
        for (const char *name :
             {"readings.csv", "plot.gp", "image.png", "image.svg", "gnuplot.txt"})
            ::unlink((dir + "/" + name).c_str());
        ::rmdir(dir.c_str());
    }
    bool ok() const { return !dir.empty(); }
    std::string file(const char *name) const { return dir + "/" + name; }

private:
    std::string dir;
};

} // namespace

std::string plotScript(const std::string &csvPath, const std::string &image,
                       const PlotContents &contents, const std::string &title) {
    std::string boards, sensors;
    for (const auto &s : contents.series) {
        boards += std::string(boards.empty() ? "" : " ") + boardName(s.first);
        sensors += std::string(sensors.empty() ? "" : " ") + sensorName(s.first, s.second);
    }
    const std::int64_t span = contents.lastTime - contents.firstTime;
    const char *timeFormat = "%d %b\\n%H:%M";
    if (span <= 3600)
        timeFormat = "%H:%M:%S";
    else if (span <= std::int64_t{2} * 86400)
        timeFormat = "%H:%M";
    // Marks on the lines while there are few readings; plain lines after.
    const bool fewPoints = span <= std::int64_t{120} * 60 || contents.series.empty();

    std::ostringstream gp;
    gp << "# Drawn by sensor_export from its CSV export.\n";
    if (endsWith(image, ".svg"))
        gp << "set terminal svg size " << PLOT_WIDTH << "," << PLOT_HEIGHT
           << " font 'sans,10' noenhanced background 'white'\n";
    else
        gp << "set terminal pngcairo size " << PLOT_WIDTH << "," << PLOT_HEIGHT
           << " font 'sans,10' noenhanced\n";
    gp << "set output " << quoted(image) << "\n"
       << "set encoding utf8\n"
       << "set datafile separator ','\n"
       << "set xdata time\n"
       // The CSV time is the report's local clock followed by its UTC
       // offset: read without the offset, the axis shows that clock.
       << "timefmt = '%Y-%m-%dT%H:%M:%S'\n"
       << "set timefmt timefmt\n"
       << "set format x \"" << timeFormat << "\"\n"
       << "set grid\n"
       << "boards = '" << boards << "'\n"
       << "sensors = '" << sensors << "'\n"
       << "n = words(boards)\n"
       // One line per board and sensor. A row of another series repeats
       // the series' last point, so that its line runs on across the rows
       // between; a row where the monitor did not answer, or the board
       // failed, is undefined and leaves a gap.
       << "mine(i) = strcol(4) eq word(boards, i) && (strcol(5) eq word(sensors, i) || "
          "strcol(6) eq 'board_failed')\n"
       << "px(i, c) = (column(0) == 0 ? (lx = NaN, ly = NaN) : 0, mine(i) ? (lx = "
          "timecolumn(1, timefmt), ly = (strcol(6) eq 'ok' ? column(c) : NaN)) : 0, lx)\n"
       // Boards by colour, sensors by dash.
       << "colours = '#1f77b4 #d62728 #2ca02c #9467bd #ff7f0e #8c564b #17becf'\n"
       << "board(i) = word(boards, i) eq 'NUV' ? 6 : int(real(substr(word(boards, i), 4, 4)))\n"
       << "sensor(i) = word(sensors, i) eq '5.0' ? 1 : (word(sensors, i) eq '3.3' ? 2 : 3)\n"
       << "style = " << (fewPoints ? "'linespoints'" : "'lines'") << "\n"
       << "set multiplot layout 3,1 title " << quoted(title)
       << " margins 0.07,0.79,0.06,0.93 spacing 0,0.07\n"
       // The legend in one column beside the panels (a full crate has 21
       // lines).
       << "set key at screen 0.80,0.93 left top Left reverse samplen 3 spacing 1.1 "
          "maxrows 32 title 'board sensor'\n"
       << "set ylabel 'temperature (\xC2\xB0"
          "C)'\n"
       << "plot for [i=1:n] " << quoted(csvPath)
       << " skip 1 using (px(i, 7)):(ly) with @style lc rgb word(colours, board(i) + 1) "
          "dt sensor(i) pt 7 ps 0.6 title word(boards, i).' '.word(sensors, i)\n"
       << "unset key\n"
       << "set ylabel 'voltage (V)'\n"
       << "plot for [i=1:n] " << quoted(csvPath)
       << " skip 1 using (px(i, 8)):(ly) with @style lc rgb word(colours, board(i) + 1) "
          "dt sensor(i) pt 7 ps 0.6\n"
       << "set ylabel 'current, compensated (A)'\n"
       << "set xlabel 'local time of the report'\n"
       << "plot for [i=1:n] " << quoted(csvPath)
       << " skip 1 using (px(i, 10)):(ly) with @style lc rgb word(colours, board(i) + 1) "
          "dt sensor(i) pt 7 ps 0.6\n"
       << "unset multiplot\n";
    return gp.str();
}

int plotReports(const std::vector<std::string> &reports, const std::string &image,
                Diagnostics &diag) {
    std::string gnuplot = findGnuplot();
    if (gnuplot.empty()) {
        diag.error("gnuplot not found in PATH; install it (Debian: apt install gnuplot-nox) "
                   "to draw plots");
        return 1;
    }
    WorkFolder work;
    if (!work.ok()) {
        diag.error(std::string("cannot make a temporary folder: ") + std::strerror(errno));
        return 1;
    }

    bool allRead = true;
    PlotContents contents;
    {
        Output csv(work.file("readings.csv"));
        if (!csv.ok()) {
            diag.error(csv.error());
            return 1;
        }
        PlotData data(csv);
        ReportParser parser(data, diag);
        allRead = readReports(reports, parser, diag);
        if (!csv.flush()) {
            diag.error(csv.error());
            return 1;
        }
        if (!data.hasReadings()) {
            diag.error("no readings to plot");
            return 1;
        }
        contents = data.result();
    }

    std::string title = "sensor_poll readings:";
    for (const std::string &name : reports)
        title += " " + name;
    // Drawn in the work folder, then put in place whole.
    const std::string drawing = work.file(endsWith(image, ".svg") ? "image.svg" : "image.png");
    {
        std::ofstream script(work.file("plot.gp"), std::ios::binary);
        script << plotScript(work.file("readings.csv"), drawing, contents, title);
        if (!script) {
            diag.error("cannot write the gnuplot script");
            return 1;
        }
    }
    std::string messages;
    int status = runGnuplot(gnuplot, work.file("plot.gp"), work.file("gnuplot.txt"), messages);
    if (!messages.empty())
        std::fprintf(stderr, "%s", messages.c_str());
    if (status != 0) {
        diag.error("gnuplot failed" +
                   (status > 0 ? " (exit status " + std::to_string(status) + ")" : ""));
        return 1;
    }
    std::string drawn = readWhole(drawing);
    std::string error;
    if (drawn.empty()) {
        diag.error("gnuplot drew nothing");
        return 1;
    }
    if (!replaceFile(image, drawn, error)) {
        diag.error(error);
        return 1;
    }
    return allRead ? 0 : 1;
}

} // namespace sensor_export
