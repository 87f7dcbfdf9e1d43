#include "linesplitter.h"

#include <cstring>

namespace sensor_export {

const void *LineSplitter::memchrOf(const char *data, std::size_t size) {
    return std::memchr(data, '\n', size);
}

void LineSplitter::keep(const char *data, std::size_t size) {
    std::size_t room = MAX_LINE - pending.size();
    if (size > room) {
        size = room;
        overlong = true;
    }
    pending.append(data, size);
}

} // namespace sensor_export
