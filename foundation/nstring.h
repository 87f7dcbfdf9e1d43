#ifndef TESMARZEB_NSTRING_H
#define TESMARZEB_NSTRING_H

#include <string>

namespace TesmarZEB {

// A string that appends printf-formatted numbers and converts its text to a
// number. The controller is ILP32: long and unsigned long are formatted and
// converted as 32-bit values on every build, so a 64-bit build prints and
// rejects exactly what the crate controller does.
class NString : public std::string {
public:
    NString() = default;
    NString(std::string texto) : std::string(std::move(texto)) {}
    NString(const char *texto) : std::string(texto) {}

    NString &sAppend(std::string texto);

    // The format must consume exactly one value of the overload's type; the
    // system uses "%d", "%i", "%#X" and "%f". Output is cut at 39 characters.
    NString &nAppend(const char *format, char value);
    NString &nAppend(const char *format, int value);
    NString &nAppend(const char *format, long value);
    NString &nAppend(const char *format, unsigned long value);
    NString &nAppend(const char *format, float value);
    NString &nAppend(const char *format, double value);

    int convert2Int();
    unsigned long convert2ULong();
    double convert2Double();
};

} // namespace TesmarZEB

#endif
