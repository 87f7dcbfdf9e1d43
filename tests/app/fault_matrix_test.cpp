// Every fault of the crate description, from the start and in the middle of
// a run, ends with its report and exit status 1, and the report file keeps
// everything written before the fault.
#include "simulatedcrate.h"
#include "tests/support/programrun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

const char *const INFORME_ZEB = "\xA1Guay!. Hemos petao con una se\xF1ora excepcion.\n"
                                "La traza de error es:\n";

struct Fallo {
    const char *nombre;
    const char *sentencia;    // the fault statement, without after=
    bool nuv;                 // on the timing board instead of a readout board
    std::string informe;      // what the console ends with
    std::string informeMitad; // when it differs for a fault that starts mid-run

    Fallo(const char *nombre, const char *sentencia, bool nuv, std::string informe,
          std::string informeMitad = "")
        : nombre(nombre), sentencia(sentencia), nuv(nuv), informe(std::move(informe)),
          informeMitad(std::move(informeMitad)) {}
};

std::string zeb(const std::string &metodo, const std::string &mensaje, int codigo) {
    std::string texto = INFORME_ZEB + ("En metodo: " + metodo + "\n\t" + mensaje + "\n");
    if (codigo != 0)
        texto += "\tCodigo: " + std::to_string(codigo) + "\n";
    return texto;
}

std::vector<Fallo> fallos() {
    const int kep = SimulatedCrate::CRATE_BASE + 2 * 65536;
    const int nuv = SimulatedCrate::CRATE_BASE + 1048576;
    return {
        // A readout board's reading starts with its sensor-enable register;
        // the timing board's with the controller's enable write.
        {"AbsentKep", "fault absent", false,
         "Excepcion VME de la librer\xED"
         "a.\nAddress: " +
             std::to_string(kep + 6) + ", count: 2, type: 1\n"},
        {"AbsentNuv", "fault absent", true,
         "Excepcion VME de la librer\xED"
         "a.\nAddress: " +
             std::to_string(nuv) + ", count: 2, type: 2\n"},
        // Mid-run the fault starts inside the transfer of the Convert T
        // command: its STOP then never completes.
        {"SiStuck", "fault si-stuck", false,
         zeb("PCA9564::waitSI", "TIMEOUT esperando el flag SI.", 1000),
         zeb("PCA9564::writeI2CBytes",
             "Error, fallo al enviar la se\xF1"
             "al de STOP",
             0x28)},
        {"Nack", "fault nack", false,
         zeb("PCA9564::writeI2CBytes", "Error, ning\xFAn esclavo responde a la direccion enviada",
             0x20)},
        // A busy bridge refuses a channel selection; mid-run, the wait after
        // the Convert T command runs out.
        {"Busy", "fault busy", false,
         zeb("PCA9564::writeI2CBytes", "Error, casque en el env\xEDo de un byte", 0x30),
         zeb("DS2482::waitUntil_1W_Stop", "Timeout", 1000)},
        {"Channel", "fault channel=1", false,
         zeb("DS2482::setCurrentChannel",
             "No se puede fijar el canal elegido (0XE1). Respuesta: 0XFF", 2)},
        {"Stop", "fault stop", true,
         zeb("PCA9564::writeI2CBytes",
             "Error, fallo al enviar la se\xF1"
             "al de STOP",
             0)},
    };
}

struct Caso {
    Fallo fallo;
    bool aMitad; // the fault starts in the second cycle
};

void PrintTo(const Caso &c, std::ostream *os) {
    *os << c.fallo.sentencia << (c.aMitad ? " after=4" : "");
}

std::string nombreCaso(const ::testing::TestParamInfo<Caso> &info) {
    return std::string(info.param.fallo.nombre) + (info.param.aMitad ? "MidRun" : "AtStart");
}

std::vector<Caso> casos() {
    std::vector<Caso> resultado;
    for (const Fallo &f : fallos()) {
        resultado.push_back({f, false});
        resultado.push_back({f, true});
    }
    return resultado;
}

class FaultMatrixTest : public ::testing::TestWithParam<Caso> {};

TEST_P(FaultMatrixTest, EndsWithItsReportAndKeepsTheFile) {
    const Caso &caso = GetParam();
    std::vector<Placa> todas = crateCompleto();
    // A sound board before the faulty one, and the faulty one.
    std::vector<Placa> placas = {todas[0], caso.fallo.nuv ? todas[6] : todas[2]};
    // Three Convert T per board and cycle: the fourth, in the second cycle's
    // first reading of the board, is the last one made before the fault.
    placas[1].fallo = std::string(caso.fallo.sentencia) + (caso.aMitad ? " after=4" : "");

    SimulatedCrate crate;
    crate.escribeCrate(placas);
    crate.escribeFichero("config.txt", "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 3\n" +
                                           SimulatedCrate::configuracionCrate(placas));
    RunResult e = runProgram({SENSOR_POLL_PATH}, "", 120, crate.directorio());

    EXPECT_EQ(1, e.status);
    std::string consola = SimulatedCrate::consolaConfiguracion(0, "out.txt", 3, placas) +
                          "-- Procedemos a la toma de datos.\n-> Ciclo: 0\n" +
                          (caso.aMitad ? "-> Ciclo: 1\n" : "");
    if (caso.aMitad && std::string(caso.fallo.sentencia) == "fault absent") {
        // Mid-reading, the failing access is whichever comes next on the
        // board: check that it is one of the board's.
        std::string inicio = consola + "Excepcion VME de la librer\xED"
                                       "a.\nAddress: ";
        ASSERT_EQ(inicio, e.out.substr(0, inicio.size()));
        long direccion = std::atol(e.out.c_str() + inicio.size());
        long placa = SimulatedCrate::CRATE_BASE + SimulatedCrate::direccionRelativa(placas[1]);
        EXPECT_GE(direccion, placa);
        EXPECT_LE(direccion, placa + 6);
        EXPECT_NE(std::string::npos, e.out.find(", count: 2, type: ", inicio.size()));
    } else {
        const std::string &informe = caso.aMitad && !caso.fallo.informeMitad.empty()
                                         ? caso.fallo.informeMitad
                                         : caso.fallo.informe;
        EXPECT_EQ(consola + informe, e.out);
    }

    std::string cabecera = caso.fallo.nuv ? "== NUV. \n" : "== KEP: 2\n";
    std::string informe = SimulatedCrate::informeEsperado(placas, caso.aMitad ? 1 : 0) +
                          "==== Hora: @\n\n== KEP: 0\n" +
                          SimulatedCrate::bloqueEsperado(placas[0]) + "\n==\n\n" + cabecera;
    EXPECT_TRUE(informeCoincide(informe, crate.leeFichero("out.txt"), e.seconds));
}

INSTANTIATE_TEST_SUITE_P(Faults, FaultMatrixTest, ::testing::ValuesIn(casos()), nombreCaso);

} // namespace
