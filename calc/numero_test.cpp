// Reading numbers from box texts and showing numbers as text.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "calc/calculo.h"
#include "calc/numero.h"

namespace bolmira {
namespace {

const double inf = std::numeric_limits<double>::infinity();

struct Lectura {
  std::string texto;
  double valor;
};

TEST(LeerNumero, Decimales) {
  const Lectura casos[] = {
      {"", 0},
      {"0", 0},
      {"107", 107},
      {"12abc", 12},
      {"abc12", 0},
      {"$500", 0},
      {"1,5", 1},
      {"1.000.000", 1},
      {".5", 0.5},
      {"5.", 5},
      {"-5", -5},
      {"1.5E2", 150},
      {"1 2", 12},
      {" \t7\n5 ", 75},
      {"- 5", -5},
      {"+5", 5},
      {"--5", 0},
      {"+-5", 0},
      {"-", 0},
      {".", 0},
      {"-.5", -0.5},
      {"0.1", 0.1},
      {"007", 7},
      {"1.5e2", 150},
      {"1.5D2", 150},
      {"1.5d-2", 0.015},
      {"2E+3", 2000},
      {"1E", 1},
      {"1E+", 1},
      {"1E-x", 1},
      {"1.5E2.5", 150},
      {"E5", 0},
      {"1..5", 1},
      {"1\r5", 1},
      {"1\u00a05", 1},
      {"١٢", 0},
      {"12€", 12},
      {"0.30000000000000004", 0.30000000000000004},
      {"123456789012345678901234567890", 123456789012345678901234567890.0},
      {"0.000000000000000000001", 1e-21},
      // Just past the midpoint of 1 and the next double: only the 57th
      // significant digit decides that it rounds up.
      {"1.00000000000000011102230246251565404236316680908203125001", 1.0000000000000002},
      {"1.00000000000000011102230246251565404236316680908203125", 1.0},  // the midpoint: to even
  };
  for (const Lectura& c : casos) EXPECT_EQ(leer_numero(c.texto), c.valor) << "[" << c.texto << "]";
}

TEST(LeerNumero, HexadecimalYOctal) {
  const Lectura casos[] = {
      {"&HFF", 255},
      {"&hff", 255},
      {"&HfF", 255},
      {"&H", 0},
      {"&HFFG7", 255},
      {"&HFFFF", 65535},
      {"&HFFFFFFFF", 4294967295.0},
      {"&H 1 0", 16},
      {"&O17", 15},
      {"&o17", 15},
      {"&O8", 0},
      {"&O", 0},
      {"&O178", 15},
      {"&17", 0},
      {"-&HFF", 0},
      {"&H0000000000000000000001", 1},
      {"&H1FFFFFFFFFFFFF", 9007199254740991.0},  // 2^53 - 1, exact
      {"&H20000000000001", 9007199254740992.0},  // 2^53 + 1 rounds to even
      {"&O1777777777777777777777", 18446744073709551615.0},
      {"&H" + std::string(256, 'F'), inf},
      {"&O" + std::string(400, '7'), inf},
      {"&H1" + std::string(255, '0'), std::ldexp(1.0, 1020)},
  };
  for (const Lectura& c : casos) EXPECT_EQ(leer_numero(c.texto), c.valor) << "[" << c.texto << "]";
}

TEST(LeerNumero, FueraDeRango) {
  const Lectura casos[] = {
      {"1E400", inf},
      {"-1E400", -inf},
      {"1E-400", 0},
      {"1.7976931348623157E308", std::numeric_limits<double>::max()},
      {"1.8E308", inf},
      {"4.9E-324", std::numeric_limits<double>::denorm_min()},
      {"1E99999999999999999999999999", inf},
      {"1E-99999999999999999999999999", 0},
      {std::string(400, '9'), inf},
      {"0." + std::string(400, '0') + "1", 0},
      {"0." + std::string(400, '0') + "1E420", 1e19},
      {std::string(500, '0') + "1E-5", 1e-5},
  };
  for (const Lectura& c : casos) EXPECT_EQ(leer_numero(c.texto), c.valor) << c.texto.substr(0, 40);
  EXPECT_TRUE(std::signbit(leer_numero("-1E-400")));
}

// Past the digits a double needs, a far digit still decides a tie.
TEST(LeerNumero, CifrasLargasRedondeanBien) {
  const Lectura casos[] = {
      {"9007199254740993", 9007199254740992.0},  // 2^53 + 1: halfway, to even
      {"9007199254740993." + std::string(1000, '0') + "1", 9007199254740994.0},
      {"9007199254740993" + std::string(1000, '0') + "1E-1001", 9007199254740994.0},
      {"9007199254740993" + std::string(1000, '0') + "E-1000", 9007199254740992.0},
      {"1" + std::string(900, '0') + "E-900", 1.0},
      {std::string(900, '0') + "5", 5.0},
      {"0." + std::string(900, '0') + "1E901", 1.0},
      {"&H" + std::string(900, '0') + "1F", 31.0},
      {"&H1" + std::string(300, '0'), inf},
  };
  for (const Lectura& c : casos) EXPECT_EQ(leer_numero(c.texto), c.valor) << c.texto.substr(0, 30);
}

TEST(LeerNumero, TextosDeUnMegabyte) {
  // A megabyte in a box neither crashes nor loses the number.
  const std::string casos[] = {
      std::string(1 << 20, '7'),
      "0." + std::string(1 << 20, '3'),
      "&H" + std::string(1 << 20, 'a'),
      "&O" + std::string(1 << 20, '5'),
      "1" + std::string(1 << 20, ' ') + "2",
      std::string(1 << 20, ' '),
      "5E" + std::string(1 << 20, '9'),
  };
  for (const std::string& texto : casos) {
    double v = leer_numero(texto);
    EXPECT_FALSE(std::isnan(v));
  }
  EXPECT_EQ(leer_numero("0." + std::string(1 << 20, '3')), 1.0 / 3);
  EXPECT_EQ(leer_numero("1" + std::string(1 << 20, ' ') + "2"), 12);
}

struct Escritura {
  double valor;
  const char* punto;
  const char* coma;
};

TEST(TextoNumero, FormatoGeneral) {
  const Escritura casos[] = {
      {107, "107", "107"},
      {0.5, "0.5", "0,5"},
      {-0.5, "-0.5", "-0,5"},
      {0.1 + 0.2, "0.3", "0,3"},
      {1.07, "1.07", "1,07"},
      {0, "0", "0"},
      {-0.0, "0", "0"},
      {-94, "-94", "-94"},
      {100.0 / 3, "33.3333333333333", "33,3333333333333"},
      {2.0 / 3, "0.666666666666667", "0,666666666666667"},
      {1234567.5, "1234567.5", "1234567,5"},
      {999999999999999.0, "999999999999999", "999999999999999"},
      {1e15, "1E+15", "1E+15"},
      {1.5e20, "1.5E+20", "1,5E+20"},
      {0.0001, "0.0001", "0,0001"},
      {0.00001, "1E-05", "1E-05"},
      {-1.5e-7, "-1.5E-07", "-1,5E-07"},
      {1e100, "1E+100", "1E+100"},
      {std::numeric_limits<double>::max(), "1.79769313486232E+308", "1,79769313486232E+308"},
      {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324", "4,94065645841247E-324"},
      {9999999999999995.0, "1E+16", "1E+16"},
      {0.99999999999999999, "1", "1"},
      {inf, "∞", "∞"},
      {-inf, "-∞", "-∞"},
      {std::nan(""), "?", "?"},
      {-std::nan(""), "?", "?"},
  };
  for (const Escritura& c : casos) {
    EXPECT_EQ(texto_numero(c.valor, '.'), c.punto) << c.valor;
    EXPECT_EQ(texto_numero(c.valor, ','), c.coma) << c.valor;
  }
}

TEST(TextoNumero, LoMostradoSeLeeDeNuevo) {
  // With a period, a shown number reads back to itself rounded to 15 digits.
  const double valores[] = {1.07, 1.0 / 3, 123.456, -7.6, 1e-5, 3.14159e200, 1e15 + 1};
  for (double v : valores) {
    std::string texto = texto_numero(v, '.');
    EXPECT_EQ(texto_numero(leer_numero(texto), '.'), texto);
  }
  // With a comma, only the whole part reads back.
  EXPECT_EQ(leer_numero(texto_numero(1.07, ',')), 1);
}

// Run with BOLMIRA_SEPARADOR_ESPERADO and a locale environment set (see the
// CMake list): the separator follows LC_ALL, then LC_NUMERIC, then LANG.
TEST(SeparadorUsuario, SigueElEntorno) {
  const char* esperado = std::getenv("BOLMIRA_SEPARADOR_ESPERADO");
  if (!esperado) GTEST_SKIP() << "needs a locale environment";
  EXPECT_EQ(separador_decimal(), esperado[0]);
  EXPECT_EQ(texto_numero(0.5), std::string("0") + esperado[0] + "5");
  auto o = calcular_oferta({"Div. 1ª", "A", "1", "2", "", "", ""});
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->pago, std::string("1") + esperado[0] + "07");
}

}  // namespace
}  // namespace bolmira
