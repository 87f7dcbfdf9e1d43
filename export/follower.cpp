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

// The first bytes of the file and the last ones read are kept, to tell that
// the file was emptied and written again although it is no shorter than the
// place reached: a new run that started in the same second writes the same
// first bytes, but not the same bytes where the old run had got to.
constexpr std::size_t PREFIX = 256;
constexpr std::size_t TAIL = 4096;
constexpr int LOOK_EVERY_MS = 1000;

class Follower {
public:
    enum class Status { Grew, Same, Failed, Stopped };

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
            if (errno != ENOENT || !folderExists()) {
                diag.error(name + ": " + std::strerror(errno));
                return false;
            }
            Status status = waitForFile();
            if (status != Status::Grew)
                return status == Status::Stopped;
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

    std::string folder() const {
        std::string::size_type slash = name.rfind('/');
        if (slash == std::string::npos)
            return ".";
        return slash == 0 ? "/" : name.substr(0, slash);
    }

    bool folderExists() const {
        struct stat info {};
        return ::stat(folder().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }

    // As tail -F: a report that sensor_poll has not created yet is waited
    // for (a service started before the acquisition). Grew: it is open.
    Status waitForFile() {
        diag.note(name + ": does not exist yet; waiting for it");
        int folderWatch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (folderWatch >= 0)
            inotify_add_watch(folderWatch, folder().c_str(), IN_CREATE | IN_MOVED_TO);
        Status status = Status::Failed;
        for (;;) {
            if (stopRequested()) {
                status = Status::Stopped;
                break;
            }
            if (open()) {
                status = Status::Grew;
                break;
            }
            if (errno != ENOENT || !folderExists()) {
                diag.error(name + ": " + std::strerror(errno));
                break;
            }
            wait(folderWatch);
        }
        if (folderWatch >= 0)
            ::close(folderWatch);
        return status;
    }

    bool followFile() {
        for (;;) {
            if (stopRequested())
                return true;
            if (!checkReplacedOrEmptied())
                return false;
            Status status = awaitingStart ? Status::Same : readAvailable();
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
            const std::size_t got = static_cast<std::size_t>(n);
            if (prefix.size() < PREFIX)
                prefix.append(buffer.data(), std::min(PREFIX - prefix.size(), got));
            if (got >= TAIL) {
                tail.assign(buffer.data() + got - TAIL, TAIL);
            } else {
                tail.append(buffer.data(), got);
                if (tail.size() > TAIL)
                    tail.erase(0, tail.size() - TAIL);
            }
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
    // of the old one is a new report too, once the old one is read to its end.
    bool checkReplacedOrEmptied() {
        struct stat byName {};
        if (::stat(name.c_str(), &byName) == 0 &&
            (byName.st_dev != device || byName.st_ino != inode)) {
            Status rest = awaitingStart ? Status::Same : readAvailable();
            if (rest == Status::Failed)
                return false;
            if (rest == Status::Stopped)
                return true;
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
        if (!awaitingStart && (info.st_size < offset || !prefixUnchanged() || !tailUnchanged())) {
            awaitingStart = true;
            offset = 0;
            prefix.clear();
            tail.clear();
        }
        if (awaitingStart)
            decideAfterEmptied();
        return true;
    }

    // The file was emptied and is being written again. A report header at
    // its start is a new run (sensor_poll started again); anything else is
    // the same run going on (logrotate's copytruncate), read on from the
    // file's start with the line that was being read, so that no cycle is
    // lost. Until its first line shows which, nothing is read.
    void decideAfterEmptied() {
        constexpr std::size_t LENGTH = sizeof ReportParser::HEADER - 1;
        char head[LENGTH + 1];
        ssize_t n = ::pread(fd, head, sizeof head, 0);
        if (n <= 0)
            return;
        const std::size_t got = static_cast<std::size_t>(n);
        const std::size_t compared = std::min(got, LENGTH);
        if (std::memcmp(head, ReportParser::HEADER, compared) == 0) {
            if (got <= LENGTH)
                return; // the header is still being written
            if (head[LENGTH] == '\n' || head[LENGTH] == '\r') {
                awaitingStart = false;
                startAgain("emptied and written again");
                ::lseek(fd, 0, SEEK_SET);
                return;
            }
        }
        awaitingStart = false;
        diag.note(name + ": emptied and written on without a report header (rotated with "
                         "copytruncate?); the same run goes on");
        ::lseek(fd, 0, SEEK_SET);
    }

    bool tailUnchanged() {
        if (tail.empty())
            return true;
        std::string now(tail.size(), '\0');
        ssize_t n = ::pread(fd, &now[0], now.size(), offset - static_cast<off_t>(tail.size()));
        return n == static_cast<ssize_t>(tail.size()) && now == tail;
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
        tail.clear();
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
    std::string tail;
    bool awaitingStart = false; // emptied: its first line is not known yet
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
