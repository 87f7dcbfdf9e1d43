// Any bytes as a configuration file: the parse must end in success or in a
// ZEBException, and the lookups must hold up on whatever was stored.
#include "config/configfileparser.h"
#include "foundation/zebexception.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

// One file per fuzzing process, rewritten for every input.
class InputFile {
public:
    InputFile() {
        const char *tmp = std::getenv("TMPDIR");
        path = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/config_fuzz_XXXXXX";
        int fd = mkstemp(&path[0]);
        if (fd < 0) {
            std::perror("mkstemp");
            std::abort();
        }
        close(fd);
    }
    ~InputFile() { unlink(path.c_str()); }

    void write(const std::uint8_t *data, std::size_t size) {
        std::FILE *file = std::fopen(path.c_str(), "wb");
        if (file == nullptr || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0)
            std::abort();
    }

    std::string path;
};

// The first byte picks the case modes, so that every mode meets every input.
void applyModes(TesmarZEB::ConfigFileParser &parser, std::uint8_t modes) {
    if (modes & 1)
        parser.unsetCaseSensitive();
    if (modes & 2)
        parser.setVar2Upper();
    else if (modes & 4)
        parser.setVar2Lower();
}

void lookUp(TesmarZEB::ConfigFileParser &parser, const std::string &name) {
    TesmarZEB::I_ConfigTree &tree = parser;
    tree.getKeyValue(name);
    parser.getValue(name);
    try {
        parser.getValue(name, name);
    } catch (TesmarZEB::ZEBException &e) {
        e.getMensaje();
    }
    parser.getTotalVarInSec(name);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    static InputFile input;
    input.write(data, size);

    TesmarZEB::ConfigFileParser parser(input.path);
    applyModes(parser, size > 0 ? data[0] : 0);
    try {
        parser.parseFile();
    } catch (TesmarZEB::ZEBException &e) {
        e.getMensaje();
    }
    parser.getTotalSections();
    parser.getTotalRootVars();
    // Names taken from the input itself as well as fixed ones.
    lookUp(parser, "");
    lookUp(parser, "A");
    lookUp(parser, std::string(reinterpret_cast<const char *>(data), size < 8 ? size : 8));
    parser.setOwnCase();
    parser.leftTrim(std::string(reinterpret_cast<const char *>(data), size));
    parser.rightTrim(std::string(reinterpret_cast<const char *>(data), size));
    return 0;
}
