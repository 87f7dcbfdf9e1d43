#ifndef TESTS_SUPPORT_CASENAME_H
#define TESTS_SUPPORT_CASENAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// The name under which ctest lists a parameterised case, made from the case's
// own description: letters and digits kept, every other run of characters
// one underscore ("Latin-1, 0xFF and NUL bytes" -> "Latin_1_0xFF_and_NUL_bytes").
inline std::string nombreDeCaso(const std::string &descripcion) {
    std::string nombre;
    bool separa = false;
    for (unsigned char c : descripcion) {
        if (std::isalnum(c) != 0 && c < 0x80) {
            if (separa && !nombre.empty())
                nombre += '_';
            nombre += static_cast<char>(c);
            separa = false;
        } else {
            separa = true;
        }
    }
    return nombre;
}

// For a table whose cases carry their description in a field `nombre`.
struct PorNombre {
    template <class Caso> std::string operator()(const testing::TestParamInfo<Caso> &info) const {
        return nombreDeCaso(info.param.nombre);
    }
};

#endif
