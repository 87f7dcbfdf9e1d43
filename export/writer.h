#ifndef EXPORT_WRITER_H
#define EXPORT_WRITER_H

#include "reading.h"

#include <string>
#include <utility>
#include <vector>

namespace sensor_export {

// Extra labels given on the command line (--tag crate=3), in key order.
using Tags = std::vector<std::pair<std::string, std::string>>;

// A format: receives boards and cycles from the report reader and writes
// them out. publish() is called whenever the reader has caught up with its
// input and at the end: buffered text goes out then.
class Writer : public ReadingSink {
public:
    virtual bool publish() = 0;
    virtual std::string error() const = 0;
};

} // namespace sensor_export

#endif
