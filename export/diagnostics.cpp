#include "diagnostics.h"

namespace sensor_export {

void Diagnostics::lineWarning(const std::string &source, std::uint64_t line,
                              const std::string &message) {
    ++total;
    ++ofSource;
    if (ofSource <= MAX_LINE_WARNINGS)
        std::fprintf(out, "sensor_export: %s:%llu: %s\n", source.c_str(),
                     static_cast<unsigned long long>(line), message.c_str());
}

void Diagnostics::note(const std::string &message) {
    std::fprintf(out, "sensor_export: %s\n", message.c_str());
}

void Diagnostics::error(const std::string &message) {
    ++errors;
    std::fprintf(out, "sensor_export: error: %s\n", message.c_str());
}

void Diagnostics::endOfSource(const std::string &source) {
    if (ofSource > MAX_LINE_WARNINGS)
        std::fprintf(out, "sensor_export: %s: %llu more lines skipped without a warning\n",
                     source.c_str(), static_cast<unsigned long long>(ofSource - MAX_LINE_WARNINGS));
    ofSource = 0;
}

} // namespace sensor_export
