// The pane's view (vista_web.h): its keyboard, focus and screen reader
// behaviour, the page's requests carried out as navegacion.cpp decides, a
// page that cannot be loaded, and its sound; and the web module's entry,
// the interface of interfaz_web.h. The module calls nothing of the
// program's but the host's callbacks it is given.
#include "web/vista_web.h"

#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

#include "web/politicas.h"

namespace bolmira::web {

namespace {

// WebKit's accessible for the view reports the focus and no other state, so
// a screen reader calls the pane unavailable ("grayed") each time the view
// takes the focus. The view is a live, shown control: its states say so.
AtkStateSet* (*estados_de_webkit)(AtkObject*) = nullptr;
AtkStateSet* estados_de_vista(AtkObject* a) {
  AtkStateSet* s = estados_de_webkit(a);
  if (!atk_state_set_contains_state(s, ATK_STATE_DEFUNCT)) {
    AtkStateType vivo[] = {ATK_STATE_ENABLED, ATK_STATE_SENSITIVE, ATK_STATE_FOCUSABLE,
                           ATK_STATE_VISIBLE, ATK_STATE_SHOWING};
    atk_state_set_add_states(s, vivo, G_N_ELEMENTS(vivo));
  }
  return s;
}

// A text as a JavaScript string literal: every character but letters,
// digits and spaces escaped.
std::string literal_js(std::string_view texto) {
  std::string r = "'";
  for (unsigned char c : texto) {
    if (std::isalnum(c) || c == ' ' || c >= 0x80) {
      r += static_cast<char>(c);
    } else {
      char x[8];
      std::snprintf(x, sizeof x, "\\x%02x", c);
      r += x;
    }
  }
  return r + "'";
}

// No sound until the user clicks in the pane: the engine's autoplay policy
// lets a muted video unmute itself for a moment before it pauses it.
gboolean al_pulsar(GtkWidget* v, GdkEventButton*, gpointer) {
  if (webkit_web_view_get_is_muted(WEBKIT_WEB_VIEW(v))) {
    webkit_web_view_set_is_muted(WEBKIT_WEB_VIEW(v), FALSE);
    g_debug("the pane may play sound from now on: the user clicked in it");
  }
  return FALSE;
}

// A page that cannot be loaded at all (no network, a name that does not
// resolve, a refused connection) leaves the pane as the empty pane looks: an
// empty page in WebKit's error page's place, which is in English whatever
// the window's language and cut at the pane's edge. Empty rather than
// nothing, so that the pane is still a named document a screen reader can
// focus. A load the pane stopped itself (a click's, a response it refused)
// is no failure; whatever the server answers, with any status, is shown as
// it comes and never comes here.
gboolean al_fallar_carga(WebKitWebView* v, WebKitLoadEvent, gchar* direccion, GError* error,
                         gpointer) {
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
    return FALSE;  // WebKit shows nothing for these
  g_debug("the pane's page cannot be loaded, the pane stays empty: %s: %s", direccion,
          error->message);
  webkit_web_view_load_alternate_html(v, "", direccion, nullptr);
  return TRUE;
}

}  // namespace

vista_web::vista_web(GtkWidget* caja, const bolmira_web_anfitrion& anfitrion)
    : caja_(caja), vista_(vista_segura(anfitrion)), anfitrion_(anfitrion) {
  GtkWidget* w = GTK_WIDGET(vista_);
  webkit_web_view_set_is_muted(vista_, TRUE);
  g_signal_connect(w, "decide-policy", G_CALLBACK(al_decidir), this);
  g_signal_connect(w, "create", G_CALLBACK(al_pedir_ventana), this);
  g_signal_connect(w, "button-press-event", G_CALLBACK(al_pulsar), nullptr);
  g_signal_connect(w, "web-process-terminated", G_CALLBACK(al_terminar_proceso), this);
  g_signal_connect(w, "load-changed", G_CALLBACK(al_cambiar_carga), this);
  g_signal_connect(w, "draw", G_CALLBACK(al_pintar), this);
  g_signal_connect(w, "load-failed", G_CALLBACK(al_fallar_carga), nullptr);

  AtkObjectClass* accesible = ATK_OBJECT_GET_CLASS(gtk_widget_get_accessible(w));
  if (accesible->ref_state_set != estados_de_vista) {
    estados_de_webkit = accesible->ref_state_set;
    accesible->ref_state_set = estados_de_vista;
  }
  gtk_box_pack_start(GTK_BOX(caja_), w, TRUE, TRUE, 0);
  g_object_ref(w);  // the box holds it too; this one is the view object's
  gtk_widget_show(w);
  g_signal_connect_swapped(caja_, "grab-focus", G_CALLBACK(gtk_widget_grab_focus), w);
  g_signal_connect(w, "focus-in-event", G_CALLBACK(al_cambiar_foco), this);
  g_signal_connect(w, "focus-out-event", G_CALLBACK(al_cambiar_foco), this);
  g_signal_connect(w, "key-press-event", G_CALLBACK(al_tecla), this);
}

vista_web::~vista_web() {
  if (enfoque_pendiente_) g_source_remove(enfoque_pendiente_);
  g_signal_handlers_disconnect_by_data(vista_, this);
  g_signal_handlers_disconnect_by_data(caja_, vista_);
  g_object_unref(vista_);
}

void vista_web::navegar(const char* direccion) {
  // The ad's host is looked up while the web process starts, so that the
  // page's request waits neither for the lookup nor for the network
  // process's proxy resolver, which the lookup makes first.
  if (GUri* uri = g_uri_parse(direccion, G_URI_FLAGS_NONE, nullptr)) {
    if (const char* host = g_uri_get_host(uri); host && *host)
      webkit_web_context_prefetch_dns(webkit_web_view_get_context(vista_), host);
    g_uri_unref(uri);
  }
  sin_proceso_ = false;
  webkit_web_view_load_uri(vista_, direccion);
}

// A web process that ends (past its memory line, or killed) leaves the pane
// as the empty pane looks, at once: WebKit would go on showing the page's
// last frame. Loading again could loop on a page that always grows.
void vista_web::al_terminar_proceso(WebKitWebView*, WebKitWebProcessTerminationReason razon,
                                    gpointer yo) {
  const char* por = razon == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "past its memory limit"
                    : razon == WEBKIT_WEB_PROCESS_CRASHED             ? "crashed or was killed"
                                                                      : "ended by the program";
  g_debug("the pane's web process ended (%s): the pane stays blank", por);
  auto* v = static_cast<vista_web*>(yo);
  v->sin_proceso_ = true;
  gtk_widget_queue_draw(GTK_WIDGET(v->vista_));
}

// Before WebKit's own drawing, which it then skips.
gboolean vista_web::al_pintar(GtkWidget*, cairo_t* cr, gpointer yo) {
  if (!static_cast<vista_web*>(yo)->sin_proceso_) return FALSE;
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  return TRUE;
}

// A load may start a web process (another site's page gets one of its own).
void vista_web::al_cambiar_carga(WebKitWebView*, WebKitLoadEvent evento, gpointer yo) {
  const auto& a = static_cast<vista_web*>(yo)->anfitrion_;
  if (evento == WEBKIT_LOAD_COMMITTED) a.procesos(a.datos);
}

void vista_web::nombrar(const char* nombre) {
  // Every page's root element is a document named after the pane, which can
  // take the focus; set apart from the page's scripts, before it shows.
  const std::string guion =
      "(() => { const r = document.documentElement; if (!r) return;"
      " r.setAttribute('role', 'document'); r.setAttribute('aria-label', " +
      literal_js(nombre) + "); r.tabIndex = -1; })()";
  WebKitUserContentManager* contenido = webkit_web_view_get_user_content_manager(vista_);
  WebKitUserScript* s = webkit_user_script_new_for_world(
      guion.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, mundo_propio, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenido, s);
  webkit_user_script_unref(s);
  nombrada_ = true;
}

// ---------------------------------------------------------------------------
// Keyboard, focus and the screen reader
// ---------------------------------------------------------------------------
gboolean vista_web::al_tecla(GtkWidget*, GdkEventKey* ev, gpointer yo) {
  const bool tab = ev->keyval == GDK_KEY_Tab || ev->keyval == GDK_KEY_ISO_Left_Tab ||
                   ev->keyval == GDK_KEY_KP_Tab;
  if (!tab || (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
  const auto& a = static_cast<vista_web*>(yo)->anfitrion_;
  a.tabular(a.datos, !(ev->state & GDK_SHIFT_MASK) && ev->keyval != GDK_KEY_ISO_Left_Tab);
  return TRUE;
}

gboolean vista_web::enfocar_pagina(gpointer yo) {
  auto* v = static_cast<vista_web*>(yo);
  v->enfoque_pendiente_ = 0;
  // Unless the user has put the focus on something inside the page. The
  // caret goes to the page's start, where reading line by line begins.
  constexpr const char* guion =
      "(() => { const r = document.documentElement, a = document.activeElement;"
      " if (!r || (a && a !== document.body && a !== r)) return;"
      " if (a === r) r.blur(); r.focus({preventScroll: true});"
      " const s = getSelection(); if (s && document.body && !s.rangeCount)"
      " s.collapse(document.body, 0); })()";
  webkit_web_view_evaluate_javascript(v->vista_, guion, -1, mundo_propio, nullptr, nullptr, nullptr,
                                      nullptr);
  return G_SOURCE_REMOVE;
}

// The view's focus changes: WebKit handles them, the window toolkit hears
// them as the box's, and a screen reader is told the page's own. The page's
// root element becomes the pane's focus stop, a document named after the
// pane (unless the user has put the focus on something inside the page):
// the reader then reads the page with its usual commands. It runs apart
// from the page's scripts, which cannot stand in its way.
gboolean vista_web::al_cambiar_foco(GtkWidget* w, GdkEventFocus* ev, gpointer yo) {
  auto* v = static_cast<vista_web*>(yo);
  auto* clase = GTK_WIDGET_GET_CLASS(w);
  if (ev->in)
    clase->focus_in_event(w, ev);
  else
    clase->focus_out_event(w, ev);
  gboolean atendido = FALSE;
  g_signal_emit_by_name(v->caja_, ev->in ? "focus-in-event" : "focus-out-event", ev, &atendido);
  // Only when the keyboard brings the focus: a click goes to what it hits
  // (and keeps the selection it makes). After the toolkit has told the
  // screen reader of the box's and the view's focus (in an idle of its own),
  // so that the page's comes last and stays.
  GdkEvent* causa = gtk_get_current_event();
  const bool con_teclado = causa && causa->type == GDK_KEY_PRESS;
  if (causa) gdk_event_free(causa);
  if (ev->in && con_teclado && v->nombrada_ && !v->enfoque_pendiente_)
    v->enfoque_pendiente_ = g_idle_add_full(G_PRIORITY_LOW, enfocar_pagina, v, nullptr);
  // Brought by the keyboard, the page reads with the arrow keys, line by
  // line, as a screen reader follows it: WebKit moves a caret through the
  // text (caret browsing) and reports each move. A click keeps the mouse's
  // behaviour.
  if (ev->in) {
    WebKitSettings* ajustes = webkit_web_view_get_settings(v->vista_);
    if (webkit_settings_get_enable_caret_browsing(ajustes) != con_teclado)
      webkit_settings_set_enable_caret_browsing(ajustes, con_teclado);
  }
  // Handled here: the view's own handlers have run.
  return TRUE;
}

// ---------------------------------------------------------------------------
// The ad's clicks
// ---------------------------------------------------------------------------
// Where a navigation or a new window goes is navegacion.cpp's to say; here
// WebKit's request is put as its rules take it, and the answer carried out.
// WebKit does not tell the program which frame a navigation is for, so a
// click that would only change a frame inside the ad is taken for a click on
// the ad too.
peticion vista_web::como_peticion(WebKitNavigationAction* accion, peticion::clase que) const {
  peticion p;
  p.que = que;
  p.gesto = webkit_navigation_action_is_user_gesture(accion);
  p.redireccion = webkit_navigation_action_is_redirect(accion);
  const auto tipo = webkit_navigation_action_get_navigation_type(accion);
  if (tipo == WEBKIT_NAVIGATION_TYPE_BACK_FORWARD) p.mov = peticion::movimiento::atras_adelante;
  if (tipo == WEBKIT_NAVIGATION_TYPE_RELOAD) p.mov = peticion::movimiento::recarga;
  const char* direccion = webkit_uri_request_get_uri(webkit_navigation_action_get_request(accion));
  const char* actual = webkit_web_view_get_uri(vista_);
  p.direccion = direccion ? direccion : "";
  p.actual = actual ? actual : "";
  gint doble_clic_ms = 400;
  g_object_get(gtk_settings_get_default(), "gtk-double-click-time", &doble_clic_ms, nullptr);
  p.doble_clic_us = gint64(doble_clic_ms) * 1000;
  p.ahora_us = g_get_monotonic_time();
  p.ultima_apertura_us = ultima_apertura_;
  return p;
}

bool vista_web::cumplir(const peticion& p) {
  const respuesta r = decidir(p);
  const int largo = int(p.direccion.size());
  switch (r.que) {
    case respuesta::accion::seguir:
      return false;
    case respuesta::accion::abrir: {
      ultima_apertura_ = p.ahora_us;
      const std::string direccion(p.direccion);
      anfitrion_.abrir(anfitrion_.datos, direccion.c_str());
      return true;
    }
    case respuesta::accion::descartar:
      g_debug("the pane's request for %.*s dropped: %s", largo, p.direccion.data(), r.razon);
      return true;
  }
  return true;
}

gboolean vista_web::al_decidir(WebKitWebView*, WebKitPolicyDecision* decision,
                               WebKitPolicyDecisionType tipo, gpointer yo) {
  if (tipo == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // the refusals' own
  auto* accion = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const auto que = tipo == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                       ? peticion::clase::ventana_nueva
                       : peticion::clase::navegacion;
  auto* v = static_cast<vista_web*>(yo);
  if (!v->cumplir(v->como_peticion(accion, que))) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// window.open: the page gets no window, whatever the answer.
GtkWidget* vista_web::al_pedir_ventana(WebKitWebView*, WebKitNavigationAction* accion,
                                       gpointer yo) {
  auto* v = static_cast<vista_web*>(yo);
  v->cumplir(v->como_peticion(accion, peticion::clase::ventana_nueva));
  return nullptr;
}

}  // namespace bolmira::web

// ---------------------------------------------------------------------------
// The module's entry
// ---------------------------------------------------------------------------
namespace {

using bolmira::web::vista_web;

vista_web* de(bolmira_web_vista* v) { return reinterpret_cast<vista_web*>(v); }

bolmira_web_vista* crear(GtkWidget* caja, const char* direccion, const char* nombre,
                         const bolmira_web_anfitrion* anfitrion) {
  auto* v = new vista_web(caja, *anfitrion);
  if (nombre) v->nombrar(nombre);
  if (direccion && *direccion) v->navegar(direccion);
  return reinterpret_cast<bolmira_web_vista*>(v);
}

void navegar(bolmira_web_vista* v, const char* direccion) { de(v)->navegar(direccion); }
void nombrar(bolmira_web_vista* v, const char* nombre) { de(v)->nombrar(nombre); }
void destruir(bolmira_web_vista* v) { delete de(v); }

constexpr bolmira_web_interfaz interfaz = {
    BOLMIRA_WEB_VERSION, sizeof(bolmira_web_interfaz), crear, navegar, nombrar, destruir};

}  // namespace

extern "C" __attribute__((visibility("default"))) const bolmira_web_interfaz*
bolmira_web_entrada() {
  return &interfaz;
}
