#ifndef TESTS_APP_PROCESSRUNNER_H
#define TESTS_APP_PROCESSRUNNER_H

#include <cstddef>
#include <string>

// Runs a program in a directory with the given standard input and collects
// what it printed and how it ended; a run longer than the limit is stopped.
// With limiteFichero, no file of the program may grow past that many bytes
// (its console files too): a write beyond fails as on a full disk.
struct Ejecucion {
    int status = -1;     // exit status, or -1 when it did not exit by itself
    bool parado = false; // stopped at the time limit
    std::string salida;  // standard output
    std::string errores; // standard error
    double segundos = 0; // wall time of the run
};

Ejecucion ejecutaPrograma(const std::string &programa, const std::string &directorio,
                          const std::string &entrada, double limiteSegundos,
                          std::size_t limiteFichero = 0);

#endif
