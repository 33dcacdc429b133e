// The GL settings the program makes in its own environment for the pane:
// EGL hidden from the window's process until the pane's web context exists,
// and no GL shader cache written. Made before the toolkit starts.
#pragma once

#include <glib.h>

namespace bolmira::web {

class entorno_gl {
 public:
  // Before the toolkit starts (no threads yet): hides EGL from this process
  // and keeps GL drivers from writing a shader cache (entorno_gl.cpp says
  // why and on what it rests). Neither where the user set them.
  entorno_gl();
  ~entorno_gl();
  entorno_gl(const entorno_gl&) = delete;
  entorno_gl& operator=(const entorno_gl&) = delete;

  // Gives EGL back, once the web context exists and before its first web
  // process starts (which needs EGL to draw): the web module asks for it
  // through the owner's host callbacks (interfaz_web.h).
  void devolver_egl();

  // `e` (from g_get_environ) without the settings the program made for
  // itself, the user's own left as they are.
  gchar** sin_ajustes_propios(gchar** e) const;

 private:
  bool cache_de_shaders_propia_ = false;  // set by the program, not the user
  bool egl_propio_ = false;
  bool egl_oculto_ = false;
  char* entrada_oculta_ = nullptr;    // the environment's entry that hides EGL
  char* entrada_devuelta_ = nullptr;  // the one put in its place, made before any thread
};

}  // namespace bolmira::web
