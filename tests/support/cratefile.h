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
    explicit CrateFile(const std::string &text) {
        char pattern[] = "/tmp/crate_file_XXXXXX";
        int fd = mkstemp(pattern);
        if (fd >= 0)
            close(fd);
        path = pattern;
        std::ofstream(path) << text;
        setenv("VMESIM_CRATE", path.c_str(), 1);
    }
    ~CrateFile() {
        unsetenv("VMESIM_CRATE");
        std::remove(path.c_str());
    }
    CrateFile(const CrateFile &) = delete;
    CrateFile &operator=(const CrateFile &) = delete;

private:
    std::string path;
};

#endif
