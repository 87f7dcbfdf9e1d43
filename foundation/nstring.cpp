#include "foundation/nstring.h"

#include "foundation/zebexception.h"

#include <cstdint>
#include <cstdio>
#include <sstream>

namespace TesmarZEB {

namespace {

const int TAM_BUFFER = 40;

// One bounded formatter for every overload: the value arrives already
// promoted to the type that the format's conversion reads.
template <typename T> void formatea(std::string &destino, const char *format, T value) {
    char buffer[TAM_BUFFER];
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
    int n = std::snprintf(buffer, sizeof buffer, format, value);
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    if (n < 0)
        buffer[0] = '\0';
    destino.append(buffer);
}

template <typename T> bool extrae(const std::string &texto, T &valor) {
    std::istringstream entrada(texto);
    entrada >> valor;
    return !entrada.fail();
}

} // namespace

NString &NString::sAppend(std::string texto) {
    append(texto);
    return *this;
}

NString &NString::nAppend(const char *format, char value) {
    formatea(*this, format, static_cast<int>(value));
    return *this;
}

NString &NString::nAppend(const char *format, int value) {
    formatea(*this, format, value);
    return *this;
}

NString &NString::nAppend(const char *format, long value) {
    formatea(*this, format, static_cast<std::int32_t>(value));
    return *this;
}

NString &NString::nAppend(const char *format, unsigned long value) {
    formatea(*this, format, static_cast<std::uint32_t>(value));
    return *this;
}

NString &NString::nAppend(const char *format, float value) {
    formatea(*this, format, static_cast<double>(value));
    return *this;
}

NString &NString::nAppend(const char *format, double value) {
    formatea(*this, format, value);
    return *this;
}

int NString::convert2Int() {
    std::int32_t valor = 0;
    if (!extrae(*this, valor))
        throw ZEBException("NString::convert2Int", "No se puede convertir a entero: " + *this,
                           -100);
    return valor;
}

unsigned long NString::convert2ULong() {
    std::uint32_t valor = 0;
    if (!extrae(*this, valor))
        throw ZEBException("NString::convert2ULong", "No se puede convertir a ulong: " + *this,
                           -100);
    return valor;
}

double NString::convert2Double() {
    double valor = 0;
    if (!extrae(*this, valor))
        throw ZEBException("NString::convert2Double", "No se puede convertir a double: " + *this,
                           -100);
    return valor;
}

} // namespace TesmarZEB
