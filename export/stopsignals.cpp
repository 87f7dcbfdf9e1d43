#include "stopsignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace sensor_export {

namespace {

volatile std::sig_atomic_t stopFlag = 0;
int pipeEnds[2] = {-1, -1};

void onStopSignal(int) {
    int saved = errno;
    stopFlag = 1;
    if (pipeEnds[1] >= 0) {
        char byte = 1;
        ssize_t ignored = write(pipeEnds[1], &byte, 1);
        (void)ignored;
    }
    errno = saved;
}

} // namespace

void installStopHandlers() {
    if (pipeEnds[0] < 0 && pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        pipeEnds[0] = pipeEnds[1] = -1;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

void stopOnHangup() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

bool stopRequested() {
    return stopFlag != 0;
}

int stopFd() {
    return pipeEnds[0];
}

} // namespace sensor_export
