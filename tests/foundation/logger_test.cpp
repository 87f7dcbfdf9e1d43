#include "foundation/logger.h"
#include "tests/support/casename.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

using TesmarZEB::Logger;

namespace {

// Scopes a LOGGER_LEVEL value to one test.
class NivelEntorno {
public:
    explicit NivelEntorno(const char *valor) {
        if (valor == nullptr)
            unsetenv("LOGGER_LEVEL");
        else
            setenv("LOGGER_LEVEL", valor, 1);
    }
    ~NivelEntorno() { setenv("LOGGER_LEVEL", "WARN", 1); }
};

struct Entorno {
    const char *nombre;
    const char *valor;
    Logger::LOG_LEVELS nivel;
};

class LoggerLevelTest : public ::testing::TestWithParam<Entorno> {};

TEST_P(LoggerLevelTest, ThresholdFromTheEnvironment) {
    NivelEntorno entorno(GetParam().valor);
    Logger logger("prueba");
    EXPECT_EQ(GetParam().nivel, logger.getLevel());
}

INSTANTIATE_TEST_SUITE_P(
    Valores, LoggerLevelTest,
    ::testing::Values(Entorno{"unset is WARN", nullptr, Logger::LOG_LEVEL_WARN},
                      Entorno{"empty is WARN", "", Logger::LOG_LEVEL_WARN},
                      Entorno{"ALL", "ALL", Logger::LOG_LEVEL_ALL},
                      Entorno{"TRACE", "TRACE", Logger::LOG_LEVEL_TRACE},
                      Entorno{"DEBUG", "DEBUG", Logger::LOG_LEVEL_DEBUG},
                      Entorno{"INFO", "INFO", Logger::LOG_LEVEL_INFO},
                      Entorno{"WARN", "WARN", Logger::LOG_LEVEL_WARN},
                      Entorno{"ERROR", "ERROR", Logger::LOG_LEVEL_ERROR},
                      Entorno{"FATAL", "FATAL", Logger::LOG_LEVEL_FATAL},
                      Entorno{"OFF", "OFF", Logger::LOG_LEVEL_OFF},
                      Entorno{"lower case is WARN", "info", Logger::LOG_LEVEL_WARN},
                      Entorno{"leading blank is WARN", " INFO", Logger::LOG_LEVEL_WARN},
                      Entorno{"level number is WARN", "3", Logger::LOG_LEVEL_WARN}),
    ByName());

// Writes one record of each level and returns what reached standard error.
std::string escribeTodos(Logger &logger) {
    testing::internal::CaptureStderr();
    logger.trace("t");
    logger.debug("d");
    logger.info("i");
    logger.warn("w");
    logger.error("e");
    logger.fatal("f");
    return testing::internal::GetCapturedStderr();
}

TEST(LoggerTest, FiltersByThreshold) {
    Logger logger("x");
    logger.hideTime();
    logger.hideName();
    logger.setLevel(Logger::LOG_LEVEL_WARN);
    EXPECT_EQ("[WARN] w\n[ERROR] e\n[FATAL] f\n", escribeTodos(logger));
    logger.setLevel(Logger::LOG_LEVEL_OFF);
    EXPECT_EQ("", escribeTodos(logger));
    logger.setLevel(Logger::LOG_LEVEL_ALL);
    EXPECT_EQ("[TRACE] t\n[DEBUG] d\n[INFO] i\n[WARN] w\n[ERROR] e\n[FATAL] f\n",
              escribeTodos(logger));
}

TEST(LoggerTest, RecordWithNameAndWithTime) {
    Logger logger("MiLogger");
    logger.setLevel(Logger::LOG_LEVEL_INFO);
    logger.hideTime();
    testing::internal::CaptureStderr();
    logger.info("mensaje");
    EXPECT_EQ("[INFO] MiLogger - mensaje\n", testing::internal::GetCapturedStderr());

    logger.showTime();
    testing::internal::CaptureStderr();
    logger.info("mensaje");
    std::string record = testing::internal::GetCapturedStderr();
    // The ctime text keeps its line break: the record spans two lines.
    ASSERT_EQ(25u + 1u + std::string("[INFO] MiLogger - mensaje\n").size(), record.size());
    EXPECT_EQ('\n', record[24]);
    EXPECT_EQ(" [INFO] MiLogger - mensaje\n", record.substr(25));
}

TEST(LoggerTest, NeverWritesToStandardOutput) {
    Logger logger("x");
    logger.setLevel(Logger::LOG_LEVEL_ALL);
    testing::internal::CaptureStdout();
    std::string errores = escribeTodos(logger);
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_FALSE(errores.empty());
}

TEST(LoggerTest, DefaultLoggerReadsTheEnvironmentBeforeMain) {
    // The test programs run with LOGGER_LEVEL=WARN (or unset): a value set
    // now comes too late for the default logger.
    NivelEntorno entorno("ALL");
    Logger &porDefecto = Logger::getdefaultLogger();
    EXPECT_EQ(&porDefecto, &Logger::getdefaultLogger());
    EXPECT_EQ(Logger::LOG_LEVEL_WARN, porDefecto.getLevel());
    testing::internal::CaptureStderr();
    porDefecto.info("no se escribe");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
}

} // namespace
