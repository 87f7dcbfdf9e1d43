#include "config/configfilesection.h"
#include "foundation/zebexception.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using TesmarZEB::ConfigFileSection;

std::string messageOf(ConfigFileSection &section, const std::string &name) {
    return thrownText([&] { section.getVarValue(name); });
}

TEST(ConfigFileSectionTest, NamedAndUnnamedConstruction) {
    ConfigFileSection unnamed;
    ConfigFileSection named("S 1");
    EXPECT_EQ(unnamed.getSectionName(), "");
    EXPECT_EQ(named.getSectionName(), "S 1");
    EXPECT_EQ(named.getTotalVar(), 0u);
    named.setSectionName("T");
    EXPECT_EQ(named.getSectionName(), "T");
}

TEST(ConfigFileSectionTest, LaterValueReplacesEarlierOne) {
    ConfigFileSection section("S");
    section.addVar("A", "1");
    section.addVar("B", "2");
    section.addVar("A", "3");
    EXPECT_EQ(section.getTotalVar(), 2u);
    EXPECT_EQ(section.getVarValue("A"), "3");
    EXPECT_EQ(section.getVarValue("B"), "2");
}

TEST(ConfigFileSectionTest, NamesCompareByteForByte) {
    ConfigFileSection section("S");
    section.addVar("Name", "v");
    EXPECT_EQ(messageOf(section, "NAME"), "En metodo: ConfigFileSection::getVarValue\n"
                                          "\tNo se localiza la variable: NAME\n"
                                          "\tCodigo: 100\n");
    EXPECT_EQ(section.getTotalVar(), 1u);
}

TEST(ConfigFileSectionTest, DeleteRemovesOnlyAPresentName) {
    ConfigFileSection section("S");
    section.addVar("A", "1");
    section.addVar("B", "2");
    section.delVar("absent");
    EXPECT_EQ(section.getTotalVar(), 2u);
    section.delVar("A");
    EXPECT_EQ(section.getTotalVar(), 1u);
    EXPECT_NE(messageOf(section, "A"), NOTHING_THROWN);
    EXPECT_EQ(section.getVarValue("B"), "2");
}

} // namespace
