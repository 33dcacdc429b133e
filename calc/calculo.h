// The offer calculation: what a team should offer a coach, and the conversions
// between the texts of the window's boxes and numbers. Pure logic, no toolkit.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// Reads the number at the start of a box's text; never fails.
//  - Spaces, tabs and line feeds are dropped wherever they stand.
//  - Then: an optional sign ('-' or '+'), digits, at most one '.' followed by
//    digits, and an optional exponent: 'E' or 'D' (either case), an optional
//    sign and digits. An exponent letter with no digit after it is not part of
//    the number ("1.5E" reads 1.5). Reading stops at the first character that
//    cannot continue the number; a text with no digit reads 0.
//  - "&H" or "&O" (either case) at the very start read the hexadecimal or
//    octal digits that follow as a whole number without sign and of any width:
//    "&HFFFF" is 65535, never a wrapped -1.
//  - The locale plays no part: only '.' separates decimals, and a comma ends
//    the number like any other character.
//  - Magnitudes beyond the range of a double read as infinity with the
//    number's sign; magnitudes below its smallest value read as zero.
//  - The whole text is read once: time is linear in its length.
double leer_numero(std::string_view texto);

// Shows a number: rounded to 15 significant digits, trailing zeros of the
// fraction dropped, no grouping, a leading zero below 1 ("0.5"), '-' for
// negatives (never "-0"). Fixed form for decimal exponents from -4 to 14
// (0.0001 to 999999999999999), otherwise exponent form with a sign and at
// least two digits: "1E-05", "1.5E-06", "1E+15". Beyond the range of a double: "∞" or
// "-∞"; an undefined value (the midpoint of -∞ and ∞): "?".
std::string texto_numero(double valor, char separador);
// The same, with the decimal separator of the user's regional settings.
std::string texto_numero(double valor);

// The decimal separator of the user's regional settings (LC_ALL, then
// LC_NUMERIC, then LANG), read once; '.' when the locale is not available.
char separador_decimal();

}  // namespace bolmira
