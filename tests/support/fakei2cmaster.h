#ifndef TESTS_SUPPORT_FAKEI2CMASTER_H
#define TESTS_SUPPORT_FAKEI2CMASTER_H

#include "foundation/zebexception.h"
#include "i2c/i_i2cmaster.h"
#include "tests/support/falloprogramado.h"
#include "tests/support/scriptedanswers.h"

#include <ostream>
#include <vector>

// One I2C transaction: the bytes written, or the bytes a read handed back.
struct TransaccionI2C {
    char tipo; // 'W' write, 'R' read
    unsigned char direccion;
    std::vector<unsigned char> bytes;
};

inline bool operator==(const TransaccionI2C &a, const TransaccionI2C &b) {
    return a.tipo == b.tipo && a.direccion == b.direccion && a.bytes == b.bytes;
}

inline std::ostream &operator<<(std::ostream &os, const TransaccionI2C &t) {
    os << t.tipo << " @0x" << std::hex << static_cast<int>(t.direccion) << ":";
    for (unsigned char b : t.bytes)
        os << " 0x" << static_cast<int>(b);
    return os << std::dec;
}

// An I2C master that records every transaction and fills reads from a queue
// of answers, then from a default answer. fallaEn counts transactions.
class FakeI2CMaster : public TesmarZEB::I_I2CMaster,
                      public ScriptedAnswers,
                      public FalloProgramado {
public:
    void readI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                      unsigned int bytesNumber) override {
        compruebaFallo();
        ultimoBuffer = datos;
        ultimaCuenta = bytesNumber;
        TransaccionI2C t{'R', slaveAdd, {}};
        for (unsigned int i = 0; i < bytesNumber; ++i) {
            datos[i] = siguiente();
            t.bytes.push_back(datos[i]);
        }
        transacciones.push_back(t);
    }

    void writeI2CBytes(unsigned char slaveAdd, unsigned char *datos,
                       unsigned int bytesNumber) override {
        compruebaFallo();
        ultimoBuffer = datos;
        ultimaCuenta = bytesNumber;
        transacciones.push_back(
            {'W', slaveAdd, std::vector<unsigned char>(datos, datos + bytesNumber)});
    }

    static TesmarZEB::ZEBException FALLO() {
        return TesmarZEB::ZEBException("PCA9564::writeI2CBytes", "fallo simulado", 0x20);
    }

    std::vector<TransaccionI2C> transacciones;
    unsigned char *ultimoBuffer = nullptr;
    unsigned int ultimaCuenta = 0;

private:
    void compruebaFallo() { FalloProgramado::compruebaFallo(transacciones.size(), FALLO()); }
};

#endif
