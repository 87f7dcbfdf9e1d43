#ifndef TESTS_EXPORT_EXAMPLECRATE_H
#define TESTS_EXPORT_EXAMPLECRATE_H

// Boards of examples/crate.sim as crate description text, and the
// config.txt that reads them, for the tests that run sensor_poll on part of
// that crate and export its report. A test changes a board by writing its
// own lines in place of one of these.
#include <string>

namespace example_crate {

inline const std::string KEP0 = "board KEP 0x800000\n"
                                "sensor 1 temp=31.5 vad=5.02 vdd=4.98 vsens=0.0125 etm=3600\n"
                                "sensor 2 temp=30.25 vad=3.31 vdd=3.29 vsens=0.0061 etm=3600\n"
                                "sensor 3 temp=29.0625 vad=1.81 vdd=3.3 vsens=0.003 etm=3600\n";
inline const std::string KEP1_HEADER = "board KEP 0x810000\n";
inline const std::string KEP2 = "board KEP 0x820000\n"
                                "sensor 1 temp=28.25 vad=4.99 vdd=5 vsens=0.0119 etm=86400\n"
                                "sensor 2 temp=27.5 vad=3.29 vdd=3.31 vsens=0.0063 etm=86400\n"
                                "sensor 3 temp=26.875 vad=1.79 vdd=3.29 vsens=0.0031 etm=86400\n";
// KEP2 failing at its fifth conversion, which falls in the second cycle and
// so ends a run of two.
inline const std::string KEP2_FAILING = KEP2 + "fault busy after=4\n";
inline const std::string NUV = "board NUV 0x900000\n"
                               "sensor 0 temp=36.5 vad=3.31 vdd=3.3 vsens=0.0044 etm=600\n"
                               "sensor 1 temp=37.25 vad=5.01 vdd=5.02 vsens=0.0098 etm=600\n"
                               "sensor 2 temp=35.875 vad=3.3 vdd=3.29 vsens=0.0021 etm=600\n";

// config.txt for two cycles at PERIODO 0 into r.txt, the crate addressed as
// in the example; boards are its "KEP_n = ..." and "NUV = ..." lines.
inline std::string config(const std::string &boards) {
    return "PERIODO = 0\nOUT = r.txt\nNUMCICLOS = 2\n"
           "CRATENUMBER = 0\nSPACESIZE = 4194304\nCRATEBASEADDRESS = 8388608\n"
           "IMAGENUM = 0\n" +
           boards +
           "KEPPCACONTROL = 0\nKEPPCADATA = 2\nKEPPCASTATUS = 4\nKEPGOLQPLL = 6\n"
           "NUVPCACONTROL = 0\nNUVPCADATA = 2\nNUVPCASTATUS = 4\n";
}

} // namespace example_crate

#endif
