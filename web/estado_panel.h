// What the pane's owner (panel_anuncios.cpp, linked into the program) and
// its WebKit side (vista_web.cpp, in the web module the program loads, or
// linked in) share: the pane's state, and the table of WebKit calls the
// owner makes. Only web/ includes it.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "web/entorno.h"
#include "web/panel_anuncios.h"

namespace bolmira::web {

struct panel_anuncios::estado {
  explicit estado(panel_anuncios& d) : dueno(d) {}
  panel_anuncios& dueno;
  entorno env;
  const funciones_web* web = nullptr;  // the WebKit side, once it is there
  bool diferida = false;               // the web module is loaded, and the view made late
  void* carga = nullptr;               // the module's load, while it runs
  GtkWidget* caja = nullptr;           // the box the window hosts, holding the view
  GtkWidget* vista = nullptr;          // the WebKitWebView in it
  bool pintada = false;                // the window has drawn the box once
  bool nombrada = false;               // the page takes the focus only once it has the pane's name
  std::string nombre;                  // the name, kept for a view made later
  std::string direccion;               // the page, kept for a view made later
  bool vacia = false;                  // no view will come: the box carries the name
  guint enfoque_pendiente = 0;         // the idle that puts the focus on the page
  std::function<void(bool)> salir;
  gint64 ultima_apertura = 0;  // when the ad last had an address opened (monotonic, µs)
};

// Every WebKit call the owner makes. The owner calls them on the main
// thread only.
struct funciones_web {
  // Makes the view in e.caja, with its policies, and sets e.vista.
  void (*crear_vista)(panel_anuncios::estado& e);
  void (*navegar)(panel_anuncios::estado& e, const char* direccion);
  void (*nombrar)(panel_anuncios::estado& e, const char* nombre);
  // Called when the box and its view go (the window is destroyed).
  void (*olvidar)(panel_anuncios::estado& e);
};

}  // namespace bolmira::web

// The web module's one exported symbol.
extern "C" const bolmira::web::funciones_web* bolmira_funciones_web();
