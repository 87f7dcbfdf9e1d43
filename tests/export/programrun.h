#ifndef TESTS_EXPORT_PROGRAMRUN_H
#define TESTS_EXPORT_PROGRAMRUN_H

#include <string>
#include <sys/types.h>
#include <vector>

// A temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    const std::string &path() const { return dir; }
    std::string file(const std::string &name) const { return dir + "/" + name; }
    void write(const std::string &name, const std::string &content) const;
    void append(const std::string &name, const std::string &content) const;
    std::string read(const std::string &name) const;
    std::vector<std::string> entries() const;

private:
    std::string dir;
};

struct RunResult {
    int status = -1; // exit status, -1 if killed or stopped at the limit
    bool timedOut = false;
    std::string out;
    std::string err;
};

// Runs a program with arguments and standard input; stops it (SIGKILL) after
// the limit.
RunResult runProgram(const std::vector<std::string> &argv, const std::string &input = "",
                     double limitSeconds = 60, const std::string &workDir = "");

// A program running in the background, its output going to files.
class Background {
public:
    Background(const std::vector<std::string> &argv, const std::string &workDir,
               const std::string &outFile, const std::string &errFile);
    ~Background();
    pid_t pid() const { return child; }
    // Sends the signal and waits up to the limit; the exit status or -1.
    int stop(int signal, double limitSeconds);
    // Waits for the program to end by itself; -1 when it did not in time.
    int wait(double limitSeconds);

private:
    pid_t child = -1;
};

// Waits until the condition holds, checking every 20 ms; false at the limit.
template <typename Condition> bool waitFor(Condition condition, double limitSeconds);

std::string readFile(const std::string &path);

#include "programrun.inl"

#endif
