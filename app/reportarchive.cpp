// sensor_poll-archive: keeps the previous report of a crate before the
// service starts sensor_poll again, which empties it. Run in the crate's
// folder, it reads config.txt there with the program's own parser and takes
// the report's name as the program does; the report is moved into the
// archive folder under its name and the local time of its last write, then
// gzipped (lecturas.txt-20260314-153000.gz, the names logrotate's dateext
// gives its compressed pieces, so that both sort and expire together), never
// over another file. --name prints the report's name and touches nothing.
//   sensor_poll-archive ARCHIVE_FOLDER
//   sensor_poll-archive --name
#include "app/reportname.h"
#include "foundation/zebexception.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace TesmarZEB;

const char *const CONFIGURATION = "config.txt";

int fail(const std::string &what) {
    std::cerr << "sensor_poll-archive: " << what << std::endl;
    return 1;
}

std::string systemError(const std::string &what, const std::string &path) {
    return what + " " + path + ": " + std::strerror(errno);
}

std::string baseName(const std::string &path) {
    std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string stamp(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// Copies when the archive is on another file system than the report; the
// copy is complete on disk before the report goes.
bool copyFile(const std::string &from, const std::string &to, std::string &error) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        error = systemError("cannot open", from);
        return false;
    }
    int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0640);
    if (out < 0) {
        error = systemError("cannot create", to);
        close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
        ssize_t got = read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            error = systemError("cannot read", from);
            ok = false;
            break;
        }
        for (ssize_t done = 0; done < got;) {
            ssize_t put = write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put < 0) {
                error = systemError("cannot write", to);
                ok = false;
                break;
            }
            done += put;
        }
        if (!ok)
            break;
    }
    if (ok && fsync(out) != 0) {
        error = systemError("cannot write", to);
        ok = false;
    }
    close(in);
    if (close(out) != 0 && ok) {
        error = systemError("cannot write", to);
        ok = false;
    }
    if (!ok)
        unlink(to.c_str());
    return ok;
}

bool exists(const std::string &path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// gzip (Debian's, from PATH) replaces the archived report by its compressed
// copy only once that copy is complete; on any failure the plain file stays.
bool compress(const std::string &path) {
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        execlp("gzip", "gzip", "-n", "--", path.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int archived(const std::string &report, const std::string &target) {
    if (compress(target)) {
        std::cout << "sensor_poll-archive: " << report << " -> " << target << ".gz" << std::endl;
    } else {
        std::cout << "sensor_poll-archive: " << report << " -> " << target
                  << " (gzip failed: kept uncompressed)" << std::endl;
    }
    return 0;
}

int archive(const std::string &report, const std::string &folder) {
    struct stat status {};
    if (lstat(report.c_str(), &status) != 0) {
        if (errno == ENOENT) {
            std::cout << "sensor_poll-archive: no report " << report << " to keep" << std::endl;
            return 0;
        }
        return fail(systemError("cannot read", report));
    }
    if (!S_ISREG(status.st_mode))
        return fail(report + " is not a regular file; left as it is");
    if (status.st_size == 0) {
        std::cout << "sensor_poll-archive: report " << report << " is empty" << std::endl;
        return 0;
    }
    if (mkdir(folder.c_str(), 0750) != 0 && errno != EEXIST)
        return fail(systemError("cannot create the archive folder", folder));

    // A name is never reused: a report whose second is taken (runs that end
    // within one second) goes under the next free second.
    std::time_t when = status.st_mtime;
    for (int tries = 0; tries < 100000; ++tries, ++when) {
        std::string target = folder + "/" + baseName(report) + "-" + stamp(when);
        if (exists(target + ".gz"))
            continue;
        if (link(report.c_str(), target.c_str()) == 0) {
            if (unlink(report.c_str()) != 0)
                return fail(systemError("archived as " + target + " but cannot remove", report));
            return archived(report, target);
        }
        if (errno == EEXIST)
            continue;
        if (errno != EXDEV && errno != EPERM)
            return fail(systemError("cannot archive " + report + " as", target));
        if (exists(target))
            continue;
        std::string error;
        if (!copyFile(report, target, error))
            return fail(error);
        if (unlink(report.c_str()) != 0)
            return fail(systemError("archived as " + target + " but cannot remove", report));
        return archived(report, target);
    }
    return fail("no free name for " + report + " in " + folder);
}

int usage() {
    std::cerr << "usage: sensor_poll-archive ARCHIVE_FOLDER\n"
                 "       sensor_poll-archive --name\n";
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2 || argv[1][0] == '\0')
        return usage();
    std::string argument = argv[1];
    if (argument != "--name" && argument.compare(0, 1, "-") == 0)
        return usage();
    // sensor_poll asks for another file on its standard input when there is
    // no config.txt; a service has none to give.
    if (access(CONFIGURATION, F_OK) != 0)
        return fail(systemError("no configuration", CONFIGURATION));
    std::string report;
    try {
        ConfigFileParser parser(CONFIGURATION);
        parser.parseFile();
        report = reportName(parser).name;
    } catch (ZEBException &e) {
        return fail("cannot read " + std::string(CONFIGURATION) + ":\n" + e.getMensaje());
    }
    if (!reportNameUsable(report))
        return fail("the report's name in " + std::string(CONFIGURATION) + " holds a NUL byte");
    if (argument == "--name") {
        std::cout << report << std::endl;
        return 0;
    }
    return archive(report, argument);
}
