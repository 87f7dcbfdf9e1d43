#include "simulatedcrate.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

const char *const REGISTROS = "KEPPCACONTROL = 0\nKEPPCADATA = 2\nKEPPCASTATUS = 4\n"
                              "KEPGOLQPLL = 6\nNUVPCACONTROL = 0\nNUVPCADATA = 2\n"
                              "NUVPCASTATUS = 4\n";

// Which monitor each reported sensor is, and which of its inputs it measures.
struct Cableado {
    int canal;
    bool vdd;
};
const Cableado CABLEADO_KEP[3] = {{1, false}, {2, true}, {3, false}};
const Cableado CABLEADO_NUV[3] = {{1, true}, {0, false}, {2, true}};
const char *const ETIQUETAS[3] = {"-- Sensor 5.0\n", "-- Sensor 3.3\n", "-- Sensor 1.8\n"};

std::string numero(const char *formato, double valor) {
    char texto[64];
    std::snprintf(texto, sizeof texto, formato, valor);
    return texto;
}

// The values the report shows for a monitor: the chip's register steps, then
// the driver's single-precision conversion with the boards' 5100 ohm.
std::string lineaSensor(const Monitor &m, bool vdd) {
    float temp = static_cast<float>(std::lround(m.temp / 0.03125) * 0.03125);
    float volt = static_cast<float>(std::lround((vdd ? m.vdd : m.vad) * 100.0) / 100.0);
    long pasos = std::lround(m.vsens * 4096.0);
    float curr = static_cast<float>(pasos / (static_cast<double>(5100.0f) * 4096.0));
    float compensada = curr * 101666.0f;
    return "   Temp(\xBA"
           "C): " +
           numero("%f", temp) + "; Volt(V): " + numero("%f", volt) +
           "; Curr(A): " + numero("%f", curr) + "; Curr(A->Comp.): " + numero("%f", compensada) +
           "; Time(seg): @" + std::to_string(m.etm) + "\n";
}

const Monitor *monitorEn(const Placa &placa, int canal) {
    for (const Monitor &m : placa.monitores)
        if (m.canal == canal)
            return &m;
    return nullptr;
}

std::vector<std::string> lineas(const std::string &texto) {
    std::vector<std::string> resultado;
    std::string::size_type inicio = 0;
    while (inicio < texto.size()) {
        std::string::size_type fin = texto.find('\n', inicio);
        if (fin == std::string::npos) {
            resultado.push_back(texto.substr(inicio));
            break;
        }
        resultado.push_back(texto.substr(inicio, fin - inicio + 1));
        inicio = fin + 1;
    }
    return resultado;
}

} // namespace

SimulatedCrate::SimulatedCrate() {
    char plantilla[] = "/tmp/sensor_poll_e2e_XXXXXX";
    const char *creado = mkdtemp(plantilla);
    dir = creado != nullptr ? creado : "/tmp";
}

SimulatedCrate::~SimulatedCrate() {
    std::error_code ignored;
    if (dir.rfind("/tmp/sensor_poll_e2e_", 0) == 0)
        std::filesystem::remove_all(dir, ignored);
}

int SimulatedCrate::direccionRelativa(const Placa &placa) {
    return placa.nuv ? 1048576 : placa.slot * 65536;
}

void SimulatedCrate::escribeCrate(const std::vector<Placa> &placas) const {
    std::ostringstream texto;
    for (const Placa &placa : placas) {
        texto << "board " << (placa.nuv ? "NUV " : "KEP ")
              << (CRATE_BASE + direccionRelativa(placa)) << "\n";
        for (const Monitor &m : placa.monitores)
            texto << "sensor " << m.canal << " temp=" << m.temp << " vad=" << m.vad
                  << " vdd=" << m.vdd << " vsens=" << m.vsens << " etm=" << m.etm << "\n";
        if (!placa.fallo.empty())
            texto << placa.fallo << "\n";
    }
    escribeFichero("crate.sim", texto.str());
}

std::string SimulatedCrate::configuracionCrate(const std::vector<Placa> &placas) {
    std::ostringstream texto;
    texto << "CRATENUMBER = 0\nSPACESIZE = 4194304\nCRATEBASEADDRESS = " << CRATE_BASE
          << "\nIMAGENUM = 0\n"
          << REGISTROS;
    for (const Placa &placa : placas) {
        if (placa.nuv)
            texto << "NUV = " << direccionRelativa(placa) << "\n";
        else
            texto << "KEP_" << placa.slot << " = " << direccionRelativa(placa) << "\n";
    }
    return texto.str();
}

void SimulatedCrate::escribeFichero(const std::string &nombre, const std::string &texto) const {
    std::ofstream(ruta(nombre), std::ios::binary) << texto;
}

std::string SimulatedCrate::leeFichero(const std::string &nombre) const {
    std::ifstream f(ruta(nombre), std::ios::binary);
    std::ostringstream texto;
    texto << f.rdbuf();
    return texto.str();
}

std::string SimulatedCrate::lineaConfigurando(const Placa &placa) {
    std::string inicio =
        placa.nuv ? "-> Configurando NUV," : "-> Configurando KEP: " + std::to_string(placa.slot);
    return inicio + " con direcci\xF3n base: " + std::to_string(CRATE_BASE) +
           ", desplazamiento relativo: " + std::to_string(direccionRelativa(placa)) +
           ", espacio de memoria global: 4194304, identificador de canal/crate: 0, y numero de "
           "imagen: 0\n";
}

std::string SimulatedCrate::consolaConfiguracion(int periodo, const std::string &out,
                                                 unsigned ciclos,
                                                 const std::vector<Placa> &placas) {
    std::string texto = "-> Determinando el intervalo entre lecturas.\nFijando periodo a: " +
                        std::to_string(periodo) +
                        "\n-> Determinando el nombre del fichero de salida.\n"
                        "Fijando fichero de salida a: " +
                        out +
                        "\n-> Determinando el numero de ciclos de lectura.\n"
                        "Fijando numero de ciclos a: " +
                        std::to_string(ciclos) + "\n";
    // Boards are configured slot by slot, the timing board last.
    for (int slot = 0; slot < 6; ++slot)
        for (const Placa &placa : placas)
            if (!placa.nuv && placa.slot == slot)
                texto += lineaConfigurando(placa);
    for (const Placa &placa : placas)
        if (placa.nuv)
            texto += lineaConfigurando(placa);
    return texto;
}

std::string SimulatedCrate::bloqueEsperado(const Placa &placa) {
    std::string texto;
    const Cableado *cableado = placa.nuv ? CABLEADO_NUV : CABLEADO_KEP;
    for (int i = 0; i < 3; ++i) {
        const Monitor *m = monitorEn(placa, cableado[i].canal);
        texto += ETIQUETAS[i];
        texto += m != nullptr ? lineaSensor(*m, cableado[i].vdd) : "(sin monitor)\n";
    }
    return texto;
}

std::string SimulatedCrate::informeEsperado(const std::vector<Placa> &placas, unsigned ciclos) {
    std::string texto = "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====\n==== \n";
    for (unsigned ciclo = 0; ciclo < ciclos; ++ciclo) {
        texto += "==== Hora: @\n\n";
        for (int slot = 0; slot < 6; ++slot)
            for (const Placa &placa : placas)
                if (!placa.nuv && placa.slot == slot)
                    texto += "== KEP: " + std::to_string(slot) + "\n" + bloqueEsperado(placa) +
                             "\n==\n\n";
        for (const Placa &placa : placas)
            if (placa.nuv)
                texto += "== NUV. \n" + bloqueEsperado(placa) + "\n==\n\n";
    }
    return texto;
}

::testing::AssertionResult informeCoincide(const std::string &esperado, const std::string &real,
                                           double margenSegundos) {
    std::vector<std::string> e = lineas(esperado);
    std::vector<std::string> r = lineas(real);
    for (std::size_t i = 0; i < e.size() || i < r.size(); ++i) {
        if (i >= e.size() || i >= r.size())
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << ": the report has " << r.size() << " lines, expected "
                   << e.size() << "\n--- report:\n"
                   << real;
        const std::string &le = e[i];
        const std::string &lr = r[i];
        std::string::size_type marca = le.find('@');
        bool bien;
        if (marca == std::string::npos) {
            bien = le == lr;
        } else if (le == "==== Hora: @\n") {
            // ctime text: 24 characters and its own line break.
            bien = lr.size() == std::string("==== Hora: ").size() + 25 &&
                   lr.compare(0, 11, "==== Hora: ") == 0 && lr[24] == ':';
        } else {
            // The counter runs on during the run, wraps at 2^32 and is
            // printed as a signed 32-bit number.
            std::uint32_t inicio =
                static_cast<std::uint32_t>(std::strtoul(le.c_str() + marca + 1, nullptr, 10));
            long long valor = std::atoll(lr.c_str() + std::min(marca, lr.size()));
            bool enMargen = false;
            for (std::uint32_t k = 0; k <= static_cast<std::uint32_t>(margenSegundos) + 1; ++k)
                enMargen = enMargen || static_cast<std::int32_t>(inicio + k) == valor;
            bien = lr.compare(0, marca, le, 0, marca) == 0 && enMargen && lr.back() == '\n';
        }
        if (!bien)
            return ::testing::AssertionFailure()
                   << "line " << i + 1 << " differs\n  expected: " << le << "  actual:   " << lr;
    }
    return ::testing::AssertionSuccess();
}

std::vector<Placa> crateCompleto() {
    std::vector<Placa> placas;
    for (int slot = 0; slot < 6; ++slot) {
        double t = 25.0 + 1.25 * slot;
        std::uint32_t etm = 3600u * static_cast<std::uint32_t>(slot + 1);
        placas.push_back(Placa{false,
                               slot,
                               {{1, t + 0.5, 5.02, 4.98, 0.0125, etm},
                                {2, t - 0.25, 3.31, 3.29, 0.0061 + 0.0001 * slot, etm + 1},
                                {3, -t / 10.0, 1.81, 3.3, -0.0012 * slot, etm + 2}},
                               ""});
    }
    placas.push_back(Placa{true,
                           0,
                           {{0, 36.5, 3.31, 3.3, 0.0044, 600},
                            {1, 37.25, 5.01, 5.02, -0.0098, 601},
                            {2, -55.0, 3.3, 3.29, 0.0021, 4294967295u}},
                           ""});
    return placas;
}
