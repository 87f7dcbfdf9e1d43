// The program's settings come from its configuration file; the one setting
// of the environment is the trace threshold. Everything else a run needs
// (benchmark hooks included) must come from outside the shipped program.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

// Every place in the system's own sources that reads the environment, as
// "path: line".
std::vector<std::string> lecturasDelEntorno() {
    const std::filesystem::path raiz = SENSOR_POLL_SOURCE_DIR;
    const std::regex lectura(R"(\b(secure_getenv|getenv|__environ|environ)\b)");
    std::vector<std::string> lecturas;
    for (const char *carpeta : {"foundation", "config", "vme", "i2c", "onewire", "boards", "app"}) {
        for (const auto &entrada : std::filesystem::recursive_directory_iterator(raiz / carpeta)) {
            const std::string extension = entrada.path().extension().string();
            if (!entrada.is_regular_file() || (extension != ".cpp" && extension != ".h"))
                continue;
            std::ifstream fuente(entrada.path());
            for (std::string linea; std::getline(fuente, linea);)
                if (std::regex_search(linea, lectura))
                    lecturas.push_back(std::filesystem::relative(entrada.path(), raiz).string() +
                                       ": " + linea);
        }
    }
    return lecturas;
}

TEST(EnvironmentTest, TheProgramReadsOnlyLoggerLevel) {
    std::vector<std::string> lecturas = lecturasDelEntorno();
    ASSERT_EQ(1u, lecturas.size()) << ::testing::PrintToString(lecturas);
    EXPECT_NE(std::string::npos, lecturas[0].find("getenv(\"LOGGER_LEVEL\")")) << lecturas[0];
}

} // namespace
