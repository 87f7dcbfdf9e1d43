#ifndef EXPORT_LIVESTATE_H
#define EXPORT_LIVESTATE_H

#include "history.h"
#include "writer.h"

#include <cstdint>
#include <mutex>

namespace sensor_export {

// What --listen serves, kept up to date by the report follower in one
// thread and read by the HTTP server in another: the last complete cycle,
// the period seen between cycles, and the recent history.
class LiveState : public Writer {
public:
    explicit LiveState(std::size_t historyCycles);

    void board(const Cycle &, const BoardReading &) override {}
    void cycleComplete(const Cycle &cycle) override;
    bool publish() override { return true; }
    std::string error() const override { return std::string(); }

    struct Snapshot {
        bool haveCycle = false;
        Cycle cycle;
        // Seconds between the last two cycles of the same run by their time
        // stamps; 0 while not known.
        std::int64_t period = 0;
        // Counts completed cycles: pages made from the same version are the
        // same but for the age.
        std::uint64_t version = 0;
        // Bit b: board b was in a cycle of this run. A board missing from
        // the last cycle (the run ended before it was read) is still shown.
        unsigned boardsSeen = 0;
    };
    Snapshot snapshot() const;

    // Runs f(snapshot, history) with the state held still.
    template <typename F> auto withState(F f) const {
        std::lock_guard<std::mutex> lock(guard);
        return f(state, history);
    }

    // No cycle for three periods (at least 30 s; 300 s while the period is
    // not known) is a stale crate.
    static bool stale(std::int64_t age, std::int64_t period);

private:
    mutable std::mutex guard;
    Snapshot state;
    History history;
};

} // namespace sensor_export

#endif
