#include "foundation/nstring.h"
#include "foundation/zebexception.h"
#include "tests/support/casename.h"
#include "tests/support/testhelpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>

using TesmarZEB::NString;
using TesmarZEB::ZEBException;

namespace {

TEST(NStringTest, AppendsFormattedValuesOfEveryType) {
    EXPECT_EQ("-5", NString().nAppend("%d", -5));
    EXPECT_EQ("0XFF", NString().nAppend("%#X", 255));
    EXPECT_EQ("0", NString().nAppend("%#X", 0));
    EXPECT_EQ("-1", NString().nAppend("%d", static_cast<char>(-1))) << "char is sign-extended";
    EXPECT_EQ("23.500000", NString().nAppend("%f", 23.5f));
    EXPECT_EQ("0.000244", NString().nAppend("%f", 0.000244));
    // long and unsigned long are 32-bit values on the controller, whatever
    // this build's width.
    EXPECT_EQ("-7", NString().nAppend("%i", -7L));
    EXPECT_EQ("0XFFFFFFFF", NString().nAppend("%#X", 0xFFFFFFFFUL));
    EXPECT_EQ("-2147483648", NString().nAppend("%i", 2147483648UL));
}

TEST(NStringTest, ChainsAppends) {
    NString texto("valor: ");
    texto.nAppend("%d", 3).sAppend(" de ").nAppend("%i", 4);
    EXPECT_EQ("valor: 3 de 4", texto);
}

TEST(NStringTest, FormattedTextIsCutAt39Characters) {
    char completo[400];
    std::snprintf(completo, sizeof completo, "%f", 1e60);
    ASSERT_GT(std::string(completo).size(), 39u);
    NString texto("a");
    texto.nAppend("%f", 1e60);
    EXPECT_EQ("a" + std::string(completo, 39), texto);
}

struct Conversion {
    const char *nombre;
    const char *texto;
    bool valida;
    long long esperado;
};

class ConvertIntTest : public ::testing::TestWithParam<Conversion> {};

TEST_P(ConvertIntTest, ReadsLeadingDecimalInt32) {
    const Conversion &c = GetParam();
    NString texto(c.texto);
    if (c.valida) {
        EXPECT_EQ(c.esperado, texto.convert2Int());
    } else {
        EXPECT_EQ(std::string("En metodo: NString::convert2Int\n\tNo se puede convertir a "
                              "entero: ") +
                      c.texto + "\n\tCodigo: -100\n",
                  thrownText([&] { texto.convert2Int(); }));
    }
    EXPECT_EQ(c.texto, texto) << "the text is left unchanged";
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ConvertIntTest,
    ::testing::Values(Conversion{"plain", "12", true, 12},
                      Conversion{"trailing letters ignored", "12abc", true, 12},
                      Conversion{"leading blank skipped", " 7", true, 7},
                      Conversion{"negative", "-5", true, -5},
                      Conversion{"hex prefix reads as 0", "0x10", true, 0},
                      Conversion{"largest int32", "2147483647", true, 2147483647},
                      Conversion{"smallest int32", "-2147483648", true, -2147483648LL},
                      Conversion{"empty", "", false, 0}, Conversion{"only blanks", "   ", false, 0},
                      Conversion{"letters", "abc", false, 0},
                      Conversion{"above int32", "2147483648", false, 0},
                      Conversion{"below int32", "-2147483649", false, 0}),
    ByName());

// The conversion must agree with the standard extraction into a 32-bit int
// on every kind of text, valid or not.
TEST(NStringTest, ConvertIntAgreesWithTheStandardExtraction) {
    const char *const textos[] = {"0",
                                  "+7",
                                  "-0",
                                  "007",
                                  "\t\n 42",
                                  "\v\f\r-3",
                                  "+",
                                  "-",
                                  "+-1",
                                  "- 1",
                                  "1 2",
                                  "12.5",
                                  "1e3",
                                  "0x1F",
                                  "\2405",
                                  "2147483647",
                                  "2147483648",
                                  "-2147483648",
                                  "-2147483649",
                                  "99999999999",
                                  "000000000000000000000000001",
                                  "4294967296",
                                  "-99999999999999999999999",
                                  "\0017",
                                  "9\0001"};
    for (const char *texto : textos) {
        std::istringstream estandar{std::string(texto)};
        std::int32_t esperado = 0;
        estandar >> esperado;
        SCOPED_TRACE(texto);
        if (estandar.fail()) {
            EXPECT_THROW(NString(texto).convert2Int(), ZEBException);
        } else {
            EXPECT_EQ(esperado, NString(texto).convert2Int());
        }
    }
}

TEST(NStringTest, ConvertULongIs32BitOnEveryBuild) {
    EXPECT_EQ(4294967295UL, NString("4294967295").convert2ULong());
    EXPECT_EQ(100UL, NString("100 ciclos").convert2ULong());
    for (const char *mala : {"4294967296", "", "x1"}) {
        SCOPED_TRACE(mala);
        EXPECT_EQ(std::string("En metodo: NString::convert2ULong\n\tNo se puede convertir a "
                              "ulong: ") +
                      mala + "\n\tCodigo: -100\n",
                  thrownText([&] { NString(mala).convert2ULong(); }));
    }
}

TEST(NStringTest, ConvertDouble) {
    EXPECT_DOUBLE_EQ(350.0, NString("3.5e2").convert2Double());
    EXPECT_DOUBLE_EQ(-0.25, NString(" -0.25V").convert2Double());
    EXPECT_EQ("En metodo: NString::convert2Double\n\tNo se puede convertir a double: "
              "volt\n\tCodigo: -100\n",
              thrownText([] { NString("volt").convert2Double(); }));
}

} // namespace
