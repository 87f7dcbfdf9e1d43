// Any bytes as a report, cut into pieces of any size with the input settling
// in between: the reader and every writer must hold up, with bounded memory.
#include "csvwriter.h"
#include "diagnostics.h"
#include "influxwriter.h"
#include "output.h"
#include "prometheuswriter.h"
#include "reportparser.h"
#include "reportreader.h"
#include "timestamp.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace sensor_export;

namespace {

// Hands everything to the three formats.
class AllFormats : public ReadingSink {
public:
    AllFormats() : csv(sink), influx(sink, {{"crate", "3"}}), prometheus("", {{"crate", "3"}}) {}
    void board(const Cycle &cycle, const BoardReading &board) override {
        csv.board(cycle, board);
        influx.board(cycle, board);
        prometheus.board(cycle, board);
    }
    void cycleComplete(const Cycle &cycle) override {
        csv.cycleComplete(cycle);
        influx.cycleComplete(cycle);
        prometheus.cycleComplete(cycle);
        prometheus.render();
    }

    Output sink{"/dev/null"};
    CsvWriter csv;
    InfluxWriter influx;
    PrometheusWriter prometheus;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static std::FILE *quiet = std::fopen("/dev/null", "w");
    static bool zone = useTimeZone("UTC");
    (void)zone;
    if (size == 0)
        return 0;
    // The first byte picks the piece size and whether the input settles
    // after each piece, as a growing file in follow mode does.
    std::size_t piece = 1 + (data[0] & 0x7F);
    bool settleEachPiece = (data[0] & 0x80) != 0;
    ++data;
    --size;

    Diagnostics diag(quiet);
    AllFormats formats;
    ReportParser parser(formats, diag);
    parser.beginSource("fuzz");
    ReportReader reader(parser);
    for (std::size_t at = 0; at < size; at += piece) {
        std::size_t n = size - at < piece ? size - at : piece;
        if (!reader.feed(reinterpret_cast<const char *>(data) + at, n))
            break;
        if (settleEachPiece)
            parser.settle();
    }
    parser.endOfSource();
    formats.csv.publish();
    formats.influx.publish();
    return 0;
}
