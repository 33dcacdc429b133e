// The rule table and the offer formula, against figures worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "calc/calculo.h"
#include "calc/tarifas.h"

namespace bolmira {
namespace {

// The boxes are chosen so that a row shows its rule's figures. With a salary from 1000 to 3000,
// each percent adds 20: 7 percent gives 1000 + 140 = 1140. The length is 2 plus the rule's extra,
// so "3" means one more.
struct CasoRegla {
  const char* division;
  const char* categoria;
  const char* pago;      // bonus between 0 and 100: the percentage itself
  const char* salario;   // salary between 1000 and 3000
  const char* duracion;  // length minimum 2
};

// Every rule, with the offer for fixed boxes written out by hand.
const CasoRegla reglas[] = {
    {"Div. 1ª", "A", "7", "1140", "3"},  {"Div. 1ª", "B", "5", "1100", "3"},
    {"Div. 1ª", "C", "3", "1060", "3"},  {"Div. 2ª", "A", "12", "1240", "3"},
    {"Div. 2ª", "B", "10", "1200", "3"}, {"Div. 2ª", "C", "8", "1160", "3"},
    {"Div. 3ª", "A", "17", "1340", "4"}, {"Div. 3ª", "B", "15", "1300", "4"},
    {"Div. 3ª", "C", "13", "1260", "3"}, {"Div. 4ª", "A", "22", "1440", "5"},
    {"Div. 4ª", "B", "20", "1400", "5"}, {"Div. 4ª", "C", "18", "1360", "4"},
    {"Div. 5ª", "B", "27", "1540", "5"}, {"Div. 5ª", "C", "25", "1500", "5"},
    {"Div. 5ª", "D", "23", "1460", "5"}, {"Div. 6ª", "B", "32", "1640", "6"},
    {"Div. 6ª", "C", "30", "1600", "6"}, {"Div. 6ª", "D", "28", "1560", "6"},
    {"Div. 7ª", "C", "37", "1740", "6"}, {"Div. 7ª", "D", "35", "1700", "6"},
    {"Div. 7ª", "E", "33", "1660", "6"}, {"Div. 8ª", "C", "42", "1840", "7"},
    {"Div. 8ª", "D", "40", "1800", "7"}, {"Div. 8ª", "E", "38", "1760", "7"},
    {"Div. 9ª", "C", "47", "1940", "7"}, {"Div. 9ª", "D", "45", "1900", "7"},
    {"Div. 9ª", "E", "43", "1860", "7"},
};

TEST(Tarifas, CadaReglaDaSuOferta) {
  for (const CasoRegla& c : reglas) {
    SCOPED_TRACE(std::string(c.division) + " " + c.categoria);
    auto o = calcular_oferta({c.division, c.categoria, "0", "100", "1000", "3000", "2"}, '.');
    // ASSERT leaves the test at the first row without an offer, since the lines below read through
    // the optional.
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->pago, c.pago);
    EXPECT_EQ(o->salario, c.salario);
    EXPECT_EQ(o->duracion, c.duracion);
  }
}

TEST(Tarifas, CadaDivisionOfreceTresCategoriasEnOrden) {
  using V = std::vector<std::string_view>;
  // The vectors are compared element by element, so a changed order fails as well as a missing or
  // extra category.
  const V abc{"A", "B", "C"}, bcd{"B", "C", "D"}, cde{"C", "D", "E"};
  const V esperado[9] = {abc, abc, abc, abc, bcd, bcd, cde, cde, cde};
  // esperado is indexed by the position in divisiones, so both must keep the same order, and a
  // tenth division would need a tenth entry here.
  for (size_t i = 0; i < divisiones.size(); ++i)
    EXPECT_EQ(categorias_de(divisiones[i]), esperado[i]) << divisiones[i];
  EXPECT_TRUE(categorias_de("").empty());
  // A plain "a" in place of the ordinal sign, and below a small "d": the texts must match byte for
  // byte, and an unknown division gives an empty list.
  EXPECT_TRUE(categorias_de("Div. 1a").empty());
  EXPECT_TRUE(categorias_de("div. 1ª").empty());
  EXPECT_EQ(divisiones[0], "Div. 1\u00aa");  // the feminine ordinal sign itself
}

// The boxes in e follow the order of entrada: division, category, bonus minimum and maximum,
// salary minimum and maximum, length. In "texto libre", "1 0 0" loses its spaces and reads as 100,
// while "2OO" is written with letters and stops at 2, so 7 percent of the way is 100 - 6.86 =
// 93.14. "$5" has no leading digit and reads as 0, which leaves a length of 1.
struct CasoOferta {
  const char* nombre;
  entrada e;
  const char* pago;
  const char* salario;
  const char* duracion;
};

// clang-format off
const CasoOferta ofertas[] = {
    {"cajas vacias", {"Div. 1ª", "A", "", "", "", "", ""}, "0", "0", "1"},
    {"ejemplo de division 2", {"Div. 2ª", "B", "100", "200", "50", "80", "2"}, "110", "53", "3"},
    {"pago de 1A", {"Div. 1ª", "A", "100", "200", "", "", ""}, "107", "0", "1"},
    {"salario de 9E", {"Div. 9ª", "E", "", "", "100", "200", "2"}, "0", "143", "7"},
    {"3C suma uno", {"Div. 3ª", "C", "", "", "", "", "2"}, "0", "0", "3"},
    {"minimo sobre maximo", {"Div. 1ª", "A", "200", "100", "200", "100", ""}, "193", "193", "1"},
    {"uno coma cero siete", {"Div. 1ª", "A", "1", "2", "", "", ""}, "1.07", "0", "1"},
    {"negativos", {"Div. 2ª", "A", "-100", "-50", "-10", "10", "-3"}, "-94", "-7.6", "-2"},
    {"duracion fraccionaria", {"Div. 1ª", "A", "", "", "", "", "1.5"}, "0", "0", "2.5"},
    {"texto libre", {"Div. 1ª", "A", "1 0 0", "2OO", "abc", "12abc", "$5"}, "93.14", "0.84", "1"},
    // Beyond the range of a double: readable texts, never "inf" or "nan".
    {"maximo desbordado", {"Div. 1ª", "A", "0", "1E400", "", "", "1E400"}, "∞", "0", "∞"},
    {"minimo desbordado negativo", {"Div. 1ª", "A", "-1E400", "0", "", "", "-1E400"}, "-∞", "0", "-∞"},
    {"ambos extremos", {"Div. 1ª", "A", "-1E400", "1E400", "", "", ""}, "?", "0", "1"},
    // The difference or the product overflows, the offer itself does not.
    {"diferencia desbordada", {"Div. 1ª", "A", "-1E308", "1E308", "", "", ""}, "-8.6E+307", "0", "1"},
    {"producto desbordado", {"Div. 9ª", "C", "0", "1E308", "", "", ""}, "4.7E+307", "0", "5"},
    {"hexadecimal sin fin", {"Div. 1ª", "A", "", "&H" + std::string(100000, 'F'), "", "", ""}, "∞", "0", "1"},
};
// clang-format on

TEST(CalcularOferta, CasosCalculadosAMano) {
  for (const CasoOferta& c : ofertas) {
    SCOPED_TRACE(c.nombre);
    // The separator is passed in, so the expected texts hold whatever the regional settings of the
    // machine.
    auto o = calcular_oferta(c.e, '.');
    ASSERT_TRUE(o.has_value());
    EXPECT_EQ(o->pago, c.pago);
    EXPECT_EQ(o->salario, c.salario);
    EXPECT_EQ(o->duracion, c.duracion);
  }
}

// The separator changes only the texts shown: the boxes are still read with a period, so 0.25 plus
// the rule's 1 gives "1,25".
TEST(CalcularOferta, SeparadorDecimalDelUsuario) {
  auto o = calcular_oferta({"Div. 1ª", "A", "1", "2", "0.5", "0.5", "0.25"}, ',');
  ASSERT_TRUE(o.has_value());
  EXPECT_EQ(o->pago, "1,07");
  EXPECT_EQ(o->salario, "0,5");
  EXPECT_EQ(o->duracion, "1,25");
}

// The steps are (max - min) * p / 100 + min, to the last bit: at these
// inputs (max - min) * (p / 100) + min, or a fused multiply-add, gives the
// neighbouring double instead.
TEST(CalcularOferta, OrdenExactoDeLasOperaciones) {
  // The minimum is 0.5 in every case. The test calls punto_oferta itself because the offer's texts
  // round to 15 digits and would hide a difference in the last bit: 0.49369999999999997 would show
  // as 0.4937.
  const struct {
    double maximo;
    int porcentaje;
    double punto;
  } casos[] = {
      {0.29, 3, 0.49369999999999997},
      {0.92, 3, 0.5126000000000001},
      {0.05, 7, 0.4685},
      {1.37, 7, 0.5609},
      {0.13, 13, 0.4519},
      {0.18, 13, 0.45840000000000003},
      {0.1, 43, 0.328},
      {0.11, 43, 0.33230000000000004},
  };
  // EXPECT_EQ compares the doubles exactly; a comparison with a tolerance would accept the
  // neighbouring value too.
  for (const auto& c : casos)
    EXPECT_EQ(punto_oferta(0.5, c.maximo, c.porcentaje), c.punto)
        << c.maximo << " " << c.porcentaje;
}

TEST(CalcularOferta, SinRegla) {
  // The number boxes are all filled, so only the division or the category can be what prevents an
  // offer. The first two rows pair a real division with a category it does not offer; the others
  // miss by a detail such as letter case, a space, an empty text or the masculine ordinal.
  const entrada sin_regla[] = {
      {"Div. 1ª", "D", "1", "2", "3", "4", "5"},  {"Div. 5ª", "A", "1", "2", "3", "4", "5"},
      {"Div. 1ª", "a", "1", "2", "3", "4", "5"},  {"Div. 1ª", "A ", "1", "2", "3", "4", "5"},
      {"", "", "1", "2", "3", "4", "5"},          {"", "A", "1", "2", "3", "4", "5"},
      {"Div. 1ª", "", "1", "2", "3", "4", "5"},   {" Div. 1ª", "A", "1", "2", "3", "4", "5"},
      {"Div. 1a", "A", "1", "2", "3", "4", "5"},  {"Div. 1º", "A", "1", "2", "3", "4", "5"},
      {"Div. 10ª", "A", "1", "2", "3", "4", "5"},
  };
  for (const entrada& e : sin_regla)
    EXPECT_FALSE(calcular_oferta(e, '.').has_value())
        << "[" << e.division << "][" << e.categoria << "]";
}

}  // namespace
}  // namespace bolmira
