#include "vmesim/memoryboard.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using vmesim::MemoryBoard;

TEST(MemoryBoardTest, ReadsBackWrittenWordsAndZeroElsewhere) {
    MemoryBoard board(0x1000, 0x20);
    std::uint16_t value = 0xFFFF;
    ASSERT_TRUE(board.readWord(0x101E, value));
    EXPECT_EQ(0, value);
    ASSERT_TRUE(board.writeWord(0x1002, 0xBEEF));
    ASSERT_TRUE(board.writeWord(0x1002, 0x1234));
    ASSERT_TRUE(board.readWord(0x1002, value));
    EXPECT_EQ(0x1234, value);
    ASSERT_TRUE(board.readWord(0x1000, value));
    EXPECT_EQ(0, value);
    EXPECT_FALSE(board.writeWord(0x1020, 1)) << "past the window";
    EXPECT_FALSE(board.readWord(0x1003, value)) << "odd address";
}

// Lets this process map at most `extra` bytes more than it has mapped now.
void limitAddressSpace(std::uint64_t extra) {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    statm >> pages;
    const rlimit limit{
        static_cast<rlim_t>(pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)) + extra),
        RLIM_INFINITY};
    if (!statm || setrlimit(RLIMIT_AS, &limit) != 0) {
        std::exit(2);
    }
}

// The first and last words of a window of 4 GiB, in 64 MiB of address space
// to spare: the window cannot be held at once. 0 when both read back.
int writeBothEndsOfTheAddressSpace() {
    limitAddressSpace(64u << 20);
    MemoryBoard board(0, 0xFFFFFFFEu);
    std::uint16_t first = 0;
    std::uint16_t last = 0;
    const bool ok = board.writeWord(0, 0x1111) && board.writeWord(0xFFFFFFFCu, 0x2222) &&
                    board.readWord(0, first) && board.readWord(0xFFFFFFFCu, last);
    return ok && first == 0x1111 && last == 0x2222 ? 0 : 1;
}

TEST(MemoryBoardTest, WindowOfTheWholeAddressSpaceTakesMemoryOnlyForWrittenWords) {
    EXPECT_EXIT(std::exit(writeBothEndsOfTheAddressSpace()), testing::ExitedWithCode(0), "");
}

} // namespace
