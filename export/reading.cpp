#include "reading.h"

namespace sensor_export {

const char *boardName(int board) {
    static const char *const NAMES[BOARD_COUNT] = {"KEP0", "KEP1", "KEP2", "KEP3",
                                                   "KEP4", "KEP5", "NUV"};
    return board >= 0 && board < BOARD_COUNT ? NAMES[board] : "?";
}

const char (&sensorBlock(int board, int sensor))[4] {
    static const char READOUT[3][4] = {"5.0", "3.3", "1.8"};
    static const char TIMING[3][4] = {"5.0", "3.3", "TTC"};
    static const char UNKNOWN[4] = "?";
    if (sensor < 0 || sensor > 2)
        return UNKNOWN;
    return board == NUV_BOARD ? TIMING[sensor] : READOUT[sensor];
}

const char *sensorName(int board, int sensor) {
    return sensorBlock(board, sensor);
}

} // namespace sensor_export
