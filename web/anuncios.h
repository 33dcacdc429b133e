// The advertising pane and the publisher link: the window's load step and the
// click on the logo.
#pragma once

#include <string_view>

#include "window/logica/operaciones.h"

namespace bolmira {

// The load step: the pane loads the page at `direccion` (spaces round it
// dropped), once. The program passes direccion_de_anuncios().
void cargar_anuncios(operaciones& v, std::string_view direccion);
// The advertising page's address, fixed when the program is built.
std::string_view direccion_de_anuncios();
// A click on the logo hands the publisher's site to the desktop's opener.
void abrir_editor(operaciones& v);

// The publisher's site as a link names it: its address without the scheme.
std::string_view nombre_del_editor();

// The text without the spaces (only spaces) at its two ends.
std::string_view sin_espacios_extremos(std::string_view texto);

}  // namespace bolmira
