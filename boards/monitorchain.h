#ifndef TESMARZEB_MONITORCHAIN_H
#define TESMARZEB_MONITORCHAIN_H

// What the readout board and the timing board share: each reads three DS2438
// monitors through one driver, behind a DS2482 on the board's PCA9564, and
// passes the PCA9564's byte accesses on to its VME device. A board keeps its
// own fields and describes itself in a Cableado; these helpers are the steps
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
struct Conexion {
    bool entradaVDD;
    DS2482::CHANNEL_CODES canal;
};

// What makes one board's chain that board's: its names and where each of its
// three monitors is wired.
struct Cableado {
    // The board's own, which opens its log lines, and its PCA9564 registers'.
    struct Nombres {
        const char *placa;
        const char *control;
        const char *data;
        const char *status;
    };

    Nombres nombres;
    Conexion sensores[3];
    // A sensor number outside the table is not refused: it reads here.
    Conexion fueraDeRango;

    Conexion conexion(int sensor) const {
        return sensor >= 0 && sensor < 3 ? sensores[sensor] : fueraDeRango;
    }
    void info(const char *texto) const { logger().info(std::string(nombres.placa) + texto); }
};

// The same on both boards.
constexpr unsigned char DIRECCION_DS2482 = 0x18;
constexpr float RESISTENCIA_SENSOR = 5100.0f;

// Runs in the board's constructor, once its chain is built: names the
// controller's registers and the bridge's address. Nothing reaches the board
// until the first reading.
inline void conecta(const Cableado &placa, PCA9564 &controlador, DS2482 &puente) {
    logger().info(std::string("Creamos un objeto ") + placa.nombres.placa);
    controlador.setControlRegItem(placa.nombres.control);
    controlador.setDataRegItem(placa.nombres.data);
    controlador.setStatusRegItem(placa.nombres.status);
    puente.setI2CSlaveAddress(DIRECCION_DS2482);
}

// Runs in the board's destructor; the chain goes down after it, and the
// device is not touched.
inline void desconecta(const Cableado &placa) {
    logger().info(std::string("Destruimos un objeto ") + placa.nombres.placa);
}

// One byte of the board, as one register word of its device.
inline void escribeByte(const Cableado &placa, I_VMEDevice &device, std::string vmeAdd,
                        unsigned char byte) {
    device.write(std::move(vmeAdd), static_cast<unsigned long>(byte));
    if (traceOn())
        logger().trace(NString(placa.nombres.placa)
                           .sAppend(".writeVME: byte escrito->")
                           .nAppend("%#X", static_cast<int>(byte)));
}

// The register's bits above the low byte are not the board's to see.
inline void leeByte(const Cableado &placa, I_VMEDevice &device, std::string vmeAdd,
                    unsigned char *byte) {
    unsigned long valor = 0;
    device.read(std::move(vmeAdd), &valor);
    *byte = static_cast<unsigned char>(valor & 0xFFu);
    if (traceOn())
        logger().trace(NString(placa.nombres.placa)
                           .sAppend(".readVME: byte leido->")
                           .nAppend("%#X", static_cast<int>(*byte)));
}

// antes() is the board's own step before any 1-Wire traffic (the readout
// board switches its monitors on there). The input choice only marks the
// monitor's configuration as changed; it is written inside the reading,
// after the channel is selected, so it reaches the right chip.
template <class Antes>
void leeTempVoltCurr(const Cableado &placa, Antes antes, int sensor, DS2482 &puente,
                     DS2438 &monitor, float *temp, float *volt, float *current) {
    placa.info(": Entramos en getTempVoltCurr");
    antes();
    Conexion conexion = placa.conexion(sensor);
    monitor.setSensorResistance(RESISTENCIA_SENSOR);
    if (conexion.entradaVDD)
        monitor.selectVDDInput();
    else
        monitor.selectVADInput();
    puente.setChannel(conexion.canal);
    monitor.getTempVoltCurr(temp, volt, current);
    placa.info(": Salimos de getTempVoltCurr");
}

template <class Antes>
unsigned long leeElapsedTime(const Cableado &placa, Antes antes, int sensor, DS2482 &puente,
                             DS2438 &monitor) {
    placa.info(": Entramos en getSensorElapsedTime");
    unsigned long time = 0;
    antes();
    puente.setChannel(placa.conexion(sensor).canal);
    time = monitor.getElapsedTime();
    placa.info(": Salimos de getSensorElapsedTime");
    return time;
}

// For a board with no step of its own before a reading.
inline void nada() {}

} // namespace TesmarZEB::monitorchain

#endif
