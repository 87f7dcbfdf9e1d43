#ifndef TESTS_VME_SIMULATEDMEMORY_H
#define TESTS_VME_SIMULATEDMEMORY_H

#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

// A simulated crate holding one plain register memory board, named to the
// stand-in VME library through VMESIM_CRATE for the lifetime of the object.
class SimulatedMemory {
public:
    SimulatedMemory(unsigned address, unsigned size) {
        char plantilla[] = "/tmp/vmedevice_test_XXXXXX";
        int fd = mkstemp(plantilla);
        if (fd >= 0)
            close(fd);
        ruta = plantilla;
        std::ofstream(ruta) << "board MEM " << address << " size=" << size << "\n";
        setenv("VMESIM_CRATE", ruta.c_str(), 1);
    }
    ~SimulatedMemory() {
        unsetenv("VMESIM_CRATE");
        std::remove(ruta.c_str());
    }

private:
    std::string ruta;
};

#endif
