#ifndef TESTS_SUPPORT_FAKEI2CMASTER_H
#define TESTS_SUPPORT_FAKEI2CMASTER_H

#include "foundation/zebexception.h"
#include "i2c/i_i2cmaster.h"
#include "tests/support/scheduledfault.h"
#include "tests/support/scriptedanswers.h"

#include <ostream>
#include <vector>

// One I2C transaction: the bytes written, or the bytes a read handed back.
struct I2CTransaction {
    char kind; // 'W' write, 'R' read
    unsigned char address;
    std::vector<unsigned char> bytes;
};

inline bool operator==(const I2CTransaction &a, const I2CTransaction &b) {
    return a.kind == b.kind && a.address == b.address && a.bytes == b.bytes;
}

inline std::ostream &operator<<(std::ostream &os, const I2CTransaction &t) {
    os << t.kind << " @0x" << std::hex << static_cast<int>(t.address) << ":";
    for (unsigned char b : t.bytes)
        os << " 0x" << static_cast<int>(b);
    return os << std::dec;
}

// An I2C master that records every transaction and fills reads from a queue
// of answers, then from a default answer. failAt counts transactions.
class FakeI2CMaster : public TesmarZEB::I_I2CMaster, public ScriptedAnswers, public ScheduledFault {
public:
    void readI2CBytes(unsigned char slaveAdd, unsigned char *data,
                      unsigned int bytesNumber) override {
        checkFault();
        lastBuffer = data;
        lastCount = bytesNumber;
        I2CTransaction t{'R', slaveAdd, {}};
        for (unsigned int i = 0; i < bytesNumber; ++i) {
            data[i] = next();
            t.bytes.push_back(data[i]);
        }
        transactions.push_back(t);
    }

    void writeI2CBytes(unsigned char slaveAdd, unsigned char *data,
                       unsigned int bytesNumber) override {
        checkFault();
        lastBuffer = data;
        lastCount = bytesNumber;
        transactions.push_back(
            {'W', slaveAdd, std::vector<unsigned char>(data, data + bytesNumber)});
    }

    static TesmarZEB::ZEBException FAULT() {
        return TesmarZEB::ZEBException("PCA9564::writeI2CBytes", "fallo simulado", 0x20);
    }

    std::vector<I2CTransaction> transactions;
    unsigned char *lastBuffer = nullptr;
    unsigned int lastCount = 0;

private:
    void checkFault() { ScheduledFault::checkFault(transactions.size(), FAULT()); }
};

#endif
