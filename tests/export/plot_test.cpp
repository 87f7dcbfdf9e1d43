// --plot with the real gnuplot on a short run of the simulated crate. Without
// gnuplot the whole program is skipped (exit 77), except under CI=true, where
// that is a failure.
#include "tests/support/programrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const CRATE = "board KEP 0x820000\n"
                          "sensor 1 temp=28.25 vad=4.99 vdd=5 vsens=0.0119 etm=86400\n"
                          "sensor 2 temp=27.5 vad=3.29 vdd=3.31 vsens=0.0063 etm=86400\n"
                          "sensor 3 temp=26.875 vad=1.79 vdd=3.29 vsens=0.0031 etm=86400\n"
                          "board NUV 0x900000\n"
                          "sensor 0 temp=36.5 vad=3.31 vdd=3.3 vsens=0.0044 etm=600\n"
                          "sensor 1 temp=37.25 vad=5.01 vdd=5.02 vsens=0.0098 etm=600\n"
                          "sensor 2 temp=35.875 vad=3.3 vdd=3.29 vsens=0.0021 etm=600\n";

const char *const CONFIG = "PERIODO = 0\nOUT = r.txt\nNUMCICLOS = 2\n"
                           "CRATENUMBER = 0\nSPACESIZE = 4194304\nCRATEBASEADDRESS = 8388608\n"
                           "IMAGENUM = 0\nKEP_2 = 131072\nNUV = 1048576\n"
                           "KEPPCACONTROL = 0\nKEPPCADATA = 2\nKEPPCASTATUS = 4\nKEPGOLQPLL = 6\n"
                           "NUVPCACONTROL = 0\nNUVPCADATA = 2\nNUVPCASTATUS = 4\n";

std::uint32_t bigEndian(const std::string &bytes, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + 3]));
}

class ExportPlotTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        run = new TempDir;
        run->write("crate.sim", CRATE);
        run->write("config.txt", CONFIG);
        unsetenv("VMESIM_CRATE");
        RunResult poll = runProgram({SENSOR_POLL_PATH}, "", 120, run->path());
        ASSERT_EQ(0, poll.status) << poll.out;
    }
    static void TearDownTestSuite() {
        delete run;
        run = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(run->read("r.txt").empty());
        setenv("TMPDIR", scratch.path().c_str(), 1);
    }
    void TearDown() override { unsetenv("TMPDIR"); }
    RunResult plot(const std::string &image) {
        return runProgram({SENSOR_EXPORT_PATH, "--plot", out.file(image), run->file("r.txt")}, "",
                          60);
    }

    static TempDir *run;
    TempDir out;
    TempDir scratch; // the program's temporary files go here
};

TempDir *ExportPlotTest::run = nullptr;

TEST_F(ExportPlotTest, PngOfTheExpectedSize) {
    RunResult r = plot("readings.png");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err) << "gnuplot reported nothing";
    std::string png = out.read("readings.png");
    ASSERT_GT(png.size(), 33u);
    EXPECT_EQ(std::string("\x89PNG\r\n\x1A\n", 8), png.substr(0, 8));
    EXPECT_EQ("IHDR", png.substr(12, 4));
    EXPECT_EQ(1200u, bigEndian(png, 16));
    EXPECT_EQ(1000u, bigEndian(png, 20));
    EXPECT_EQ("IEND", png.substr(png.size() - 8, 4)) << "a whole image";
    EXPECT_TRUE(scratch.entries().empty()) << "no temporary file left";
}

TEST_F(ExportPlotTest, SvgOfTheExpectedSizeWithItsLegend) {
    RunResult r = plot("readings.svg");
    EXPECT_EQ(0, r.status);
    EXPECT_EQ("", r.err);
    std::string svg = out.read("readings.svg");
    EXPECT_NE(std::string::npos, svg.find("<svg"));
    EXPECT_NE(std::string::npos, svg.find(" width=\"1200\" height=\"1000\""));
    EXPECT_NE(std::string::npos, svg.find("</svg>"));
    for (const char *text : {"KEP2 5.0", "KEP2 1.8", "NUV TTC", "temperature (\302\260C)",
                             "voltage (V)", "current, compensated (A)"})
        EXPECT_NE(std::string::npos, svg.find(text)) << text;
}

TEST_F(ExportPlotTest, WithoutGnuplotOneClearLine) {
    TempDir emptyPath;
    setenv("PATH_BEFORE_TEST", std::getenv("PATH"), 1);
    setenv("PATH", emptyPath.path().c_str(), 1);
    RunResult r = plot("readings.png");
    setenv("PATH", std::getenv("PATH_BEFORE_TEST"), 1);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("sensor_export: error: gnuplot not found in PATH; install it (Debian: apt install "
              "gnuplot-nox) to draw plots\n",
              r.err);
    EXPECT_TRUE(out.entries().empty());
}

TEST_F(ExportPlotTest, ReportWithoutReadings) {
    out.write("empty.txt", "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====\n==== \n");
    RunResult r = runProgram(
        {SENSOR_EXPORT_PATH, "--plot", out.file("readings.png"), out.file("empty.txt")}, "", 60);
    EXPECT_EQ(1, r.status);
    EXPECT_EQ("sensor_export: error: no readings to plot\n", r.err);
}

bool haveGnuplot() {
    return std::system("command -v gnuplot >/dev/null 2>&1") == 0;
}

} // namespace

int main(int argc, char **argv) {
    if (!haveGnuplot()) {
        const char *ci = std::getenv("CI");
        bool underCi = ci != nullptr && std::strcmp(ci, "true") == 0;
        std::fprintf(stderr, "gnuplot is not installed (Debian package gnuplot-nox): %s\n",
                     underCi ? "failing, as CI=true" : "skipping the plot tests");
        return underCi ? 1 : 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
