// A program built on the delivered object modules alone: it reads a
// sensor_poll configuration with the parser module and prints the crate
// settings. The parser module leaves the foundation (exceptions, NString,
// ConfigFileSection) to the program, which takes it from
// libsensor-poll-foundation.a; see the Makefile beside this file.
//   configdump [config.txt]
#include "config/configfileparser.h"
#include "foundation/logger.h"
#include "foundation/nstring.h"
#include "foundation/zebexception.h"

#include <iostream>
#include <string>

int main(int argc, char **argv) {
    using namespace TesmarZEB;
    std::string file = argc > 1 ? argv[1] : "config.txt";
    try {
        ConfigFileParser parser(file);
        parser.parseFile();
        logger().info("read " + file);
        const char *const keys[] = {"CRATENUMBER", "CRATEBASEADDRESS", "PERIODO", "NUMCICLOS"};
        for (const char *key : keys) {
            std::string value = parser.getValue(key);
            std::cout << key << " = " << value;
            try {
                std::cout << " (" << NString(value).convert2Int() << ")";
            } catch (ZEBException &) {
                std::cout << " (not a number)";
            }
            std::cout << "\n";
        }
        std::cout << "OUT = " << parser.getValue("OUT") << "\n";
        return 0;
    } catch (ZEBException &e) {
        std::cerr << e.getMensaje();
        return 1;
    }
}
