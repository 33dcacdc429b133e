// What the pane's owner holds around WebKit for the whole run, each part in
// a file of its own: WebKit's own settings taken from the user's
// environment, the GL settings made before the toolkit starts, the
// session bus kept from the web processes and the pane's own bus given to
// them, the sandbox trial, and the sandbox's leftovers taken away at the end.
#pragma once

#include <glib.h>

#include "web/bus_propio.h"
#include "web/bus_sesion.h"
#include "web/entorno_gl.h"
#include "web/entorno_webkit.h"
#include "web/prueba_sandbox.h"
#include "web/restos_sandbox.h"

namespace bolmira::web {

// Made in this order (WebKit's settings and the GL settings first, before
// any thread exists) and gone in the reverse: the leftovers first, once the
// web processes are gone.
struct entorno {
  entorno_webkit webkit;
  entorno_gl gl;
  bus_de_sesion bus;
  bus_propio bus_web;
  prueba_sandbox sandbox{bus};
  restos_sandbox restos;

  // The user's own environment, for a program of theirs that the program
  // starts (the opener): none of the settings the program made for itself,
  // the session bus as it was. A NULL-terminated list to free with
  // g_strfreev.
  char** entorno_del_usuario() const {
    return bus.con_el_bus(webkit.con_las_del_usuario(gl.sin_ajustes_propios(g_get_environ())));
  }
};

}  // namespace bolmira::web
