// End-to-end runs of the built sensor_poll program on a simulated crate.
#include "simulatedcrate.h"
#include "tests/support/programrun.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char *const INFORME_ZEB = "\xA1Guay!. Hemos petao con una se\xF1ora excepcion.\n"
                                "La traza de error es:\n";

class SensorPollTest : public ::testing::Test {
protected:
    // Writes the crate and a config.txt with the run settings given, and runs
    // the program there.
    RunResult ejecuta(const std::vector<Placa> &placas, const std::string &ajustes,
                      double limite = 120, const std::string &entrada = "",
                      std::size_t limiteFichero = 0) {
        crate.escribeCrate(placas);
        crate.escribeFichero("config.txt", ajustes + SimulatedCrate::configuracionCrate(placas));
        return runProgram({SENSOR_POLL_PATH}, entrada, limite, crate.directorio(), limiteFichero);
    }

    // Checks a run that did all its cycles.
    void compruebaRunCompleta(const RunResult &e, const std::vector<Placa> &placas,
                              unsigned numCiclos, unsigned ciclosHechos) {
        std::string consola =
            SimulatedCrate::consolaConfiguracion(0, "out.txt", numCiclos, placas) +
            "-- Procedemos a la toma de datos.\n";
        for (unsigned c = 0; c < ciclosHechos; ++c)
            consola += "-> Ciclo: " + std::to_string(c) + "\n";
        EXPECT_EQ(0, e.status);
        EXPECT_EQ(consola, e.out);
        EXPECT_EQ("", e.err);
        EXPECT_TRUE(informeCoincide(SimulatedCrate::informeEsperado(placas, ciclosHechos),
                                    crate.leeFichero("out.txt"), e.seconds));
    }

    // A run that sleeps the default 60 s after its first cycle, on a crate
    // without boards: started in the background, it must still be running
    // once that cycle's report is complete in `out`; it is stopped there.
    // Its console.
    std::string consolaTrasElPrimerCiclo(const std::string &ajustes, const std::string &out) {
        crate.escribeCrate({});
        crate.escribeFichero("config.txt", ajustes + SimulatedCrate::configuracionCrate({}));
        Background run({SENSOR_POLL_PATH}, crate.directorio(), crate.ruta("consola"),
                       crate.ruta("errores"));
        const std::string informe = SimulatedCrate::informeEsperado({}, 1);
        EXPECT_TRUE(
            waitFor([&] { return bool(informeCoincide(informe, crate.leeFichero(out), 0)); }, 60))
            << crate.leeFichero(out);
        EXPECT_TRUE(run.running()) << "sleeps the default 60 s";
        run.stop(SIGKILL, 10);
        return crate.leeFichero("consola");
    }

    SimulatedCrate crate;
};

TEST_F(SensorPollTest, FullCrateThreeCycles) {
    std::vector<Placa> placas = crateCompleto();
    RunResult e = ejecuta(placas, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 3\n");
    compruebaRunCompleta(e, placas, 3, 3);
}

TEST_F(SensorPollTest, ReportsTheConfiguredSlots) {
    std::vector<Placa> todas = crateCompleto();
    std::vector<Placa> placas = {todas[2], todas[5]};
    RunResult e = ejecuta(placas, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 1\n");
    compruebaRunCompleta(e, placas, 1, 1);
}

TEST_F(SensorPollTest, BoardInTheCrateButNotInTheConfigurationIsNotRead) {
    std::vector<Placa> todas = crateCompleto();
    crate.escribeCrate(todas);
    crate.escribeFichero("config.txt", "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 1\n" +
                                           SimulatedCrate::configuracionCrate({todas[3]}));
    RunResult e = runProgram({SENSOR_POLL_PATH}, "", 60, crate.directorio());
    EXPECT_EQ(0, e.status);
    EXPECT_TRUE(informeCoincide(SimulatedCrate::informeEsperado({todas[3]}, 1),
                                crate.leeFichero("out.txt"), e.seconds));
}

// NUMCICLOS 0 still runs one cycle; with no boards a cycle is its time stamp.
TEST_F(SensorPollTest, CycleCountWithoutBoards) {
    struct Caso {
        unsigned numCiclos;
        unsigned hechos;
    };
    for (Caso caso : {Caso{0, 1}, Caso{1, 1}, Caso{3, 3}}) {
        SCOPED_TRACE(caso.numCiclos);
        RunResult e = ejecuta(
            {}, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = " + std::to_string(caso.numCiclos) + "\n");
        compruebaRunCompleta(e, {}, caso.numCiclos, caso.hechos);
    }
}

TEST_F(SensorPollTest, DefaultsOfTheRunSettings) {
    EXPECT_EQ("-> Determinando el intervalo entre lecturas.\n"
              "Valor de periodo erroneo o no especificado.\n"
              "Fijando periodo por defecto a 60 seg.\n"
              "-> Determinando el nombre del fichero de salida.\n"
              "Nombre de fichero de salida no especificado.\n"
              "Fijando fichero de salida a: salida.txt\n"
              "-> Determinando el numero de ciclos de lectura.\n"
              "Numero de ciclos no especificado.\n"
              "Fijando numero de ciclos a: 100\n"
              "-- Procedemos a la toma de datos.\n"
              "-> Ciclo: 0\n",
              consolaTrasElPrimerCiclo("", "salida.txt"));
}

TEST_F(SensorPollTest, UnreadablePeriodFallsBackAndTrailingTextIsIgnored) {
    std::string consola =
        consolaTrasElPrimerCiclo("PERIODO = abc\nOUT = out.txt\nNUMCICLOS = 2x\n", "out.txt");
    EXPECT_NE(std::string::npos, consola.find("Valor de periodo erroneo o no especificado.\n"
                                              "Fijando periodo por defecto a 60 seg.\n"));
    EXPECT_NE(std::string::npos, consola.find("Fijando numero de ciclos a: 2\n"));
}

TEST_F(SensorPollTest, AsksForTheConfigurationFileWhenConfigTxtIsMissing) {
    std::vector<Placa> placas = {crateCompleto()[0]};
    crate.escribeCrate(placas);
    crate.escribeFichero("otra.cfg", "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 1\n" +
                                         SimulatedCrate::configuracionCrate(placas));
    RunResult e = runProgram({SENSOR_POLL_PATH}, "otra.cfg ignorado\n", 60, crate.directorio());
    EXPECT_EQ(0, e.status);
    EXPECT_EQ("==== Configuracion de acceso a sensores ====\n"
              "-> Introduzca el nombre del fichero de configuraci\xF3n: " +
                  SimulatedCrate::consolaConfiguracion(0, "out.txt", 1, placas) +
                  "-- Procedemos a la toma de datos.\n-> Ciclo: 0\n",
              e.out);
    EXPECT_TRUE(informeCoincide(SimulatedCrate::informeEsperado(placas, 1),
                                crate.leeFichero("out.txt"), e.seconds));
}

TEST_F(SensorPollTest, ConfigurationFileThatCannotBeOpened) {
    RunResult e = runProgram({SENSOR_POLL_PATH}, "", 30, crate.directorio());
    EXPECT_EQ(1, e.status);
    EXPECT_EQ("==== Configuracion de acceso a sensores ====\n"
              "-> Introduzca el nombre del fichero de configuraci\xF3n: " +
                  std::string(INFORME_ZEB) +
                  "En metodo: ConfigFileParser::parseFile\n"
                  "\tNo es posible abrir el fichero: \n"
                  "\tCodigo: -100\n",
              e.out);
}

TEST_F(SensorPollTest, MissingCrateKeyEndsTheRun) {
    crate.escribeCrate({});
    crate.escribeFichero("config.txt", "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 1\n"
                                       "CRATENUMBER = 0\nSPACESIZE = 4194304\nIMAGENUM = 0\n");
    RunResult e = runProgram({SENSOR_POLL_PATH}, "", 30, crate.directorio());
    EXPECT_EQ(1, e.status);
    EXPECT_EQ("-> Determinando el intervalo entre lecturas.\n"
              "Fijando periodo a: 0\n"
              "-> Determinando el nombre del fichero de salida.\n"
              "Fijando fichero de salida a: out.txt\n"
              "-> Determinando el numero de ciclos de lectura.\n"
              "Fijando numero de ciclos a: 1\n"
              "No se localiza la variable: CRATEBASEADDRESS\n" +
                  std::string(INFORME_ZEB) +
                  "En metodo: NString::convert2Int\n"
                  "\tNo se puede convertir a entero: \n"
                  "\tCodigo: -100\n",
              e.out);
    EXPECT_EQ(-1, access(crate.ruta("out.txt").c_str(), F_OK)) << "no report file is created";
}

// The console up to the start of the cycles, for the error runs.
std::string consolaHastaCiclos(const std::vector<Placa> &placas) {
    return SimulatedCrate::consolaConfiguracion(0, "out.txt", 2, placas) +
           "-- Procedemos a la toma de datos.\n";
}

TEST_F(SensorPollTest, AbsentBoardEndsWithTheBusErrorReport) {
    std::vector<Placa> placas = crateCompleto();
    placas[1].fallo = "fault absent";
    RunResult e = ejecuta(placas, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 2\n");
    EXPECT_EQ(1, e.status);
    // The first access of a reading is the sensor-enable register, offset 6.
    EXPECT_EQ(consolaHastaCiclos(placas) +
                  "-> Ciclo: 0\n"
                  "Excepcion VME de la librer\xED"
                  "a.\n"
                  "Address: " +
                  std::to_string(SimulatedCrate::CRATE_BASE + 65536 + 6) + ", count: 2, type: 1\n",
              e.out);
    std::string informe = SimulatedCrate::informeEsperado({placas[0]}, 1);
    EXPECT_TRUE(informeCoincide(informe + "== KEP: 1\n", crate.leeFichero("out.txt"), e.seconds));
}

TEST_F(SensorPollTest, BridgeThatDoesNotAcknowledge) {
    std::vector<Placa> placas = {crateCompleto()[6]};
    placas[0].fallo = "fault nack";
    RunResult e = ejecuta(placas, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 2\n");
    EXPECT_EQ(1, e.status);
    EXPECT_EQ(consolaHastaCiclos(placas) + "-> Ciclo: 0\n" + INFORME_ZEB +
                  "En metodo: PCA9564::writeI2CBytes\n"
                  "\tError, ning\xFAn esclavo responde a la direccion enviada\n"
                  "\tCodigo: 32\n",
              e.out);
    EXPECT_TRUE(informeCoincide(SimulatedCrate::informeEsperado({}, 1) + "== NUV. \n",
                                crate.leeFichero("out.txt"), e.seconds));
}

TEST_F(SensorPollTest, FaultMidRunKeepsEverythingWrittenBeforeIt) {
    std::vector<Placa> todas = crateCompleto();
    std::vector<Placa> placas = {todas[0], todas[4], todas[6]};
    // Three Convert T per cycle: the fourth, in the second cycle, is the
    // last that the bridge answers.
    placas[1].fallo = "fault busy after=4";
    RunResult e = ejecuta(placas, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 2\n");
    EXPECT_EQ(1, e.status);
    EXPECT_EQ(consolaHastaCiclos(placas) + "-> Ciclo: 0\n-> Ciclo: 1\n" + INFORME_ZEB +
                  "En metodo: DS2482::waitUntil_1W_Stop\n"
                  "\tTimeout\n"
                  "\tCodigo: 1000\n",
              e.out);
    std::string informe = SimulatedCrate::informeEsperado(placas, 1) + "==== Hora: @\n\n" +
                          "== KEP: 0\n" + SimulatedCrate::bloqueEsperado(placas[0]) +
                          "\n==\n\n== KEP: 4\n";
    EXPECT_TRUE(informeCoincide(informe, crate.leeFichero("out.txt"), e.seconds));
}

TEST_F(SensorPollTest, OutputFileThatCannotBeOpened) {
    mkdir(crate.ruta("out.txt").c_str(), 0755);
    RunResult e = ejecuta({}, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 1\n");
    EXPECT_EQ(1, e.status);
    EXPECT_EQ(SimulatedCrate::consolaConfiguracion(0, "out.txt", 1, {}) + INFORME_ZEB +
                  "En metodo: main\n"
                  "\tNo es posible abrir el fichero de salida: out.txt\n"
                  "\tCodigo: -100\n",
              e.out);
}

// Every line of the text ended with a carriage return before its line feed.
std::string conFinDeLineaWindows(const std::string &texto) {
    std::string resultado;
    for (char c : texto) {
        if (c == '\n')
            resultado += '\r';
        resultado += c;
    }
    return resultado;
}

struct CasoWindows {
    const char *nombre;
    const char *lineaOut; // without its line end
};

void PrintTo(const CasoWindows &caso, std::ostream *os) {
    *os << caso.nombre;
}

class WindowsLineEndsTest : public SensorPollTest,
                            public ::testing::WithParamInterface<CasoWindows> {};

// A configuration saved with Windows line ends runs as the same file with
// Unix line ends: the report is out.txt, not "out.txt\r".
TEST_P(WindowsLineEndsTest, ReportIsNamedWithoutTheCarriageReturn) {
    std::vector<Placa> placas = {crateCompleto()[0]};
    crate.escribeCrate(placas);
    crate.escribeFichero("config.txt",
                         conFinDeLineaWindows("PERIODO = 0\n" + std::string(GetParam().lineaOut) +
                                              "\nNUMCICLOS = 1\n" +
                                              SimulatedCrate::configuracionCrate(placas)));
    RunResult e = runProgram({SENSOR_POLL_PATH}, "", 60, crate.directorio());
    compruebaRunCompleta(e, placas, 1, 1);
    EXPECT_EQ(-1, access(crate.ruta("out.txt\r").c_str(), F_OK));
}

INSTANTIATE_TEST_SUITE_P(
    OutLines, WindowsLineEndsTest,
    ::testing::Values(CasoWindows{"plain", "OUT = out.txt"},
                      CasoWindows{"blanksBeforeTheLineEnd", "OUT = out.txt   "}),
    [](const testing::TestParamInfo<CasoWindows> &info) { return std::string(info.param.nombre); });

// The system would create "lec" for "lec" NUL "turas.txt": a report under
// another name than the one announced is refused before anything is created.
TEST_F(SensorPollTest, OutputNameWithANulByteIsRefused) {
    const std::string nombre("lec\0turas.txt", 13);
    RunResult e = ejecuta({}, "PERIODO = 0\nOUT = " + nombre + "\nNUMCICLOS = 1\n");
    EXPECT_EQ(1, e.status);
    EXPECT_EQ(SimulatedCrate::consolaConfiguracion(0, nombre, 1, {}) + INFORME_ZEB +
                  "En metodo: main\n"
                  "\tNo es posible abrir el fichero de salida: " +
                  nombre +
                  "\n"
                  "\tCodigo: -100\n",
              e.out);
    EXPECT_EQ(-1, access(crate.ruta("lec").c_str(), F_OK));
}

// logrotate's copytruncate empties the report while the program runs: the
// next cycles go on at the start of the emptied file, not at the offset the
// program had reached (which would leave a hole of NUL bytes).
TEST_F(SensorPollTest, ReportTruncatedDuringTheRunGoesOnAtItsEnd) {
    std::vector<Placa> placas = {crateCompleto()[0]};
    crate.escribeCrate(placas);
    crate.escribeFichero("config.txt", "PERIODO = 1\nOUT = out.txt\nNUMCICLOS = 3\n" +
                                           SimulatedCrate::configuracionCrate(placas));
    // Empties the report once the first cycle's block is complete, during the
    // one-second sleep that follows it.
    bool truncado = false;
    std::thread rotacion([&] {
        truncado =
            waitFor(
                [&] { return crate.leeFichero("out.txt").find("\n==\n\n") != std::string::npos; },
                60) &&
            truncate(crate.ruta("out.txt").c_str(), 0) == 0;
    });
    RunResult e = runProgram({SENSOR_POLL_PATH}, "", 60, crate.directorio());
    rotacion.join();
    ASSERT_TRUE(truncado);
    EXPECT_EQ(0, e.status);
    std::string informe = crate.leeFichero("out.txt");
    EXPECT_EQ(std::string::npos, informe.find('\0'));
    EXPECT_EQ(0u, informe.find("==== Hora: ")) << informe.substr(0, 40);
    EXPECT_EQ(informe.size() - 5, informe.rfind("\n==\n\n")) << "ends with a whole block";
}

TEST_F(SensorPollTest, FullDiskEndsTheRun) {
    ASSERT_EQ(0, symlink("/dev/full", crate.ruta("out.txt").c_str()));
    RunResult e = ejecuta({crateCompleto()[0]}, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 3\n");
    EXPECT_EQ(1, e.status);
    std::string esperado = std::string(INFORME_ZEB) +
                           "En metodo: main\n"
                           "\tError al escribir en el fichero de salida: out.txt\n"
                           "\tCodigo: -100\n";
    ASSERT_GE(e.out.size(), esperado.size());
    EXPECT_EQ(esperado, e.out.substr(e.out.size() - esperado.size()));
    EXPECT_EQ(std::string::npos, e.out.find("-> Ciclo: 0")) << "stops before its first cycle";
}

// The disk fills in the middle of a run: the full crate's header and first
// cycle (about 2.7 kB) fit under the limit, the second cycle does not, and
// the console (about 1.5 kB) stays below it. The run must stop at the failed
// write with its report, keeping everything written up to the limit.
TEST_F(SensorPollTest, DiskFillingMidRunEndsTheRunKeepingWhatWasWritten) {
    const std::size_t LIMITE = 4000;
    std::vector<Placa> placas = crateCompleto();
    RunResult e = ejecuta(placas, "PERIODO = 0\nOUT = out.txt\nNUMCICLOS = 3\n", 120, "", LIMITE);
    EXPECT_EQ(1, e.status);
    EXPECT_EQ(SimulatedCrate::consolaConfiguracion(0, "out.txt", 3, placas) +
                  "-- Procedemos a la toma de datos.\n-> Ciclo: 0\n-> Ciclo: 1\n" + INFORME_ZEB +
                  "En metodo: main\n"
                  "\tError al escribir en el fichero de salida: out.txt\n"
                  "\tCodigo: -100\n",
              e.out);
    std::string informe = crate.leeFichero("out.txt");
    EXPECT_EQ(LIMITE, informe.size());
    std::string primerCiclo = SimulatedCrate::informeEsperado(placas, 1);
    // As many whole lines of the report as the first cycle has.
    std::string::size_type fin = 0;
    for (char c : primerCiclo)
        if (c == '\n' && fin != std::string::npos)
            fin = informe.find('\n', fin) == std::string::npos ? std::string::npos
                                                               : informe.find('\n', fin) + 1;
    EXPECT_TRUE(informeCoincide(primerCiclo, informe.substr(0, fin), e.seconds));
}

} // namespace
