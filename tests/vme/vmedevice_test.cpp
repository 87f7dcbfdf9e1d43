#include "vme/vmedevice.h"

#include "foundation/logger.h"
#include "foundation/zebexception.h"
#include "tests/support/cratefile.h"
#include "tests/support/mapconfigtree.h"

#include <gtest/gtest.h>

#include <libvme.h>

using TesmarZEB::Logger;
using TesmarZEB::VMEDevice;
using TesmarZEB::ZEBException;

namespace {

// A crate with memory at [512, 1536), reached through a bus whose window is
// the first 64 KiB.
class VMEDeviceTest : public ::testing::Test {
protected:
    VMEDeviceTest()
        : memoria("board MEM 512 size=1024\n"), bus(0, 0x10000, 0x21, 0, 0),
          registros({{"CTRL", "4"}, {"OTRO", "6"}, {"LEJOS", "30000"}, {"LETRAS", "abc"}}) {}

    CrateFile memoria;
    VMEBus bus;
    MapConfigTree registros;
};

TEST_F(VMEDeviceTest, AddressIsOffsetPlusRelativePlusBase) {
    VMEDevice device(registros, bus, 512, 256);
    device.write("CTRL", 0x1234);
    EXPECT_EQ(0x1234, bus.ReadWord(772));
    unsigned long valor = 0;
    device.read("CTRL", &valor);
    EXPECT_EQ(0x1234UL, valor);
}

TEST_F(VMEDeviceTest, WritesTheLow16BitsAndTracesTheWholeValue) {
    VMEDevice device(registros, bus, 512, 0);
    Logger &logger = TesmarZEB::logger();
    Logger::LOG_LEVELS antes = logger.getLevel();
    logger.setLevel(Logger::LOG_LEVEL_TRACE);
    logger.hideTime();
    testing::internal::CaptureStderr();
    device.write("CTRL", 70000);
    std::string trazas = testing::internal::GetCapturedStderr();
    logger.showTime();
    logger.setLevel(antes);

    EXPECT_EQ(4464, bus.ReadWord(516));
    EXPECT_EQ("[TRACE] __DEFAULT_LOGGER__ - VMEDevice.write: escribimos en address-> CTRL el "
              "valor: 0X11170\n"
              "[TRACE] __DEFAULT_LOGGER__ - I_VMEDevice::convertAddress2MERSA: convertimos "
              "offset: 4 y base: 0\n",
              trazas);
}

TEST_F(VMEDeviceTest, ReadWidensWithZeros) {
    VMEDevice device(registros, bus, 512, 0);
    bus.WriteWord(516, 0xFFFF);
    unsigned long valor = 0;
    device.read("CTRL", &valor);
    EXPECT_EQ(65535UL, valor);
}

TEST_F(VMEDeviceTest, UnresolvableNameFailsBeforeAnyBusAccess) {
    VMEDevice device(registros, bus, 512, 0);
    for (const char *nombre : {"NOEXISTE", "LETRAS"}) {
        SCOPED_TRACE(nombre);
        EXPECT_THROW(device.write(nombre, 0x55), ZEBException);
        unsigned long valor = 77;
        EXPECT_THROW(device.read(nombre, &valor), ZEBException);
        EXPECT_EQ(77UL, valor);
    }
    // Had the name resolved to offset 0, the write would have landed here.
    EXPECT_EQ(0, bus.ReadWord(512));
}

TEST_F(VMEDeviceTest, DevicesOnOneBusReachTheirOwnRegisters) {
    VMEDevice primera(registros, bus, 512, 0);
    VMEDevice segunda(registros, bus, 512, 256);
    primera.write("OTRO", 1);
    segunda.write("OTRO", 2);
    EXPECT_EQ(1, bus.ReadWord(518));
    EXPECT_EQ(2, bus.ReadWord(774));
}

TEST_F(VMEDeviceTest, BusErrorsPassThroughUnchanged) {
    VMEDevice device(registros, bus, 512, 0);
    unsigned long valor = 99;
    try {
        device.read("LEJOS", &valor);
        FAIL() << "no bus error";
    } catch (VME_BusError &e) {
        EXPECT_EQ(30512, e.address);
        EXPECT_EQ(2, e.count);
        EXPECT_EQ(VME_TYPE_READ, e.access_type);
    }
    EXPECT_EQ(99UL, valor) << "a failed read leaves the output alone";
    try {
        device.write("LEJOS", 1);
        FAIL() << "no bus error";
    } catch (VME_BusError &e) {
        EXPECT_EQ(30512, e.address);
        EXPECT_EQ(VME_TYPE_WRITE, e.access_type);
    }
}

} // namespace
