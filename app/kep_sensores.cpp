#include "app/kep_sensores.h"

#include "app/reportname.h"

#include "foundation/timegeneral.h"
#include "foundation/zebexception.h"
#include "vme/vmedevice.h"

#include <libvme.h>

#include <cstdint>
#include <exception>
#include <fstream>
#include <iostream>

namespace TesmarZEB {

namespace {

const int PERIODO_DEFECTO = 60;
const unsigned long CICLOS_DEFECTO = 100;
const char ESPACIO_VME = 0x21;
const float FACTOR_COMPENSACION = 101666.0f;

struct CrateSettings {
    int crateNumber;
    int spaceSize;
    int crateBaseAddress;
    int imageNum;
};

int leeEntero(ConfigFileParser &parser, const std::string &clave) {
    return NString(parser.getValue(clave)).convert2Int();
}

// The crate keys have no default: without them the bus cannot be opened.
int leeClaveCrate(ConfigFileParser &parser, const std::string &clave) {
    try {
        return leeEntero(parser, clave);
    } catch (ZEBException &) {
        std::cout << "No se localiza la variable: " << clave << std::endl;
        throw;
    }
}

void configuraPeriodo(ConfigFileParser &parser, int &periodo) {
    std::cout << "-> Determinando el intervalo entre lecturas." << std::endl;
    try {
        periodo = leeEntero(parser, "PERIODO");
        std::cout << "Fijando periodo a: " << periodo << std::endl;
    } catch (ZEBException &) {
        std::cout << "Valor de periodo erroneo o no especificado." << std::endl;
        std::cout << "Fijando periodo por defecto a " << PERIODO_DEFECTO << " seg." << std::endl;
        periodo = PERIODO_DEFECTO;
    }
}

void configuraSalida(ConfigFileParser &parser, std::string &outFile) {
    std::cout << "-> Determinando el nombre del fichero de salida." << std::endl;
    ReportName salida = reportName(parser);
    outFile = salida.name;
    if (!salida.fromConfiguration)
        std::cout << "Nombre de fichero de salida no especificado." << std::endl;
    std::cout << "Fijando fichero de salida a: " << outFile << std::endl;
}

void configuraCiclos(ConfigFileParser &parser, unsigned long &numCiclos) {
    std::cout << "-> Determinando el numero de ciclos de lectura." << std::endl;
    try {
        numCiclos = static_cast<std::uint32_t>(leeEntero(parser, "NUMCICLOS"));
        std::cout << "Fijando numero de ciclos a: " << static_cast<std::uint32_t>(numCiclos)
                  << std::endl;
    } catch (ZEBException &) {
        std::cout << "Numero de ciclos no especificado." << std::endl;
        std::cout << "Fijando numero de ciclos a: " << CICLOS_DEFECTO << std::endl;
        numCiclos = CICLOS_DEFECTO;
    }
}

void imprimeDireccion(const CrateSettings &crate, int relativa) {
    std::cout << " con direcci\xF3n base: " << crate.crateBaseAddress
              << ", desplazamiento relativo: " << relativa
              << ", espacio de memoria global: " << crate.spaceSize
              << ", identificador de canal/crate: " << crate.crateNumber
              << ", y numero de imagen: " << crate.imageNum << std::endl;
}

// A board whose key is missing or whose driver cannot be built is simply not
// in the run: the slot stays empty and the other boards are read.
KEPCard *configuraKep(ConfigFileParser &parser, VMEBus &bus, const CrateSettings &crate, int slot) {
    try {
        NString clave("KEP_");
        clave.nAppend("%i", slot);
        int relativa = leeEntero(parser, clave);
        std::cout << "-> Configurando KEP: " << slot;
        imprimeDireccion(crate, relativa);
        VMEDevice *device = new VMEDevice(parser, bus, crate.crateBaseAddress, relativa);
        return new KEPCard(*device);
    } catch (ZEBException &) {
        return nullptr;
    }
}

NUVCard *configuraNuv(ConfigFileParser &parser, VMEBus &bus, const CrateSettings &crate) {
    try {
        int relativa = leeEntero(parser, "NUV");
        std::cout << "-> Configurando NUV,";
        imprimeDireccion(crate, relativa);
        VMEDevice *device = new VMEDevice(parser, bus, crate.crateBaseAddress, relativa);
        return new NUVCard(*device);
    } catch (ZEBException &) {
        return nullptr;
    }
}

// The elapsed-time counter is reported as a signed 32-bit number: from 2^31
// seconds on it prints negative. Computed here rather than left to how
// printf would read the bits of an unsigned value.
int conSigno(unsigned long valor) {
    std::uint32_t bits = static_cast<std::uint32_t>(valor);
    if (bits <= static_cast<std::uint32_t>(INT32_MAX))
        return static_cast<std::int32_t>(bits);
    return -static_cast<std::int32_t>(~bits) - 1;
}

// One line of a sensor block: temperature, voltage, current, compensated
// current and elapsed time.
void anadeLinea(NString &lectura, const char *etiqueta, float temp, float volt, float current,
                unsigned long time) {
    float currCompens = current * FACTOR_COMPENSACION;
    lectura.sAppend(etiqueta)
        .sAppend("   Temp(\xBA"
                 "C): ")
        .nAppend("%f", temp)
        .sAppend("; Volt(V): ")
        .nAppend("%f", volt)
        .sAppend("; Curr(A): ")
        .nAppend("%f", current)
        .sAppend("; Curr(A->Comp.): ")
        .nAppend("%f", currCompens)
        .sAppend("; Time(seg): ")
        .nAppend("%i", conSigno(time))
        .sAppend("\n");
}

const char *const ETIQUETAS[] = {"-- Sensor 5.0\n", "-- Sensor 3.3\n", "-- Sensor 1.8\n"};

// The block of a board: its three sensors in report order, each read
// (temperature, voltage and current first, then the elapsed time) and
// formatted; a failed read leaves the whole block unwritten.
template <typename Card>
NString leeSensores(Card &card, const typename Card::SENSORS_ID (&sensores)[3],
                    void (*leeSensor)(Card &, typename Card::SENSORS_ID, float *, float *, float *,
                                      unsigned long *)) {
    NString lectura;
    float temp = 0, volt = 0, current = 0;
    unsigned long time = 0;
    for (int i = 0; i < 3; ++i) {
        leeSensor(card, sensores[i], &temp, &volt, &current, &time);
        anadeLinea(lectura, ETIQUETAS[i], temp, volt, current, time);
    }
    return lectura;
}

} // namespace

bool pruebaFichero(std::string fichNom) {
    std::ifstream fichero(fichNom.c_str());
    return fichero.is_open();
}

void configura(ConfigFileParser &parser, KEPCard **KEP, NUVCard **NUV, std::string &outFile,
               unsigned long &numCiclos, int &periodo) {
    configuraPeriodo(parser, periodo);
    configuraSalida(parser, outFile);
    configuraCiclos(parser, numCiclos);

    CrateSettings crate;
    crate.crateNumber = leeClaveCrate(parser, "CRATENUMBER");
    crate.spaceSize = leeClaveCrate(parser, "SPACESIZE");
    crate.crateBaseAddress = leeClaveCrate(parser, "CRATEBASEADDRESS");
    crate.imageNum = leeClaveCrate(parser, "IMAGENUM");

    // The one bus of the run lives until the process ends, also when no board
    // uses it; held here so that it stays reachable for leak checkers.
    static VMEBus *busControl = nullptr;
    busControl = new VMEBus(static_cast<unsigned int>(crate.crateBaseAddress), crate.spaceSize,
                            ESPACIO_VME, crate.imageNum, crate.crateNumber);
    for (int slot = 0; slot < NUM_SLOTS_KEP; ++slot)
        KEP[slot] = configuraKep(parser, *busControl, crate, slot);
    *NUV = configuraNuv(parser, *busControl, crate);
}

void leeSensorKEP(KEPCard &KEP, KEPCard::SENSORS_ID sensorId, float *temp, float *volt,
                  float *current, unsigned long *tiempo) {
    KEP.getTempVoltCurr(sensorId, temp, volt, current);
    *tiempo = KEP.getSensorElapsedTime(sensorId);
}

void leeSensorNUV(NUVCard &NUV, NUVCard::SENSORS_ID sensorId, float *temp, float *volt,
                  float *current, unsigned long *tiempo) {
    NUV.getTempVoltCurr(sensorId, temp, volt, current);
    *tiempo = NUV.getSensorElapsedTime(sensorId);
}

NString leeKep(KEPCard &KEP) {
    const KEPCard::SENSORS_ID sensores[] = {KEPCard::SENSID5, KEPCard::SENSID3_3,
                                            KEPCard::SENSID1_8};
    return leeSensores(KEP, sensores, leeSensorKEP);
}

NString leeNuv(NUVCard &NUV) {
    const NUVCard::SENSORS_ID sensores[] = {NUVCard::SENSIDVME5, NUVCard::SENSIDVME3_3,
                                            NUVCard::SENSIDTTC};
    return leeSensores(NUV, sensores, leeSensorNUV);
}

} // namespace TesmarZEB

namespace {

using namespace TesmarZEB;

const char *const FICHERO_CONFIGURACION = "config.txt";

std::string preguntaFicheroConfiguracion() {
    std::cout << "==== Configuracion de acceso a sensores ====" << std::endl;
    std::cout << "-> Introduzca el nombre del fichero de configuraci\xF3n: " << std::flush;
    std::string nombre;
    std::cin >> nombre;
    return nombre;
}

// A report that cannot be written must stop the run: readings that are not
// kept are worse than no run at all.
void compruebaSalida(std::ofstream &salida, const std::string &outFile) {
    if (!salida)
        throw ZEBException("main", "Error al escribir en el fichero de salida: " + outFile, -100);
}

void escribeBloque(std::ofstream &salida, const std::string &outFile, const NString &bloque) {
    salida << bloque << "\n"
           << "==\n"
           << "\n";
    salida.flush();
    compruebaSalida(salida, outFile);
}

ZEBException salidaImposible(const std::string &outFile) {
    return ZEBException("main", "No es posible abrir el fichero de salida: " + outFile, -100);
}

// The report is emptied once, when the run starts, and then only appended to:
// when someone empties it during the run (logrotate's copytruncate), the
// next lines go to its new end instead of leaving a hole of NUL bytes up to
// the offset that the program had reached.
void abreSalida(std::ofstream &salida, const std::string &outFile) {
    if (!reportNameUsable(outFile))
        throw salidaImposible(outFile);
    {
        std::ofstream vacia(outFile.c_str(), std::ios::out | std::ios::trunc);
        if (!vacia.is_open())
            throw salidaImposible(outFile);
    }
    salida.open(outFile.c_str(), std::ios::out | std::ios::app);
    if (!salida.is_open())
        throw salidaImposible(outFile);
}

void ejecuta(KEPCard **KEP, NUVCard **NUV) {
    std::string fichconf;
    if (pruebaFichero(FICHERO_CONFIGURACION))
        fichconf = FICHERO_CONFIGURACION;
    else
        fichconf = preguntaFicheroConfiguracion();

    unsigned long numCiclos = 0;
    int periodo = 0;
    std::string outFile;
    ConfigFileParser parser(fichconf);
    parser.parseFile();
    configura(parser, KEP, NUV, outFile, numCiclos, periodo);

    std::ofstream salida;
    abreSalida(salida, outFile);
    salida << "==== CRATE HRW. TOMA DE DATOS DE SENSORES ====\n"
           << "==== \n";
    salida.flush();
    compruebaSalida(salida, outFile);
    std::cout << "-- Procedemos a la toma de datos." << std::endl;

    TimeGeneral hora;
    std::uint32_t ciclo = 0;
    do {
        std::cout << "-> Ciclo: " << ciclo << std::endl;
        ++ciclo;
        salida << "==== Hora: " << hora.getActualTime() << "\n";
        for (int slot = 0; slot < NUM_SLOTS_KEP; ++slot) {
            if (KEP[slot] == nullptr)
                continue;
            salida << "== KEP: " << slot << "\n";
            escribeBloque(salida, outFile, leeKep(*KEP[slot]));
        }
        if (*NUV != nullptr) {
            salida << "== NUV. \n";
            escribeBloque(salida, outFile, leeNuv(**NUV));
        }
        salida.flush();
        compruebaSalida(salida, outFile);
        TimeGeneral::sleepSeconds(periodo > 0 ? static_cast<unsigned long>(periodo) : 0);
    } while (ciclo < static_cast<std::uint32_t>(numCiclos));
}

} // namespace

int main(int, char **) {
    // The boards, their devices and the bus live until the process ends; kept
    // in static storage so that they stay reachable for leak checkers.
    static KEPCard *KEP[NUM_SLOTS_KEP] = {};
    static NUVCard *NUV = nullptr;
    try {
        ejecuta(KEP, &NUV);
        return 0;
    } catch (ZEBException &e) {
        std::cout << "\xA1Guay!. Hemos petao con una se\xF1ora excepcion." << std::endl;
        std::cout << "La traza de error es:" << std::endl;
        std::cout << e.getMensaje() << std::flush;
    } catch (VME_BusError &e) {
        std::cout << "Excepcion VME de la librer\xED"
                     "a."
                  << std::endl;
        std::cout << "Address: " << e.address << ", count: " << e.count
                  << ", type: " << e.access_type << std::endl;
    } catch (VMEExecption &) {
        std::cout << "Excepcion VME de la librer\xED"
                     "a."
                  << std::endl;
    } catch (std::exception &e) {
        std::cout << "Excepcion estandard." << std::endl;
        std::cout << "Error: " << e.what() << std::endl;
    } catch (...) {
        std::cout << "Excepcion desconocida." << std::endl;
    }
    return 1;
}
