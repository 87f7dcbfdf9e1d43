#include "reading.h"

namespace sensor_export {

const char *boardName(int board) {
    static const char *const NAMES[BOARD_COUNT] = {"KEP0", "KEP1", "KEP2", "KEP3",
                                                   "KEP4", "KEP5", "NUV"};
    return board >= 0 && board < BOARD_COUNT ? NAMES[board] : "?";
}

const char *sensorName(int board, int sensor) {
    static const char *const READOUT[3] = {"5.0", "3.3", "1.8"};
    static const char *const TIMING[3] = {"5.0", "3.3", "TTC"};
    static const char UNKNOWN[4] = "?"; // every name lies in 4 readable bytes
    if (sensor < 0 || sensor > 2)
        return UNKNOWN;
    return board == NUV_BOARD ? TIMING[sensor] : READOUT[sensor];
}

} // namespace sensor_export
