#ifndef EXPORT_STATUSPAGE_H
#define EXPORT_STATUSPAGE_H

#include "limits.h"
#include "livestate.h"
#include "writer.h"

#include <cstdint>
#include <string>

namespace sensor_export {

// The crate at a glance, as one self-contained HTML page: a tile per board
// with its three monitors, each value beyond a limit marked in colour and
// in words, a failed board, a silent monitor and a stale crate said so,
// and small charts of each value's history drawn as inline SVG on the
// server. No script, no request to any other host; it reloads itself.
class StatusPage {
public:
    // Points per chart (a high and a low per slot): the page's size does not
    // grow with the history.
    static constexpr std::size_t CHART_SLOTS = 60;

    StatusPage(const Tags &tags, const Limits &limits);

    // now: Unix seconds, the clock the report's time stamps are read on.
    std::string render(const LiveState::Snapshot &snapshot, const History &history,
                       std::int64_t now) const;

    static std::string escape(const std::string &text);

private:
    std::string title;
    const Limits &limits;
};

// The page's words for a level: "OK", "WARN", "ALARM".
const char *levelWord(Level level);

} // namespace sensor_export

#endif
