#include "livestate.h"

#include <algorithm>

namespace sensor_export {

LiveState::LiveState(std::size_t historyCycles) : history(historyCycles) {}

void LiveState::cycleComplete(const Cycle &cycle) {
    std::lock_guard<std::mutex> lock(guard);
    bool again = state.haveCycle && state.cycle.run == cycle.run &&
                 state.cycle.index == cycle.index && state.cycle.source == cycle.source;
    if (state.haveCycle && !again && state.cycle.run == cycle.run && cycle.time > state.cycle.time)
        state.period = cycle.time - state.cycle.time;
    if (!state.haveCycle || state.cycle.run != cycle.run || state.cycle.source != cycle.source)
        state.boardsSeen = 0;
    for (const BoardReading &b : cycle.boards)
        if (b.board >= 0 && b.board < BOARD_COUNT)
            state.boardsSeen |= 1u << b.board;
    history.add(cycle, again);
    state.cycle = cycle;
    state.haveCycle = true;
    ++state.version;
}

LiveState::Snapshot LiveState::snapshot() const {
    std::lock_guard<std::mutex> lock(guard);
    return state;
}

bool LiveState::stale(std::int64_t age, std::int64_t period) {
    std::int64_t limit = period > 0 ? std::max<std::int64_t>(3 * period, 30) : 300;
    return age > limit;
}

} // namespace sensor_export
