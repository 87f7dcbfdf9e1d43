#ifndef VMESIM_CRATE_H
#define VMESIM_CRATE_H

#include "vmesim/busslave.h"
#include "vmesim/clock.h"
#include "vmesim/memoryboard.h"
#include "vmesim/monitorboard.h"
#include "vmesim/registermap.h"
#include "vmesim/timing.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vmesim {

// The simulated crate: its boards, the time base they share and how long
// their chips stay busy. A word access goes to the first board that owns the
// address; when none does, or the board does not answer, the access fails.
class Crate {
public:
    // A null clock means real (monotonic) time.
    explicit Crate(std::unique_ptr<Clock> clock = nullptr, const Timing &timing = Timing());
    Crate(const Crate &) = delete;
    Crate &operator=(const Crate &) = delete;

    const Clock &clock() const { return *timeBase; }
    const Timing &timing() const { return busyTiming; }

    MonitorBoard &addMonitorBoard(MonitorBoard::Type type, std::uint32_t base,
                                  const RegisterMap &registers = RegisterMap());
    MemoryBoard &addMemoryBoard(std::uint32_t base, std::uint32_t size);

    // The board that owns an address, or nullptr.
    BusSlave *boardAt(std::uint32_t address) const;

    bool readWord(std::uint32_t address, std::uint16_t &value);
    bool writeWord(std::uint32_t address, std::uint16_t value);

private:
    // Boards refer to the clock and timing: those must be declared first.
    std::unique_ptr<Clock> timeBase;
    const Timing busyTiming;
    std::vector<std::unique_ptr<BusSlave>> boards;
};

} // namespace vmesim

#endif
