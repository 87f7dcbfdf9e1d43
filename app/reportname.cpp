#include "app/reportname.h"

namespace TesmarZEB {

const char *const REPORT_DEFAULT_NAME = "salida.txt";

namespace {

// A configuration saved with Windows line ends keeps a carriage return at the
// end of every value (numbers ignore it); it is no part of a file name, nor
// are the blanks that stood before it, which a Unix line end would have let
// the parser trim.
std::string sinRetornoDeCarro(std::string nombre) {
    if (nombre.empty() || nombre.back() != '\r')
        return nombre;
    nombre.pop_back();
    std::string::size_type ultimo = nombre.find_last_not_of(' ');
    nombre.erase(ultimo == std::string::npos ? 0 : ultimo + 1);
    return nombre;
}

} // namespace

ReportName reportName(ConfigFileParser &parser) {
    std::string nombre = sinRetornoDeCarro(parser.getValue("OUT"));
    if (nombre.empty())
        return ReportName{REPORT_DEFAULT_NAME, false};
    return ReportName{nombre, true};
}

bool reportNameUsable(const std::string &name) {
    return name.find('\0') == std::string::npos;
}

} // namespace TesmarZEB
