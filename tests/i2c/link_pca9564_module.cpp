// Links only the PCA9564 object with the foundation: the module must need
// nothing else. One write runs against a board that acknowledges everything.
#include "foundation/zebexception.h"
#include "i2c/pca9564.h"

#include <cstdio>
#include <string>

namespace {

class PlacaMinima : public TesmarZEB::I_VMEMaster {
public:
    void writeVME(std::string vmeAdd, unsigned char byte) override {
        ++escrituras;
        if (vmeAdd == "CON" && (byte & 0x20))
            siguiente = 0x08;
        else if (vmeAdd == "DAT" && siguiente == 0x08)
            siguiente = 0x18;
        else if (vmeAdd == "DAT")
            siguiente = 0x28;
        else if (vmeAdd == "CON" && (byte & 0x10))
            siguiente = 0xF8;
    }
    void readVME(std::string vmeAdd, unsigned char *byte) override {
        *byte = vmeAdd == "CON" ? 0x48 : siguiente;
    }
    int escrituras = 0;

private:
    unsigned char siguiente = 0xF8;
};

} // namespace

int main() {
    PlacaMinima placa;
    TesmarZEB::PCA9564 pca(placa);
    pca.setControlRegItem("CON");
    pca.setStatusRegItem("STA");
    pca.setDataRegItem("DAT");
    unsigned char datos[2] = {0xE1, 0xF0};
    try {
        pca.writeI2CBytes(0x18, datos, 2);
    } catch (TesmarZEB::ZEBException &e) {
        std::printf("%s", e.getMensaje().c_str());
        return 1;
    }
    // enable, START, address (2), two bytes (2 each), STOP
    return placa.escrituras == 1 + 1 + 2 + 4 + 1 ? 0 : 1;
}
