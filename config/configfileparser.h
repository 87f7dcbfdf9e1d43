#ifndef TESMARZEB_CONFIGFILEPARSER_H
#define TESMARZEB_CONFIGFILEPARSER_H

#include "config/configfilesection.h"
#include "config/i_configtree.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <string>

namespace TesmarZEB {

// Reads a configuration file of root variables and [sections] into memory once,
// at start-up; afterwards the system asks it for values by name. Root
// variables double as the register names that the VME devices resolve
// through getKeyValue.
class ConfigFileParser : public I_ConfigTree {
public:
    explicit ConfigFileParser(std::string filename);
    ConfigFileParser();
    ~ConfigFileParser() override;

    ConfigFileParser(const ConfigFileParser &) = delete;
    ConfigFileParser &operator=(const ConfigFileParser &) = delete;

    void setInputFile(std::string filename);
    void parseFile();

    std::string leftTrim(std::string value);
    std::string rightTrim(std::string value);

    void setCaseSensitive();
    void unsetCaseSensitive();
    void setVar2Upper();
    void setVar2Lower();
    void setOwnCase();

    std::string getValue(std::string section, std::string variable);
    std::string getValue(std::string variable);
    std::string getKeyValue(std::string key) override;
    unsigned getTotalSections();
    unsigned getTotalRootVars();
    unsigned getTotalVarInSec(std::string section);
    void setValue(std::string section, std::string variable, std::string value);
    void saveFile(std::string path);

private:
    // What parseLine makes of one line.
    enum LINE_TYPES { LINE_IGNORED = 0, LINE_SECTION = 1, LINE_VARIABLE = 2, LINE_ERROR = 3 };
    // What validateLiteral answers.
    enum LITERAL_CHECK { LITERAL_INVALID = 3, LITERAL_VALID = 4 };
    // caseSensStatus
    enum CASE_SENS { CASE_SENSITIVE = 0, CASE_INSENSITIVE = 1 };
    // caseConvert
    enum CASE_CONVERT { VALUE_UPPER = 0, VALUE_LOWER = 1, VALUE_OWN = 2 };

    void openInputFile();
    bool readNextLine(std::string &line);
    void storeLine(int lineType, const std::string &literal, const std::string &value,
                   std::map<std::string, ConfigFileSection>::iterator &currentSection);
    void openSection(const std::string &name,
                     std::map<std::string, ConfigFileSection>::iterator &currentSection);
    [[noreturn]] void throwUnreadable();
    [[noreturn]] void throwBadLine();

    int parseLine(std::string line, std::string &literal, std::string &value);
    int parseSectionHeader(const std::string &line, std::string &literal);
    int parseAssignment(const std::string &content, std::string &literal, std::string &value);
    int validateLiteral(std::string literal);
    void addRootVar(std::string varName, std::string varValue);
    std::string toUpper(std::string cadena);
    std::string toLower(std::string cadena);
    std::string analizeCaseSens(std::string name);
    std::string convertCase(std::string text);

    std::map<std::string, ConfigFileSection> sectionMap;
    std::map<std::string, std::string> rootVarMap;
    std::string inputFilename;
    std::ifstream inputFile;
    std::uint32_t totalLines;
    std::uint32_t totalSections;
    int caseSensStatus;
    int caseConvert;
};

} // namespace TesmarZEB

#endif
