// The offer calculation: what a team should offer a coach, from the texts of
// the window's boxes. Pure logic, no toolkit.
#pragma once

#include <optional>
#include <string>

namespace bolmira {

// The inputs of one calculation, as the user left them in the window.
struct entrada {
  std::string division;   // "Div. 1ª" .. "Div. 9ª"
  std::string categoria;  // "A" .. "E"
  std::string minpf;      // signing bonus, minimum and maximum
  std::string maxpf;
  std::string minsal;  // salary, minimum and maximum
  std::string maxsal;
  std::string mindur;  // contract length, minimum
};

// The offer to make, as texts ready to show.
struct oferta {
  std::string pago;
  std::string salario;
  std::string duracion;
};

// The offer for the rule (division, categoria) of the tarifas table, or
// nothing when no rule matches (texts are compared exactly). Numbers are
// shown with the given decimal separator.
std::optional<oferta> calcular_oferta(const entrada& e, char separador);
// The same, with the decimal separator of the user's regional settings.
std::optional<oferta> calcular_oferta(const entrada& e);

// The point at `porcentaje` percent of the way from minimo to maximo, computed
// in the order (maximo - minimo) * porcentaje / 100 + minimo. Finite inputs
// whose difference would overflow give the point itself, not infinity.
double punto_oferta(double minimo, double maximo, int porcentaje);

}  // namespace bolmira
