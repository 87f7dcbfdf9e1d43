#ifndef TESMARZEB_MONITORCHAIN_H
#define TESMARZEB_MONITORCHAIN_H

// What the readout board and the timing board share: each reads three DS2438
// monitors through one driver, behind a DS2482 on the board's PCA9564, and
// passes the PCA9564's byte accesses on to its VME device. A board keeps its
// own fields and describes itself in a Wiring; these helpers are the steps
// of the chain and its log lines, written once for both.

#include "foundation/logger.h"
#include "foundation/nstring.h"
#include "i2c/pca9564.h"
#include "onewire/ds2438.h"
#include "onewire/ds2482.h"
#include "vme/i_vmedevice.h"

#include <string>
#include <utility>

namespace TesmarZEB::monitorchain {

// Where one supply monitor of a board is wired.
struct Connection {
    bool vddInput;
    DS2482::CHANNEL_CODES channel;
};

// What makes one board's chain that board's: its names and where each of its
// three monitors is wired.
struct Wiring {
    // The board's own, which opens its log lines, and its PCA9564 registers'.
    struct Names {
        const char *board;
        const char *control;
        const char *data;
        const char *status;
    };

    Names names;
    Connection sensors[3];
    // A sensor number outside the table is not refused: it reads here.
    Connection outOfRange;

    Connection connection(int sensor) const {
        return sensor >= 0 && sensor < 3 ? sensors[sensor] : outOfRange;
    }
    void info(const char *text) const { logger().info(std::string(names.board) + text); }
};

// The same on both boards.
constexpr unsigned char DS2482_ADDRESS = 0x18;
constexpr float SENSE_RESISTANCE = 5100.0f;

// Runs in the board's constructor, once its chain is built: names the
// controller's registers and the bridge's address. Nothing reaches the board
// until the first reading.
inline void connect(const Wiring &board, PCA9564 &controller, DS2482 &bridge) {
    logger().info(std::string("Creamos un objeto ") + board.names.board);
    controller.setControlRegItem(board.names.control);
    controller.setDataRegItem(board.names.data);
    controller.setStatusRegItem(board.names.status);
    bridge.setI2CSlaveAddress(DS2482_ADDRESS);
}

// Runs in the board's destructor; the chain goes down after it, and the
// device is not touched.
inline void disconnect(const Wiring &board) {
    logger().info(std::string("Destruimos un objeto ") + board.names.board);
}

// One byte of the board, as one register word of its device.
inline void writeByte(const Wiring &board, I_VMEDevice &device, std::string vmeAdd,
                      unsigned char byte) {
    device.write(std::move(vmeAdd), static_cast<unsigned long>(byte));
    if (traceOn())
        logger().trace(NString(board.names.board)
                           .sAppend(".writeVME: byte escrito->")
                           .nAppend("%#X", static_cast<int>(byte)));
}

// The register's bits above the low byte are not the board's to see.
inline void readByte(const Wiring &board, I_VMEDevice &device, std::string vmeAdd,
                     unsigned char *byte) {
    unsigned long value = 0;
    device.read(std::move(vmeAdd), &value);
    *byte = static_cast<unsigned char>(value & 0xFFu);
    if (traceOn())
        logger().trace(NString(board.names.board)
                           .sAppend(".readVME: byte leido->")
                           .nAppend("%#X", static_cast<int>(*byte)));
}

// before() is the board's own step before any 1-Wire traffic (the readout
// board switches its monitors on there). The input choice only marks the
// monitor's configuration as changed; it is written inside the reading,
// after the channel is selected, so it reaches the right chip.
template <class Before>
void readTempVoltCurr(const Wiring &board, Before before, int sensor, DS2482 &bridge,
                      DS2438 &monitor, float *temp, float *volt, float *current) {
    board.info(": Entramos en getTempVoltCurr");
    before();
    Connection connection = board.connection(sensor);
    monitor.setSensorResistance(SENSE_RESISTANCE);
    if (connection.vddInput)
        monitor.selectVDDInput();
    else
        monitor.selectVADInput();
    bridge.setChannel(connection.channel);
    monitor.getTempVoltCurr(temp, volt, current);
    board.info(": Salimos de getTempVoltCurr");
}

template <class Before>
unsigned long readElapsedTime(const Wiring &board, Before before, int sensor, DS2482 &bridge,
                              DS2438 &monitor) {
    board.info(": Entramos en getSensorElapsedTime");
    unsigned long time = 0;
    before();
    bridge.setChannel(board.connection(sensor).channel);
    time = monitor.getElapsedTime();
    board.info(": Salimos de getSensorElapsedTime");
    return time;
}

// For a board with no step of its own before a reading.
inline void nothing() {}

} // namespace TesmarZEB::monitorchain

#endif
