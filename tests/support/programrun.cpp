#include "tests/support/programrun.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

pid_t start(const std::vector<std::string> &argv, const std::string &workDir,
            const std::string &inFile, const std::string &outFile, const std::string &errFile,
            std::size_t fileSizeLimit) {
    pid_t child = fork();
    if (child == 0) {
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(127);
        int in = open(inFile.empty() ? "/dev/null" : inFile.c_str(), O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        if (fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(127);
        }
        std::vector<char *> args;
        args.reserve(argv.size() + 1);
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    return child;
}

int waitChild(pid_t child, double limitSeconds, bool &timedOut) {
    int status = 0;
    timedOut = !waitFor([&] { return waitpid(child, &status, WNOHANG) == child; }, limitSeconds);
    if (timedOut) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

RunResult runProgram(const std::vector<std::string> &argv, const std::string &input,
                     double limitSeconds, const std::string &workDir, std::size_t fileSizeLimit) {
    TempDir io;
    io.write("in", input);
    RunResult result;
    auto begin = std::chrono::steady_clock::now();
    pid_t child =
        start(argv, workDir, io.file("in"), io.file("out"), io.file("err"), fileSizeLimit);
    result.status = waitChild(child, limitSeconds, result.timedOut);
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    result.out = io.read("out");
    result.err = io.read("err");
    return result;
}

Background::Background(const std::vector<std::string> &argv, const std::string &workDir,
                       const std::string &outFile, const std::string &errFile)
    : child(start(argv, workDir, "", outFile, errFile, 0)) {}

Background::~Background() {
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
}

bool Background::running() {
    int status = 0;
    return child > 0 && waitpid(child, &status, WNOHANG) == 0;
}

int Background::stop(int signal, double limitSeconds) {
    if (child <= 0)
        return -1;
    kill(child, signal);
    return wait(limitSeconds);
}

int Background::wait(double limitSeconds) {
    if (child <= 0)
        return -1;
    bool timedOut = false;
    int status = waitChild(child, limitSeconds, timedOut);
    child = -1;
    return status;
}
