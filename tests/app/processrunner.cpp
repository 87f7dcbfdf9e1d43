#include "processrunner.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string leeFichero(const std::string &ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::ostringstream texto;
    texto << f.rdbuf();
    return texto.str();
}

} // namespace

Ejecucion ejecutaPrograma(const std::string &programa, const std::string &directorio,
                          const std::string &entrada, double limiteSegundos,
                          std::size_t limiteFichero) {
    const std::string rutaEntrada = directorio + "/.stdin";
    const std::string rutaSalida = directorio + "/.stdout";
    const std::string rutaErrores = directorio + "/.stderr";
    std::ofstream(rutaEntrada, std::ios::binary) << entrada;

    auto inicio = std::chrono::steady_clock::now();
    pid_t hijo = fork();
    if (hijo == 0) {
        if (chdir(directorio.c_str()) != 0 || !freopen(rutaEntrada.c_str(), "r", stdin) ||
            !freopen(rutaSalida.c_str(), "w", stdout) || !freopen(rutaErrores.c_str(), "w", stderr))
            _exit(127);
        if (limiteFichero > 0) {
            // The write then fails with EFBIG instead of killing the program.
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit limite{static_cast<rlim_t>(limiteFichero), static_cast<rlim_t>(limiteFichero)};
            if (setrlimit(RLIMIT_FSIZE, &limite) != 0)
                _exit(127);
        }
        execl(programa.c_str(), programa.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }

    Ejecucion resultado;
    int estado = 0;
    for (;;) {
        pid_t fin = waitpid(hijo, &estado, WNOHANG);
        if (fin == hijo)
            break;
        double transcurrido =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
        if (transcurrido > limiteSegundos) {
            kill(hijo, SIGKILL);
            waitpid(hijo, &estado, 0);
            resultado.parado = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    resultado.segundos =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (!resultado.parado && WIFEXITED(estado))
        resultado.status = WEXITSTATUS(estado);
    resultado.salida = leeFichero(rutaSalida);
    resultado.errores = leeFichero(rutaErrores);
    std::remove(rutaEntrada.c_str());
    std::remove(rutaSalida.c_str());
    std::remove(rutaErrores.c_str());
    return resultado;
}
