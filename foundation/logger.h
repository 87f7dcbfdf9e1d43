#ifndef TESMARZEB_LOGGER_H
#define TESMARZEB_LOGGER_H

#include "foundation/timegeneral.h"

#include <string>

namespace TesmarZEB {

// Levelled trace records on standard error. The threshold comes from
// LOGGER_LEVEL when the logger is built, so tracing is switched on or off
// without rebuilding; the default one is built before main.
class Logger {
public:
    enum LOG_LEVELS {
        LOG_LEVEL_ALL = 0,
        LOG_LEVEL_TRACE = 1,
        LOG_LEVEL_DEBUG = 2,
        LOG_LEVEL_INFO = 3,
        LOG_LEVEL_WARN = 4,
        LOG_LEVEL_ERROR = 5,
        LOG_LEVEL_FATAL = 6,
        LOG_LEVEL_OFF = 7
    };

    explicit Logger(std::string name);
    ~Logger();

    static Logger &getdefaultLogger();

    void setLevel(LOG_LEVELS level);
    LOG_LEVELS getLevel();
    void showTime();
    void hideTime();
    void showName();
    void hideName();

    void trace(std::string message);
    void debug(std::string message);
    void info(std::string message);
    void warn(std::string message);
    void error(std::string message);
    void fatal(std::string message);

protected:
    bool isLevelEnable(LOG_LEVELS level);
    void log(LOG_LEVELS level, std::string message);
    void write(std::string record);

    bool showLogName;
    bool showDateTime;
    LOG_LEVELS currentLogLevel;

private:
    std::string logName;
    TimeGeneral timeAuxiliar;

    static Logger defaultLogger;
};

// The default logger, where every part of the system writes its records.
inline Logger &logger() {
    return Logger::getdefaultLogger();
}

// Whether trace records are written. A trace line costs a formatted string
// and the bus drivers make thousands of them a cycle, so they ask first.
inline bool traceOn() {
    return logger().getLevel() <= Logger::LOG_LEVEL_TRACE;
}

} // namespace TesmarZEB

#endif
