// Runs sensor_poll once in a prepared directory and measures it against the
// floor of this machine: a bare loop making the same sleeps through the same
// helper. Prints one line of key=value figures.
//
//   cycle_bench <sensor_poll> <directory> <cycles> [--naive-floor]
#include "foundation/timegeneral.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using TesmarZEB::TimeGeneral;

namespace {

struct Medida {
    double pared = 0;  // wall seconds
    double cpu = 0;    // user + system seconds
    long maxRssKb = 0; // peak resident memory
};

double segundos(const timeval &t) {
    return t.tv_sec + t.tv_usec / 1e6;
}

Medida ejecutaSensorPoll(const std::string &programa, const std::string &dir,
                         const std::string &informe) {
    auto inicio = std::chrono::steady_clock::now();
    pid_t hijo = fork();
    if (hijo == 0) {
        if (chdir(dir.c_str()) != 0 || !freopen("/dev/null", "w", stdout))
            _exit(127);
        // The sleeps are counted by a preloaded library: the program itself
        // reads no setting from the environment but its trace threshold.
        setenv("LD_PRELOAD", SLEEP_COUNTER_PATH, 1);
        setenv("SLEEP_COUNTER_REPORT", informe.c_str(), 1);
        execl(programa.c_str(), programa.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int estado = 0;
    rusage uso{};
    wait4(hijo, &estado, 0, &uso);
    Medida m;
    m.pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    m.cpu = segundos(uso.ru_utime) + segundos(uso.ru_stime);
    m.maxRssKb = uso.ru_maxrss;
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        std::fprintf(stderr, "sensor_poll failed in %s\n", dir.c_str());
        std::exit(1);
    }
    return m;
}

struct Longitud {
    unsigned long long microsegundos;
    unsigned long long cuenta;
};

std::vector<Longitud> leeInforme(const std::string &ruta, unsigned long long &total,
                                 unsigned long long &nominal) {
    std::ifstream f(ruta);
    std::vector<Longitud> longitudes;
    std::string clave;
    while (f >> clave) {
        if (clave == "sleeps") {
            f >> total;
        } else if (clave == "nominal_us") {
            f >> nominal;
        } else if (clave == "length_us") {
            Longitud l{};
            f >> l.microsegundos >> l.cuenta;
            longitudes.push_back(l);
        }
    }
    return longitudes;
}

// The same sleeps, interleaved as a reading interleaves them (short polls
// between the long waits), and nothing else.
Medida suelo(const std::vector<Longitud> &longitudes, bool ingenuo) {
    rusage antes{}, despues{};
    getrusage(RUSAGE_SELF, &antes);
    auto inicio = std::chrono::steady_clock::now();
    std::vector<Longitud> pendientes = longitudes;
    bool queda = true;
    while (queda) {
        queda = false;
        for (Longitud &l : pendientes) {
            if (l.cuenta == 0)
                continue;
            --l.cuenta;
            queda = true;
            if (ingenuo)
                usleep(static_cast<useconds_t>(l.microsegundos));
            else
                TimeGeneral::sleepMicroseconds(static_cast<unsigned long>(l.microsegundos));
        }
    }
    Medida m;
    m.pared = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    getrusage(RUSAGE_SELF, &despues);
    m.cpu = segundos(despues.ru_utime) + segundos(despues.ru_stime) - segundos(antes.ru_utime) -
            segundos(antes.ru_stime);
    return m;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <sensor_poll> <directory> <cycles> [--naive-floor]\n",
                     argv[0]);
        return 2;
    }
    const std::string programa = argv[1];
    const std::string dir = argv[2];
    const double ciclos = std::atof(argv[3]);
    const bool ingenuo = argc > 4 && std::string(argv[4]) == "--naive-floor";
    const std::string informe = dir + "/sleep-report.txt";

    Medida run = ejecutaSensorPoll(programa, dir, informe);
    unsigned long long sleeps = 0, nominal = 0;
    std::vector<Longitud> longitudes = leeInforme(informe, sleeps, nominal);
    Medida piso = suelo(longitudes, ingenuo);

    std::printf("cycles=%.0f wall_s=%.3f wall_per_cycle_s=%.3f sleeps=%llu nominal_s=%.3f "
                "wall_over_nominal=%.3f floor_s=%.3f floor_over_nominal=%.3f "
                "wall_over_floor=%.4f cpu_s=%.3f floor_cpu_s=%.3f extra_cpu_share=%.4f "
                "max_rss_kb=%ld\n",
                ciclos, run.pared, run.pared / ciclos, sleeps, nominal / 1e6,
                run.pared / (nominal / 1e6), piso.pared, piso.pared / (nominal / 1e6),
                run.pared / piso.pared, run.cpu, piso.cpu, (run.cpu - piso.cpu) / run.pared,
                run.maxRssKb);
    return 0;
}
