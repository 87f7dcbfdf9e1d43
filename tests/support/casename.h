#ifndef TESTS_SUPPORT_CASENAME_H
#define TESTS_SUPPORT_CASENAME_H

#include <gtest/gtest.h>

#include <cctype>
#include <string>

// The name under which ctest lists a parameterised case, made from the case's
// own description: letters and digits kept, every other run of characters
// one underscore ("Latin-1, 0xFF and NUL bytes" -> "Latin_1_0xFF_and_NUL_bytes").
inline std::string testCaseName(const std::string &description) {
    std::string name;
    bool separate = false;
    for (unsigned char c : description) {
        if (std::isalnum(c) != 0 && c < 0x80) {
            if (separate && !name.empty())
                name += '_';
            name += static_cast<char>(c);
            separate = false;
        } else {
            separate = true;
        }
    }
    return name;
}

// For a table whose cases carry their description in a field `nombre` (the
// tables of the original system's tests are written in its language).
struct ByName {
    template <class Case> std::string operator()(const testing::TestParamInfo<Case> &info) const {
        return testCaseName(info.param.nombre);
    }
};

#endif
