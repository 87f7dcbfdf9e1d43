#ifndef TESTS_SUPPORT_CRATEFILE_H
#define TESTS_SUPPORT_CRATEFILE_H

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A simulated crate description in a temporary file, named to the stand-in
// VME library through VMESIM_CRATE for the lifetime of the object.
class CrateFile {
public:
    explicit CrateFile(const std::string &texto) {
        char plantilla[] = "/tmp/crate_file_XXXXXX";
        int fd = mkstemp(plantilla);
        if (fd >= 0)
            close(fd);
        ruta = plantilla;
        std::ofstream(ruta) << texto;
        setenv("VMESIM_CRATE", ruta.c_str(), 1);
    }
    ~CrateFile() {
        unsetenv("VMESIM_CRATE");
        std::remove(ruta.c_str());
    }
    CrateFile(const CrateFile &) = delete;
    CrateFile &operator=(const CrateFile &) = delete;

private:
    std::string ruta;
};

#endif
