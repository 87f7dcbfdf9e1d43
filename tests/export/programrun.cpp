#include "programrun.h"

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    char pattern[] = "/tmp/sensor_export_test_XXXXXX";
    const char *made = mkdtemp(pattern);
    dir = made != nullptr ? made : "";
}

TempDir::~TempDir() {
    std::error_code ignored;
    if (dir.rfind("/tmp/sensor_export_test_", 0) == 0)
        std::filesystem::remove_all(dir, ignored);
}

void TempDir::write(const std::string &name, const std::string &content) const {
    std::ofstream(file(name), std::ios::binary) << content;
}

void TempDir::append(const std::string &name, const std::string &content) const {
    std::ofstream(file(name), std::ios::binary | std::ios::app) << content;
}

std::string TempDir::read(const std::string &name) const {
    return readFile(file(name));
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..")
                names.push_back(name);
        }
        closedir(d);
    }
    return names;
}

namespace {

pid_t start(const std::vector<std::string> &argv, const std::string &workDir,
            const std::string &inFile, const std::string &outFile, const std::string &errFile) {
    pid_t child = fork();
    if (child == 0) {
        if (!workDir.empty() && chdir(workDir.c_str()) != 0)
            _exit(127);
        int in = open(inFile.empty() ? "/dev/null" : inFile.c_str(), O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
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
                     double limitSeconds, const std::string &workDir) {
    TempDir io;
    io.write("in", input);
    RunResult result;
    pid_t child = start(argv, workDir, io.file("in"), io.file("out"), io.file("err"));
    result.status = waitChild(child, limitSeconds, result.timedOut);
    result.out = io.read("out");
    result.err = io.read("err");
    return result;
}

Background::Background(const std::vector<std::string> &argv, const std::string &workDir,
                       const std::string &outFile, const std::string &errFile)
    : child(start(argv, workDir, "", outFile, errFile)) {}

Background::~Background() {
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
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
