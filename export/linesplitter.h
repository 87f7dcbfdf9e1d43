#ifndef EXPORT_LINESPLITTER_H
#define EXPORT_LINESPLITTER_H

#include <cstddef>
#include <string>
#include <string_view>

namespace sensor_export {

// Cuts a byte stream into lines with bounded memory: a line longer than the
// limit is handed on cut short and marked, the rest of it is dropped. A
// line without its newline is kept back until the newline comes, since the
// writer may still be writing it.
class LineSplitter {
public:
    static constexpr std::size_t MAX_LINE = 4096;

    // Calls handle(std::string_view line, bool tooLong) for every complete
    // line in the data, without the newline (and without a carriage return
    // before it).
    template <typename Handler> void feed(const char *data, std::size_t size, Handler &&handle) {
        const char *end = data + size;
        while (data < end) {
            const char *newline = static_cast<const char *>(memchrOf(data, end - data));
            if (newline == nullptr) {
                keep(data, end - data);
                return;
            }
            std::string_view line;
            bool tooLong = overlong;
            if (pending.empty() && !overlong) {
                line = std::string_view(data, newline - data);
                if (line.size() > MAX_LINE) {
                    line = line.substr(0, MAX_LINE);
                    tooLong = true;
                }
            } else {
                keep(data, newline - data);
                line = pending;
            }
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            handle(line, tooLong);
            pending.clear();
            overlong = false;
            data = newline + 1;
        }
    }

    // Forgets an unfinished line (the file was emptied and starts again).
    void reset() {
        pending.clear();
        overlong = false;
    }
    bool hasPartialLine() const { return !pending.empty() || overlong; }
    // The unfinished line is already longer than the limit.
    bool partialLineTooLong() const { return overlong; }

private:
    static const void *memchrOf(const char *data, std::size_t size);
    void keep(const char *data, std::size_t size);

    std::string pending;
    bool overlong = false;
};

} // namespace sensor_export

#endif
