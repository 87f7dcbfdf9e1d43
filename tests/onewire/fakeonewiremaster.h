#ifndef TESTS_ONEWIRE_FAKEONEWIREMASTER_H
#define TESTS_ONEWIRE_FAKEONEWIREMASTER_H

#include "foundation/zebexception.h"
#include "onewire/i_onewiremaster.h"
#include "tests/support/scheduledfault.h"
#include "tests/support/scriptedanswers.h"

#include <ostream>
#include <vector>

// One operation on the 1-Wire bus; valor is the byte or bit written, or the
// one a read handed back.
struct Operacion1W {
    enum Tipo { RESET, WRITE_BYTE, READ_BYTE, WRITE_BIT, READ_BIT };
    Tipo tipo;
    unsigned char valor;
};

inline bool operator==(const Operacion1W &a, const Operacion1W &b) {
    return a.tipo == b.tipo && a.valor == b.valor;
}

inline std::ostream &operator<<(std::ostream &os, const Operacion1W &o) {
    static const char *const NOMBRES[] = {"reset", "writeByte", "readByte", "writeBit", "readBit"};
    return os << NOMBRES[o.tipo] << " 0x" << std::hex << static_cast<int>(o.valor) << std::dec;
}

inline Operacion1W reset() {
    return {Operacion1W::RESET, 0};
}
inline Operacion1W escribe(unsigned char byte) {
    return {Operacion1W::WRITE_BYTE, byte};
}
inline Operacion1W lee(unsigned char byte) {
    return {Operacion1W::READ_BYTE, byte};
}
inline Operacion1W bit(bool valor) {
    return {Operacion1W::WRITE_BIT, valor ? (unsigned char)1 : (unsigned char)0};
}

// A 1-Wire master that records every operation and answers reads from a
// queue of bytes, then from a default byte. failAt counts operations.
class FakeOneWireMaster : public TesmarZEB::I_OneWireMaster,
                          public ScriptedAnswers,
                          public ScheduledFault {
public:
    bool singleBit1WRead() override {
        checkFault();
        bool valor = (next() & 1) != 0;
        operaciones.push_back({Operacion1W::READ_BIT, valor ? (unsigned char)1 : (unsigned char)0});
        return valor;
    }
    void singleBit1WWrite(bool bitValue) override {
        checkFault();
        operaciones.push_back(bit(bitValue));
    }
    unsigned char read1WByte() override {
        checkFault();
        unsigned char byte = next();
        operaciones.push_back(lee(byte));
        return byte;
    }
    void write1WByte(unsigned char byte) override {
        checkFault();
        operaciones.push_back(escribe(byte));
    }
    void reset1W() override {
        checkFault();
        operaciones.push_back(reset());
    }

    static TesmarZEB::ZEBException FAULT() {
        return TesmarZEB::ZEBException("DS2482::waitUntil_1W_Stop", "Timeout", 1000);
    }

    std::vector<Operacion1W> operaciones;

private:
    void checkFault() { ScheduledFault::checkFault(operaciones.size(), FAULT()); }
};

#endif
