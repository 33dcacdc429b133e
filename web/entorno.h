// The pane's start-up work around WebKit: the process environment it needs
// before the toolkit starts, the trial of its sandbox, and the sandbox's
// leftovers removed at the end. Held by the pane's owner for the whole run.
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace bolmira::web {

class entorno {
 public:
  // Before the toolkit starts (no threads yet): hides EGL from this process
  // until the pane's web context exists, and keeps GL drivers from writing a
  // shader cache (entorno.cpp says why and on what it rests).
  entorno();
  // Removes the sandbox folders this process's web processes left, and
  // this run's mark (anotar_ejecucion).
  ~entorno();
  entorno(const entorno&) = delete;
  entorno& operator=(const entorno&) = delete;

  // Gives EGL back, once the web context exists and before its first web
  // process starts (which needs EGL to draw): the web module asks for it
  // through the owner's host callbacks (interfaz_web.h).
  void devolver_egl() {
    if (egl_oculto_)
      g_setenv("__EGL_VENDOR_LIBRARY_DIRS", "/etc/glvnd/egl_vendor.d:/usr/share/glvnd/egl_vendor.d",
               TRUE);
    egl_oculto_ = false;
  }

  // Keeps the session bus from the pane's web processes for the rest of the
  // run (entorno.cpp says why and how); the window's process keeps its own
  // connection to it. Before the first web process.
  void ocultar_bus_de_sesion();

  // The user's own environment, for a program of theirs that the program
  // starts (the opener): none of the settings the program made for itself,
  // the session bus as it was. A NULL-terminated list to free with
  // g_strfreev.
  char** entorno_del_usuario() const;

  // Marks this run as the program's, before its first web process, and
  // removes the sandbox folders that earlier runs of the program left and
  // whose process is gone (entorno.cpp says how they are told apart). On any
  // thread.
  static void anotar_ejecucion();

  // Ends the pane's sandboxed processes at once, as the program closes and
  // before WebKit lets go of them (entorno.cpp says why).
  static void terminar_sandbox();

  // Starts trying, in the background, whether the web sandbox can run here.
  // Started once the toolkit is up: run while GTK opened the display, the
  // trial slowed the start by ~5 ms.
  void probar_sandbox();
  // Waits for the trial (starting it if need be): true if the sandbox runs.
  // Where it does not, says why in a debug line. The trial runs once for the
  // whole run, whatever the windows made; on any thread (the module's load
  // asks first, and the window's box waits for the same answer).
  bool sandbox_disponible();

 private:
  bool cache_de_shaders_propia_ = false;  // set by the program, not the user
  bool egl_propio_ = false;
  bool egl_oculto_ = false;
  char* bus_oculto_ = nullptr;  // the session bus's entry in the environment, hidden
  void* conexion_ = nullptr;    // this process's own connection to that bus
  pid_t prueba_ = 0;            // the trial running, 0 before it, -1 if it could not start
  int salida_ = -1;             // the read end of what the trial writes
  std::mutex veredicto_m_;      // the trial's answer is taken on one thread
  std::optional<bool> veredicto_;

  void iniciar_prueba();
  bool esperar_prueba();

  // The user's session bus address, hidden from the web processes or not yet.
  const char* bus_del_usuario() const;
};

}  // namespace bolmira::web
