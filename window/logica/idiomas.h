// The captions of the three interface languages, keyed by the language's name
// as it stands in the language list.
#pragma once

#include <array>
#include <string_view>

#include "window/logica/controles.h"

namespace bolmira {

// The fifteen controls whose caption follows the language, in the order they
// are rewritten.
inline constexpr std::array<control, 15> controles_traducidos{
    control::Label1,  control::Label4,  control::Label5,  control::Label6,  control::Label7,
    control::Label8,  control::Label9,  control::Label10, control::Label11, control::Label12,
    control::Label13, control::Label14, control::Label3,  control::Label2,  control::calcular};

struct conjunto_idioma {
  std::string_view nombre;
  std::array<std::string_view, controles_traducidos.size()> titulos;
};

// Compared in this order with the picked entry.
// clang-format off
inline constexpr std::array<conjunto_idioma, 3> textos_idioma{{
    {"English",
     {"Contract Bonus>>>", "Salary>>>", "Contract Length>>>", "Min", "Min", "Min", "Max", "Max",
      "Max", "Offer", "Offer", "Offer", "         Class    ----->", "         Series   ----->",
      "Calculate"}},
    {"Español",
     {"Pago al Firmar >>>", "Salario >>>", "Duración del Contrato >>>", "Mínimo", "Mínimo",
      "Mínimo", "Máximo", "Máximo", "Máximo", "Ofrecer", "Ofrecer", "Ofrecer",
      "Categoría del entrenador a contratar >>>", "División de tu equipo >>>", "Calcular"}},
    {"Português",
     {"Bônus de contrato >>>", "Salário >>>", "Duração do contrato >>>", "Mínimo", "Mínimo",
      "Mínimo", "Máximo", "Máximo", "Máximo", "Oferecer", "Oferecer", "Oferecer",
      "Classe de treinador que você deseja procurar >>>", "Divisão de seu equipe >>>",
      "Calcular"}},
}};
// clang-format on

namespace detalle {
constexpr bool idiomas_completos() {
  for (const conjunto_idioma& c : textos_idioma)
    for (std::string_view t : c.titulos)
      if (t.empty()) return false;
  return true;
}
// The window starts with the Spanish captions; both tables must agree.
constexpr bool espanol_es_el_inicio() {
  for (const conjunto_idioma& c : textos_idioma) {
    if (c.nombre != "Español") continue;
    for (size_t i = 0; i < controles_traducidos.size(); ++i)
      if (elemento_de(controles_traducidos[i]).texto != c.titulos[i]) return false;
    return true;
  }
  return false;
}
}  // namespace detalle

static_assert(detalle::idiomas_completos(), "every language needs all fifteen captions");
static_assert(detalle::espanol_es_el_inicio(), "the start captions are the Spanish set");

}  // namespace bolmira
