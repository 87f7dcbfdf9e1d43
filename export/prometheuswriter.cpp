#include "prometheuswriter.h"

#include "output.h"

namespace sensor_export {

PrometheusWriter::PrometheusWriter(const std::string &file, const Tags &tags, Choice choice)
    : path(file), choice(choice), exposition(tags) {}

void PrometheusWriter::cycleComplete(const Cycle &cycle) {
    if (haveCycle && choice == Choice::LatestTimeStamp && cycle.time < latest.time)
        return;
    latest = cycle;
    haveCycle = true;
    dirty = true;
}

std::string PrometheusWriter::render() const {
    return haveCycle ? exposition.render(latest, limits) : std::string();
}

bool PrometheusWriter::publish() {
    if (!dirty)
        return failure.empty();
    dirty = false;
    std::string text = render();
    if (path.empty()) {
        Output out;
        out.write(text);
        if (!out.flush())
            failure = out.error();
    } else if (!replaceFile(path, text, failure)) {
        return false;
    }
    return failure.empty();
}

} // namespace sensor_export
