#ifndef EXPORT_DIAGNOSTICS_H
#define EXPORT_DIAGNOSTICS_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace sensor_export {

// Warnings and notes on standard error, each naming the file and line. So
// that a file of rubbish cannot flood the terminal, warnings about skipped
// lines stop after a fixed number per file and their total is told at the end.
class Diagnostics {
public:
    static constexpr unsigned MAX_LINE_WARNINGS = 100;

    explicit Diagnostics(std::FILE *stream = stderr) : out(stream) {}

    void lineWarning(const std::string &source, std::uint64_t line, const std::string &message);
    void note(const std::string &message);
    void error(const std::string &message);
    // Tells how many warnings about the file went untold; starts counting
    // again for the next file.
    void endOfSource(const std::string &source);

    std::uint64_t warningCount() const { return total; }
    bool hadError() const { return errors > 0; }

private:
    std::FILE *out;
    std::uint64_t total = 0;
    std::uint64_t ofSource = 0;
    unsigned errors = 0;
};

} // namespace sensor_export

#endif
