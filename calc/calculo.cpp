// The offer formula, and the offer for a rule of the table.
#include <cmath>

#include "calc/calculo.h"
#include "calc/numero.h"
#include "calc/tarifas.h"

namespace bolmira {

// Multiplying by porcentaje / 100.0 instead of dividing the product by 100 can
// change the last digit.
double punto_oferta(double minimo, double maximo, int porcentaje) {
  // An end beyond the range of a double pulls the point with it; between -∞
  // and ∞ there is no point to name.
  if (std::isinf(minimo)) return maximo == -minimo ? std::nan("") : minimo;
  if (std::isinf(maximo)) return maximo;

  double resultado = (maximo - minimo) * porcentaje / 100 + minimo;
  if (std::isfinite(resultado)) return resultado;
  // The difference or the product overflowed on the way (1E308 and -1E308):
  // the same steps on values scaled by a power of two, which is exact, give
  // what an unbounded exponent would.
  constexpr double escala = 256.0;
  double escalado = (maximo / escala - minimo / escala) * porcentaje / 100 + minimo / escala;
  return escalado * escala;
}

std::optional<oferta> calcular_oferta(const entrada& e, char separador) {
  const regla* r = buscar_regla(e.division, e.categoria);
  if (!r) return std::nullopt;
  double pago = punto_oferta(leer_numero(e.minpf), leer_numero(e.maxpf), r->porcentaje);
  double salario = punto_oferta(leer_numero(e.minsal), leer_numero(e.maxsal), r->porcentaje);
  double duracion = leer_numero(e.mindur) + r->extradur;
  return oferta{texto_numero(pago, separador), texto_numero(salario, separador),
                texto_numero(duracion, separador)};
}

std::optional<oferta> calcular_oferta(const entrada& e) {
  return calcular_oferta(e, separador_decimal());
}

}  // namespace bolmira
