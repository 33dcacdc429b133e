// The user's session bus, kept from the pane's web processes for the run
// while the window's process keeps its own connection to it, and given back
// to the user's own programs (the opener); the pane's own bus given to the
// web processes in its place.
#pragma once

#include <glib.h>

namespace bolmira::web {

class bus_de_sesion {
 public:
  // Before any thread exists: finds the variable's entry in the
  // environment, or makes a hidden one in its place.
  bus_de_sesion();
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

  // From now on the web processes started get the bus at `direccion` (the
  // pane's own) as their session bus. Once ocultar() has run, on the main
  // thread; once.
  void dar_a_la_web(const char* direccion);

  // The user's session bus address, hidden from the web processes or not
  // yet; null where there is none.
  const char* direccion() const;

  // Whether a local bus address answers a connect (other kinds of address
  // are taken to answer): an address left over from an ended session does
  // not. On any thread once ocultar() has run.
  bool responde() const;

  // `e` (from g_get_environ) with the user's bus address as it was, or none.
  gchar** con_el_bus(gchar** e) const;

 private:
  bool mirado_ = false;              // ocultar() has run
  char* entrada_ = nullptr;          // the variable's entry in the environment
  const char* direccion_ = nullptr;  // the user's bus address, in that entry
  char* propia_ = nullptr;           // the entry in its place: the pane's bus
  void* conexion_ = nullptr;         // this process's own connection to the bus
};

}  // namespace bolmira::web
