// Conversions between the texts of the boxes and numbers, independent of the
// C library's locale (the window toolkit sets it to the user's at start).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <locale>
#include <stdexcept>
#include <string>
#include <system_error>

#include "calc/numero.h"

namespace bolmira {
namespace {

constexpr double infinito = std::numeric_limits<double>::infinity();

bool es_digito(char c) { return c >= '0' && c <= '9'; }
bool es_hex(char c) { return es_digito(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
char mayuscula(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// Digits kept of a long number: more than any double needs to round right
// (767 decimal significant digits at most); what lies beyond only matters as
// "something non-zero follows", kept as one sticky digit.
constexpr size_t cifras_guardadas = 800;

// Hex digits (leading zeros already dropped) as the nearest double.
double valor_hex(std::string_view digitos) {
  if (digitos.empty()) return 0.0;
  double v = 0.0;
  auto r =
      std::from_chars(digitos.data(), digitos.data() + digitos.size(), v, std::chars_format::hex);
  // Whole numbers can only be out of range upwards.
  if (r.ec == std::errc::result_out_of_range) return infinito;
  return v;
}

// Octal digits rewritten as hex digits: three bits each, regrouped by four
// from the least significant end.
std::string octal_a_hex(std::string_view octal) {
  std::string hex;
  hex.reserve(octal.size());
  unsigned acumulado = 0;
  int bits = 0;
  for (auto it = octal.rbegin(); it != octal.rend(); ++it) {
    acumulado |= unsigned(*it - '0') << bits;
    bits += 3;
    while (bits >= 4) {
      hex.push_back("0123456789abcdef"[acumulado & 0xF]);
      acumulado >>= 4;
      bits -= 4;
    }
  }
  if (bits > 0) hex.push_back("0123456789abcdef"[acumulado & 0xF]);
  while (!hex.empty() && hex.back() == '0') hex.pop_back();
  return {hex.rbegin(), hex.rend()};
}

// "&H..." or "&O..." after the prefix; stops at the first other character.
double leer_entero_base(std::string_view resto, bool hexadecimal) {
  size_t i = 0;
  while (i < resto.size() &&
         (hexadecimal ? es_hex(resto[i]) : (resto[i] >= '0' && resto[i] <= '7')))
    ++i;
  std::string_view digitos = resto.substr(0, i);
  size_t primero = digitos.find_first_not_of('0');
  if (primero == std::string_view::npos) return 0.0;
  digitos.remove_prefix(primero);
  // With its first digit non-zero, a number of more than 257 hex or 342 octal
  // digits needs more than 1024 bits: beyond any double.
  if (digitos.size() > (hexadecimal ? 257u : 342u)) return infinito;
  return hexadecimal ? valor_hex(digitos) : valor_hex(octal_a_hex(digitos));
}

// Saturates a decimal exponent far beyond anything a double can hold, so
// that endless exponent digits cannot overflow the counter.
constexpr int64_t tope_exponente = int64_t(1) << 40;

double leer_decimal(std::string_view t) {
  size_t i = 0;
  bool negativo = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) {
    negativo = t[i] == '-';
    ++i;
  }
  // Significant digits, without leading zeros, up to cifras_guardadas; the
  // count of digits after the period among them; the whole-part digits left
  // out, which scale the value; and whether a left-out digit is non-zero.
  std::string cifras;
  int64_t decimales = 0, enteras_fuera = 0;
  bool alguna_cifra = false, resto_no_nulo = false;
  // One run of digits from i: kept while there is room, then only looked at
  // for a non-zero digit, in a loop of its own (a box may hold a megabyte).
  auto leer_cifras = [&](bool fraccion) {
    for (; i < t.size() && es_digito(t[i]) && cifras.size() < cifras_guardadas; ++i) {
      alguna_cifra = true;
      decimales += fraccion;
      if (!cifras.empty() || t[i] != '0') cifras.push_back(t[i]);
    }
    const size_t inicio = i;
    unsigned resto = 0;
    for (; i < t.size(); ++i) {
      const unsigned c = unsigned(t[i]) - '0';
      if (c > 9) break;
      resto |= c;
    }
    alguna_cifra = alguna_cifra || i > inicio;
    resto_no_nulo = resto_no_nulo || resto != 0;
    if (!fraccion) enteras_fuera += int64_t(i - inicio);
  };
  leer_cifras(false);
  if (i < t.size() && t[i] == '.') {
    ++i;
    leer_cifras(true);
  }
  if (!alguna_cifra) return 0.0;

  int64_t exponente = 0;
  if (i < t.size() && (mayuscula(t[i]) == 'E' || mayuscula(t[i]) == 'D')) {
    size_t j = i + 1;
    bool exp_negativo = false;
    if (j < t.size() && (t[j] == '-' || t[j] == '+')) {
      exp_negativo = t[j] == '-';
      ++j;
    }
    for (; j < t.size() && es_digito(t[j]); ++j)
      exponente = std::min(tope_exponente, exponente * 10 + (t[j] - '0'));
    if (exp_negativo) exponente = -exponente;
  }

  double valor = 0.0;
  if (!cifras.empty()) {
    // The value is cifras × 10^(exponente - decimales); its order of
    // magnitude decides range before any conversion is tried.
    int64_t escala = exponente - decimales + enteras_fuera;
    if (resto_no_nulo) {
      cifras.push_back('1');
      --escala;
    }
    int64_t orden = int64_t(cifras.size()) + escala;
    if (orden > 400) {
      valor = infinito;
    } else if (orden < -400) {
      valor = 0.0;
    } else {
      cifras += 'e';
      cifras += std::to_string(escala);
      auto r = std::from_chars(cifras.data(), cifras.data() + cifras.size(), valor,
                               std::chars_format::scientific);
      if (r.ec == std::errc::result_out_of_range) valor = orden > 0 ? infinito : 0.0;
    }
  }
  return negativo ? -valor : valor;
}

}  // namespace

double leer_numero(std::string_view texto) {
  // Spaces are rare: copy the text without them only when there are some.
  std::string sin_blancos;
  std::string_view t = texto;
  auto blanco = [](char c) { return c == ' ' || c == '\t' || c == '\n'; };
  if (std::any_of(texto.begin(), texto.end(), blanco)) {
    sin_blancos.reserve(texto.size());
    std::copy_if(texto.begin(), texto.end(), std::back_inserter(sin_blancos),
                 [&](char c) { return !blanco(c); });
    t = sin_blancos;
  }

  if (t.size() >= 2 && t[0] == '&') {
    char prefijo = mayuscula(t[1]);
    if (prefijo == 'H' || prefijo == 'O') return leer_entero_base(t.substr(2), prefijo == 'H');
  }
  return leer_decimal(t);
}

std::string texto_numero(double valor, char separador) {
  if (std::isnan(valor)) return "?";
  if (std::isinf(valor)) return valor > 0 ? "∞" : "-∞";
  if (valor == 0.0) return "0";  // also -0

  char buf[64];
  // %.15g in the C locale: 15 significant digits, correctly rounded, trailing
  // zeros dropped, exponent form below 0.0001 (from 1E-05 down) and from
  // 1E+15.
  auto r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::general, 15);
  std::string texto(buf, r.ptr);
  for (char& c : texto) {
    if (c == '.') c = separador;
    if (c == 'e') c = 'E';
  }
  return texto;
}

std::string texto_numero(double valor) { return texto_numero(valor, separador_decimal()); }

char separador_decimal() {
  static const char separador = [] {
    try {
      char c = std::use_facet<std::numpunct<char>>(std::locale("")).decimal_point();
      // A separator that is not one plain byte cannot be shown from a char.
      return (static_cast<unsigned char>(c) < 0x80 && c != '\0') ? c : '.';
    } catch (const std::runtime_error&) {
      return '.';
    }
  }();
  return separador;
}

}  // namespace bolmira
