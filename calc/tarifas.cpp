// Lookups in the built-in rule table.
#include "calc/tarifas.h"

namespace bolmira {

const regla* buscar_regla(std::string_view division, std::string_view categoria) {
  for (const regla& r : tarifas)
    if (r.division == division && r.categoria == categoria) return &r;
  return nullptr;
}

std::vector<std::string_view> categorias_de(std::string_view division) {
  std::vector<std::string_view> categorias;
  for (const regla& r : tarifas)
    if (r.division == division) categorias.push_back(r.categoria);
  return categorias;
}

}  // namespace bolmira
