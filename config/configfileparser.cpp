#include "config/configfileparser.h"

#include "foundation/logger.h"
#include "foundation/nstring.h"
#include "foundation/zebexception.h"

#include <string>
#include <utility>

namespace TesmarZEB {

namespace {

const char BLANCO = ' ';
const char COMENTARIO = '#';
const char ABRE_SECCION = '[';
const char CIERRA_SECCION = ']';
const char ASIGNACION = '=';

// No name or value may hold one of these; the two Latin-1 bytes are the
// inverted exclamation and question marks.
const char CARACTERES_INVALIDOS[] = "#@$%&!\xA1\xBF?+-*/<>=";
const std::string::size_type TOTAL_INVALIDOS = sizeof CARACTERES_INVALIDOS - 1;

// Longer lines are bad lines: an endless input (/dev/zero, a FIFO that never
// stops) must end the parse instead of taking memory until allocation fails.
const std::string::size_type LINEA_MAXIMA = 16u << 20;

const int CODIGO_FICHERO = -100;
const int CODIGO_CONSULTA = 100;

} // namespace

ConfigFileParser::ConfigFileParser(std::string filename) : ConfigFileParser() {
    inputFilename = std::move(filename);
}

ConfigFileParser::ConfigFileParser()
    : totalLines(0), totalSections(0), caseSensStatus(CASE_SENSITIVE), caseConvert(VALUE_OWN) {
    logger().info("Creamos un objeto ConfigFileParser");
}

ConfigFileParser::~ConfigFileParser() {
    logger().info("Destruimos un objeto ConfigFileParser");
}

void ConfigFileParser::setInputFile(std::string filename) {
    inputFilename = std::move(filename);
}

void ConfigFileParser::parseFile() {
    logger().info("ConfigFileParser: Entramos en parseFile");
    openInputFile();
    // Line numbers and the root/section placement belong to the file being
    // read, so a second parse (of this or another file) starts them afresh;
    // the maps themselves are kept and merged into.
    totalLines = 0;
    totalSections = 0;
    std::map<std::string, ConfigFileSection>::iterator currentSection = sectionMap.end();
    try {
        std::string line;
        std::string literal;
        std::string value;
        while (readNextLine(line)) {
            logger().debug("ConfigFileParser: Leida l\xEDnea: " + line);
            int lineType = parseLine(line, literal, value);
            if (lineType == LINE_ERROR)
                throwBadLine();
            storeLine(lineType, literal, value, currentSection);
        }
    } catch (...) {
        inputFile.close();
        throw;
    }
    inputFile.close();
    logger().info("ConfigFileParser: Salimos en parseFile");
}

void ConfigFileParser::openInputFile() {
    if (inputFile.is_open())
        inputFile.close();
    inputFile.clear();
    inputFile.open(inputFilename.c_str(), std::ios::in | std::ios::binary);
    if (!inputFile.is_open())
        throwUnreadable();
}

// A last line without a line break is still returned (getline stops at end of
// file with it); a file that ends with a line break yields one empty line
// more, which classifies as ignored. A read error (a directory opens but
// cannot be read) must not pass for the end of the file, or the loop would
// never see end of file and spin. The line is read in pieces so that its
// length is known before it grows past the bound; a piece that fills the
// buffer without reaching the line break is the only failure that is not a
// read error.
bool ConfigFileParser::readNextLine(std::string &line) {
    if (inputFile.eof())
        return false;
    ++totalLines;
    line.clear();
    char trozo[16384];
    for (;;) {
        inputFile.getline(trozo, sizeof trozo);
        std::streamsize leidos = inputFile.gcount();
        if (inputFile.bad())
            throwUnreadable();
        bool trozoLleno = inputFile.fail() && !inputFile.eof();
        bool finDeLinea = !inputFile.fail() && !inputFile.eof();
        // The line break is counted among the bytes read but not stored.
        line.append(trozo, static_cast<std::string::size_type>(leidos - (finDeLinea ? 1 : 0)));
        if (line.size() > LINEA_MAXIMA)
            throwBadLine();
        if (!trozoLleno)
            return true;
        inputFile.clear();
    }
}

void ConfigFileParser::storeLine(
    int lineType, const std::string &literal, const std::string &value,
    std::map<std::string, ConfigFileSection>::iterator &currentSection) {
    if (lineType == LINE_VARIABLE) {
        logger().debug("ConfigFileParser: Es una variable: " + literal);
        if (totalSections == 0)
            addRootVar(literal, value);
        else
            currentSection->second.addVar(literal, value);
    } else if (lineType == LINE_SECTION) {
        logger().debug("ConfigFileParser: Es una secci\xF3n: " + literal);
        openSection(literal, currentSection);
    }
}

// A repeated header starts its section over: the earlier variables go.
void ConfigFileParser::openSection(
    const std::string &name, std::map<std::string, ConfigFileSection>::iterator &currentSection) {
    sectionMap.erase(name);
    currentSection = sectionMap.emplace(name, ConfigFileSection(name)).first;
    ++totalSections;
}

void ConfigFileParser::throwUnreadable() {
    throw ZEBException("ConfigFileParser::parseFile",
                       "No es posible abrir el fichero: " + inputFilename, CODIGO_FICHERO);
}

void ConfigFileParser::throwBadLine() {
    NString mensaje("Error en l\xEDnea: ");
    mensaje.sAppend(std::to_string(totalLines));
    throw ZEBException("ConfigFileParser::parseFile", mensaje, static_cast<int>(totalLines));
}

int ConfigFileParser::parseLine(std::string line, std::string &literal, std::string &value) {
    logger().info("ConfigFileParser: Entramos en parseLine");
    literal.clear();
    value.clear();
    if (line.empty())
        return LINE_IGNORED;
    line = leftTrim(std::move(line));
    if (line.empty())
        return LINE_IGNORED;
    std::string::size_type comment = line.find(COMENTARIO);
    if (comment == 0)
        return LINE_IGNORED;
    if (line[0] == ABRE_SECCION)
        return parseSectionHeader(line, literal);
    if (comment != std::string::npos)
        line.erase(comment);
    return parseAssignment(line, literal, value);
}

// The name runs to the last "]" of the whole line, trailing comment included.
int ConfigFileParser::parseSectionHeader(const std::string &line, std::string &literal) {
    std::string::size_type close = line.rfind(CIERRA_SECCION);
    if (close == std::string::npos)
        return LINE_ERROR;
    std::string name = line.substr(1, close - 1);
    if (validateLiteral(name) == LITERAL_INVALID)
        return LINE_ERROR;
    literal = analizeCaseSens(rightTrim(leftTrim(std::move(name))));
    return LINE_SECTION;
}

int ConfigFileParser::parseAssignment(const std::string &content, std::string &literal,
                                      std::string &value) {
    std::string::size_type equals = content.find(ASIGNACION);
    if (equals == std::string::npos)
        return LINE_ERROR;
    std::string name = content.substr(0, equals);
    if (validateLiteral(name) == LITERAL_INVALID)
        return LINE_ERROR;
    std::string raw = content.substr(equals + 1);
    if (validateLiteral(raw) == LITERAL_INVALID)
        return LINE_ERROR;
    literal = analizeCaseSens(rightTrim(leftTrim(std::move(name))));
    value = rightTrim(leftTrim(std::move(raw)));
    return LINE_VARIABLE;
}

int ConfigFileParser::validateLiteral(std::string literal) {
    if (literal.find_first_of(CARACTERES_INVALIDOS, 0, TOTAL_INVALIDOS) != std::string::npos)
        return LITERAL_INVALID;
    return LITERAL_VALID;
}

void ConfigFileParser::addRootVar(std::string varName, std::string varValue) {
    logger().debug("ConfigFileParser: vamos a agnadir: " + varName + ", " + varValue);
    rootVarMap[std::move(varName)] = std::move(varValue);
    logger().debug("ConfigFileParser: agnadida una RootVar");
}

// One cut at the first non-blank, so that a long run of blanks costs one pass.
std::string ConfigFileParser::leftTrim(std::string value) {
    std::string::size_type first = value.find_first_not_of(BLANCO);
    if (first == std::string::npos)
        return std::string();
    value.erase(0, first);
    return value;
}

std::string ConfigFileParser::rightTrim(std::string value) {
    std::string::size_type last = value.find_last_not_of(BLANCO);
    if (last == std::string::npos)
        return std::string();
    value.erase(last + 1);
    return value;
}

void ConfigFileParser::setCaseSensitive() {
    caseSensStatus = CASE_SENSITIVE;
}
void ConfigFileParser::unsetCaseSensitive() {
    caseSensStatus = CASE_INSENSITIVE;
}
void ConfigFileParser::setVar2Upper() {
    caseConvert = VALUE_UPPER;
}
void ConfigFileParser::setVar2Lower() {
    caseConvert = VALUE_LOWER;
}
void ConfigFileParser::setOwnCase() {
    caseConvert = VALUE_OWN;
}

// ASCII letters only, whatever the locale: the file's Latin-1 bytes pass
// through untouched.
std::string ConfigFileParser::toUpper(std::string cadena) {
    for (char &c : cadena) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return cadena;
}

std::string ConfigFileParser::toLower(std::string cadena) {
    for (char &c : cadena) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return cadena;
}

std::string ConfigFileParser::analizeCaseSens(std::string name) {
    if (caseSensStatus != CASE_SENSITIVE)
        return toUpper(std::move(name));
    return name;
}

std::string ConfigFileParser::convertCase(std::string text) {
    if (caseConvert == VALUE_UPPER)
        return toUpper(std::move(text));
    if (caseConvert == VALUE_LOWER)
        return toLower(std::move(text));
    return text;
}

std::string ConfigFileParser::getValue(std::string section, std::string variable) {
    std::map<std::string, ConfigFileSection>::iterator it =
        sectionMap.find(analizeCaseSens(section));
    if (it == sectionMap.end())
        throw ZEBException("ConfigFileParser::getValue",
                           "No se localiza la variable: " + variable + " en la seccion: " + section,
                           CODIGO_CONSULTA);
    return convertCase(it->second.getVarValue(analizeCaseSens(variable)));
}

// An absent name is added with the empty value and answered with it; the
// caller's number conversion is what reports it.
std::string ConfigFileParser::getValue(std::string variable) {
    return convertCase(rootVarMap[analizeCaseSens(std::move(variable))]);
}

std::string ConfigFileParser::getKeyValue(std::string key) {
    return getValue(std::move(key));
}

unsigned ConfigFileParser::getTotalSections() {
    return static_cast<std::uint32_t>(sectionMap.size());
}

unsigned ConfigFileParser::getTotalRootVars() {
    return static_cast<std::uint32_t>(rootVarMap.size());
}

// The exact name, not case-analyzed; an absent one is added empty.
unsigned ConfigFileParser::getTotalVarInSec(std::string section) {
    std::map<std::string, ConfigFileSection>::iterator it =
        sectionMap.try_emplace(section, section).first;
    return it->second.getTotalVar();
}

void ConfigFileParser::setValue(std::string, std::string, std::string) {
    throw ZEBException("ConfigFileParser::setValue", "M\xE9todo sin implementar", CODIGO_CONSULTA);
}

void ConfigFileParser::saveFile(std::string) {
    throw ZEBException("ConfigFileParser::saveFile", "M\xE9todo sin implementar", CODIGO_CONSULTA);
}

} // namespace TesmarZEB
