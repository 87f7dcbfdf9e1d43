#include "config/configfileparser.h"
#include "foundation/logger.h"
#include "foundation/zebexception.h"
#include "tests/support/casename.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using TesmarZEB::ConfigFileParser;
using TesmarZEB::I_ConfigTree;
using TesmarZEB::Logger;

using Variables = std::vector<std::pair<std::string, std::string>>;

struct Section {
    std::string name;
    Variables vars;
};

std::string badLineMessage(unsigned line) {
    std::string n = std::to_string(line);
    return "En metodo: ConfigFileParser::parseFile\n\tError en l\xEDnea: " + n +
           "\n\tCodigo: " + n + "\n";
}

std::string openFailureMessage(const std::string &path) {
    return "En metodo: ConfigFileParser::parseFile\n\tNo es posible abrir el fichero: " + path +
           "\n\tCodigo: -100\n";
}

// Every test gets its own directory for the files it parses.
class ConfigFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "config_test_XXXXXX";
        ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
        dir = pattern;
    }

    void TearDown() override {
        std::error_code ignored;
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(dir, ignored);
    }

    std::string write(const std::string &bytes, const std::string &name = "config.txt") {
        std::string path = (dir / name).string();
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return path;
    }

    // The message of the exception that parseFile throws, or NOTHING_THROWN
    // when it parses.
    static std::string parseMessage(ConfigFileParser &parser) {
        return thrownText([&] { parser.parseFile(); });
    }

    // Counts first: the lookups that follow would add what is missing.
    static void expectContents(ConfigFileParser &parser, const Variables &roots,
                               const std::vector<Section> &sections) {
        ASSERT_EQ(parser.getTotalRootVars(), roots.size());
        ASSERT_EQ(parser.getTotalSections(), sections.size());
        for (const auto &var : roots)
            EXPECT_EQ(parser.getValue(var.first), var.second) << "root " << var.first;
        for (const Section &section : sections) {
            EXPECT_EQ(parser.getTotalVarInSec(section.name), section.vars.size())
                << "section " << section.name;
            for (const auto &var : section.vars)
                EXPECT_EQ(parser.getValue(section.name, var.first), var.second)
                    << "section " << section.name << " variable " << var.first;
        }
        EXPECT_EQ(parser.getTotalRootVars(), roots.size());
        EXPECT_EQ(parser.getTotalSections(), sections.size());
    }

    std::filesystem::path dir;
};

// Every table below describes its cases in `what`.
template <class Case> std::string caseName(const testing::TestParamInfo<Case> &info) {
    return testCaseName(info.param.what);
}

// ---------------------------------------------------------------- valid files

struct ValidCase {
    const char *what;
    std::string text;
    Variables roots;
    std::vector<Section> sections;
};

const ValidCase VALID_CASES[] = {
    {"empty file", "", {}, {}},
    {"only a line break", "\n", {}, {}},
    {"comments and blank lines", "# c\n\n     \n   # indented\n#\n", {}, {}},
    {"compact and spaced assignment", "A=1\n   B   =   2   \n", {{"A", "1"}, {"B", "2"}}, {}},
    {"trailing comment", "A = 1 # note\nB = 2#x=y\n", {{"A", "1"}, {"B", "2"}}, {}},
    {"empty value and empty name", "A =\n = x\n", {{"A", ""}, {"", "x"}}, {}},
    {"value keeps inner blanks and its case",
     "Name = Mixed  Case\n",
     {{"Name", "Mixed  Case"}},
     {}},
    {"punctuation that is allowed", "K = a.b_c:d,e'\"]\n", {{"K", "a.b_c:d,e'\"]"}}, {}},
    {"tabs are content", "\tA = \tv\t \n", {{"\tA", "\tv\t"}}, {}},
    {"last assignment wins", "A = 1\nA = 2\n", {{"A", "2"}}, {}},
    {"last line without line break", "A = 1\nB = 2", {{"A", "1"}, {"B", "2"}}, {}},
    {"last line of blanks without line break", "A = 1\n   ", {{"A", "1"}}, {}},
    {"root variables precede the first header",
     "R = 1\n[S]\nX = 2\n",
     {{"R", "1"}},
     {{"S", {{"X", "2"}}}}},
    {"header forms",
     "[S] # comment\n[T]x\n  [ MY SEC ]  \n[a]b]\n[]\n",
     {},
     {{"S", {}}, {"T", {}}, {"MY SEC", {}}, {"a]b", {}}, {"", {}}}},
    {"repeated header starts the section over",
     "[S]\nA = 1\nB = 2\n[T]\nC = 3\n[S]\nD = 4\n",
     {},
     {{"S", {{"D", "4"}}}, {"T", {{"C", "3"}}}}},
    {"names keep their case", "[sec]\nName = Value\n", {}, {{"sec", {{"Name", "Value"}}}}},
    {"carriage returns are content",
     "A = 1\r\n[S]\r\nB = x\r\n",
     {{"A", "1\r"}},
     {{"S", {{"B", "x\r"}}}}},
    {"Latin-1, 0xFF and NUL bytes",
     "\xFF\xFF = \xE1\xF1\xFF\0x\n[se\xF1\x61l]\n"s,
     {{"\xFF\xFF", "\xE1\xF1\xFF\0x"s}},
     {{"se\xF1\x61l", {}}}},
};

void PrintTo(const ValidCase &c, std::ostream *os) {
    *os << c.what;
}

class ValidFileTest : public ConfigFileTest, public ::testing::WithParamInterface<ValidCase> {};

TEST_P(ValidFileTest, StoresRootVariablesAndSections) {
    const ValidCase &c = GetParam();
    ConfigFileParser parser(write(c.text));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    expectContents(parser, c.roots, c.sections);
}

INSTANTIATE_TEST_SUITE_P(Lines, ValidFileTest, ::testing::ValuesIn(VALID_CASES),
                         caseName<ValidCase>);

// ---------------------------------------------------------------- bad lines

struct BadCase {
    const char *what;
    std::string text;
    unsigned line;
};

const BadCase BAD_CASES[] = {
    {"no equals sign", "A\n", 1},
    {"equals sign only in the comment", "A # = 1\n", 1},
    {"negative number", "A = -5\n", 1},
    {"path", "P = /tmp/x\n", 1},
    {"second equals sign", "A = b = c\n", 1},
    {"invalid character in the name", "A+B = 1\n", 1},
    {"inverted exclamation mark", "A = \xA1hola\n", 1},
    {"inverted question mark", "A = \xBFqu\xE9\n", 1},
    {"header without closing bracket", "[S\n", 1},
    {"header whose comment holds a bracket", "[A] # see [B]\n", 1},
    {"line of a tab", "\t\n", 1},
    {"comment indented with a tab", "\t# c\n", 1},
    {"NUL bytes", "\0\0\0\n"s, 1},
    {"comment and blank lines are counted", "# c\n\nA = 1\n   \nB\n", 5},
    {"bad last line without line break", "A = 1\nB", 2},
    {"empty line of a CRLF file", "A = 1\r\n\r\nB = 2\r\n", 2},
    {"bad line after sections", "[S]\nA = 1\n[T]\nwrong\n", 4},
};

void PrintTo(const BadCase &c, std::ostream *os) {
    *os << c.what;
}

class BadLineTest : public ConfigFileTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadLineTest, ReportsTheLineNumberAsMessageAndCode) {
    const BadCase &c = GetParam();
    ConfigFileParser parser(write(c.text));
    EXPECT_EQ(parseMessage(parser), badLineMessage(c.line));
}

INSTANTIATE_TEST_SUITE_P(Lines, BadLineTest, ::testing::ValuesIn(BAD_CASES), caseName<BadCase>);

TEST_F(ConfigFileTest, EveryInvalidCharacterIsRejected) {
    const std::string invalid = "#@$%&!\xA1\xBF?+-*/<>=";
    ASSERT_EQ(invalid.size(), 16u);
    for (char c : invalid) {
        SCOPED_TRACE(std::string("character ") + c);
        ConfigFileParser header(write(std::string("[x") + c + "y]\n", "header.txt"));
        EXPECT_EQ(parseMessage(header), badLineMessage(1));
        if (c == '#')
            continue; // in an assignment it starts the trailing comment
        ConfigFileParser name(write(std::string("x") + c + "y = 1\n", "name.txt"));
        EXPECT_EQ(parseMessage(name), badLineMessage(1));
        ConfigFileParser value(write(std::string("A = x") + c + "y\n", "value.txt"));
        EXPECT_EQ(parseMessage(value), badLineMessage(1));
    }
}

TEST_F(ConfigFileTest, LinesBeforeABadLineStayStored) {
    ConfigFileParser parser(write("A = 1\n[S]\nB = 2\nbad\nC = 3\n"));
    EXPECT_EQ(parseMessage(parser), badLineMessage(4));
    expectContents(parser, {{"A", "1"}}, {{"S", {{"B", "2"}}}});
}

// Each parse numbers its own lines and starts with root variables, even when
// the parser has read a file with sections before.
TEST_F(ConfigFileTest, SecondParseCountsItsOwnLines) {
    ConfigFileParser parser(write("[S]\nA = 1\n", "first.txt"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    parser.setInputFile(write("R = 2\n[T]\nB = 3\n", "second.txt"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    expectContents(parser, {{"R", "2"}}, {{"S", {{"A", "1"}}}, {"T", {{"B", "3"}}}});
    parser.setInputFile(write("X = 4\nbad\n", "third.txt"));
    EXPECT_EQ(parseMessage(parser), badLineMessage(2));
    EXPECT_EQ(parser.getValue("X"), "4");
}

// ---------------------------------------------------------------- files that cannot be read

TEST_F(ConfigFileTest, MissingFileKeepsWhatWasStored) {
    ConfigFileParser parser(write("A = 1\n"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    std::string missing = (dir / "missing.txt").string();
    parser.setInputFile(missing);
    EXPECT_EQ(parseMessage(parser), openFailureMessage(missing));
    expectContents(parser, {{"A", "1"}}, {});
}

TEST_F(ConfigFileTest, EmptyFileNameCannotBeOpened) {
    ConfigFileParser parser;
    EXPECT_EQ(parseMessage(parser), openFailureMessage(""));
}

TEST_F(ConfigFileTest, DirectoryIsNotAConfigurationFile) {
    ConfigFileParser parser(dir.string());
    EXPECT_EQ(parseMessage(parser), openFailureMessage(dir.string()));
    expectContents(parser, {}, {});
}

TEST_F(ConfigFileTest, FileWithoutReadPermission) {
    std::string path = write("A = 1\n");
    std::filesystem::permissions(path, std::filesystem::perms::none);
    if (access(path.c_str(), R_OK) == 0)
        GTEST_SKIP() << "this user reads files without read permission";
    ConfigFileParser parser(path);
    EXPECT_EQ(parseMessage(parser), openFailureMessage(path));
}

// A file that opens but whose first read fails: the start of this process's
// memory is never mapped, so reading it gives an I/O error.
TEST_F(ConfigFileTest, ReadErrorAfterOpening) {
    const std::string path = "/proc/self/mem";
    if (!std::ifstream(path))
        GTEST_SKIP() << path << " cannot be opened here";
    ConfigFileParser parser(path);
    EXPECT_EQ(parseMessage(parser), openFailureMessage(path));
}

// ---------------------------------------------------------------- size

TEST_F(ConfigFileTest, MegabyteLinesParse) {
    const std::string::size_type mega = 1u << 20;
    const std::string blanks(mega, ' ');
    const std::string letters(mega, 'v');
    ConfigFileParser parser(write(blanks + "\n" + blanks + "K" + blanks + "=" + blanks + letters +
                                  blanks + "\n" + "[" + blanks + letters + blanks + "]\n"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    expectContents(parser, {{"K", letters}}, {{letters, {}}});
}

TEST_F(ConfigFileTest, HundredThousandLinesParse) {
    const unsigned lines = 100000;
    std::string text;
    for (unsigned i = 1; i < lines; ++i)
        text += "V" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    ConfigFileParser parser(write(text + "LAST = end"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    EXPECT_EQ(parser.getTotalRootVars(), lines);
    EXPECT_EQ(parser.getValue("V99999"), "99999");
    EXPECT_EQ(parser.getValue("LAST"), "end");

    ConfigFileParser bad(write(text + "bad", "bad.txt"));
    EXPECT_EQ(parseMessage(bad), badLineMessage(lines));
}

// ---------------------------------------------------------------- endless inputs

#if defined(__SANITIZE_ADDRESS__)
#define SENSOR_POLL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SENSOR_POLL_ASAN 1
#endif
#endif

const std::string::size_type LINE_LIMIT = 16u << 20;

// Feeds a FIFO from a child process: the text once, then, when endless, 'x'
// bytes until the reader goes away.
class FifoWriter {
public:
    FifoWriter(const std::string &path, const std::string &text, bool endless) {
        if (mkfifo(path.c_str(), 0600) != 0)
            return;
        pid = fork();
        if (pid != 0)
            return;
        int fd = open(path.c_str(), O_WRONLY);
        bool ok = fd >= 0 && write(fd, text.data(), text.size()) == ssize_t(text.size());
        const std::string more(1 << 16, 'x');
        while (ok && endless)
            ok = write(fd, more.data(), more.size()) > 0;
        _exit(0);
    }
    // Also ends a writer whose reader never came.
    ~FifoWriter() {
        if (pid <= 0)
            return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    bool started() const { return pid > 0; }

private:
    pid_t pid = -1;
};

// Parses in a child process whose address space may grow by at most 256 MiB
// (not under AddressSanitizer, which reserves far more up front), and returns
// the message of the parse (NOTHING_THROWN when it parses), or what went wrong
// instead.
std::string parseWithBoundedMemory(const std::string &path) {
    int canal[2];
    if (pipe(canal) != 0)
        return "no pipe";
    pid_t pid = fork();
    if (pid == 0) {
        close(canal[0]);
        std::string result;
        bool limited = true;
#ifndef SENSOR_POLL_ASAN
        unsigned long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                       (static_cast<rlim_t>(256) << 20);
        rlimit bound{limit, limit};
        if (setrlimit(RLIMIT_AS, &bound) != 0) {
            result = "no limit";
            limited = false;
        }
#endif
        if (limited) {
            try {
                result = thrownText([&] {
                    ConfigFileParser parser(path);
                    parser.parseFile();
                });
            } catch (std::exception &e) {
                result = e.what();
            }
        }
        ssize_t written = write(canal[1], result.data(), result.size());
        _exit(written == ssize_t(result.size()) ? 0 : 1);
    }
    close(canal[1]);
    std::string result;
    char buffer[4096];
    for (ssize_t n; (n = read(canal[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    close(canal[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "parse process failed: " + result;
    return result;
}

struct EndlessCase {
    const char *what;
    enum Source { DEVICE, FIFO, FILE } source;
    std::string text; // written to the FIFO or the file
    std::string message;
};

void PrintTo(const EndlessCase &c, std::ostream *os) {
    *os << c.what;
}

class EndlessInputTest : public ConfigFileTest,
                         public ::testing::WithParamInterface<EndlessCase> {};

// A line longer than 16 MiB is a bad line: the parse stops there, with its
// line number, instead of taking memory until allocation fails.
TEST_P(EndlessInputTest, LongLineIsABadLineAndMemoryStaysBounded) {
    const EndlessCase &c = GetParam();
    std::string path = "/dev/zero";
    std::unique_ptr<FifoWriter> writer;
    if (c.source == EndlessCase::FIFO) {
        path = (dir / "fifo").string();
        writer = std::make_unique<FifoWriter>(path, c.text, true);
        ASSERT_TRUE(writer->started());
    } else if (c.source == EndlessCase::FILE) {
        path = write(c.text);
    }
    EXPECT_EQ(parseWithBoundedMemory(path), c.message);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, EndlessInputTest,
    ::testing::Values(EndlessCase{"devZero", EndlessCase::DEVICE, "", badLineMessage(1)},
                      EndlessCase{"endlessFifo", EndlessCase::FIFO, "A = 1\n# note\n",
                                  badLineMessage(3)},
                      EndlessCase{"lineOneByteOverTheLimit", EndlessCase::FILE,
                                  "A = 1\nK = " + std::string(LINE_LIMIT - 3, 'v') + "\nB = 2\n",
                                  badLineMessage(2)},
                      EndlessCase{"lineAtTheLimit", EndlessCase::FILE,
                                  "A = 1\nK = " + std::string(LINE_LIMIT - 4, 'v') + "\nB = 2\n",
                                  NOTHING_THROWN}),
    [](const testing::TestParamInfo<EndlessCase> &info) { return std::string(info.param.what); });

TEST_F(ConfigFileTest, FifoParsesLikeAFile) {
    std::string path = (dir / "fifo").string();
    FifoWriter writer(path, "A = 1\n[S]\nB = 2", false);
    ASSERT_TRUE(writer.started());
    ConfigFileParser parser(path);
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    expectContents(parser, {{"A", "1"}}, {{"S", {{"B", "2"}}}});
}

// ---------------------------------------------------------------- trimming

struct TrimCase {
    std::string text;
    std::string left;
    std::string right;
};

const TrimCase TRIM_CASES[] = {
    {"", "", ""},
    {"    ", "", ""},
    {"  a b  ", "a b  ", "  a b"},
    {"\ta\t", "\ta\t", "\ta\t"},
    {" \t ", "\t ", " \t"},
    {"x", "x", "x"},
};

TEST(ConfigFileParserTrimTest, RemovesOnlyBlanks) {
    ConfigFileParser parser;
    for (const TrimCase &c : TRIM_CASES) {
        EXPECT_EQ(parser.leftTrim(c.text), c.left) << "[" << c.text << "]";
        EXPECT_EQ(parser.rightTrim(c.text), c.right) << "[" << c.text << "]";
    }
}

// ---------------------------------------------------------------- case modes

enum NameMode { SENSITIVE, INSENSITIVE };
enum ValueMode { OWN, UPPER, LOWER };

struct CaseModeCase {
    const char *what;
    NameMode names;
    ValueMode values;
    std::string text;
    const char *section; // nullptr: a root variable
    std::string variable;
    std::string expected;
};

const CaseModeCase CASE_MODE_CASES[] = {
    {"insensitive finds upper spelling", INSENSITIVE, OWN, "x = abc\n", nullptr, "X", "abc"},
    {"insensitive finds lower spelling", INSENSITIVE, OWN, "x = abc\n", nullptr, "x", "abc"},
    {"values to upper case", INSENSITIVE, UPPER, "x = abc\n", nullptr, "x", "ABC"},
    {"values to lower case", INSENSITIVE, LOWER, "x = AbC\n", nullptr, "X", "abc"},
    {"sensitive misses other spelling", SENSITIVE, OWN, "X = 1\n", nullptr, "x", ""},
    {"only ASCII letters change", SENSITIVE, UPPER, "X = m\xE9s\n", nullptr, "X", "M\xE9S"},
    {"insensitive section and variable", INSENSITIVE, OWN, "[sec]\nName = Value\n", "Sec", "nAME",
     "Value"},
    {"section value to lower case", SENSITIVE, LOWER, "[S]\nN = VaL\n", "S", "N", "val"},
};

void PrintTo(const CaseModeCase &c, std::ostream *os) {
    *os << c.what;
}

class CaseModeTest : public ConfigFileTest, public ::testing::WithParamInterface<CaseModeCase> {
protected:
    static void applyModes(ConfigFileParser &parser, const CaseModeCase &c) {
        if (c.names == INSENSITIVE)
            parser.unsetCaseSensitive();
        if (c.values == UPPER)
            parser.setVar2Upper();
        else if (c.values == LOWER)
            parser.setVar2Lower();
    }
};

TEST_P(CaseModeTest, LookupAppliesTheModes) {
    const CaseModeCase &c = GetParam();
    ConfigFileParser parser(write(c.text));
    applyModes(parser, c);
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    if (c.section == nullptr)
        EXPECT_EQ(parser.getValue(c.variable), c.expected);
    else
        EXPECT_EQ(parser.getValue(c.section, c.variable), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Modes, CaseModeTest, ::testing::ValuesIn(CASE_MODE_CASES),
                         caseName<CaseModeCase>);

TEST_F(ConfigFileTest, InsensitiveNamesAreStoredInUpperCase) {
    ConfigFileParser parser(write("root = a\n[sec]\nName = Value\n"));
    parser.unsetCaseSensitive();
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    parser.setCaseSensitive();
    expectContents(parser, {{"ROOT", "a"}}, {{"SEC", {{"NAME", "Value"}}}});
}

// Stored names are not revisited: a mode changed after the parse only
// changes how the names asked for are treated.
TEST_F(ConfigFileTest, ModeChangedAfterParseAffectsOnlyLookups) {
    ConfigFileParser parser(write("abc = 1\n"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    parser.unsetCaseSensitive();
    EXPECT_EQ(parser.getValue("abc"), "");
    parser.setCaseSensitive();
    EXPECT_EQ(parser.getValue("abc"), "1");
    parser.setVar2Upper();
    parser.setOwnCase();
    EXPECT_EQ(parser.getValue("ABC"), "");
}

// ---------------------------------------------------------------- lookups

TEST_F(ConfigFileTest, KeyValueIsTheRootValue) {
    ConfigFileParser parser(write("X = 3\n[S]\nY = 4\n"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    I_ConfigTree &tree = parser;
    EXPECT_EQ(tree.getKeyValue("X"), "3");
    EXPECT_EQ(parser.getValue("X"), "3");
    EXPECT_EQ(tree.getKeyValue("Y"), "");
    EXPECT_EQ(parser.getTotalRootVars(), 2u);
}

TEST_F(ConfigFileTest, AbsentRootNameIsAddedEmpty) {
    ConfigFileParser parser(write("X = 3\n"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    EXPECT_EQ(parser.getValue("absent"), "");
    EXPECT_EQ(parser.getTotalRootVars(), 2u);
    EXPECT_EQ(parser.getValue("absent"), "");
    EXPECT_EQ(parser.getTotalRootVars(), 2u);
}

TEST_F(ConfigFileTest, AbsentSectionNamesTheCallersSpelling) {
    ConfigFileParser parser(write("[S]\nA = 1\n"));
    parser.unsetCaseSensitive();
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    EXPECT_EQ(thrownText([&] { parser.getValue("nope", "var"); }),
              "En metodo: ConfigFileParser::getValue\n"
              "\tNo se localiza la variable: var en la seccion: nope\n"
              "\tCodigo: 100\n");
    EXPECT_EQ(parser.getTotalSections(), 1u);
}

TEST_F(ConfigFileTest, AbsentVariableNamesTheAnalyzedName) {
    ConfigFileParser parser(write("[S]\nA = 1\n"));
    parser.unsetCaseSensitive();
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    EXPECT_EQ(thrownText([&] { parser.getValue("s", "b"); }),
              "En metodo: ConfigFileSection::getVarValue\n"
              "\tNo se localiza la variable: B\n"
              "\tCodigo: 100\n");
    EXPECT_EQ(parser.getTotalVarInSec("S"), 1u);
}

TEST_F(ConfigFileTest, CountingAnAbsentSectionAddsItEmpty) {
    ConfigFileParser parser(write("[sec]\nA = 1\n"));
    parser.unsetCaseSensitive();
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    // The count takes the name as given, without case analysis.
    EXPECT_EQ(parser.getTotalVarInSec("SEC"), 1u);
    EXPECT_EQ(parser.getTotalVarInSec("sec"), 0u);
    EXPECT_EQ(parser.getTotalSections(), 2u);
    parser.setCaseSensitive();
    EXPECT_EQ(thrownText([&] { parser.getValue("sec", "A"); }),
              "En metodo: ConfigFileSection::getVarValue\n"
              "\tNo se localiza la variable: A\n"
              "\tCodigo: 100\n");
}

TEST_F(ConfigFileTest, WritingIsNotAvailable) {
    ConfigFileParser parser(write("[S]\nA = 1\n"));
    ASSERT_EQ(parseMessage(parser), NOTHING_THROWN);
    EXPECT_EQ(
        thrownText([&] { parser.setValue("S", "A", "2"); }),
        "En metodo: ConfigFileParser::setValue\n\tM\xE9todo sin implementar\n\tCodigo: 100\n");
    EXPECT_EQ(
        thrownText([&] { parser.saveFile("out.txt"); }),
        "En metodo: ConfigFileParser::saveFile\n\tM\xE9todo sin implementar\n\tCodigo: 100\n");
    EXPECT_EQ(parser.getValue("S", "A"), "1");
}

// ---------------------------------------------------------------- trace lines

class ParserTraceTest : public ConfigFileTest {
protected:
    void SetUp() override {
        ConfigFileTest::SetUp();
        savedLevel = TesmarZEB::logger().getLevel();
        TesmarZEB::logger().setLevel(Logger::LOG_LEVEL_DEBUG);
        TesmarZEB::logger().hideTime();
    }
    void TearDown() override {
        TesmarZEB::logger().showTime();
        TesmarZEB::logger().setLevel(savedLevel);
        ConfigFileTest::TearDown();
    }
    Logger::LOG_LEVELS savedLevel = Logger::LOG_LEVEL_WARN;
};

TEST_F(ParserTraceTest, ParseWritesItsTraceLines) {
    std::string path = write("A = 1\n[S]\n");
    testing::internal::CaptureStderr();
    {
        ConfigFileParser parser(path);
        parser.parseFile();
    }
    const std::string p = "__DEFAULT_LOGGER__ - ";
    const std::string info = "[INFO] " + p;
    const std::string debug = "[DEBUG] " + p;
    const std::string parseLine = info + "ConfigFileParser: Entramos en parseLine\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              info + "Creamos un objeto ConfigFileParser\n" + info +
                  "ConfigFileParser: Entramos en parseFile\n" + debug +
                  "ConfigFileParser: Leida l\xEDnea: A = 1\n" + parseLine + debug +
                  "ConfigFileParser: Es una variable: A\n" + debug +
                  "ConfigFileParser: vamos a agnadir: A, 1\n" + debug +
                  "ConfigFileParser: agnadida una RootVar\n" + debug +
                  "ConfigFileParser: Leida l\xEDnea: [S]\n" + parseLine + debug +
                  "ConfigFileParser: Es una secci\xF3n: S\n" + debug +
                  "ConfigFileParser: Leida l\xEDnea: \n" + parseLine + info +
                  "ConfigFileParser: Salimos en parseFile\n" + info +
                  "Destruimos un objeto ConfigFileParser\n");
}

TEST_F(ParserTraceTest, BadLineEndsTheTraceWithoutExit) {
    std::string path = write("bad\n");
    ConfigFileParser parser(path);
    testing::internal::CaptureStderr();
    EXPECT_EQ(parseMessage(parser), badLineMessage(1));
    std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_EQ(trace.find("Salimos"), std::string::npos) << trace;
    EXPECT_NE(trace.find("Leida l\xEDnea: bad\n"), std::string::npos) << trace;
}

} // namespace
