// EGL hidden from the window's process while WebKit starts, and no shader
// cache.
#include "web/entorno_gl.h"

#include "web/entrada_entorno.h"

namespace bolmira::web {

// The pane draws in software (hardware acceleration off), yet WebKit's first
// web context sets up an EGL display in the window's own process, which
// loads and starts the GL driver, a large share of the start's time and
// memory (make bench). So:
//  - the constructor, before the toolkit starts and any thread exists,
//    points glvnd's vendor search (__EGL_VENDOR_LIBRARY_DIRS) at /dev/null,
//    unless the user set it or __EGL_VENDOR_LIBRARY_FILENAMES: glvnd then
//    finds no vendor and the display fails quietly;
//  - devolver_egl(), called as soon as the context exists and before the
//    first web process starts (with the first load), gives EGL back: the web
//    process needs it to draw. It is given back as glvnd's own default
//    folders, Debian's /etc/glvnd/egl_vendor.d and
//    /usr/share/glvnd/egl_vendor.d, in an entry made before any thread and
//    put in the hiding one's place (entrada_entorno.h): GTK's, Pango's and
//    WebKit's threads read the environment by then;
//  - the opener gets neither variable (sin_ajustes_propios()).
// It rests on WebKit making this process's EGL display when the context is
// made and on hardware acceleration staying off; Panel.LaPaginaSeDibuja-
// SinEglEnLaVentana guards it (the page is drawn, no EGL driver in this
// process). MESA_SHADER_CACHE_DISABLE keeps a driver from writing its shader
// cache into the user's folders: the program stores nothing.
namespace {
constexpr const char* sin_cache_de_shaders = "MESA_SHADER_CACHE_DISABLE";
constexpr const char* carpetas_egl = "__EGL_VENDOR_LIBRARY_DIRS";
}  // namespace

entorno_gl::entorno_gl() {
  cache_de_shaders_propia_ =
      !g_getenv(sin_cache_de_shaders) && g_setenv(sin_cache_de_shaders, "true", FALSE);
  egl_propio_ = !g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") && !g_getenv(carpetas_egl) &&
                g_setenv(carpetas_egl, "/dev/null", FALSE);
  egl_oculto_ = egl_propio_;
  if (egl_oculto_) {
    entrada_oculta_ = entrada_de(carpetas_egl);
    entrada_devuelta_ = g_strconcat(
        carpetas_egl, "=/etc/glvnd/egl_vendor.d:/usr/share/glvnd/egl_vendor.d", nullptr);
  }
}

// Once in the environment, the entry stays for the rest of the run.
entorno_gl::~entorno_gl() {
  if (egl_oculto_) g_free(entrada_devuelta_);
}

void entorno_gl::devolver_egl() {
  if (egl_oculto_) cambiar_entrada(entrada_oculta_, entrada_devuelta_);
  egl_oculto_ = false;
}

gchar** entorno_gl::sin_ajustes_propios(gchar** e) const {
  if (cache_de_shaders_propia_) e = g_environ_unsetenv(e, sin_cache_de_shaders);
  if (egl_propio_) e = g_environ_unsetenv(e, carpetas_egl);
  return e;
}

}  // namespace bolmira::web
