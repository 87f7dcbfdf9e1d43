#ifndef TESTS_SUPPORT_PROGRAMRUN_H
#define TESTS_SUPPORT_PROGRAMRUN_H

#include "tests/support/tempdir.h"

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

// How a program run ended and what it printed.
struct RunResult {
    int status = -1; // exit status, -1 if killed or stopped at the limit
    bool timedOut = false;
    std::string out;
    std::string err;
    double seconds = 0; // wall time of the run
};

// Runs a program (argv[0] is its path) with arguments and standard input, in
// workDir (empty: the test's own); stops it (SIGKILL) after the limit. With
// fileSizeLimit, no file the program writes may grow past that many bytes
// (its standard output and error too): a write beyond fails with EFBIG, as on
// a full disk, instead of killing the program.
RunResult runProgram(const std::vector<std::string> &argv, const std::string &input = "",
                     double limitSeconds = 60, const std::string &workDir = "",
                     std::size_t fileSizeLimit = 0);

// A program running in the background, its output going to files.
class Background {
public:
    Background(const std::vector<std::string> &argv, const std::string &workDir,
               const std::string &outFile, const std::string &errFile);
    ~Background();
    Background(const Background &) = delete;
    Background &operator=(const Background &) = delete;
    pid_t pid() const { return child; }
    // Whether the program has not ended yet (it is not waited for).
    bool running();
    // Sends the signal and waits up to the limit; the exit status or -1.
    int stop(int signal, double limitSeconds);
    // Waits for the program to end by itself; -1 when it did not in time.
    int wait(double limitSeconds);

private:
    pid_t child = -1;
};

// Waits until the condition holds, checking every 20 ms; false at the limit.
template <typename Condition> bool waitFor(Condition condition, double limitSeconds);

#include "tests/support/programrun.inl"

#endif
