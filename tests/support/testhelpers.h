#ifndef TESTS_SUPPORT_TESTHELPERS_H
#define TESTS_SUPPORT_TESTHELPERS_H

#include "foundation/logger.h"
#include "foundation/zebexception.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

// Captures the default logger's records without time and name, so that a
// test compares the exact lines; the logger is put back as it was.
class CapturaTrazas {
public:
    explicit CapturaTrazas(TesmarZEB::Logger::LOG_LEVELS nivel)
        : logger(TesmarZEB::logger()), anterior(logger.getLevel()) {
        logger.setLevel(nivel);
        logger.hideTime();
        logger.hideName();
        testing::internal::CaptureStderr();
    }

    ~CapturaTrazas() {
        if (capturando)
            testing::internal::GetCapturedStderr();
        logger.setLevel(anterior);
        logger.showTime();
        logger.showName();
    }

    CapturaTrazas(const CapturaTrazas &) = delete;
    CapturaTrazas &operator=(const CapturaTrazas &) = delete;

    std::vector<std::string> lineas() {
        capturando = false;
        std::istringstream texto(testing::internal::GetCapturedStderr());
        std::vector<std::string> resultado;
        for (std::string linea; std::getline(texto, linea);)
            resultado.push_back(linea);
        return resultado;
    }

private:
    TesmarZEB::Logger &logger;
    TesmarZEB::Logger::LOG_LEVELS anterior;
    bool capturando = true;
};

inline std::string textoDe(const char *metodo, const std::string &mensaje, int codigo) {
    return TesmarZEB::ZEBException(metodo, mensaje, codigo).getMensaje();
}

// What excepcionDe answers when the call throws nothing. No ZEBException's
// text looks like it (getMensaje ends every entry with a line break), so a
// test compares with the text it expects and a missing throw shows as this.
const char *const NADA_LANZADO = "(no ZEBException thrown)";

// The text of the ZEBException that the call throws, or NADA_LANZADO.
template <typename Llamada> std::string excepcionDe(Llamada llamada) {
    try {
        llamada();
    } catch (const TesmarZEB::ZEBException &e) {
        return e.getMensaje();
    }
    return NADA_LANZADO;
}

#endif
