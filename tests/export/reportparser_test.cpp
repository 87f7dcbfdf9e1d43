// The report reader on small reports: what it hands on, when, and what it
// says about lines it cannot use.
#include "reportfixture.h"

#include "diagnostics.h"
#include "reportparser.h"
#include "reportreader.h"
#include "timestamp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace sensor_export;

namespace {

// Renders what the parser hands on as short text lines.
class RecordingSink : public ReadingSink {
public:
    void board(const Cycle &cycle, const BoardReading &board) override {
        std::string text = "board " + where(cycle) + " " + boardName(board.board);
        if (board.failed) {
            events.push_back(text + " failed");
            return;
        }
        for (int s = 0; s < 3; ++s) {
            const Reading &r = board.sensors[s];
            text += std::string(" ") + sensorName(board.board, s) + "=";
            if (r.status == Status::NoAnswer)
                text += "no_answer";
            else
                text += r.temperature.str() + "/" + r.voltage.str() + "/" + r.current.str() + "/" +
                        r.compensated.str() + "/" + std::to_string(r.elapsed);
        }
        events.push_back(text);
    }
    void cycleComplete(const Cycle &cycle) override {
        std::string text = "cycle " + where(cycle) + " " + cycle.isoTime + " [";
        for (const BoardReading &b : cycle.boards)
            text += std::string(boardName(b.board)) + (b.failed ? "!" : "") + " ";
        events.push_back(text + "]");
    }
    static std::string where(const Cycle &cycle) {
        return std::to_string(cycle.run) + "." + std::to_string(cycle.index);
    }
    std::vector<std::string> events;
};

// A parser whose warnings go to a string.
class ParserHarness {
public:
    ParserHarness()
        : stream(open_memstream(&buffer, &size)), diag(stream), parser(sink, diag), reader(parser) {
        useTimeZone("UTC");
    }
    ~ParserHarness() {
        std::fclose(stream);
        std::free(buffer);
    }
    // Feeds the text in pieces of the given size, as a growing file would
    // arrive.
    bool feed(const std::string &name, const std::string &text, std::size_t piece = 1 << 20) {
        parser.beginSource(name);
        return more(text, piece);
    }
    // More of the same input.
    bool more(const std::string &text, std::size_t piece = 1 << 20) {
        for (std::size_t at = 0; at < text.size(); at += piece)
            if (!reader.feed(text.data() + at, std::min(piece, text.size() - at)))
                return false;
        return true;
    }
    std::string errors() {
        std::fflush(stream);
        return std::string(buffer, size);
    }

    char *buffer = nullptr;
    std::size_t size = 0;
    std::FILE *stream;
    RecordingSink sink;
    Diagnostics diag;
    ReportParser parser;
    ReportReader reader;
};

const std::string T0 = "Sat Dec 12 18:00:43 2026";
const std::string T1 = "Sat Dec 12 18:01:43 2026";
const std::string ISO0 = "2026-12-12T18:00:43+00:00";
const std::string ISO1 = "2026-12-12T18:01:43+00:00";

std::string boardText(const std::string &name, int n) {
    auto v = [](int k) {
        std::string d = std::to_string(k);
        return d + "1.500000/5.0" + d + "0000/0.00000" + d + "/0.2" + d + "8208/" +
               std::to_string(3600 + k);
    };
    bool timing = name == "NUV";
    return name + " 5.0=" + v(n) + " 3.3=" + v(n + 1) + (timing ? " TTC=" : " 1.8=") + v(n + 2);
}

struct ParseCase {
    std::string name;
    std::string input;
    std::vector<std::string> events;
    std::string errors; // standard error, exactly
};

void PrintTo(const ParseCase &c, std::ostream *os) {
    *os << c.name;
}

class ReportParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ReportParseTest, HandsOnWhatTheReportHolds) {
    const ParseCase &c = GetParam();
    ParserHarness h;
    ASSERT_TRUE(h.feed("r.txt", c.input));
    h.parser.endOfSource();
    EXPECT_EQ(c.events, h.sink.events);
    EXPECT_EQ(c.errors, h.errors());
}

using report::HEADER;
using report::kep;
using report::nuv;
using report::stamp;
using report::values;

INSTANTIATE_TEST_SUITE_P(
    Reports, ReportParseTest,
    ::testing::Values(
        ParseCase{"TwoCyclesOfTwoBoards",
                  HEADER + stamp(T0) + kep(0, 1) + nuv(4) + stamp(T1) + kep(0, 2) + nuv(5),
                  {"board 1.0 " + boardText("KEP0", 1), "board 1.0 " + boardText("NUV", 4),
                   "cycle 1.0 " + ISO0 + " [KEP0 NUV ]", "board 1.1 " + boardText("KEP0", 2),
                   "board 1.1 " + boardText("NUV", 5),
                   "cycle 1.1 " + ISO1 + " [KEP0 NUV ]" /* complete at once: same boards */},
                  ""},
        ParseCase{"HeaderOnlyHasNoCycle", HEADER, {}, ""},
        ParseCase{"CycleWithoutBoards",
                  HEADER + stamp(T0) + stamp(T1),
                  {"cycle 1.0 " + ISO0 + " []", "cycle 1.1 " + ISO1 + " []"},
                  ""},
        ParseCase{"BoardHeaderWithoutBlockAtTheEndFailed",
                  HEADER + stamp(T0) + kep(2, 1) + "== KEP: 3\n",
                  {"board 1.0 " + boardText("KEP2", 1), "board 1.0 KEP3 failed",
                   "cycle 1.0 " + ISO0 + " [KEP2 KEP3! ]"},
                  "sensor_export: r.txt:15: KEP3 reading failed in run 1, cycle 0 (board header "
                  "without its block)\n"},
        ParseCase{"FailedTimingBoardBeforeTheNextRun",
                  HEADER + stamp(T0) + "== NUV. \n" + HEADER + stamp(T1) + kep(0, 1),
                  {"board 1.0 NUV failed", "cycle 1.0 " + ISO0 + " [NUV! ]",
                   "board 2.0 " + boardText("KEP0", 1), "cycle 2.0 " + ISO1 + " [KEP0 ]"},
                  "sensor_export: r.txt:5: NUV reading failed in run 1, cycle 0 (board header "
                  "without its block)\n"},
        ParseCase{"MonitorReadingAllOnesIsMissingAndToldOnce",
                  HEADER + stamp(T0) +
                      report::block("== KEP: 1", report::valuesN(1), report::ALL_ONES,
                                    report::valuesN(3)) +
                      stamp(T1) +
                      report::block("== KEP: 1", report::valuesN(1), report::ALL_ONES,
                                    report::valuesN(3)),
                  {"board 1.0 KEP1 5.0=11.500000/5.010000/0.000001/0.218208/3601 3.3=no_answer "
                   "1.8=31.500000/5.030000/0.000003/0.238208/3603",
                   "cycle 1.0 " + ISO0 + " [KEP1 ]",
                   "board 1.1 KEP1 5.0=11.500000/5.010000/0.000001/0.218208/3601 3.3=no_answer "
                   "1.8=31.500000/5.030000/0.000003/0.238208/3603",
                   "cycle 1.1 " + ISO1 + " [KEP1 ]"},
                  "sensor_export: r.txt:5: KEP1 sensor 3.3 did not answer (reads all ones); "
                  "exported as a missing reading\n"},
        ParseCase{
            "OnlyTheWholeAllOnesPatternIsMissing",
            HEADER + stamp(T0) +
                report::block("== KEP: 0",
                              values("-0.031250", "655.349976", "0.000049", "4.979367", "7"),
                              values("-0.031250", "3.300000", "0.000049", "4.979367", "-1"),
                              values("20.000000", "655.349976", "0.000049", "4.979367", "-1")),
            {"board 1.0 KEP0 5.0=-0.031250/655.349976/0.000049/4.979367/7 "
             "3.3=-0.031250/3.300000/0.000049/4.979367/4294967295 "
             "1.8=20.000000/655.349976/0.000049/4.979367/4294967295",
             "cycle 1.0 " + ISO0 + " [KEP0 ]"},
            ""},
        ParseCase{"ElapsedCounterIsUnsigned",
                  HEADER + stamp(T0) +
                      report::block("== KEP: 0", values("1.0", "2.0", "3.0", "4.0", "-2147483648"),
                                    values("1.0", "2.0", "3.0", "4.0", "2147483647"),
                                    values("1.0", "2.0", "3.0", "4.0", "0")),
                  {"board 1.0 KEP0 5.0=1.0/2.0/3.0/4.0/2147483648 3.3=1.0/2.0/3.0/4.0/2147483647 "
                   "1.8=1.0/2.0/3.0/4.0/0",
                   "cycle 1.0 " + ISO0 + " [KEP0 ]"},
                  ""},
        ParseCase{
            "PrintedDigitsAreKept",
            HEADER + stamp(T0) +
                report::block("== KEP: 0",
                              values("-0.000000", "0.000000", "-0.000000", "0.000001", "0"),
                              values("340282346638528859811704183484516925440", "1.100000",
                                     "0.123457", "12551.375000", "1"),
                              values("23.500000", "5.000000", "0.000244", "24.806503", "3600")),
            {"board 1.0 KEP0 5.0=-0.000000/0.000000/-0.000000/0.000001/0 "
             "3.3=340282346638528859811704183484516925440/1.100000/0.123457/12551.375000/1 "
             "1.8=23.500000/5.000000/0.000244/24.806503/3600",
             "cycle 1.0 " + ISO0 + " [KEP0 ]"},
            ""},
        ParseCase{"BlockCutShortAtTheEndIsNotHandedOn",
                  HEADER + stamp(T0) + kep(0, 1) + "== KEP: 1\n-- Sensor 5.0\n" +
                      report::valuesN(1) + "-- Sensor 3.3\n",
                  {"board 1.0 " + boardText("KEP0", 1), "cycle 1.0 " + ISO0 + " [KEP0 ]"},
                  "sensor_export: r.txt:15: block of KEP1 cut short at the end of the input; "
                  "its readings are skipped\n"},
        ParseCase{"LastLineWithoutItsNewlineIsStillBeingWritten",
                  HEADER + stamp(T0) + kep(0, 1) + stamp(T1) + "== KEP: 0\n-- Sensor 5.0\n   Temp(",
                  {"board 1.0 " + boardText("KEP0", 1), "cycle 1.0 " + ISO0 + " [KEP0 ]",
                   "cycle 1.1 " + ISO1 + " []"},
                  "sensor_export: r.txt:17: block of KEP0 cut short at the end of the input; "
                  "its readings are skipped\n"},
        ParseCase{"LinesThatFitNowhereAreSkippedWithTheirNumber",
                  HEADER + stamp(T0) + "garbage\n" + kep(0, 1) + "== KEP: 7\n" +
                      "   Temp(\xBA"
                      "C): x\n" +
                      nuv(4),
                  {"board 1.0 " + boardText("KEP0", 1), "board 1.0 " + boardText("NUV", 4),
                   "cycle 1.0 " + ISO0 + " [KEP0 NUV ]"},
                  "sensor_export: r.txt:5: line not understood, skipped\n"
                  "sensor_export: r.txt:16: line not understood, skipped\n"
                  "sensor_export: r.txt:17: sensor values outside a sensor block, skipped\n"},
        ParseCase{"BadLineInsideABlockLosesOnlyThatBlock",
                  HEADER + stamp(T0) +
                      report::block("== KEP: 0", report::valuesN(1),
                                    values("1.0", "2.0", "3.0", "4.0", "99999999999"),
                                    report::valuesN(3)) +
                      kep(1, 1),
                  {"board 1.0 " + boardText("KEP1", 1), "cycle 1.0 " + ISO0 + " [KEP1 ]"},
                  "sensor_export: r.txt:9: sensor values not understood, skipped\n"
                  "sensor_export: r.txt:10: sensor label out of place, skipped\n"
                  "sensor_export: r.txt:13: block of KEP0 incomplete; its readings are skipped\n"},
        ParseCase{"SensorsInTheWrongOrder",
                  HEADER + stamp(T0) + "== KEP: 0\n-- Sensor 3.3\n" + report::valuesN(1) + "==\n",
                  {"cycle 1.0 " + ISO0 + " []"},
                  "sensor_export: r.txt:6: sensor label out of place, skipped\n"
                  "sensor_export: r.txt:7: sensor values outside a sensor block, skipped\n"
                  "sensor_export: r.txt:8: block of KEP0 incomplete; its readings are skipped\n"},
        ParseCase{"UnreadableTimeStampSkipsItsCycleButKeepsTheCount",
                  HEADER + stamp("Sat Dec 12 25:00:43 2026") + kep(0, 1) + stamp(T1) + kep(0, 2),
                  {"board 1.1 " + boardText("KEP0", 2), "cycle 1.1 " + ISO1 + " [KEP0 ]"},
                  "sensor_export: r.txt:3: time stamp not understood; the readings of this "
                  "cycle are skipped\n"},
        ParseCase{"BoardGivenTwiceInACycle",
                  HEADER + stamp(T0) + kep(0, 1) + kep(0, 2),
                  {"board 1.0 " + boardText("KEP0", 1), "cycle 1.0 " + ISO0 + " [KEP0 ]"},
                  "sensor_export: r.txt:15: KEP0 given twice in one cycle; this block is "
                  "skipped\n"},
        ParseCase{"BoardOutsideACycle",
                  HEADER + kep(0, 1),
                  {},
                  "sensor_export: r.txt:3: board header outside a cycle, skipped\n"
                  "sensor_export: r.txt:4: sensor label out of place, skipped\n"
                  "sensor_export: r.txt:5: sensor values outside a sensor block, skipped\n"
                  "sensor_export: r.txt:6: sensor label out of place, skipped\n"
                  "sensor_export: r.txt:7: sensor values outside a sensor block, skipped\n"
                  "sensor_export: r.txt:8: sensor label out of place, skipped\n"
                  "sensor_export: r.txt:9: sensor values outside a sensor block, skipped\n"
                  "sensor_export: r.txt:11: block end without a board, skipped\n"},
        ParseCase{"TwoRunsNumberTheirCyclesFromZero",
                  HEADER + stamp(T0) + kep(0, 1) + HEADER + stamp(T1) + kep(0, 2),
                  {"board 1.0 " + boardText("KEP0", 1), "cycle 1.0 " + ISO0 + " [KEP0 ]",
                   "board 2.0 " + boardText("KEP0", 2), "cycle 2.0 " + ISO1 + " [KEP0 ]"},
                  ""},
        ParseCase{"CarriageReturnsAndAUtf8DegreeSign",
                  "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====\r\n==== \r\n==== Hora: " + T0 +
                      "\r\n\r\n== KEP: 0\r\n-- Sensor 5.0\r\n   Temp(\xC2\xBA"
                      "C): 1.0; Volt(V): 2.0; Curr(A): 3.0; Curr(A->Comp.): 4.0; Time(seg): "
                      "5\r\n-- Sensor 3.3\r\n" +
                      report::valuesN(2) + "-- Sensor 1.8\r\n" + report::valuesN(3) + "\r\n==\r\n",
                  {"board 1.0 KEP0 5.0=1.0/2.0/3.0/4.0/5 "
                   "3.3=21.500000/5.020000/0.000002/0.228208/3602 "
                   "1.8=31.500000/5.030000/0.000003/0.238208/3603",
                   "cycle 1.0 " + ISO0 + " [KEP0 ]"},
                  ""},
        // The live file after logrotate's copytruncate, or an archived piece
        // of it: the run goes on, from the first time stamp.
        ParseCase{"RotatedPieceIsReadFromItsFirstStamp",
                  "\n-- Sensor 1.8\n" + report::valuesN(3) + "\n==\n\n" + stamp(T0) + kep(0, 1),
                  {"board 1.0 " + boardText("KEP0", 1), "cycle 1.0 " + ISO0 + " [KEP0 ]"},
                  "sensor_export: r.txt:2: starts in the middle of a run (a piece of a rotated "
                  "report?); read from its first time stamp on\n"},
        ParseCase{"OverlongLineIsCutAndSkipped",
                  HEADER + stamp(T0) + std::string(100000, 'x') + "\n" + kep(0, 1),
                  {"board 1.0 " + boardText("KEP0", 1), "cycle 1.0 " + ISO0 + " [KEP0 ]"},
                  "sensor_export: r.txt:5: line too long, skipped\n"}),
    [](const ::testing::TestParamInfo<ParseCase> &info) { return info.param.name; });

// Every way of cutting the input into pieces gives the same result as
// reading it whole.
TEST(ReportReaderTest, PiecesOfAnySizeReadAsTheWhole) {
    const std::string text = HEADER + stamp(T0) + kep(0, 1) + nuv(4) + stamp(T1) + kep(0, 2) +
                             "garbage\n" + nuv(5) + "== KEP: 3\n";
    ParserHarness whole;
    ASSERT_TRUE(whole.feed("r.txt", text));
    whole.parser.endOfSource();
    for (std::size_t piece : {1u, 2u, 7u, 64u}) {
        ParserHarness pieces;
        ASSERT_TRUE(pieces.feed("r.txt", text, piece));
        pieces.parser.endOfSource();
        EXPECT_EQ(whole.sink.events, pieces.sink.events) << "pieces of " << piece;
        EXPECT_EQ(whole.errors(), pieces.errors()) << "pieces of " << piece;
    }
}

struct NotAReportCase {
    std::string name;
    std::string input;
    std::string errors;
};

void PrintTo(const NotAReportCase &c, std::ostream *os) {
    *os << c.name;
}

class NotAReportTest : public ::testing::TestWithParam<NotAReportCase> {};

TEST_P(NotAReportTest, IsRefusedAtItsFirstLine) {
    ParserHarness h;
    EXPECT_FALSE(h.feed("r.txt", GetParam().input));
    EXPECT_TRUE(h.sink.events.empty());
    EXPECT_EQ(GetParam().errors, h.errors());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, NotAReportTest,
    ::testing::Values(
        NotAReportCase{"Text", "hello\n" + HEADER,
                       "sensor_export: error: r.txt:1: not a sensor_poll report (it does not "
                       "start with its header line)\n"},
        NotAReportCase{"ConfigurationFile", "\nPERIODO = 1\n" + stamp(T0) + kep(0, 1),
                       "sensor_export: error: r.txt:2: not a sensor_poll report (it does not "
                       "start with its header line)\n"},
        // Judged before any line end comes, as /dev/zero never gives one.
        NotAReportCase{"FirstLineLongerThanAnyReportLine", std::string(5000, '\0'),
                       "sensor_export: error: r.txt:1: not a sensor_poll report (its first "
                       "line is longer than any line of a report)\n"},
        NotAReportCase{"Binary",
                       std::string("\x7F"
                                   "ELF\x02\x01\x01\0\0\n",
                                   10),
                       "sensor_export: error: r.txt:1: not a sensor_poll report (it does not "
                       "start with its header line)\n"}),
    [](const ::testing::TestParamInfo<NotAReportCase> &info) { return info.param.name; });

// While sensor_poll is writing: a board header waiting for its block is
// a failed board only once the input settles, and a block that still comes
// afterwards takes its place.
TEST(ReportParserFollowTest, SettleDecidesTheTrailingBoardHeader) {
    ParserHarness h;
    ASSERT_TRUE(h.feed("r.txt", HEADER + stamp(T0) + kep(0, 1) + "== KEP: 1\n"));
    EXPECT_EQ(std::vector<std::string>{"board 1.0 " + boardText("KEP0", 1)}, h.sink.events);

    h.parser.settle();
    EXPECT_EQ(
        (std::vector<std::string>{"board 1.0 " + boardText("KEP0", 1), "board 1.0 KEP1 failed",
                                  "cycle 1.0 " + ISO0 + " [KEP0 KEP1! ]"}),
        h.sink.events);
    h.parser.settle(); // nothing new: nothing handed on again

    std::string late = kep(1, 2);
    ASSERT_TRUE(h.more(late.substr(late.find('\n') + 1)));
    h.parser.settle();
    ASSERT_EQ(5u, h.sink.events.size());
    EXPECT_EQ("board 1.0 " + boardText("KEP1", 2), h.sink.events[3]);
    EXPECT_EQ("cycle 1.0 " + ISO0 + " [KEP0 KEP1 ]", h.sink.events[4]);
    EXPECT_NE(std::string::npos, h.errors().find("the block of KEP1 came after it was taken as "
                                                 "failed; a longer --settle avoids this"));
}

TEST(ReportParserFollowTest, BlockBeingWrittenWaitsAcrossASettle) {
    ParserHarness h;
    std::string text = HEADER + stamp(T0) + kep(0, 1);
    std::size_t cut = text.size() - 30; // inside the last sensor line
    ASSERT_TRUE(h.feed("r.txt", text.substr(0, cut)));
    h.parser.settle();
    EXPECT_EQ(std::vector<std::string>{"cycle 1.0 " + ISO0 + " []"}, h.sink.events);
    ASSERT_TRUE(h.more(text.substr(cut)));
    EXPECT_EQ((std::vector<std::string>{"cycle 1.0 " + ISO0 + " []",
                                        "board 1.0 " + boardText("KEP0", 1)}),
              h.sink.events);
    h.parser.settle();
    EXPECT_EQ("cycle 1.0 " + ISO0 + " [KEP0 ]", h.sink.events.back());
    EXPECT_EQ("", h.errors());
}

} // namespace
