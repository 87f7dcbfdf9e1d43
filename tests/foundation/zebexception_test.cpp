#include "foundation/zebexception.h"

#include <gtest/gtest.h>

#include <string>

using TesmarZEB::ZEBException;

namespace {

const char *const MARCA = "**** LISTA MUY LARGA. MENSAJE TRUNCADO ****\n";

// Counts the entries of a rendering by their first lines.
int cuentaOcurrencias(const std::string &texto, const std::string &trozo) {
    int n = 0;
    for (std::string::size_type p = texto.find(trozo); p != std::string::npos;
         p = texto.find(trozo, p + 1))
        ++n;
    return n;
}

TEST(ZEBExceptionTest, RendersEntryWithMethodMessageAndCode) {
    ZEBException e("NString::convert2Int", "No se puede convertir a entero: x", -100);
    EXPECT_EQ("En metodo: NString::convert2Int\n"
              "\tNo se puede convertir a entero: x\n"
              "\tCodigo: -100\n",
              e.getMensaje());
}

TEST(ZEBExceptionTest, MessageOnlyConstructorHasNoMethodNorCodeLine) {
    ZEBException e("algo fue mal");
    EXPECT_EQ("algo fue mal\n", e.getMensaje());
}

TEST(ZEBExceptionTest, EmptyEntryAndCodeZero) {
    ZEBException vacia("", "", 0);
    EXPECT_EQ("*** MENSAJE VACIO ***\n", vacia.getMensaje());
    ZEBException soloCodigo("", "", 7);
    EXPECT_EQ("*** MENSAJE VACIO ***\n\tCodigo: 7\n", soloCodigo.getMensaje());
}

TEST(ZEBExceptionTest, NewestEntryFirstAndEachAppendForm) {
    ZEBException e("A::a", "primero", 1);
    e.append("B::b", "segundo", 2);
    e.append("C::c", "tercero");
    e.append("D::d");
    EXPECT_EQ("En metodo: D::d\n"
              "En metodo: C::c\n\ttercero\n"
              "En metodo: B::b\n\tsegundo\n\tCodigo: 2\n"
              "En metodo: A::a\n\tprimero\n\tCodigo: 1\n",
              e.getMensaje());
}

TEST(ZEBExceptionTest, ListKeeps299EntriesThenTheMarker) {
    ZEBException e("M::m", "entrada", 5);
    for (int i = 0; i < 297; ++i)
        e.append("M::m", "entrada", 5);
    ASSERT_EQ(298, cuentaOcurrencias(e.getMensaje(), "En metodo: M::m\n"));
    EXPECT_EQ(std::string::npos, e.getMensaje().find(MARCA));

    e.append("M::m", "entrada", 5); // slot 298, the last one for callers
    EXPECT_EQ(299, cuentaOcurrencias(e.getMensaje(), "En metodo: M::m\n"));
    EXPECT_EQ(std::string::npos, e.getMensaje().find(MARCA));

    e.append("X::x", "perdida", 9); // becomes the marker, without code
    std::string texto = e.getMensaje();
    EXPECT_EQ(0, texto.find(MARCA)) << "the marker is the newest entry";
    EXPECT_EQ(std::string::npos, texto.find("X::x"));
    EXPECT_EQ(299, cuentaOcurrencias(texto, "\tCodigo: 5\n"));

    for (int i = 0; i < 10; ++i) {
        e.append("Y::y", "mas", 3);
        e.append("Y::y", "mas");
        e.append("Y::y");
    }
    EXPECT_EQ(texto, e.getMensaje());
}

TEST(ZEBExceptionTest, CopiesCarryTheWholeList) {
    ZEBException e("A::a", "uno", 1);
    e.append("B::b");
    ZEBException copia(e);
    e.append("C::c");
    EXPECT_EQ("En metodo: B::b\nEn metodo: A::a\n\tuno\n\tCodigo: 1\n", copia.getMensaje());
    try {
        throw copia;
    } catch (ZEBException &capturada) {
        EXPECT_EQ(copia.getMensaje(), capturada.getMensaje());
    }
}

} // namespace
