#ifndef TESTS_SUPPORT_TESTHELPERS_H
#define TESTS_SUPPORT_TESTHELPERS_H

#include "foundation/logger.h"
#include "foundation/zebexception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Captures the default logger's records without time and name, so that a
// test compares the exact lines; the logger is put back as it was.
class TraceCapture {
public:
    explicit TraceCapture(TesmarZEB::Logger::LOG_LEVELS level)
        : logger(TesmarZEB::logger()), previous(logger.getLevel()) {
        logger.setLevel(level);
        logger.hideTime();
        logger.hideName();
        testing::internal::CaptureStderr();
    }

    ~TraceCapture() {
        if (capturing)
            testing::internal::GetCapturedStderr();
        logger.setLevel(previous);
        logger.showTime();
        logger.showName();
    }

    TraceCapture(const TraceCapture &) = delete;
    TraceCapture &operator=(const TraceCapture &) = delete;

    std::vector<std::string> lines() {
        capturing = false;
        std::istringstream text(testing::internal::GetCapturedStderr());
        std::vector<std::string> result;
        for (std::string line; std::getline(text, line);)
            result.push_back(line);
        return result;
    }

private:
    TesmarZEB::Logger &logger;
    TesmarZEB::Logger::LOG_LEVELS previous;
    bool capturing = true;
};

inline std::string exceptionText(const char *method, const std::string &message, int code) {
    return TesmarZEB::ZEBException(method, message, code).getMensaje();
}

// What thrownText answers when the call throws nothing. No ZEBException's
// text looks like it (getMensaje ends every entry with a line break), so a
// test compares with the text it expects and a missing throw shows as this.
const char *const NOTHING_THROWN = "(no ZEBException thrown)";

// The text of the ZEBException that the call throws, or NOTHING_THROWN.
template <typename Call> std::string thrownText(Call call) {
    try {
        call();
    } catch (const TesmarZEB::ZEBException &e) {
        return e.getMensaje();
    }
    return NOTHING_THROWN;
}

#endif
