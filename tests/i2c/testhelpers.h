#ifndef TESTS_I2C_TESTHELPERS_H
#define TESTS_I2C_TESTHELPERS_H

#include "foundation/logger.h"
#include "foundation/timegeneral.h"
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
        : logger(TesmarZEB::Logger::getdefaultLogger()), anterior(logger.getLevel()) {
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

// Sleeps asked of TimeGeneral since construction.
class ContadorSleeps {
public:
    ContadorSleeps()
        : cuenta(TesmarZEB::TimeGeneral::sleepCount()),
          nominal(TesmarZEB::TimeGeneral::sleepNominalMicroseconds()) {}
    unsigned long long sleeps() const { return TesmarZEB::TimeGeneral::sleepCount() - cuenta; }
    unsigned long long microsegundos() const {
        return TesmarZEB::TimeGeneral::sleepNominalMicroseconds() - nominal;
    }

private:
    unsigned long long cuenta;
    unsigned long long nominal;
};

inline std::string textoDe(const char *metodo, const std::string &mensaje, int codigo) {
    return TesmarZEB::ZEBException(metodo, mensaje, codigo).getMensaje();
}

// The text of the ZEBException that the call throws; a failure if it throws
// none.
template <typename Llamada> std::string excepcionDe(Llamada llamada) {
    try {
        llamada();
    } catch (const TesmarZEB::ZEBException &e) {
        return e.getMensaje();
    }
    ADD_FAILURE() << "no ZEBException was thrown";
    return std::string();
}

#endif
