// Links only NString and ZEBException: the module must need nothing else.
#include "foundation/nstring.h"
#include "foundation/zebexception.h"

#include <cstdio>

int main() {
    TesmarZEB::NString texto("42");
    texto.nAppend("%d", 7);
    if (texto.convert2Int() != 427)
        return 1;
    try {
        TesmarZEB::NString("x").convert2Int();
        return 1;
    } catch (TesmarZEB::ZEBException &e) {
        std::printf("%s", e.getMensaje().c_str());
    }
    return 0;
}
