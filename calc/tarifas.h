// The built-in rule table: for each division and coach class, the percentage
// of the way from minimum to maximum to offer, and the years added to the
// minimum contract length.
#pragma once

#include <array>
#include <string_view>
#include <vector>

namespace bolmira {

struct regla {
  std::string_view division;
  std::string_view categoria;
  int porcentaje;
  int extradur;
};

// Every division takes exactly three classes; the order of the rows is the
// order in which a division's classes are offered.
// clang-format off
inline constexpr std::array<regla, 27> tarifas{{
    {"Div. 1ª", "A", 7, 1},  {"Div. 1ª", "B", 5, 1},  {"Div. 1ª", "C", 3, 1},
    {"Div. 2ª", "A", 12, 1}, {"Div. 2ª", "B", 10, 1}, {"Div. 2ª", "C", 8, 1},
    {"Div. 3ª", "A", 17, 2}, {"Div. 3ª", "B", 15, 2}, {"Div. 3ª", "C", 13, 1},
    {"Div. 4ª", "A", 22, 3}, {"Div. 4ª", "B", 20, 3}, {"Div. 4ª", "C", 18, 2},
    {"Div. 5ª", "B", 27, 3}, {"Div. 5ª", "C", 25, 3}, {"Div. 5ª", "D", 23, 3},
    {"Div. 6ª", "B", 32, 4}, {"Div. 6ª", "C", 30, 4}, {"Div. 6ª", "D", 28, 4},
    {"Div. 7ª", "C", 37, 4}, {"Div. 7ª", "D", 35, 4}, {"Div. 7ª", "E", 33, 4},
    {"Div. 8ª", "C", 42, 5}, {"Div. 8ª", "D", 40, 5}, {"Div. 8ª", "E", 38, 5},
    {"Div. 9ª", "C", 47, 5}, {"Div. 9ª", "D", 45, 5}, {"Div. 9ª", "E", 43, 5},
}};
// clang-format on

// The nine division texts, in the order of the division list.
inline constexpr std::array<std::string_view, 9> divisiones{"Div. 1ª", "Div. 2ª", "Div. 3ª",
                                                            "Div. 4ª", "Div. 5ª", "Div. 6ª",
                                                            "Div. 7ª", "Div. 8ª", "Div. 9ª"};

// The rule for a division and class, compared exactly; null when none.
const regla* buscar_regla(std::string_view division, std::string_view categoria);

// The classes the table has for a division, in table order; empty for a text
// that is no division.
std::vector<std::string_view> categorias_de(std::string_view division);

}  // namespace bolmira
