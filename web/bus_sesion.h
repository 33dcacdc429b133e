// The user's session bus, kept from the pane's web processes for the run
// while the window's process keeps its own connection to it, and given back
// to the user's own programs (the opener).
#pragma once

#include <glib.h>

namespace bolmira::web {

class bus_de_sesion {
 public:
  bus_de_sesion() = default;
  // Shows the variable again and lets go of the connection.
  ~bus_de_sesion();
  bus_de_sesion(const bus_de_sesion&) = delete;
  bus_de_sesion& operator=(const bus_de_sesion&) = delete;

  // Keeps the session bus from the pane's web processes for the rest of the
  // run (bus_sesion.cpp says why and how), first connecting this process to
  // it; a bus that cannot be reached, or none, is said in a debug line.
  // Before the first web process, on the main thread; again, it does
  // nothing.
  void ocultar();

  // The user's session bus address, hidden from the web processes or not
  // yet; null where there is none.
  const char* direccion() const;

  // Whether a local bus address answers a connect (other kinds of address
  // are taken to answer): an address left over from an ended session does
  // not. On any thread once ocultar() has run.
  bool responde() const;

  // `e` (from g_get_environ) with the user's bus address as it was.
  gchar** con_el_bus(gchar** e) const;

 private:
  bool mirado_ = false;       // ocultar() has run
  char* oculto_ = nullptr;    // the bus's entry in the environment, hidden
  void* conexion_ = nullptr;  // this process's own connection to the bus
};

}  // namespace bolmira::web
