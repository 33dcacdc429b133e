// The web module's load (carga_modulo.h): its thread, its pacing against the
// window's start, the library list, and the check of the module's interface.
#include "web/carga_modulo.h"

#include <glib/gstdio.h>

#include <dlfcn.h>

#include <cstring>
#include <string_view>

#include "web/entorno.h"
#include "web/fin_pedido.h"
#include "web/limite_carga.h"
#include "web/panel_anuncios.h"

namespace bolmira::web {

namespace {

// Where the module is, relative to the program: the same in the build tree
// and wherever it is installed (no fallback that could hide a missing one).
std::string ruta_del_modulo() {
  char* programa = g_file_read_link("/proc/self/exe", nullptr);
  if (!programa) return {};
  char* carpeta = g_path_get_dirname(programa);
  char* ruta = g_build_filename(carpeta, BOLMIRA_MODULO_WEB, nullptr);
  std::string r = ruta;
  g_free(ruta);
  g_free(carpeta);
  g_free(programa);
  return r;
}

}  // namespace

carga_modulo::carga_modulo(entorno& env,
                           std::function<void(const bolmira_web_interfaz*)> al_terminar)
    : env_(env), al_terminar_(std::move(al_terminar)) {
  hilo_ = g_thread_new("bolmira-web", cargar, this);
}

bool carga_modulo::esperar_al_cerrar() {
  cancelada_ = true;
  return !hilo_ || limite_carga::esperar_al_cerrar();
}

// A load still running (the program closed at once) is stopped after its
// current library and waited for, not used; what is left of it goes with
// the process.
carga_modulo::~carga_modulo() {
  cancelada_ = true;
  if (hilo_) g_thread_join(hilo_);
  if (aviso_) g_source_remove(aviso_);
}

// glibc holds its loader's lock for the whole of a dlopen's mapping and
// relocation, and every thread any other thread creates meanwhile waits for
// it (a new thread's TLS needs it): while the window is made and shows,
// Pango alone starts two threads per font it looks up. So the module's
// libraries are opened one at a time, leaves first, from the list the build
// wrote beside it, with a pause after each, until the window has drawn, in
// which a waiting thread takes the lock (glibc's lock is not fair: without it
// the loading thread takes it back at once). The pauses are long while the
// controls are made: loaded at full pace then, the libraries slowed the
// controls about as much as they gained, and the window drew 30-40 ms later.
// A missing list or library only makes the module's own open longer (a debug
// line says so). Like the module, they stay loaded for the run. Once the
// program is asked to end or closing no further library is opened: the close
// waits for one library at most. False then: the load stops.
bool carga_modulo::abrir_piezas() const {
  const std::string lista = ruta_.substr(0, ruta_.rfind('.')) + ".piezas";
  gchar* texto = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(lista.c_str(), &texto, nullptr, &error)) {
    g_debug("the web module's library list cannot be read, the module loads slower: %s",
            error->message);
    g_error_free(error);
    return !cancelada_ && !fin_pedido();
  }
  GStatBuf de_lista, de_modulo;
  if (g_stat(lista.c_str(), &de_lista) == 0 && g_stat(ruta_.c_str(), &de_modulo) == 0 &&
      de_lista.st_mtime < de_modulo.st_mtime)
    g_debug("the web module's library list %s is older than the module", lista.c_str());
  gchar** lineas = g_strsplit(texto, "\n", -1);
  g_free(texto);
  for (gchar** l = lineas; *l && !cancelada_ && !fin_pedido(); ++l) {
    const char* espacio = std::strchr(*l, ' ');
    if (!espacio) continue;
    const char* ruta = espacio + 1;
    if (std::string_view(*l, espacio - *l) == "propio") {
      // Deep binding, which GModule cannot ask for; these libraries'
      // constructors open no modules, so GModule's lock is not needed.
      if (!dlopen(ruta, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND))
        g_debug("a library of the web module's list cannot be opened: %s", dlerror());
    } else if (!g_module_open(ruta, G_MODULE_BIND_LOCAL)) {
      // Through GModule, whose lock comes before the loader's on every
      // thread (libsoup's constructor opens a module of its own).
      g_debug("a library of the web module's list cannot be opened: %s", g_module_error());
    }
    if (!pintada_.load(std::memory_order_relaxed))
      g_usleep(hecha_.load(std::memory_order_relaxed) ? 300 : 2000);
  }
  g_strfreev(lineas);
  return !cancelada_ && !fin_pedido();
}

gpointer carga_modulo::cargar(gpointer yo) {
  auto* c = static_cast<carga_modulo*>(yo);
  c->ruta_ = ruta_del_modulo();
  const char* ruta = c->ruta_.c_str();
  restos_sandbox::anotar_ejecucion();  // before the view, off the window's way
  gpointer simbolo = nullptr;
  // The trial's answer first: its few milliseconds cost the load less than
  // WebKit's libraries mapped for a pane that stays empty.
  if (!c->env_.sandbox.disponible()) {
    c->sin_sandbox_ = true;
  } else if (!c->abrir_piezas()) {
    g_debug("the web module's load stops: the program is closing");
  } else if (!(c->modulo_ = dlopen(ruta, RTLD_NOW | RTLD_LOCAL))) {
    // Not through GModule: its lock, held for the whole open, would hold up
    // the main thread wherever GTK makes a templated widget (GTK opens the
    // program through GModule for each), and a module whose load never ends
    // would then freeze the window. Its libraries are open by now, so no
    // constructor of theirs (libsoup's opens a module) runs under this open.
    c->error_ = dlerror();
  } else if (!(simbolo = dlsym(c->modulo_, BOLMIRA_WEB_ENTRADA))) {
    c->error_ = c->ruta_ + ": no " BOLMIRA_WEB_ENTRADA;
  } else {
    // The owner uses nothing of a module built against another interface.
    const bolmira_web_interfaz* i = reinterpret_cast<bolmira_web_entrada_t>(simbolo)();
    if (i && i->version == BOLMIRA_WEB_VERSION && i->tamano == sizeof(bolmira_web_interfaz))
      c->interfaz_ = i;
    else if (i)
      c->error_ = c->ruta_ + ": its interface is version " + std::to_string(i->version) + " of " +
                  std::to_string(i->tamano) + " bytes, the program's version " +
                  std::to_string(BOLMIRA_WEB_VERSION) + " of " +
                  std::to_string(sizeof(bolmira_web_interfaz)) + " bytes";
    else
      c->error_ = c->ruta_ + ": no interface";
  }
  limite_carga::terminada();
  c->aviso_ = g_idle_add(terminada, c);
  return nullptr;
}

gboolean carga_modulo::terminada(gpointer yo) {
  auto* c = static_cast<carga_modulo*>(yo);
  g_thread_join(c->hilo_);
  c->hilo_ = nullptr;
  c->aviso_ = 0;
  // Too late: the pane was left empty at the load's time limit.
  if (c->cancelada_ || limite_carga::abandonada()) return G_SOURCE_REMOVE;
  if (c->interfaz_)
    g_debug("the pane's web module is loaded from %s", c->ruta_.c_str());
  else if (c->sin_sandbox_)
    g_debug("the pane's web module is not loaded: the web sandbox cannot start here");
  else if (!c->error_.empty())
    g_debug("the pane's web module cannot be loaded, the pane stays empty: %s", c->error_.c_str());
  // The module stays loaded for the run: WebKit cannot be unloaded.
  c->al_terminar_(c->interfaz_);
  return G_SOURCE_REMOVE;
}

}  // namespace bolmira::web
