#include "follower.h"

#include "reportreader.h"
#include "stopsignals.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace sensor_export {

namespace {

using Clock = std::chrono::steady_clock;

// How far into the file a restart is looked for: the header and the first
// time stamp, which a new run writes differently.
constexpr std::size_t PREFIX = 256;
constexpr int LOOK_EVERY_MS = 1000;

class Follower {
public:
    Follower(const std::string &name, ReportParser &parser, Writer &writer, Diagnostics &diag,
             double settleSeconds)
        : name(name), parser(parser), writer(writer), diag(diag), reader(parser),
          settle(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(settleSeconds))),
          buffer(ReportReader::CHUNK) {}
    ~Follower() {
        if (watch >= 0)
            ::close(watch);
        if (fd > STDIN_FILENO)
            ::close(fd);
    }

    bool run() {
        if (name == "-") {
            fd = STDIN_FILENO;
        } else if (!open()) {
            diag.error(name + ": " + std::strerror(errno));
            return false;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            diag.error(name + ": " + std::strerror(errno));
            return false;
        }
        parser.beginSource(name);
        return S_ISREG(info.st_mode) ? followFile() : followStream();
    }

private:
    bool open() {
        fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        struct stat info {};
        fstat(fd, &info);
        device = info.st_dev;
        inode = info.st_ino;
        if (watch < 0)
            watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch >= 0)
            inotify_add_watch(watch, name.c_str(),
                              IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVE_SELF |
                                  IN_DELETE_SELF);
        return true;
    }

    bool followFile() {
        for (;;) {
            if (stopRequested())
                return true;
            if (!checkReplacedOrEmptied())
                return false;
            Status status = readAvailable();
            if (status == Status::Failed)
                return false;
            if (status == Status::Stopped)
                return true;
            if (!afterRead(status == Status::Grew))
                return false;
            wait(watch);
        }
    }

    bool followStream() {
        for (;;) {
            if (stopRequested())
                return true;
            pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd(), POLLIN, 0}};
            int ready = ::poll(fds, stopFd() >= 0 ? 2 : 1, timeoutMs());
            if (stopRequested())
                return true;
            bool grew = false;
            if (ready > 0 && (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                ssize_t n = ::read(fd, buffer.data(), buffer.size());
                if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    diag.error(name + ": " + std::strerror(errno));
                    return false;
                }
                if (n == 0)
                    return finishStream();
                if (n > 0) {
                    if (!reader.feed(buffer.data(), static_cast<std::size_t>(n)))
                        return false;
                    grew = true;
                }
            }
            if (!afterRead(grew))
                return false;
        }
    }

    bool finishStream() {
        if (!parser.headerSeen()) {
            diag.error(name + ": not a sensor_poll report (no header line)");
            return false;
        }
        parser.endOfSource();
        diag.endOfSource(name);
        return publish();
    }

    enum class Status { Grew, Same, Failed, Stopped };

    Status readAvailable() {
        bool grew = false;
        for (;;) {
            if (stopRequested())
                return Status::Stopped;
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                diag.error(name + ": " + std::strerror(errno));
                return Status::Failed;
            }
            if (n == 0)
                return grew ? Status::Grew : Status::Same;
            if (prefix.size() < PREFIX)
                prefix.append(buffer.data(),
                              std::min(PREFIX - prefix.size(), static_cast<std::size_t>(n)));
            offset += n;
            grew = true;
            if (!reader.feed(buffer.data(), static_cast<std::size_t>(n)))
                return Status::Failed;
        }
    }

    // After reading: publish what came, or settle once the file has been
    // quiet long enough.
    bool afterRead(bool grew) {
        Clock::time_point now = Clock::now();
        if (grew) {
            lastGrowth = now;
            unsettled = true;
            return publish();
        }
        if (unsettled && now - lastGrowth >= settle) {
            unsettled = false;
            parser.settle();
            return publish();
        }
        return true;
    }

    bool publish() {
        if (writer.publish())
            return true;
        diag.error(writer.error());
        return false;
    }

    int timeoutMs() const {
        if (!unsettled)
            return LOOK_EVERY_MS;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(lastGrowth + settle -
                                                                          Clock::now())
                        .count();
        if (left < 0)
            left = 0;
        return static_cast<int>(left < LOOK_EVERY_MS ? left + 1 : LOOK_EVERY_MS);
    }

    void wait(int inotifyFd) {
        pollfd fds[2];
        int count = 0;
        if (stopFd() >= 0)
            fds[count++] = {stopFd(), POLLIN, 0};
        if (inotifyFd >= 0)
            fds[count++] = {inotifyFd, POLLIN, 0};
        if (::poll(fds, count, timeoutMs()) > 0 && inotifyFd >= 0) {
            char events[4096];
            while (::read(inotifyFd, events, sizeof events) > 0) {
            }
        }
    }

    // sensor_poll started again empties the file; a file put in the place
    // of the old one is a new report too.
    bool checkReplacedOrEmptied() {
        struct stat byName {};
        if (::stat(name.c_str(), &byName) == 0 &&
            (byName.st_dev != device || byName.st_ino != inode)) {
            int old = fd;
            if (!open()) {
                fd = old;
                return true; // gone again meanwhile: keep the old one
            }
            ::close(old);
            startAgain("replaced");
            return true;
        }
        struct stat info {};
        if (fstat(fd, &info) != 0) {
            diag.error(name + ": " + std::strerror(errno));
            return false;
        }
        if (info.st_size < offset || !prefixUnchanged()) {
            startAgain("emptied and written again");
            ::lseek(fd, 0, SEEK_SET);
        }
        return true;
    }

    bool prefixUnchanged() {
        if (prefix.empty())
            return true;
        std::string now(prefix.size(), '\0');
        ssize_t n = ::pread(fd, &now[0], now.size(), 0);
        return n == static_cast<ssize_t>(prefix.size()) && now == prefix;
    }

    void startAgain(const char *what) {
        parser.endOfSource();
        diag.endOfSource(name);
        publish();
        diag.note(name + ": " + what + "; following the new report");
        parser.beginSource(name);
        reader.restart();
        offset = 0;
        prefix.clear();
        unsettled = false;
    }

    std::string name;
    ReportParser &parser;
    Writer &writer;
    Diagnostics &diag;
    ReportReader reader;
    Clock::duration settle;
    std::vector<char> buffer;
    int fd = -1;
    int watch = -1;
    dev_t device = 0;
    ino_t inode = 0;
    off_t offset = 0;
    std::string prefix;
    bool unsettled = false;
    Clock::time_point lastGrowth = Clock::now();
};

} // namespace

bool followReport(const std::string &name, ReportParser &parser, Writer &writer, Diagnostics &diag,
                  double settleSeconds) {
    Follower follower(name, parser, writer, diag, settleSeconds);
    return follower.run();
}

} // namespace sensor_export
