#include "foundation/logger.h"

#include <cstdlib>
#include <cstring>
#include <iostream>

namespace TesmarZEB {

namespace {

// Names as LOGGER_LEVEL spells them, indexed by level.
const char *const NOMBRES[] = {"ALL", "TRACE", "DEBUG", "INFO", "WARN", "ERROR", "FATAL", "OFF"};
const char *const ETIQUETAS[] = {"",        "[TRACE] ", "[DEBUG] ", "[INFO] ",
                                 "[WARN] ", "[ERROR] ", "[FATAL] ", ""};

Logger::LOG_LEVELS nivelDelEntorno() {
    const char *texto = std::getenv("LOGGER_LEVEL");
    if (texto == nullptr)
        return Logger::LOG_LEVEL_WARN;
    for (int nivel = Logger::LOG_LEVEL_ALL; nivel <= Logger::LOG_LEVEL_OFF; ++nivel) {
        if (std::strcmp(texto, NOMBRES[nivel]) == 0)
            return static_cast<Logger::LOG_LEVELS>(nivel);
    }
    return Logger::LOG_LEVEL_WARN;
}

} // namespace

Logger Logger::defaultLogger("__DEFAULT_LOGGER__");

Logger::Logger(std::string name)
    : showLogName(true), showDateTime(true), currentLogLevel(nivelDelEntorno()),
      logName(std::move(name)) {}

Logger::~Logger() = default;

Logger &Logger::getdefaultLogger() {
    return defaultLogger;
}

void Logger::setLevel(LOG_LEVELS level) {
    currentLogLevel = level;
}
Logger::LOG_LEVELS Logger::getLevel() {
    return currentLogLevel;
}
void Logger::showTime() {
    showDateTime = true;
}
void Logger::hideTime() {
    showDateTime = false;
}
void Logger::showName() {
    showLogName = true;
}
void Logger::hideName() {
    showLogName = false;
}

void Logger::trace(std::string message) {
    if (isLevelEnable(LOG_LEVEL_TRACE))
        log(LOG_LEVEL_TRACE, std::move(message));
}
void Logger::debug(std::string message) {
    if (isLevelEnable(LOG_LEVEL_DEBUG))
        log(LOG_LEVEL_DEBUG, std::move(message));
}
void Logger::info(std::string message) {
    if (isLevelEnable(LOG_LEVEL_INFO))
        log(LOG_LEVEL_INFO, std::move(message));
}
void Logger::warn(std::string message) {
    if (isLevelEnable(LOG_LEVEL_WARN))
        log(LOG_LEVEL_WARN, std::move(message));
}
void Logger::error(std::string message) {
    if (isLevelEnable(LOG_LEVEL_ERROR))
        log(LOG_LEVEL_ERROR, std::move(message));
}
void Logger::fatal(std::string message) {
    if (isLevelEnable(LOG_LEVEL_FATAL))
        log(LOG_LEVEL_FATAL, std::move(message));
}

bool Logger::isLevelEnable(LOG_LEVELS level) {
    return static_cast<int>(level) >= static_cast<int>(currentLogLevel);
}

void Logger::log(LOG_LEVELS level, std::string message) {
    std::string record;
    if (showDateTime)
        record += timeAuxiliar.getActualTime() + " ";
    int indice = static_cast<int>(level);
    if (indice >= LOG_LEVEL_ALL && indice <= LOG_LEVEL_OFF)
        record += ETIQUETAS[indice];
    if (showLogName)
        record += logName + " - ";
    record += message;
    write(record);
}

void Logger::write(std::string record) {
    std::cerr << record << std::endl;
}

} // namespace TesmarZEB
