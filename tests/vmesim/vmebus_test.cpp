#include "libvme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Each test gets a scratch directory as working directory, and a description
// written there that VMESIM_CRATE points to.
class VMEBusTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vmesim_bus_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        directory = pattern;
        ASSERT_NE(nullptr, getcwd(previous, sizeof previous));
        ASSERT_EQ(0, chdir(directory.c_str()));
        unsetenv("VMESIM_CRATE");
    }
    void TearDown() override {
        unsetenv("VMESIM_CRATE");
        EXPECT_EQ(0, chdir(previous));
        std::remove((directory + "/described.sim").c_str());
        std::remove((directory + "/crate.sim").c_str());
        rmdir(directory.c_str());
    }

    std::string describe(const std::string &text, const std::string &name = "described.sim") {
        std::string path = directory + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    void useDescription(const std::string &text) {
        setenv("VMESIM_CRATE", describe(text).c_str(), 1);
    }
    // Opens a bus and returns what it wrote on standard error.
    std::string openFails(unsigned int base = 0x100000, int count = 0x10000) {
        testing::internal::CaptureStderr();
        EXPECT_THROW(VMEBus(base, count, 0x21, 0, 0), VMEExecption);
        return testing::internal::GetCapturedStderr();
    }

    std::string directory;
    char previous[4096] = {};
};

TEST_F(VMEBusTest, WithoutADescriptionSaysHowToProvideOne) {
    EXPECT_EQ("no simulated crate: set VMESIM_CRATE or provide crate.sim\n", openFails());
}

TEST_F(VMEBusTest, EmptyVariableMeansNoVariable) {
    setenv("VMESIM_CRATE", "", 1);
    EXPECT_EQ("no simulated crate: set VMESIM_CRATE or provide crate.sim\n", openFails());
}

TEST_F(VMEBusTest, UnreadableDescriptionNamesTheFile) {
    setenv("VMESIM_CRATE", (directory + "/missing.sim").c_str(), 1);
    EXPECT_EQ(directory + "/missing.sim: cannot open the simulated crate description\n",
              openFails());
}

TEST_F(VMEBusTest, DirectoryIsADescriptionThatCannotBeRead) {
    setenv("VMESIM_CRATE", directory.c_str(), 1);
    EXPECT_EQ(directory + ": cannot read the simulated crate description\n", openFails());
}

TEST_F(VMEBusTest, EndlessDescriptionStopsAtTheLongestLine) {
    setenv("VMESIM_CRATE", "/dev/zero", 1);
    EXPECT_EQ("/dev/zero:1: line longer than 65536 characters\n", openFails());
}

TEST_F(VMEBusTest, DescriptionFromAPipe) {
    // What a shell's process substitution hands over: a FIFO with a writer.
    const std::string fifo = directory + "/crate.fifo";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    std::thread writer([&fifo] { std::ofstream(fifo) << "board MEM 0x100000 size=16\n"; });
    setenv("VMESIM_CRATE", fifo.c_str(), 1);
    {
        VMEBus bus(0x100000, 0x10000, 0x21, 0, 0);
        bus.WriteWord(0x10000E, 0x1234);
        EXPECT_EQ(0x1234, bus.ReadWord(0x10000E));
    }
    writer.join();
    std::remove(fifo.c_str());
}

TEST_F(VMEBusTest, BadLineIsReportedWithItsNumber) {
    useDescription("board KEP 0x100000\nbord NUV 0x100400\n");
    EXPECT_EQ(directory + "/described.sim:2: unknown statement 'bord'\n", openFails());
}

TEST_F(VMEBusTest, BadWindowIsRefused) {
    useDescription("board MEM 0x100000 size=16\n");
    for (int count : {0, 1, -2}) {
        EXPECT_NE("", openFails(0x100000, count)) << count;
    }
    EXPECT_NE("", openFails(0xFFFFFF00u, 0x200));
}

TEST_F(VMEBusTest, UsesCrateSimInTheWorkingDirectory) {
    describe("board MEM 0x100000 size=16\n", "crate.sim");
    VMEBus bus(0x100000, 0x10000, 0x21, 0, 0);
    bus.WriteWord(0x100002, 0xBEEF);
    EXPECT_EQ(0xBEEF, bus.ReadWord(0x100002));
    EXPECT_EQ(0x0000, bus.ReadWord(0x100000));
}

struct Access {
    const char *name;
    int address;
    bool answered;
};

class VMEBusAccessTest : public VMEBusTest, public testing::WithParamInterface<Access> {};

TEST_P(VMEBusAccessTest, AccessesOutsideTheWindowOrUnansweredAreBusErrors) {
    // Window 0x100000..0x10FFFF; memory at both ends of it and beyond it.
    useDescription("board MEM 0x0FFFF0 size=0x20\n"
                   "board MEM 0x10FFF0 size=0x20\n");
    VMEBus bus(0x100000, 0x10000, 0x21, 0, 0);
    const Access &a = GetParam();
    if (a.answered) {
        bus.WriteWord(a.address, 0x1234);
        EXPECT_EQ(0x1234, bus.ReadWord(a.address));
        return;
    }
    try {
        bus.ReadWord(a.address);
        ADD_FAILURE() << "read answered";
    } catch (const VME_BusError &error) {
        EXPECT_EQ(a.address, error.address);
        EXPECT_EQ(2, error.count);
        EXPECT_EQ(VME_TYPE_READ, error.access_type);
    }
    try {
        bus.WriteWord(a.address, 0x1234);
        ADD_FAILURE() << "write answered";
    } catch (const VME_BusError &error) {
        EXPECT_EQ(a.address, error.address);
        EXPECT_EQ(2, error.count);
        EXPECT_EQ(VME_TYPE_WRITE, error.access_type);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Window, VMEBusAccessTest,
    testing::Values(Access{"FirstWordOfTheWindow", 0x100000, true},
                    Access{"LastWordOfTheWindow", 0x10FFFE, true},
                    Access{"BoardBelowTheWindow", 0x0FFFFE, false}, // board there, outside window
                    Access{"BoardPastTheWindow", 0x110000, false},  // same past the end
                    Access{"WordStraddlesTheEnd", 0x10FFFF, false},
                    Access{"NoBoardInsideTheWindow", 0x100020, false},
                    Access{"OddAddress", 0x100001, false},
                    Access{"TopOfTheAddressSpace", -2, false}),
    [](const testing::TestParamInfo<Access> &info) { return std::string(info.param.name); });

TEST_F(VMEBusTest, WindowAtTheTopOfTheAddressSpace) {
    useDescription("board MEM 0xFFFFFF00 size=0x100\n");
    VMEBus bus(0xFFFF0000u, 0x10000, 0x21, 0, 0);
    bus.WriteWord(-2, 0x5555);
    EXPECT_EQ(0x5555, bus.ReadWord(-2));
    try {
        bus.ReadWord(0x00000000);
        ADD_FAILURE() << "addresses do not wrap around";
    } catch (const VME_BusError &error) {
        EXPECT_EQ(0, error.address);
    }
}

TEST_F(VMEBusTest, AbsentBoardIsABusError) {
    useDescription("board KEP 0x100000\nfault absent\nboard NUV 0x100400\n");
    VMEBus bus(0x100000, 0x10000, 0x21, 0, 0);
    EXPECT_THROW(bus.ReadWord(0x100004), VME_BusError);
    EXPECT_EQ(0x00F8, bus.ReadWord(0x100404));
}

} // namespace
