/*
 * Implements the VME bus object by loading a simulated crate when the bus is created and passing
 * each in-window word access to it. Any setup failure prints one line and throws VMEExecption. An
 * access outside the window, or one the crate does not answer, throws VME_BusError with count 2.
 */
#include "libvme.h"

#include "vmesim/crate.h"
#include "vmesim/cratefileparser.h"
#include "vmesim/descriptionerror.h"
#include "vmesim/monotonicclock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

const char *const DEFAULT_DESCRIPTION = "crate.sim";

// One line on standard error, then the library's own failure.
[[noreturn]] void refuse(const std::string &line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    throw VMEExecption();
}

std::string descriptionPath() {
    const char *path = std::getenv("VMESIM_CRATE");
    return path != nullptr && *path != '\0' ? std::string(path) : std::string();
}

} // namespace

// space, image and bus are ignored; only base and count set the window.
VMEBus::VMEBus(unsigned int base, int count, char, int, int)
    : windowBase(static_cast<std::uint32_t>(base)), windowSize(static_cast<std::uint32_t>(count)) {
    // The window must lie inside the 32-bit address space and hold a word.
    if (count < 2 || static_cast<std::uint64_t>(windowBase) + windowSize > 0x100000000u) {
        refuse("bad VME window: base " + std::to_string(windowBase) + ", size " +
               std::to_string(count));
    }
    const std::string fromEnvironment = descriptionPath();
    const std::string path = fromEnvironment.empty() ? DEFAULT_DESCRIPTION : fromEnvironment;
    std::ifstream in(path);
    if (!in) {
        // The message names the environment variable only when it was unset or empty, because then
        // the default file is the one that was missing.
        if (fromEnvironment.empty()) {
            refuse("no simulated crate: set VMESIM_CRATE or provide crate.sim");
        }
        refuse(path + ": cannot open the simulated crate description");
    }
    try {
        crate = vmesim::CrateFileParser(path).parse(in, std::make_unique<vmesim::MonotonicClock>());
    } catch (const vmesim::DescriptionError &error) {
        // A description error is reported with its own message and becomes the same library
        // failure.
        refuse(error.what());
    }
}

VMEBus::~VMEBus() = default;

bool VMEBus::inWindow(unsigned int address) const {
    // Addresses below the base wrap to a large offset and fall outside. The word must also fit
    // whole: with size 16, offset 14 is in and offset 15 is out.
    const std::uint32_t offset = static_cast<std::uint32_t>(address) - windowBase;
    return offset < windowSize && windowSize - offset >= 2;
}

unsigned short VMEBus::ReadWord(int address) {
    const std::uint32_t absolute = static_cast<std::uint32_t>(address);
    std::uint16_t value = 0;
    if (!inWindow(absolute) || !crate->readWord(absolute, value)) {
        throw VME_BusError(address, 2, VME_TYPE_READ);
    }
    return value;
}

void VMEBus::WriteWord(int address, unsigned short value) {
    const std::uint32_t absolute = static_cast<std::uint32_t>(address);
    if (!inWindow(absolute) || !crate->writeWord(absolute, static_cast<std::uint16_t>(value))) {
        throw VME_BusError(address, 2, VME_TYPE_WRITE);
    }
}
