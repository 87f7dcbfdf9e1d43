#ifndef TESMARZEB_CONFIGFILESECTION_H
#define TESMARZEB_CONFIGFILESECTION_H

#include <map>
#include <string>

namespace TesmarZEB {

// The variables of one [section] of a configuration file. Names arrive already
// case-analyzed by the parser, so the section compares them byte for byte.
// Kept by value in the parser's map, hence plain copyable data.
class ConfigFileSection {
public:
    ConfigFileSection();
    explicit ConfigFileSection(std::string name);

    void setSectionName(std::string name);
    std::string getSectionName();

    void addVar(std::string name, std::string value);
    void delVar(std::string name);
    std::string getVarValue(std::string name);
    unsigned getTotalVar();

private:
    std::map<std::string, std::string> varMap;
    std::string sectionName;
};

} // namespace TesmarZEB

#endif
