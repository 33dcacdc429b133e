// WebKit's own settings in the user's environment that would loosen the
// pane's confinement or open it to other programs (its sandbox off, debug
// permissions in it, a remote inspector, code put into the web process):
// taken out of the program's environment before any thread exists, and given
// back to the user's own programs (the opener).
#pragma once

#include <glib.h>

#include <string>
#include <utility>
#include <vector>

namespace bolmira::web {

class entorno_webkit {
 public:
  // Before the toolkit starts and any thread exists: nothing reads the
  // environment meanwhile, and the web processes WebKit starts later get
  // none of these.
  entorno_webkit() {
    for (const char* nombre : peligrosas) {
      const char* valor = g_getenv(nombre);
      if (!valor) continue;
      quitadas_.emplace_back(nombre, valor);
      g_unsetenv(nombre);
      g_debug("%s in the environment is ignored: the pane's web processes run confined", nombre);
    }
  }
  entorno_webkit(const entorno_webkit&) = delete;
  entorno_webkit& operator=(const entorno_webkit&) = delete;

  // `e` (from g_get_environ) with the user's own values of them back.
  gchar** con_las_del_usuario(gchar** e) const {
    for (const auto& [nombre, valor] : quitadas_)
      e = g_environ_setenv(e, nombre.c_str(), valor.c_str(), TRUE);
    return e;
  }

 private:
  static constexpr const char* peligrosas[] = {"WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS",
                                               "WEBKIT_ENABLE_DEBUG_PERMISSIONS_IN_SANDBOX",
                                               "WEBKIT_INSPECTOR_SERVER",
                                               "WEBKIT_INSPECTOR_HTTP_SERVER",
                                               "WEBKIT_INJECTED_BUNDLE_PATH",
                                               "WEBKIT_USE_PORTAL"};
  std::vector<std::pair<std::string, std::string>> quitadas_;
};

}  // namespace bolmira::web
