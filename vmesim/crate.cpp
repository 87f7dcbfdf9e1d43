#include "vmesim/crate.h"

#include "vmesim/monotonicclock.h"

namespace vmesim {

Crate::Crate(std::unique_ptr<Clock> clock, const Timing &timing)
    : timeBase(clock ? std::move(clock) : std::make_unique<MonotonicClock>()), busyTiming(timing) {}

MonitorBoard &Crate::addMonitorBoard(MonitorBoard::Type type, std::uint32_t base,
                                     const RegisterMap &registers) {
    auto board = std::make_unique<MonitorBoard>(type, base, registers, *timeBase, busyTiming);
    MonitorBoard &added = *board;
    boards.push_back(std::move(board));
    return added;
}

MemoryBoard &Crate::addMemoryBoard(std::uint32_t base, std::uint32_t size) {
    auto board = std::make_unique<MemoryBoard>(base, size);
    MemoryBoard &added = *board;
    boards.push_back(std::move(board));
    return added;
}

BusSlave *Crate::boardAt(std::uint32_t address) const {
    for (const auto &board : boards) {
        if (board->owns(address)) {
            return board.get();
        }
    }
    return nullptr;
}

bool Crate::readWord(std::uint32_t address, std::uint16_t &value) {
    BusSlave *board = boardAt(address);
    return board != nullptr && board->readWord(address, value);
}

bool Crate::writeWord(std::uint32_t address, std::uint16_t value) {
    BusSlave *board = boardAt(address);
    return board != nullptr && board->writeWord(address, value);
}

} // namespace vmesim
