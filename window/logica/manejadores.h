// The handlers of the main window's events that belong to the window itself:
// picking a division, pressing Calculate and picking a language.
#pragma once

#include <string>
#include <string_view>

#include "window/logica/operaciones.h"

namespace bolmira {

// A division was picked in `div`: offer its three classes in `categoria`.
void al_elegir_division(operaciones& v);
// `calcular` was pressed: show the offer for the current texts.
void al_calcular(operaciones& v);
// A language was picked in `Cidioma`: rewrite the fifteen captions.
void al_elegir_idioma(operaciones& v);

// The spoken name made of a row caption and a column caption, without the
// arrows and padding that only point on screen: "Pago al Firmar >>>" and
// "Mínimo" give "Pago al Firmar, Mínimo"; an empty column gives the row alone.
std::string nombre_accesible(std::string_view fila, std::string_view columna);

// What a screen reader says once an offer is shown: the offer column's
// caption, then each result after its row's caption ("Ofrecer: Pago al
// Firmar 107, Salario 52,1, Duración del Contrato 3").
std::string anuncio_de_oferta(const operaciones& v);

}  // namespace bolmira
