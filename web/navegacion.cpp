// The pane's rules for where its page's requests go. A click on the ad that
// would take the pane to another page, or open a window, hands its address
// to the user's browser instead, and the ad stays. Once per click: whatever
// else the same click asks for (twenty window.open calls, the second half of
// a double click) comes within the desktop's double-click time and is
// dropped. What the page does by itself (a timer, a meta refresh, frames
// rotating their ads) stays in the pane, and a window it asks for by itself
// opens nothing.
#include "web/navegacion.h"

#include <cctype>

namespace bolmira::web {

namespace {

using accion = respuesta::accion;

// The user's back, forward and reload, a redirect of a load that went on, a
// jump inside the page: the pane moves as any browser's would.
bool queda_en_el_panel(const peticion& p) {
  return !p.gesto || p.redireccion || p.mov == peticion::movimiento::atras_adelante ||
         p.mov == peticion::movimiento::recarga || en_la_misma_pagina(p.actual, p.direccion);
}

}  // namespace

bool es_direccion_web(std::string_view d) {
  auto empieza = [d](std::string_view esquema) {
    if (d.size() <= esquema.size()) return false;
    for (size_t i = 0; i < esquema.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(d[i])) != esquema[i]) return false;
    return true;
  };
  return empieza("http://") || empieza("https://");
}

bool en_la_misma_pagina(std::string_view actual, std::string_view direccion) {
  const size_t fragmento = direccion.find('#');
  if (fragmento == direccion.npos || actual.empty()) return false;
  return actual.substr(0, actual.find('#')) == direccion.substr(0, fragmento);
}

respuesta decidir(const peticion& p) {
  if (p.que == peticion::clase::navegacion) {
    if (queda_en_el_panel(p)) return {accion::seguir, "the pane moves"};
  } else if (!p.gesto) {
    return {accion::descartar, "a window the page asked for without a click"};
  }
  // A click's: to the opener, never into the pane.
  if (!es_direccion_web(p.direccion)) return {accion::descartar, "not an http or https address"};
  if (p.ultima_apertura_us && p.ahora_us - p.ultima_apertura_us < p.doble_clic_us)
    return {accion::descartar, "the same click's, within the double-click time of the last open"};
  return {accion::abrir, "a click on the ad"};
}

}  // namespace bolmira::web
