#ifndef TESTS_I2C_FAKEVMEMASTER_H
#define TESTS_I2C_FAKEVMEMASTER_H

#include "foundation/zebexception.h"
#include "tests/support/scheduledfault.h"
#include "vme/i_vmemaster.h"

#include <deque>
#include <map>
#include <ostream>
#include <string>
#include <vector>

// One byte access to a board register, as a chip driver made it.
struct AccesoVME {
    char tipo; // 'W' write, 'R' read
    std::string registro;
    unsigned char byte;
};

inline bool operator==(const AccesoVME &a, const AccesoVME &b) {
    return a.tipo == b.tipo && a.registro == b.registro && a.byte == b.byte;
}

inline std::ostream &operator<<(std::ostream &os, const AccesoVME &a) {
    return os << a.tipo << ' ' << a.registro << " 0x" << std::hex << static_cast<int>(a.byte)
              << std::dec;
}

// A board that records every register access and answers reads from a
// script: per register, a queue of answers and then a default answer.
// failAt counts register accesses.
class FakeVMEMaster : public TesmarZEB::I_VMEMaster, public ScheduledFault {
public:
    void writeVME(std::string vmeAdd, unsigned char byte) override {
        checkFault();
        accesos.push_back({'W', vmeAdd, byte});
    }

    void readVME(std::string vmeAdd, unsigned char *byte) override {
        checkFault();
        std::deque<unsigned char> &cola = colas[vmeAdd];
        if (cola.empty()) {
            *byte = defectos[vmeAdd];
        } else {
            *byte = cola.front();
            cola.pop_front();
        }
        accesos.push_back({'R', vmeAdd, *byte});
    }

    void answers(const std::string &registro, const std::vector<unsigned char> &bytes) {
        colas[registro].insert(colas[registro].end(), bytes.begin(), bytes.end());
    }
    void answer(const std::string &registro, unsigned char byte) {
        colas[registro].push_back(byte);
    }
    void byDefault(const std::string &registro, unsigned char byte) { defectos[registro] = byte; }

    static TesmarZEB::ZEBException FAULT() {
        return TesmarZEB::ZEBException("VMEDevice::read", "fallo del bus", 7);
    }

    std::vector<AccesoVME> accesos;

private:
    void checkFault() { ScheduledFault::checkFault(accesos.size(), FAULT()); }

    std::map<std::string, std::deque<unsigned char>> colas;
    std::map<std::string, unsigned char> defectos;
};

#endif
