#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sensor_export {

namespace {

bool writeAll(int fd, const char *data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

Output::Output() : fd(STDOUT_FILENO), path("standard output") {}

Output::Output(const std::string &file) : path(file) {
    // Not emptied by the open: what it opened is looked at first. A FIFO
    // must not block the open either.
    fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        failure = file + ": " + std::strerror(errno);
        return;
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0 ||
        fcntl(fd, F_SETFL, 0) != 0) {
        failure =
            file + ": " + (S_ISREG(info.st_mode) ? std::strerror(errno) : "not a regular file");
        ::close(fd);
        fd = -1;
        return;
    }
    ownsFd = true;
}

Output::~Output() {
    flush();
    if (ownsFd)
        ::close(fd);
}

bool Output::flush() {
    if (used == 0 || fd < 0 || !failure.empty()) {
        used = 0;
        return failure.empty();
    }
    if (!writeAll(fd, buffer.get(), used))
        failure = path + ": " + std::strerror(errno);
    used = 0;
    return failure.empty();
}

void Output::spill(std::string_view text) {
    flush();
    if (text.size() <= CAPACITY) {
        std::memcpy(buffer.get(), text.data(), text.size());
        used = text.size();
    } else if (fd >= 0 && failure.empty() && !writeAll(fd, text.data(), text.size())) {
        failure = path + ": " + std::strerror(errno);
    }
}

std::string outputProblem(const std::string &path, const std::vector<std::string> &reports) {
    struct stat output {};
    if (::lstat(path.c_str(), &output) != 0)
        return std::string(); // created, or the open says why not
    if (S_ISLNK(output.st_mode))
        return path + ": is a symbolic link; give the file itself as --output";
    if (!S_ISREG(output.st_mode))
        return path + ": not a regular file (a device, FIFO or folder is never written)";
    for (const std::string &report : reports) {
        struct stat input {};
        int found = report == "-" ? fstat(STDIN_FILENO, &input) : ::stat(report.c_str(), &input);
        if (found == 0 && input.st_dev == output.st_dev && input.st_ino == output.st_ino) {
            std::string problem = path + ": is the report ";
            problem += report;
            problem += " itself; it is never written over";
            return problem;
        }
    }
    return std::string();
}

bool replaceFile(const std::string &path, std::string_view content, std::string &error) {
    std::string::size_type slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    // A leading dot and no .prom ending: the textfile collector skips it.
    std::string temporary = folder + "." + base + ".XXXXXX";
    int fd = mkstemp(&temporary[0]);
    if (fd < 0) {
        error = path + ": cannot create a temporary file beside it: " + std::strerror(errno);
        return false;
    }
    // mkstemp makes it private; the collector runs as another user.
    mode_t mask = umask(0);
    umask(mask);
    bool written = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, content.data(), content.size()) &&
                   fsync(fd) == 0;
    int saved = errno;
    if (::close(fd) != 0 && written) {
        written = false;
        saved = errno;
    }
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    if (written)
        saved = errno;
    ::unlink(temporary.c_str());
    error = path + ": " + std::strerror(saved);
    return false;
}

} // namespace sensor_export
