// Links the parser's object module with only what a program that uses it
// must supply: the foundation, NString and ConfigFileSection.
// Usage: link_configfileparser_module FILE NAME EXPECTED_VALUE
#include "config/configfileparser.h"
#include "foundation/zebexception.h"

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc != 4) {
        std::printf("uso: %s fichero variable valor\n", argv[0]);
        return 2;
    }
    try {
        TesmarZEB::ConfigFileParser parser(argv[1]);
        parser.parseFile();
        TesmarZEB::I_ConfigTree &tree = parser;
        std::string value = tree.getKeyValue(argv[2]);
        std::printf("%s = %s\n", argv[2], value.c_str());
        return value == argv[3] ? 0 : 1;
    } catch (TesmarZEB::ZEBException &e) {
        std::printf("%s", e.getMensaje().c_str());
    }
    return 1;
}
