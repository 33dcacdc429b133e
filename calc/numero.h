// Conversions between the texts of the window's boxes and numbers, in the
// program's own rules, independent of the C library's locale.
#pragma once

#include <string>
#include <string_view>

namespace bolmira {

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
