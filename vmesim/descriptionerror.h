#ifndef VMESIM_DESCRIPTIONERROR_H
#define VMESIM_DESCRIPTIONERROR_H

#include <stdexcept>
#include <string>

namespace vmesim {

// A crate description that cannot be used. what() is the whole report, ready
// for standard error: "<file>:<line>: <reason>" for a line, "<file>: <reason>"
// for the file as a whole.
class DescriptionError : public std::runtime_error {
public:
    DescriptionError(const std::string &source, int line, const std::string &reason)
        : std::runtime_error(source + ":" + std::to_string(line) + ": " + reason) {}
    DescriptionError(const std::string &source, const std::string &reason)
        : std::runtime_error(source + ": " + reason) {}
};

} // namespace vmesim

#endif
