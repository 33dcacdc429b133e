// libFuzzer target over the number conversions and the offer, checking
// properties rather than only "does not crash".
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "calc/calculo.h"
#include "calc/numero.h"
#include "calc/tarifas.h"

namespace {

void falla(const char* que, const std::string& detalle) {
  std::fprintf(stderr, "property broken: %s: %s\n", que, detalle.c_str());
  std::abort();
}

int cifras_significativas(std::string_view t) {
  int n = 0;
  bool empezado = false;
  for (char c : t) {
    if (c == 'E') break;
    if (c < '0' || c > '9') continue;
    if (c != '0') empezado = true;
    if (empezado) ++n;
  }
  return n;
}

// The value rounded to 15 significant digits, as a double.
double a_15_cifras(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14e", v);
  return std::strtod(buf, nullptr);
}

void mostrar_y_releer(double v) {
  const std::string t = bolmira::texto_numero(v, '.');
  if (std::isnan(v)) {
    if (t != "?") falla("nan shows '?'", t);
    return;
  }
  if (std::isinf(v)) {
    if (t != (v > 0 ? "∞" : "-∞")) falla("infinity shows ∞", t);
    return;
  }
  if (cifras_significativas(t) > 15) falla("at most 15 digits", t);
  const double leido = bolmira::leer_numero(t);
  const double esperado = a_15_cifras(v);
  if (leido != esperado && !(leido == 0 && esperado == 0)) falla("reads back", t);
  if (t.find(',') != std::string::npos || t == "-0") falla("shape", t);
  if (bolmira::texto_numero(v, ',').find('.') != std::string::npos) falla("comma separator", t);
}

// The input's bytes as a plain decimal that strtod reads too: digits, at
// most one '.', and, from the first two bytes, an exponent up to ±399.
std::string decimal_de(const uint8_t* datos, size_t tamano) {
  std::string t;
  bool punto = false;
  for (size_t i = 2; i < tamano; ++i) {
    if (datos[i] % 16 == 10 && !punto) {
      t += '.';
      punto = true;
    } else {
      t += char('0' + datos[i] % 10);
    }
  }
  if (t.find_first_of("0123456789") == std::string::npos) return "";
  if (tamano >= 2 && datos[0] % 2) {
    t += datos[0] % 4 == 1 ? "E-" : "E";
    t += std::to_string((datos[1] * 256 + datos[0]) % 400);
  }
  return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* datos, size_t tamano) {
  const std::string texto(reinterpret_cast<const char*>(datos), tamano);

  // Reading never fails and gives a number or an infinity, never NaN.
  const double v = bolmira::leer_numero(texto);
  if (std::isnan(v)) falla("reading gives no NaN", texto.substr(0, 60));
  mostrar_y_releer(v);

  // A plain decimal reads as the C library reads it: correctly rounded,
  // however many digits decide the rounding.
  const std::string decimal = decimal_de(datos, tamano);
  if (!decimal.empty() && bolmira::leer_numero(decimal) != std::strtod(decimal.c_str(), nullptr))
    falla("reads as strtod", decimal.substr(0, 80));

  // Any bit pattern shows as a readable text.
  if (tamano >= 8) {
    double crudo;
    std::memcpy(&crudo, datos, 8);
    mostrar_y_releer(crudo);
  }

  // The input split into two boxes, under one rule chosen by the first byte.
  if (tamano >= 1) {
    const bolmira::regla& r = bolmira::tarifas[datos[0] % bolmira::tarifas.size()];
    const size_t corte = tamano / 2;
    const std::string a = texto.substr(1, corte), b = texto.substr(std::min(tamano, corte + 1));
    const double minimo = bolmira::leer_numero(a), maximo = bolmira::leer_numero(b);
    const double punto = bolmira::punto_oferta(minimo, maximo, r.porcentaje);
    if (std::isfinite(minimo) && std::isfinite(maximo)) {
      // On the line between minimum and maximum.
      const double bajo = std::fmin(minimo, maximo), alto = std::fmax(minimo, maximo);
      if (!(punto >= bajo && punto <= alto) && !(bajo == alto && punto == bajo))
        falla("offer between minimum and maximum", a.substr(0, 40) + " | " + b.substr(0, 40));
    }
    auto o = bolmira::calcular_oferta(
        {std::string(r.division), std::string(r.categoria), a, b, a, b, a}, '.');
    if (!o) falla("every rule gives an offer", std::string(r.division));
    if (o->pago != bolmira::texto_numero(punto, '.')) falla("offer text", o->pago);
    if (o->pago != o->salario) falla("same boxes, same offer", o->salario);
  }
  return 0;
}
