#include "config/configfilesection.h"

#include "foundation/zebexception.h"

#include <cstdint>

namespace TesmarZEB {

namespace {
const int CODIGO_CONSULTA = 100;
}

ConfigFileSection::ConfigFileSection() {}

ConfigFileSection::ConfigFileSection(std::string name) : sectionName(std::move(name)) {}

void ConfigFileSection::setSectionName(std::string name) {
    sectionName = std::move(name);
}

std::string ConfigFileSection::getSectionName() {
    return sectionName;
}

void ConfigFileSection::addVar(std::string name, std::string value) {
    varMap[std::move(name)] = std::move(value);
}

void ConfigFileSection::delVar(std::string name) {
    varMap.erase(name);
}

std::string ConfigFileSection::getVarValue(std::string name) {
    std::map<std::string, std::string>::const_iterator it = varMap.find(name);
    if (it == varMap.end())
        throw ZEBException("ConfigFileSection::getVarValue", "No se localiza la variable: " + name,
                           CODIGO_CONSULTA);
    return it->second;
}

unsigned ConfigFileSection::getTotalVar() {
    return static_cast<std::uint32_t>(varMap.size());
}

} // namespace TesmarZEB
