// The pane's rules for its page's requests, one row per rule: each row
// changes a click on the ad's link in one way and says where it must go.
#include "web/navegacion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

namespace bolmira::web {
namespace {

using accion = respuesta::accion;
using clase = peticion::clase;
using movimiento = peticion::movimiento;

constexpr std::int64_t ms = 1000;
constexpr const char* pagina = "http://anuncios.example.com/anuncios.html";
constexpr const char* anunciante = "http://anunciante.example.org/aterrizaje";

// A user's click on a link to the advertiser, the ad never clicked before.
peticion clic() {
  peticion p;
  p.que = clase::navegacion;
  p.gesto = true;
  p.direccion = anunciante;
  p.actual = pagina;
  p.ahora_us = 60'000 * ms;
  p.doble_clic_us = 400 * ms;
  return p;
}

// The debug line says why the pane let a request go where it went: `por`,
// the rule that decided it.
struct fila {
  const char* nombre;
  std::function<void(peticion&)> cambio;
  accion esperada;
  const char* por;
};

const fila filas[] = {
    {"un clic en un enlace abre su direccion", [](peticion&) {}, accion::abrir,
     "a click on the ad"},
    {"un clic en https abre", [](peticion& p) { p.direccion = "https://a.example.org/"; },
     accion::abrir, "a click on the ad"},
    {"el esquema vale en mayusculas", [](peticion& p) { p.direccion = "HTTPS://a.example.org/"; },
     accion::abrir, "a click on the ad"},
    {"la pagina se mueve sola y queda en el panel", [](peticion& p) { p.gesto = false; },
     accion::seguir, "the pane moves"},
    {"la redireccion de un clic queda en el panel", [](peticion& p) { p.redireccion = true; },
     accion::seguir, "the pane moves"},
    {"atras y adelante del usuario no son un clic",
     [](peticion& p) { p.mov = movimiento::atras_adelante; }, accion::seguir, "the pane moves"},
    {"recargar no es un clic", [](peticion& p) { p.mov = movimiento::recarga; }, accion::seguir,
     "the pane moves"},
    {"un salto dentro de la pagina queda en el panel",
     [](peticion& p) { p.direccion = "http://anuncios.example.com/anuncios.html#abajo"; },
     accion::seguir, "the pane moves"},
    {"de un fragmento a otro de la pagina queda",
     [](peticion& p) {
       p.actual = "http://anuncios.example.com/anuncios.html#arriba";
       p.direccion = "http://anuncios.example.com/anuncios.html#abajo";
     },
     accion::seguir, "the pane moves"},
    {"un enlace a la misma pagina sin fragmento abre", [](peticion& p) { p.direccion = pagina; },
     accion::abrir, "a click on the ad"},
    {"un fragmento de otra pagina abre",
     [](peticion& p) { p.direccion = "http://anuncios.example.com/otra.html#abajo"; },
     accion::abrir, "a click on the ad"},
    {"una pagina que empieza como la actual no es la misma",
     [](peticion& p) { p.direccion = "http://anuncios.example.com/anuncios.html2#x"; },
     accion::abrir, "a click on the ad"},
    {"un fragmento antes de que haya pagina abre",
     [](peticion& p) {
       p.actual = "";
       p.direccion = "http://anuncios.example.com/anuncios.html#abajo";
     },
     accion::abrir, "a click on the ad"},
    {"about no se abre", [](peticion& p) { p.direccion = "about:blank"; }, accion::descartar,
     "not an http or https address"},
    {"ssh no se abre", [](peticion& p) { p.direccion = "ssh://x"; }, accion::descartar,
     "not an http or https address"},
    {"smb no se abre", [](peticion& p) { p.direccion = "smb://x"; }, accion::descartar,
     "not an http or https address"},
    {"javascript no se abre", [](peticion& p) { p.direccion = "javascript:alert(1)"; },
     accion::descartar, "not an http or https address"},
    {"un esquema http sin mas no se abre", [](peticion& p) { p.direccion = "http://"; },
     accion::descartar, "not an http or https address"},
    {"un espacio delante no es http", [](peticion& p) { p.direccion = " http://a.example.org/"; },
     accion::descartar, "not an http or https address"},
    {"sin direccion no se abre nada", [](peticion& p) { p.direccion = ""; }, accion::descartar,
     "not an http or https address"},
    {"el segundo pedido del mismo clic se descarta",
     [](peticion& p) { p.ultima_apertura_us = p.ahora_us - 150 * ms; }, accion::descartar,
     "within the double-click time"},
    {"la segunda mitad de un doble clic se descarta",
     [](peticion& p) { p.ultima_apertura_us = p.ahora_us - 399 * ms; }, accion::descartar,
     "within the double-click time"},
    {"pasado el tiempo del doble clic otro clic abre",
     [](peticion& p) { p.ultima_apertura_us = p.ahora_us - 400 * ms; }, accion::abrir,
     "a click on the ad"},
    {"el tiempo del doble clic es el del escritorio",
     [](peticion& p) {
       p.doble_clic_us = 100 * ms;
       p.ultima_apertura_us = p.ahora_us - 150 * ms;
     },
     accion::abrir, "a click on the ad"},
    {"una ventana nueva de un clic abre su direccion",
     [](peticion& p) { p.que = clase::ventana_nueva; }, accion::abrir, "a click on the ad"},
    {"una ventana sin clic no abre nada",
     [](peticion& p) {
       p.que = clase::ventana_nueva;
       p.gesto = false;
     },
     accion::descartar, "without a click"},
    {"una ventana nueva nunca se sigue, ni a la misma pagina",
     [](peticion& p) {
       p.que = clase::ventana_nueva;
       p.direccion = "http://anuncios.example.com/anuncios.html#abajo";
     },
     accion::abrir, "a click on the ad"},
    {"una ventana nueva redirigida no se sigue",
     [](peticion& p) {
       p.que = clase::ventana_nueva;
       p.redireccion = true;
     },
     accion::abrir, "a click on the ad"},
    {"una ventana nueva que no es http no se abre",
     [](peticion& p) {
       p.que = clase::ventana_nueva;
       p.direccion = "about:blank";
     },
     accion::descartar, "not an http or https address"},
    {"veinte ventanas de un clic abren una",
     [](peticion& p) {
       p.que = clase::ventana_nueva;
       p.ultima_apertura_us = p.ahora_us - 1 * ms;
     },
     accion::descartar, "within the double-click time"},
};

const char* nombre_de(accion a) {
  switch (a) {
    case accion::seguir:
      return "seguir";
    case accion::abrir:
      return "abrir";
    case accion::descartar:
      return "descartar";
  }
  return "?";
}

TEST(Navegacion, CadaReglaUnaFila) {
  for (const fila& f : filas) {
    peticion p = clic();
    f.cambio(p);
    const respuesta r = decidir(p);
    EXPECT_STREQ(nombre_de(r.que), nombre_de(f.esperada)) << f.nombre;
    ASSERT_NE(r.razon, nullptr) << f.nombre;
    EXPECT_NE(std::string_view(r.razon).find(f.por), std::string_view::npos)
        << f.nombre << ": the debug line says \"" << r.razon << "\", not why (" << f.por << ")";
  }
}

}  // namespace
}  // namespace bolmira::web
