// The web module's load (carga_modulo.h): its thread, its pacing against the
// window's start, the library list's use, the main thread's open where the
// list cannot be trusted, and the check of the module's interface.
#include "web/carga_modulo.h"

#include <dlfcn.h>

#include "web/fin_pedido.h"
#include "web/limite_carga.h"
#include "web/lista_piezas.h"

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

carga_modulo::carga_modulo(std::function<const char*()> antes, const std::atomic<bool>& pintada,
                           std::function<void(const bolmira_web_interfaz*)> al_terminar)
    : antes_(std::move(antes)), al_terminar_(std::move(al_terminar)), pintada_(pintada) {
  limite_carga::vigilar([this] { abandonar(); });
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

// glibc holds its loader's lock for a dlopen's whole mapping and relocation,
// and every thread created meanwhile (Pango makes many as the window is
// made) waits for it; so the module's libraries are opened one at a time,
// leaves first, from the list the build wrote beside it, with a pause after
// each newly loaded one until the window has drawn (the lock is not fair:
// only a pause lets a waiting thread take it), longer while the controls are
// made. Once the program is asked to end or closing no further library is
// opened: the close waits for one library at most.
//
// Only a list the build wrote for this very module, every library of it
// opened, lets the module itself be opened here: its open then runs no
// other library's constructor, where libsoup's would take GModule's lock
// under the loader's, the reverse of every other thread's order, a deadlock.
carga_modulo::piezas carga_modulo::abrir_piezas() const {
  const lista_piezas lista = leer_lista_piezas(ruta_);
  if (!lista.fiable()) {
    g_debug(
        "the web module's library list %s cannot be trusted: %s; the module is opened on "
        "the main thread once the window has drawn",
        lista.ruta.c_str(), lista.error.c_str());
    return piezas::no_fiables;
  }
  bool todas = true;
  for (const pieza& p : lista.piezas) {
    if (parada()) return piezas::paradas;
    const char* ruta = p.ruta.c_str();
    // Already there (the program's own): nothing to open, no pause.
    if (void* ya = dlopen(ruta, RTLD_LAZY | RTLD_LOCAL | RTLD_NOLOAD)) {
      dlclose(ya);
      continue;
    }
    if (p.propia) {
      // Deep binding, which GModule cannot ask for; these libraries'
      // constructors open no modules, so GModule's lock is not needed.
      if (!dlopen(ruta, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND)) {
        g_debug("a library of the web module's list cannot be opened: %s", dlerror());
        todas = false;
      }
    } else if (!g_module_open(ruta, G_MODULE_BIND_LOCAL)) {
      // Through GModule, whose lock comes before the loader's on every
      // thread (libsoup's constructor opens a module of its own).
      g_debug("a library of the web module's list cannot be opened: %s", g_module_error());
      todas = false;
    }
    if (!pintada_.load(std::memory_order_relaxed))
      g_usleep(hecha_.load(std::memory_order_relaxed) ? 300 : 2000);
  }
  if (parada()) return piezas::paradas;
  if (!todas) {
    g_debug(
        "the web module's library list does not hold here: the module is opened on the main "
        "thread once the window has drawn");
    return piezas::no_fiables;
  }
  return piezas::abiertas;
}

bool carga_modulo::parada() const { return cancelada_ || fin_pedido(); }

// Past the time limit, on the main thread: the pane stays empty, and a load
// that ends later is not used.
void carga_modulo::abandonar() {
  parar();
  al_terminar_(nullptr);
}

// The owner uses nothing of a module built against another interface.
void carga_modulo::tomar_interfaz(gpointer entrada) {
  if (!entrada) {
    error_ = ruta_ + ": no " BOLMIRA_WEB_ENTRADA;
    return;
  }
  const bolmira_web_interfaz* i = reinterpret_cast<bolmira_web_entrada_t>(entrada)();
  if (i && i->version == BOLMIRA_WEB_VERSION && i->tamano == sizeof(bolmira_web_interfaz))
    interfaz_ = i;
  else if (i)
    error_ = ruta_ + ": its interface is version " + std::to_string(i->version) + " of " +
             std::to_string(i->tamano) + " bytes, the program's version " +
             std::to_string(BOLMIRA_WEB_VERSION) + " of " +
             std::to_string(sizeof(bolmira_web_interfaz)) + " bytes";
  else
    error_ = ruta_ + ": no interface";
}

gpointer carga_modulo::cargar(gpointer yo) {
  auto* c = static_cast<carga_modulo*>(yo);
  c->ruta_ = ruta_del_modulo();
  if (!(c->no_querido_ = c->antes_())) {
    switch (c->abrir_piezas()) {
      case piezas::paradas:
        g_debug("the web module's load stops: the program is closing");
        break;
      case piezas::no_fiables:
        c->en_hilo_principal_ = true;
        break;
      case piezas::abiertas:
        // Not through GModule: its lock, held for the whole open, would hold
        // up the main thread wherever GTK makes a templated widget (GTK opens
        // the program through GModule for each), and a module whose load
        // never ends would then freeze the window.
        if ((c->modulo_ = dlopen(c->ruta_.c_str(), RTLD_NOW | RTLD_LOCAL)))
          c->tomar_interfaz(dlsym(c->modulo_, BOLMIRA_WEB_ENTRADA));
        else
          c->error_ = dlerror();
        break;
    }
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
  // Stopped at the close, or too late: the pane was left empty at the
  // load's time limit.
  if (c->cancelada_) return G_SOURCE_REMOVE;
  if (!c->en_hilo_principal_)
    c->acabar();
  else if (c->pintada_)
    c->aviso_ = g_idle_add(abrir_en_el_hilo_principal, c);
  else
    c->esperando_pintura_ = true;
  return G_SOURCE_REMOVE;
}

// The first paint: an idle then opens the module on the main thread, where it
// waits for the thread's verdict.
void carga_modulo::ventana_pintada() {
  if (!esperando_pintura_) return;
  esperando_pintura_ = false;
  aviso_ = g_idle_add(abrir_en_el_hilo_principal, this);
}

// On the main thread, once the window has drawn, the module is opened
// through GModule: its lock first, then the loader's, the order of every
// other thread (libsoup's constructor takes GModule's lock again on this
// thread, which holds it). Nothing runs on this thread meanwhile, so nothing
// here waits for it. The window stands still for the open (a few hundred
// milliseconds); a library that never returns from it is the time limit's.
gboolean carga_modulo::abrir_en_el_hilo_principal(gpointer yo) {
  auto* c = static_cast<carga_modulo*>(yo);
  c->aviso_ = 0;
  if (c->parada()) return G_SOURCE_REMOVE;
  limite_carga::vigilar([c] { c->abandonar(); });
  GModule* modulo = g_module_open(c->ruta_.c_str(), G_MODULE_BIND_LOCAL);
  limite_carga::terminada();
  gpointer entrada = nullptr;
  if (!modulo)
    c->error_ = g_module_error();
  else if (g_module_symbol(modulo, BOLMIRA_WEB_ENTRADA, &entrada))
    c->tomar_interfaz(entrada);
  else
    c->tomar_interfaz(nullptr);
  c->modulo_ = modulo;
  if (!c->cancelada_) c->acabar();
  return G_SOURCE_REMOVE;
}

// The load is over: said, and handed to the owner.
void carga_modulo::acabar() {
  if (interfaz_)
    g_debug("the pane's web module is loaded from %s", ruta_.c_str());
  else if (no_querido_)
    g_debug("the pane's web module is not loaded: %s", no_querido_);
  else if (!error_.empty())
    g_debug("the pane's web module cannot be loaded, the pane stays empty: %s", error_.c_str());
  // The module stays loaded for the run: WebKit cannot be unloaded.
  al_terminar_(interfaz_);
}

}  // namespace bolmira::web
