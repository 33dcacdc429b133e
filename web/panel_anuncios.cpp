// The advertising pane's owner: its environment, the sandbox trial, the
// web module's load, the box the window hosts and, once the WebKit side is
// there, the view in it; and the desktop's opener. Its own calls are GTK's
// and GLib's: every WebKit call is in vista_web.cpp.
#include "web/panel_anuncios.h"

#include <gio/gio.h>
#include <glib/gstdio.h>
#include <gmodule.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <pango/pangocairo.h>

#include <dlfcn.h>
#include <signal.h>

#include <atomic>
#include <cstring>
#include <string>
#include <string_view>

#include "web/estado_panel.h"
#include "web/limite_carga.h"
#include "web/navegacion.h"

namespace bolmira::web {

namespace {

using estado = panel_anuncios::estado;

// ---------------------------------------------------------------------------
// The web module
// ---------------------------------------------------------------------------
// WebKit and its ~95 libraries take the dynamic loader 55-75 ms at exec, all
// before the window could show. The program links none of them: the pane's
// WebKit side is a module that a thread of its own loads while the window is
// made and shows; the view is made on the main thread once the module is
// there and the window has drawn, and the page is loaded at once. Where the
// module cannot be loaded the pane stays empty and a debug line says why;
// where the sandbox trial says the pane stays empty, nothing of WebKit's is
// loaded at all.
struct carga {
  GThread* hilo = nullptr;
  entorno* env = nullptr;  // the owner's, which outlives the thread
  GModule* modulo = nullptr;
  const funciones_web* web = nullptr;
  std::string ruta;
  std::string error;
  estado* e = nullptr;                 // null once the owner has gone
  std::atomic<bool> cancelada{false};  // the program is closing: no more libraries
  std::atomic<bool> hecha{false};      // the controls are made: shorter pauses
  std::atomic<bool> pintada{false};    // the window has drawn: no more pauses
  bool sin_sandbox = false;            // the trial said the pane stays empty: nothing loaded
};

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

void hacer_vista(estado& e) {
  if (!e.web || !e.caja || e.vista || !e.pintada) return;
  e.web->crear_vista(e);
  if (e.nombrada) e.web->nombrar(e, e.nombre.c_str());
  if (!e.direccion.empty()) e.web->navegar(e, e.direccion.c_str());
}

// A pane that stays empty for the run carries the pane's name on its box,
// as the view would.
void nombrar_vacia(estado& e) {
  e.vacia = true;
  if (e.caja && e.nombrada)
    atk_object_set_name(gtk_widget_get_accessible(e.caja), e.nombre.c_str());
}

gboolean modulo_cargado(gpointer p) {
  auto* c = static_cast<carga*>(p);
  if (c->hilo) g_thread_join(c->hilo);
  c->hilo = nullptr;
  if (c->e) c->e->carga = nullptr;
  if (c->e && !c->cancelada && !limite_carga::abandonada()) {
    if (c->web) {
      g_debug("the pane's web module is loaded from %s", c->ruta.c_str());
      c->e->web = c->web;
      hacer_vista(*c->e);
    } else if (c->sin_sandbox) {
      g_debug("the pane's web module is not loaded: the web sandbox cannot start here");
    } else {
      g_debug("the pane's web module cannot be loaded, the pane stays empty: %s", c->error.c_str());
      nombrar_vacia(*c->e);
    }
  }
  // The module stays loaded for the run: WebKit cannot be unloaded.
  delete c;
  return G_SOURCE_REMOVE;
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
bool abrir_piezas(const std::string& ruta_modulo, const carga& c) {
  const std::string lista = ruta_modulo.substr(0, ruta_modulo.rfind('.')) + ".piezas";
  gchar* texto = nullptr;
  GError* error = nullptr;
  if (!g_file_get_contents(lista.c_str(), &texto, nullptr, &error)) {
    g_debug("the web module's library list cannot be read, the module loads slower: %s",
            error->message);
    g_error_free(error);
    return !c.cancelada && !fin_pedido();
  }
  GStatBuf de_lista, de_modulo;
  if (g_stat(lista.c_str(), &de_lista) == 0 && g_stat(ruta_modulo.c_str(), &de_modulo) == 0 &&
      de_lista.st_mtime < de_modulo.st_mtime)
    g_debug("the web module's library list %s is older than the module", lista.c_str());
  gchar** lineas = g_strsplit(texto, "\n", -1);
  g_free(texto);
  for (gchar** l = lineas; *l && !c.cancelada && !fin_pedido(); ++l) {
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
    if (!c.pintada.load(std::memory_order_relaxed))
      g_usleep(c.hecha.load(std::memory_order_relaxed) ? 300 : 2000);
  }
  g_strfreev(lineas);
  return !c.cancelada && !fin_pedido();
}

gpointer cargar_modulo(gpointer p) {
  auto* c = static_cast<carga*>(p);
  c->ruta = ruta_del_modulo();
  const std::string& ruta = c->ruta;
  entorno::anotar_ejecucion();  // before the view, off the window's way
  gpointer simbolo = nullptr;
  // The trial's answer first: its few milliseconds cost the load less than
  // WebKit's libraries mapped for a pane that stays empty.
  if (!c->env->sandbox_disponible()) {
    c->sin_sandbox = true;
  } else if (!abrir_piezas(ruta, *c)) {
    g_debug("the web module's load stops: the program is closing");
  } else if (!(c->modulo = g_module_open(ruta.c_str(), G_MODULE_BIND_LOCAL))) {
    c->error = g_module_error();
  } else if (!g_module_symbol(c->modulo, "bolmira_funciones_web", &simbolo) || !simbolo) {
    c->error = ruta + ": no bolmira_funciones_web";
  } else {
    c->web = reinterpret_cast<const funciones_web* (*)()>(simbolo)();
  }
  limite_carga::terminada();
  g_idle_add(modulo_cargado, c);
  return nullptr;
}

// The view follows the window's first paint, wherever the box lies (outside
// the part of a scrolled form in view it is never drawn), in an idle of its
// own, so that making it never holds the first frame back.
gboolean tras_pintar(gpointer p) {
  hacer_vista(*static_cast<estado*>(p));
  return G_SOURCE_REMOVE;
}

gboolean pintar_ventana(GtkWidget* ventana, cairo_t*, gpointer p) {
  auto* e = static_cast<estado*>(p);
  g_signal_handlers_disconnect_by_func(ventana, reinterpret_cast<gpointer>(pintar_ventana), p);
  if (auto* c = static_cast<carga*>(e->carga)) c->pintada = true;
  if (!e->pintada) {
    e->pintada = true;
    g_idle_add(tras_pintar, e);
  }
  return FALSE;
}

void al_mapear_caja(GtkWidget* caja, gpointer p) {
  g_signal_handlers_disconnect_by_func(caja, reinterpret_cast<gpointer>(al_mapear_caja), p);
  g_signal_connect(gtk_widget_get_toplevel(caja), "draw", G_CALLBACK(pintar_ventana), p);
}

// White until the page draws, as an empty pane is.
gboolean pintar_caja(GtkWidget*, cairo_t* cr, gpointer) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  return FALSE;
}

void al_destruir_caja(GtkWidget*, gpointer p) {
  auto* e = static_cast<estado*>(p);
  // The window is going: so is the program (the one that loads the module),
  // which needs the module and its web processes no more.
  if (auto* c = static_cast<carga*>(e->carga)) c->cancelada = true;
  if (e->diferida) e->env.terminar_sandbox();
  if (e->web) e->web->olvidar(*e);
  e->caja = nullptr;
  e->vista = nullptr;
  e->pintada = false;
  e->nombrada = false;
  e->salir = nullptr;
  // A window made later loads its own address, not this one's first.
  e->direccion.clear();
}

}  // namespace

bool fin_pedido() {
  sigset_t pendientes;
  if (sigpending(&pendientes) != 0) return false;
  for (int senal : {SIGTERM, SIGINT, SIGHUP})
    if (sigismember(&pendientes, senal) == 1) return true;
  return false;
}

panel_anuncios::panel_anuncios(const funciones_web* enlazadas)
    : e_(std::make_unique<estado>(*this)) {
  e_->web = enlazadas;
  e_->diferida = !enlazadas;
}

// The window, and with it the view and its processes, has gone by now; the
// environment's end removes what the sandbox left. A module's load still
// running (the program closed at once) is stopped after its current library
// and waited for, not used; what is left of it goes with the process.
panel_anuncios::~panel_anuncios() {
  if (auto* c = static_cast<carga*>(e_->carga)) {
    c->cancelada = true;
    if (c->hilo && limite_carga::esperar_al_cerrar()) g_thread_join(c->hilo);
    c->hilo = nullptr;
    c->e = nullptr;
  }
}

void panel_anuncios::preparar() {
  e_->env.probar_sandbox();
  if (!e_->diferida || e_->web || e_->carga) return;
  if (limite_carga::reiniciada()) {  // the last load did not end: none this run
    e_->vacia = true;
    return;
  }
  // Made here first, on the main thread: loaded meanwhile by the module's
  // libraries (libsoup opens a module under the loader's lock), GTK's
  // settings backend and the font map would deadlock against the load. The
  // session bus's connection too, whose threads would wait for the load:
  // it is hidden from the web processes here, sandbox or not.
  g_settings_backend_get_default();
  pango_cairo_font_map_get_default();
  e_->env.ocultar_bus_de_sesion();
  auto* c = new carga;
  c->e = e_.get();
  c->env = &e_->env;
  e_->carga = c;
  limite_carga::vigilar([e = e_.get()] { nombrar_vacia(*e); });
  c->hilo = g_thread_new("bolmira-web", cargar_modulo, c);
}

void* panel_anuncios::crear_widget() {
  if (!e_->env.sandbox_disponible()) {  // the pane stays empty; the sandbox is never dropped
    e_->env.devolver_egl();
    return nullptr;
  }
  e_->env.ocultar_bus_de_sesion();
  GtkWidget* caja = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_signal_connect(caja, "destroy", G_CALLBACK(al_destruir_caja), e_.get());
  e_->caja = caja;
  if (e_->diferida) {
    // The view comes after the window's first paint.
    g_signal_connect(caja, "draw", G_CALLBACK(pintar_caja), nullptr);
    g_signal_connect(caja, "map", G_CALLBACK(al_mapear_caja), e_.get());
  } else {
    e_->pintada = true;  // linked in: the view at once, as the window is made
    hacer_vista(*e_);
  }
  return caja;
}

void panel_anuncios::navegar(std::string_view direccion) {
  e_->direccion = std::string(direccion);
  // The load step runs once the controls are made, just before the first show.
  if (auto* c = static_cast<carga*>(e_->carga)) c->hecha = true;
  if (e_->vista) e_->web->navegar(*e_, e_->direccion.c_str());
}

void panel_anuncios::nombrar(std::string_view nombre) {
  if (!e_->caja) return;
  e_->nombrada = true;
  e_->nombre = std::string(nombre);
  if (e_->vacia) nombrar_vacia(*e_);
  if (e_->vista) e_->web->nombrar(*e_, e_->nombre.c_str());
}

void panel_anuncios::al_tabular(std::function<void(bool adelante)> salir) {
  e_->salir = std::move(salir);
}

// ---------------------------------------------------------------------------
// The opener
// ---------------------------------------------------------------------------
namespace {
void al_terminar_abridor(GPid pid, gint estado_de_salida, gpointer p) {
  char* direccion = static_cast<char*>(p);
  GError* error = nullptr;
  if (!g_spawn_check_wait_status(estado_de_salida, &error)) {
    g_debug("the desktop's opener failed for %s: %s", direccion, error->message);
    g_error_free(error);
  }
  g_free(direccion);
  g_spawn_close_pid(pid);
}

// The user's program gets the signals the program keeps blocked for itself
// (app/main.cpp) as any program started from the desktop does.
void senales_normales(gpointer) {
  sigset_t fin;
  sigemptyset(&fin);
  for (int senal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&fin, senal);
  pthread_sigmask(SIG_UNBLOCK, &fin, nullptr);
}
}  // namespace

void panel_anuncios::abrir(std::string_view direccion) {
  const std::string d(direccion);
  if (!es_direccion_web(d)) {
    g_debug("%s is not an http or https address: not opened", d.c_str());
    return;
  }
  // The opener runs directly, with the address as its only argument.
  gchar** entorno_usuario = e_->env.entorno_del_usuario();
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(d.c_str()), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  const auto banderas = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                    G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD);
  if (g_spawn_async(nullptr, argv, entorno_usuario, banderas, senales_normales, nullptr, &pid,
                    &error)) {
    g_debug("opening %s with the desktop's opener", d.c_str());
    g_child_watch_add(pid, al_terminar_abridor, g_strdup(d.c_str()));
  } else {
    g_debug("the desktop's opener could not start for %s: %s", d.c_str(), error->message);
    g_error_free(error);
  }
  g_strfreev(entorno_usuario);
}

}  // namespace bolmira::web
