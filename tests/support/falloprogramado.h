#ifndef TESTS_SUPPORT_FALLOPROGRAMADO_H
#define TESTS_SUPPORT_FALLOPROGRAMADO_H

#include "foundation/zebexception.h"

#include <cstddef>

// When a fake fails: the call with the chosen index (the first is 0) throws
// the fake's exception instead of doing its work. Every fake counts its own
// calls (register accesses, I2C transactions, 1-Wire operations) and asks
// before each one.
class FalloProgramado {
public:
    void fallaEn(std::size_t indice) {
        fallo = true;
        indiceFallo = indice;
    }
    void sinFallos() { fallo = false; }

protected:
    void compruebaFallo(std::size_t llamadasHechas,
                        const TesmarZEB::ZEBException &excepcion) const {
        if (fallo && llamadasHechas == indiceFallo)
            throw excepcion;
    }

private:
    bool fallo = false;
    std::size_t indiceFallo = 0;
};

#endif
