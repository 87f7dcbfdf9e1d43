#ifndef EXPORT_OUTPUT_H
#define EXPORT_OUTPUT_H

#include <string>
#include <string_view>

namespace sensor_export {

// Buffered output to a file descriptor that reports its own failures.
class Output {
public:
    // Standard output.
    Output();
    // A file, created or emptied.
    explicit Output(const std::string &path);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    bool isOpen() const { return fd >= 0; }
    const std::string &name() const { return path; }

    void write(std::string_view text) {
        buffer.append(text.data(), text.size());
        if (buffer.size() >= FLUSH_AT)
            flush();
    }
    // False once any write failed (the reason is in error()).
    bool flush();
    bool ok() const { return failure.empty(); }
    const std::string &error() const { return failure; }

private:
    static constexpr std::size_t FLUSH_AT = 64 * 1024;
    int fd = -1;
    bool ownsFd = false;
    std::string path;
    std::string buffer;
    std::string failure;
};

// Replaces a file by a new content all at once: written to a temporary file
// in the same folder, flushed to the disk, then renamed over the old one, so
// that a reader such as node_exporter's textfile collector never sees half a
// file. False with the reason in error when it could not.
bool replaceFile(const std::string &path, std::string_view content, std::string &error);

} // namespace sensor_export

#endif
