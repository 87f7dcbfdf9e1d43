#ifndef TESTS_APP_SIMULATEDCRATE_H
#define TESTS_APP_SIMULATEDCRATE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

// One DS2438 of a board as the crate description states it.
struct Monitor {
    int canal;
    double temp;
    double vad;
    double vdd;
    double vsens;
    std::uint32_t etm;
};

// A board of the test crate: a readout board in a slot, or the timing board.
struct Placa {
    bool nuv;
    int slot; // readout boards only
    std::vector<Monitor> monitores;
    std::string fallo; // a "fault ..." statement, or empty
};

// A working directory with config.txt and crate.sim for a set of boards, and
// the report that sensor_poll must write for them, computed from the
// physical values the way the chips and the drivers quantize them.
class SimulatedCrate {
public:
    const std::string &directorio() const { return dir.path(); }
    std::string ruta(const std::string &nombre) const { return dir.file(nombre); }

    // Writes the crate description for the boards.
    void escribeCrate(const std::vector<Placa> &placas) const;
    // The crate keys, register names and the board keys of the given boards.
    static std::string configuracionCrate(const std::vector<Placa> &placas);
    void escribeFichero(const std::string &nombre, const std::string &texto) const;
    std::string leeFichero(const std::string &nombre) const;

    // The "-> Configurando" console line of a board.
    static std::string lineaConfigurando(const Placa &placa);
    // Console and report of a run that ends normally.
    static std::string consolaConfiguracion(int periodo, const std::string &out, unsigned ciclos,
                                            const std::vector<Placa> &placas);
    // The report with "@" where the time stamp goes and "@<start>" where an
    // elapsed-time counter goes.
    static std::string bloqueEsperado(const Placa &placa);
    static std::string informeEsperado(const std::vector<Placa> &placas, unsigned ciclos);

    static int direccionRelativa(const Placa &placa);
    static const int CRATE_BASE = 8388608;

private:
    TempDir dir;
};

// Compares a report with its expectation: time stamps must be ctime texts and
// elapsed-time counters must lie between their start and start + margin.
::testing::AssertionResult informeCoincide(const std::string &esperado, const std::string &real,
                                           double margenSegundos);

std::vector<Placa> crateCompleto();

#endif
