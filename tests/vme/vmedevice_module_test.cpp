// The module variant of VMEDevice, linked as another program would link it:
// only its object, the foundation, I_ConfigTree and libvme.so.2.
#include "vme/module/vmedevice.h"

#include "tests/support/cratefile.h"
#include "tests/support/mapconfigtree.h"

#include <gtest/gtest.h>

#include <libvme.h>

using TesmarZEB::VMEDevice;

namespace {

TEST(VMEDeviceModuleTest, AddressIsOffsetPlusBaseOnItsOwnBus) {
    CrateFile memoria("board MEM 512 size=1024\n");
    MapConfigTree registros(std::map<std::string, std::string>{{"CTRL", "4"}});
    VMEDevice device(registros, 512, 1024, 0x21, 0, 0);
    device.write("CTRL", 70000);
    unsigned long valor = 0;
    device.read("CTRL", &valor);
    EXPECT_EQ(4464UL, valor);

    // The bus is the device's own: a second device opens a crate of its own.
    VMEDevice otra(registros, 512, 1024, 0x21, 0, 0);
    otra.read("CTRL", &valor);
    EXPECT_EQ(0UL, valor);
}

TEST(VMEDeviceModuleTest, ItsBusWindowComesFromItsArguments) {
    CrateFile memoria("board MEM 512 size=1024\n");
    MapConfigTree registros({{"DENTRO", "1022"}, {"FUERA", "1024"}});
    VMEDevice device(registros, 512, 1024, 0x21, 0, 0);
    unsigned long valor = 5;
    device.read("DENTRO", &valor);
    EXPECT_EQ(0UL, valor);
    try {
        device.read("FUERA", &valor);
        FAIL() << "read outside the window";
    } catch (VME_BusError &e) {
        EXPECT_EQ(1536, e.address);
        EXPECT_EQ(2, e.count);
        EXPECT_EQ(VME_TYPE_READ, e.access_type);
    }
}

TEST(VMEDeviceModuleTest, BusOpenFailurePassesThrough) {
    unsetenv("VMESIM_CRATE");
    MapConfigTree registros(std::map<std::string, std::string>{});
    // No crate description in the test's working directory either.
    EXPECT_THROW(VMEDevice(registros, 512, 1024, 0x21, 0, 0), VMEExecption);
}

} // namespace
