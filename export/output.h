#ifndef EXPORT_OUTPUT_H
#define EXPORT_OUTPUT_H

#include <cassert>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace sensor_export {

// Buffered output to a file descriptor that reports its own failures.
class Output {
public:
    // Standard output.
    Output();
    // A file, created or emptied.
    explicit Output(const std::string &file);
    ~Output();
    Output(const Output &) = delete;
    Output &operator=(const Output &) = delete;

    bool isOpen() const { return fd >= 0; }
    const std::string &name() const { return path; }

    void write(std::string_view text) {
        append(text);
        endOfRecord();
    }
    // Pieces of one record, then its end: the buffer goes out between
    // records only. Appends are plain copies into a fixed buffer, as a
    // large export makes millions of them.
    void append(std::string_view text) {
        if (text.size() > CAPACITY - used) {
            spill(text);
            return;
        }
        std::memcpy(buffer.get() + used, text.data(), text.size());
        used += text.size();
    }
    void append(char c) { append(std::string_view(&c, 1)); }
    // Appends the first size bytes of an array: the whole array is copied
    // and the buffer advanced by size. A copy of constant size is a few
    // register moves; one of variable size is compiled to a string
    // instruction that costs more than the whole parse of a line. N comes
    // from the array's own type, so the copy never reads past it; a size
    // beyond it is a caller's fault (caught in debug builds) and is cut to
    // N, never advancing over bytes that were not copied.
    template <std::size_t N> void appendBlock(const char (&block)[N], std::size_t size) {
        assert(size <= N);
        size = size < N ? size : N;
        if (N > CAPACITY - used) {
            spill(std::string_view(block, size));
            return;
        }
        std::memcpy(buffer.get() + used, block, N);
        used += size;
    }
    template <std::size_t N> void appendLiteral(const char (&text)[N]) {
        appendBlock<N>(text, N - 1);
    }
    void endOfRecord() {
        if (used >= FLUSH_AT)
            flush();
    }
    // False once any write failed (the reason is in error()).
    bool flush();
    bool ok() const { return failure.empty(); }
    const std::string &error() const { return failure; }

private:
    static constexpr std::size_t FLUSH_AT = std::size_t{64} * 1024;
    static constexpr std::size_t CAPACITY = 2 * FLUSH_AT;
    // A piece that does not fit: what is buffered goes out first.
    void spill(std::string_view text);

    int fd = -1;
    bool ownsFd = false;
    std::string path;
    std::unique_ptr<char[]> buffer{new char[CAPACITY]};
    std::size_t used = 0;
    std::string failure;
};

// Replaces a file by a new content all at once: written to a temporary file
// in the same folder, flushed to the disk, then renamed over the old one, so
// that a reader such as node_exporter's textfile collector never sees half a
// file. False with the reason in error when it could not.
bool replaceFile(const std::string &path, std::string_view content, std::string &error);

} // namespace sensor_export

#endif
