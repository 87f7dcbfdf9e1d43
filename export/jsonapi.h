#ifndef EXPORT_JSONAPI_H
#define EXPORT_JSONAPI_H

#include "limits.h"
#include "livestate.h"
#include "writer.h"

#include <cstdint>
#include <string>

namespace sensor_export {

// The status page's data as JSON, for scripts: /api/v1/status (every
// board and monitor of the last cycle with its values, limits and levels,
// the cycle's age) and /api/v1/history (the recent values, at most
// HISTORY_POINTS of them, evenly thinned out when the ring holds more).
class JsonApi {
public:
    static constexpr std::size_t HISTORY_POINTS = 1440;

    JsonApi(const Tags &tags, const Limits &limits, std::string version);

    std::string status(const LiveState::Snapshot &snapshot, std::int64_t now) const;
    std::string history(const History &history) const;

private:
    Tags tags;
    const Limits &limits;
    std::string version;
};

} // namespace sensor_export

#endif
