#include "tests/support/tempdir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream text;
    text << f.rdbuf();
    return text.str();
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "sensor_poll_test_XXXXXX");
    const char *made = mkdtemp(pattern.data());
    // A test writing into a folder it does not own would pass on by mistake.
    if (made == nullptr)
        throw std::runtime_error("cannot make a temporary folder from " + pattern);
    dir = made;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void TempDir::write(const std::string &name, const std::string &content) const {
    std::ofstream(file(name), std::ios::binary) << content;
}

void TempDir::append(const std::string &name, const std::string &content) const {
    std::ofstream(file(name), std::ios::binary | std::ios::app) << content;
}

std::string TempDir::read(const std::string &name) const {
    return readFile(file(name));
}

std::vector<std::string> TempDir::entries() const {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error))
        names.push_back(entry.path().filename().string());
    return names;
}
