// The advertising pane's owner (panel_anuncios.h): the box the window hosts,
// the view's life in it, and what the web module may ask of the program.
// Its own calls are GTK's and GLib's; every WebKit call is the module's.
#include "web/panel_anuncios.h"

#include <gtk/gtk.h>
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gsettingsbackend.h>
#include <pango/pangocairo.h>

#include <atomic>
#include <optional>
#include <string>

#include "web/abridor.h"
#include "web/carga_modulo.h"
#include "web/entorno.h"
#include "web/fin_procesos.h"
#include "web/interfaz_web.h"
#include "web/reinicio.h"
#include "web/vigia_procesos.h"

namespace bolmira::web {

// The program links none of WebKit's libraries, which would hold the window
// back at exec: the pane's WebKit side is a module that a thread of its own
// loads while the window is made and shows (carga_modulo.cpp); the view is
// made on the main thread once the module is there, the box is made and the
// window has drawn, and the page is loaded at once. Where the module cannot be loaded the pane
// stays empty and carries its name on its box.
struct panel_anuncios::estado {
  entorno env;
  std::unique_ptr<carga_modulo> carga;
  const bolmira_web_interfaz* web = nullptr;  // the module's, once it is there
  bool vacia = false;                         // no module: no view will come
  bolmira_web_anfitrion anfitrion{this, abrir, tabular, devolver_egl, mirar_procesos};
  // The window's, while it lasts.
  GtkWidget* caja = nullptr;
  bolmira_web_vista* vista = nullptr;
  std::atomic<bool> pintada{false};  // the window has drawn the box once; read by the load
  bool cerrando = false;             // the window is being closed, the program with it
  vigia_procesos vigia;
  // The address and the name, kept until the view is made.
  std::string direccion;
  std::optional<std::string> nombre;
  std::function<void(bool)> salir;

  // The pane stays empty where the web sandbox cannot start: WebKit would
  // abort the program. Waits for the sandbox trial.
  bool sin_sandbox() { return !env.sandbox.disponible(); }

  // On the module's loading thread, before any of its libraries: the run's
  // mark, off the window's way, and the trial's answer, whose few
  // milliseconds cost less than WebKit's libraries mapped for a pane that
  // stays empty.
  const char* antes_de_cargar() {
    restos_sandbox::anotar_ejecucion();
    return sin_sandbox() ? "the web sandbox cannot start here" : nullptr;
  }

  // Makes the view once all it needs is there; called as each comes.
  void hacer_vista() {
    if (!web || !caja || vista || !pintada || !env.bus_web.decidido()) return;
    vista = web->crear(caja, direccion.c_str(), nombre ? nombre->c_str() : nullptr, &anfitrion);
    direccion.clear();
    nombre.reset();
    mirar_procesos(this);  // WebKit starts them as the view loads
  }

  // A pane that stays empty for the run carries the pane's name on its box,
  // as the view would.
  void nombrar_vacia() {
    if (caja && nombre) atk_object_set_name(gtk_widget_get_accessible(caja), nombre->c_str());
  }

  void modulo_cargado(const bolmira_web_interfaz* interfaz) {
    web = interfaz;
    vacia = !interfaz;
    if (vacia)
      nombrar_vacia();
    else
      hacer_vista();
  }

  static void abrir(void* yo, const char* direccion) {
    abrir_con_el_escritorio(static_cast<estado*>(yo)->env, direccion);
  }
  static void tabular(void* yo, gboolean adelante) {
    auto* e = static_cast<estado*>(yo);
    if (e->salir) e->salir(adelante);
  }
  static void devolver_egl(void* yo) { static_cast<estado*>(yo)->env.gl.devolver_egl(); }
  // The D-Bus proxies' sockets go into the run's mark once they run; the
  // pane's processes are watched while the view lasts.
  static void mirar_procesos(void* yo) {
    auto* e = static_cast<estado*>(yo);
    restos_sandbox::anotar_sockets();
    if (e->vista) e->vigia.mirar();
  }

  // The view follows the window's first paint, wherever the box lies
  // (outside the part of a scrolled form in view it is never drawn), in an
  // idle of its own, so that making it never holds the first frame back.
  static gboolean tras_pintar(gpointer yo) {
    static_cast<estado*>(yo)->hacer_vista();
    return G_SOURCE_REMOVE;
  }
  static gboolean al_pintar_ventana(GtkWidget* ventana, cairo_t*, gpointer yo) {
    auto* e = static_cast<estado*>(yo);
    g_signal_handlers_disconnect_by_func(ventana, reinterpret_cast<gpointer>(al_pintar_ventana),
                                         yo);
    if (!e->pintada) {
      e->pintada = true;
      g_idle_add(tras_pintar, e);
    }
    if (e->carga) e->carga->ventana_pintada();
    return FALSE;
  }
  static void al_mapear_caja(GtkWidget* caja, gpointer yo) {
    g_signal_handlers_disconnect_by_func(caja, reinterpret_cast<gpointer>(al_mapear_caja), yo);
    g_signal_connect(gtk_widget_get_toplevel(caja), "draw", G_CALLBACK(al_pintar_ventana), yo);
  }
  // White until the page draws, as an empty pane is.
  static gboolean al_pintar_caja(GtkWidget*, cairo_t* cr, gpointer) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    return FALSE;
  }
  static void al_destruir_caja(GtkWidget*, gpointer yo) {
    auto* e = static_cast<estado*>(yo);
    // A window made later needs no more of the module's libraries.
    if (e->carga) e->carga->parar();
    e->vigia.parar();
    if (e->cerrando) fin_procesos::terminar_sandbox();
    if (e->vista) e->web->destruir(e->vista);
    e->vista = nullptr;
    e->caja = nullptr;
    e->pintada = false;
    e->salir = nullptr;
    // A window made later loads its own address and takes its own name.
    e->direccion.clear();
    e->nombre.reset();
  }
};

panel_anuncios::panel_anuncios() : e_(std::make_unique<estado>()) {}

// The window, and with it the view, has gone by now; the load, if still
// running, is stopped and waited for; what is left of the pane's processes
// is ended; the environment's end removes what the sandbox left.
panel_anuncios::~panel_anuncios() {
  // A load given up is left to the thread that never ends it.
  if (e_->carga && !e_->carga->esperar_al_cerrar()) static_cast<void>(e_->carga.release());
  e_->carga.reset();
  restos_sandbox::anotar_sockets();  // the proxies' sockets, should they have come late
  fin_procesos::terminar_restantes();
}

void panel_anuncios::preparar() {
  e_->env.sandbox.probar();
  if (e_->carga || e_->vacia) return;
  if (reinicio::reiniciada()) {  // the last load did not end: none this run
    e_->modulo_cargado(nullptr);
    return;
  }
  // Made here first, on the main thread: loaded meanwhile by the module's
  // libraries (libsoup opens a module under the loader's lock), GTK's
  // settings backend and the font map would deadlock against the load. The
  // session bus's connection too, whose threads would wait for the load:
  // it is hidden from the web processes here, sandbox or not.
  g_settings_backend_get_default();
  pango_cairo_font_map_get_default();
  e_->env.bus.ocultar();
  e_->carga = std::make_unique<carga_modulo>(
      [e = e_.get()] { return e->antes_de_cargar(); }, e_->pintada,
      [e = e_.get()](const bolmira_web_interfaz* interfaz) { e->modulo_cargado(interfaz); });
}

void* panel_anuncios::crear_widget() {
  if (e_->sin_sandbox()) {  // the pane stays empty; the sandbox is never dropped
    e_->env.gl.devolver_egl();
    return nullptr;
  }
  GtkWidget* caja = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  g_signal_connect(caja, "destroy", G_CALLBACK(estado::al_destruir_caja), e_.get());
  g_signal_connect(caja, "draw", G_CALLBACK(estado::al_pintar_caja), nullptr);
  g_signal_connect(caja, "map", G_CALLBACK(estado::al_mapear_caja), e_.get());
  e_->caja = caja;
  // The web processes' own bus, started once the sandbox is known to run;
  // the view, whose web processes get it, waits for it.
  e_->env.bus_web.arrancar([e = e_.get()](const char* direccion) {
    if (direccion) e->env.bus.dar_a_la_web(direccion);
    e->hacer_vista();
  });
  e_->hacer_vista();
  return caja;
}

void panel_anuncios::navegar(std::string_view direccion) {
  // The load step runs once the controls are made, just before the first show.
  if (e_->carga) e_->carga->controles_hechos();
  if (e_->vista)
    e_->web->navegar(e_->vista, std::string(direccion).c_str());
  else
    e_->direccion = std::string(direccion);
}

void panel_anuncios::nombrar(std::string_view nombre) {
  if (!e_->caja) return;
  if (e_->vista) {
    e_->web->nombrar(e_->vista, std::string(nombre).c_str());
    return;
  }
  e_->nombre = std::string(nombre);
  if (e_->vacia) e_->nombrar_vacia();
}

// The sandbox is ended as the box goes once the window is closing, just
// before the main loop ends: WebKit aborts a process that goes on after a
// web process's sandbox is killed as it starts.
void panel_anuncios::al_cerrar() {
  e_->cerrando = true;
  if (e_->carga) e_->carga->parar();
}

void panel_anuncios::al_tabular(std::function<void(bool adelante)> salir) {
  e_->salir = std::move(salir);
}

void panel_anuncios::abrir(std::string_view direccion) {
  abrir_con_el_escritorio(e_->env, std::string(direccion).c_str());
}

}  // namespace bolmira::web
