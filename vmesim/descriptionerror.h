#ifndef VMESIM_DESCRIPTIONERROR_H
#define VMESIM_DESCRIPTIONERROR_H

#include <stdexcept>
#include <string>

namespace vmesim {

// A crate description line that cannot be used. what() is the whole report,
// "<file>:<line>: <reason>", ready for standard error.
class DescriptionError : public std::runtime_error {
public:
    DescriptionError(const std::string &source, int line, const std::string &reason)
        : std::runtime_error(source + ":" + std::to_string(line) + ": " + reason), lineNumber(line),
          why(reason) {}

    int line() const { return lineNumber; }
    const std::string &reason() const { return why; }

private:
    int lineNumber;
    std::string why;
};

} // namespace vmesim

#endif
