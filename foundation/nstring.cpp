#include "foundation/nstring.h"

#include "foundation/zebexception.h"

#include <cctype>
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

// Reads a decimal int the way the standard extraction does in the classic
// locale (leading white space, an optional sign, digits; anything after them
// ignored; no digits or a value beyond 32 bits fails). The devices convert a
// register offset on every bus access, and a string stream costs far more
// than the access itself.
bool extraeEntero(const std::string &texto, std::int32_t &valor) {
    std::string::size_type i = 0;
    const std::string::size_type n = texto.size();
    while (i < n && std::isspace(static_cast<unsigned char>(texto[i])))
        ++i;
    bool negativo = false;
    if (i < n && (texto[i] == '+' || texto[i] == '-')) {
        negativo = texto[i] == '-';
        ++i;
    }
    const std::int64_t limite = negativo ? std::int64_t(1) << 31 : (std::int64_t(1) << 31) - 1;
    std::int64_t acumulado = 0;
    bool hayDigitos = false;
    for (; i < n && texto[i] >= '0' && texto[i] <= '9'; ++i) {
        hayDigitos = true;
        if (acumulado <= limite)
            acumulado = acumulado * 10 + (texto[i] - '0');
    }
    if (!hayDigitos || acumulado > limite)
        return false;
    valor = static_cast<std::int32_t>(negativo ? -acumulado : acumulado);
    return true;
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
    if (!extraeEntero(*this, valor))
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
