// GTK and WebKit calls for what wx does not offer: exact control sizes,
// wrapping labels, the Tab stop of a combo box's arrow, accessible names and
// the advertising pane's web view in its safe form.
#include "nativo.h"

#include <fcntl.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>
#include <webkit2/webkit2.h>
#include <wx/window.h>

extern char** environ;

namespace bolmira::nativo {
namespace {

GtkWidget* widget_de(wxWindow* w) { return w ? static_cast<GtkWidget*>(w->GetHandle()) : nullptr; }

// GTK's theme gives entries and combo boxes minimum heights above the
// window's fixed sizes (34 px for a combo box where the layout has 21 px):
// drop the minimums and the vertical padding so the fixed sizes hold.
constexpr const char* hoja_estilo = R"css(
.bolmira-caja { min-height: 0; padding-top: 0; padding-bottom: 0; }
.bolmira-combo, .bolmira-combo box { min-height: 0; }
.bolmira-combo entry { min-height: 0; min-width: 0; padding: 0 2px; }
.bolmira-combo button { min-height: 0; min-width: 0; padding: 0 3px; }
.bolmira-etiqueta { min-height: 0; min-width: 0; padding: 0; }
.bolmira-resultado { border: 1px solid #000000; padding: 0 2px; }
.bolmira-boton { min-height: 0; padding: 0; }
)css";

void sin_foco_en_botones(GtkWidget* w, gpointer) {
  if (GTK_IS_BUTTON(w)) gtk_widget_set_can_focus(w, FALSE);
  if (GTK_IS_CONTAINER(w)) gtk_container_forall(GTK_CONTAINER(w), sin_foco_en_botones, nullptr);
}

void nombrar_entrada(GtkWidget* w, gpointer nombre) {
  if (GTK_IS_ENTRY(w))
    atk_object_set_name(gtk_widget_get_accessible(w), static_cast<const char*>(nombre));
  else if (GTK_IS_CONTAINER(w))
    gtk_container_forall(GTK_CONTAINER(w), nombrar_entrada, nombre);
}

// Label text beyond its box is cut off, as with a fixed-size label.
gboolean recortar_etiqueta(GtkWidget* w, cairo_t* cr, gpointer) {
  cairo_rectangle(cr, 0, 0, gtk_widget_get_allocated_width(w), gtk_widget_get_allocated_height(w));
  cairo_clip(cr);
  return FALSE;
}

void rechazar_descarga(WebKitWebContext*, WebKitDownload* descarga, gpointer) {
  webkit_download_cancel(descarga);
}

gboolean rechazar_permiso(WebKitWebView*, WebKitPermissionRequest* peticion, gpointer) {
  webkit_permission_request_deny(peticion);
  return TRUE;
}

GtkWidget* sin_ventana_nueva(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// A response the pane cannot show, or one sent as an attachment, would
// become a download into the user's folder: it is ignored instead.
gboolean decidir(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType tipo,
                 gpointer) {
  if (tipo != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* respuesta = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  WebKitURIResponse* r = webkit_response_policy_decision_get_response(respuesta);
  SoupMessageHeaders* cabeceras = webkit_uri_response_get_http_headers(r);
  const char* disposicion =
      cabeceras ? soup_message_headers_get_one(cabeceras, "Content-Disposition") : nullptr;
  bool adjunto = disposicion && g_ascii_strncasecmp(disposicion, "attachment", 10) == 0;
  if (adjunto || !webkit_response_policy_decision_is_mime_type_supported(respuesta)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void instalar_estilo() {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, hoja_estilo, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  g_object_unref(css);
}

void marcar(wxWindow* w, const char* clase, const std::string& nombre) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  gtk_style_context_add_class(gtk_widget_get_style_context(g), clase);
  gtk_widget_set_name(g, nombre.c_str());
}

void ajustar_etiqueta(wxWindow* etiqueta, bool centrada) {
  GtkWidget* g = widget_de(etiqueta);
  if (!g || !GTK_IS_LABEL(g)) return;
  GtkLabel* l = GTK_LABEL(g);
  gtk_label_set_line_wrap(l, TRUE);
  gtk_label_set_line_wrap_mode(l, PANGO_WRAP_WORD);
  gtk_label_set_xalign(l, centrada ? 0.5f : 0.0f);
  gtk_label_set_yalign(l, 0.0f);
  gtk_label_set_justify(l, centrada ? GTK_JUSTIFY_CENTER : GTK_JUSTIFY_LEFT);
  g_signal_connect(g, "draw", G_CALLBACK(recortar_etiqueta), nullptr);
}

void quitar_foco_de_flecha(wxWindow* combo) {
  GtkWidget* g = widget_de(combo);
  if (g && GTK_IS_CONTAINER(g))
    gtk_container_forall(GTK_CONTAINER(g), sin_foco_en_botones, nullptr);
}

void olvidar_eleccion(wxWindow* combo) {
  GtkWidget* g = widget_de(combo);
  if (g && GTK_IS_COMBO_BOX(g)) gtk_combo_box_set_active(GTK_COMBO_BOX(g), -1);
}

namespace {
struct salida_tab {
  void (*salir)(void*, bool);
  void* datos;
};

gboolean tecla_en_vista(GtkWidget*, GdkEventKey* ev, gpointer p) {
  const bool tab = ev->keyval == GDK_KEY_Tab || ev->keyval == GDK_KEY_ISO_Left_Tab ||
                   ev->keyval == GDK_KEY_KP_Tab;
  if (!tab || (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
  auto* s = static_cast<salida_tab*>(p);
  s->salir(s->datos, !(ev->state & GDK_SHIFT_MASK) && ev->keyval != GDK_KEY_ISO_Left_Tab);
  return TRUE;
}
}  // namespace

void tab_sale_de_la_vista(void* vista, void (*salir)(void*, bool), void* datos) {
  if (!vista) return;
  g_signal_connect_data(
      vista, "key-press-event", G_CALLBACK(tecla_en_vista), new salida_tab{salir, datos},
      [](gpointer p, GClosure*) { delete static_cast<salida_tab*>(p); }, GConnectFlags(0));
}

namespace {
struct clic_pendiente {
  void (*clic)(void*);
  void* datos;
  bool pulsado = false;
};

// Seen through the generic "event" signal, which comes before wx's own
// handlers can stop a press. Each physical press is a GDK_BUTTON_PRESS; the
// 2BUTTON and 3BUTTON events that follow it are extra and not counted.
gboolean evento_boton(GtkWidget* w, GdkEvent* evento, gpointer p) {
  auto* c = static_cast<clic_pendiente*>(p);
  if (evento->type == GDK_BUTTON_PRESS && evento->button.button == 1) c->pulsado = true;
  if (evento->type != GDK_BUTTON_RELEASE) return FALSE;
  const GdkEventButton* ev = &evento->button;
  if (ev->button != 1 || !c->pulsado) return FALSE;
  c->pulsado = false;
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  if (ev->x >= 0 && ev->y >= 0 && ev->x < a.width && ev->y < a.height) c->clic(c->datos);
  return FALSE;
}
}  // namespace

void al_hacer_clic(wxWindow* w, void (*clic)(void*), void* datos) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  auto* c = new clic_pendiente{clic, datos};
  gtk_widget_add_events(g, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK);
  g_signal_connect_data(
      g, "event", G_CALLBACK(evento_boton), c,
      [](gpointer p, GClosure*) { delete static_cast<clic_pendiente*>(p); }, GConnectFlags(0));
}

void poner_nombre_accesible(wxWindow* w, const std::string& nombre) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  atk_object_set_name(gtk_widget_get_accessible(g), nombre.c_str());
  if (GTK_IS_COMBO_BOX(g))
    gtk_container_forall(GTK_CONTAINER(g), nombrar_entrada, const_cast<char*>(nombre.c_str()));
}

namespace {
// WebKit aborts the whole program when its sandbox cannot start (no user
// namespaces, bubblewrap or the D-Bus proxy missing or refused). The same
// programs are tried, in the same confinement, before the first web process.
pid_t prueba_sandbox = 0;
}  // namespace

void probar_sandbox() {
  if (prueba_sandbox != 0) return;
  const char* argv[] = {"/usr/bin/bwrap",
                        "--ro-bind",
                        "/",
                        "/",
                        "--dev",
                        "/dev",
                        "--unshare-all",
                        "--die-with-parent",
                        "/usr/bin/xdg-dbus-proxy",
                        "--help",
                        nullptr};
  // posix_spawn rather than fork: the window's process is large by now, and a
  // fork would copy its page tables and make it fault on every page it writes.
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&acciones, 1, 2);
  posix_spawn_file_actions_addclosefrom_np(&acciones, 3);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &acciones, nullptr, const_cast<char**>(argv), environ) != 0)
    pid = 0;
  posix_spawn_file_actions_destroy(&acciones);
  prueba_sandbox = pid;
}

namespace {
bool sandbox_disponible() {
  if (prueba_sandbox == 0) probar_sandbox();
  if (prueba_sandbox == 0) return false;
  int estado = 0;
  const pid_t r = waitpid(prueba_sandbox, &estado, 0);
  prueba_sandbox = 0;
  return r > 0 && WIFEXITED(estado) && WEXITSTATUS(estado) == 0;
}
}  // namespace

void poner_descripcion_accesible(wxWindow* w, const std::string& descripcion) {
  if (GtkWidget* g = widget_de(w))
    atk_object_set_description(gtk_widget_get_accessible(g), descripcion.c_str());
}

void hacer_enlace(wxWindow* w, const std::string& nombre) {
  GtkWidget* g = widget_de(w);
  if (!g) return;
  AtkObject* a = gtk_widget_get_accessible(g);
  atk_object_set_role(a, ATK_ROLE_LINK);
  atk_object_set_name(a, nombre.c_str());
}

namespace {
constexpr const char* sin_cache_de_shaders = "MESA_SHADER_CACHE_DISABLE";
constexpr const char* carpetas_egl = "__EGL_VENDOR_LIBRARY_DIRS";
// Which of the two the program set itself (the user had not).
bool cache_de_shaders_propia = false;
bool egl_propio = false;
bool egl_oculto = false;

// Gives EGL back to the processes started from now on: the web process
// cannot draw without it. glvnd's own search folders, set in place: other
// threads may read the environment now, and replacing a value, unlike
// removing a variable, moves no other entry under them.
void devolver_egl() {
  if (egl_oculto)
    g_setenv(carpetas_egl, "/etc/glvnd/egl_vendor.d:/usr/share/glvnd/egl_vendor.d", TRUE);
  egl_oculto = false;
}
}  // namespace

void preparar_entorno() {
  cache_de_shaders_propia =
      !g_getenv(sin_cache_de_shaders) && g_setenv(sin_cache_de_shaders, "true", FALSE);
  // The pane draws in software, yet WebKit's first context sets up an EGL
  // display in this process, loading and starting the GL driver: ~70 ms of
  // the start (make bench). Until that context exists, glvnd finds no EGL
  // vendor; the window itself never draws with EGL.
  egl_propio = !g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") && !g_getenv(carpetas_egl) &&
               g_setenv(carpetas_egl, "/dev/null", FALSE);
  egl_oculto = egl_propio;
}

std::vector<std::string> variables_propias() {
  std::vector<std::string> propias;
  if (cache_de_shaders_propia) propias.push_back(sin_cache_de_shaders);
  if (egl_propio) propias.push_back(carpetas_egl);
  return propias;
}

void* crear_vista_web() {
  if (!sandbox_disponible()) {  // the pane stays empty; the sandbox is never dropped
    devolver_egl();
    return nullptr;
  }
  // Its own context, so that it is ephemeral (cookies, cache and local
  // storage live in memory only) and sandboxed before its first web process.
  WebKitWebContext* contexto = webkit_web_context_new_ephemeral();
  devolver_egl();  // this process's display is made; the web process starts with the first load
  webkit_web_context_set_sandbox_enabled(contexto, TRUE);
  g_signal_connect(contexto, "download-started", G_CALLBACK(rechazar_descarga), nullptr);

  GtkWidget* vista = webkit_web_view_new_with_context(contexto);
  g_object_unref(contexto);  // the view keeps it
  WebKitSettings* ajustes = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(vista));
  webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
  webkit_settings_set_enable_developer_extras(ajustes, FALSE);
  // One static page: drawn without GL, the pane's processes take about 50 MB
  // less (make bench) and leave no shader cache on disk.
  webkit_settings_set_hardware_acceleration_policy(ajustes,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(vista, "permission-request", G_CALLBACK(rechazar_permiso), nullptr);
  g_signal_connect(vista, "create", G_CALLBACK(sin_ventana_nueva), nullptr);
  g_signal_connect(vista, "decide-policy", G_CALLBACK(decidir), nullptr);
  return vista;
}

void navegar(void* vista, const std::string& direccion) {
  if (vista) webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista), direccion.c_str());
}

wxRect rectangulo_real(wxWindow* w) {
  GtkWidget* g = widget_de(w);
  GtkWidget* padre = widget_de(w->GetParent());
  if (!g || !padre) return {};
  GtkAllocation a;
  gtk_widget_get_allocation(g, &a);
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(g, padre, 0, 0, &x, &y);
  return {x, y, a.width, a.height};
}

void sincronizar() { gdk_display_sync(gdk_display_get_default()); }

namespace {
GtkWidget* menu_visible(wxWindow* combo) {
  GtkWidget* g = widget_de(combo);
  if (!g) return nullptr;
  GtkWidget* encontrado = nullptr;
  for (GList* l = gtk_menu_get_for_attach_widget(g); l; l = l->next)
    if (gtk_widget_get_mapped(GTK_WIDGET(l->data))) encontrado = GTK_WIDGET(l->data);
  return encontrado;
}
}  // namespace

int lineas_de_etiqueta(wxWindow* etiqueta) {
  GtkWidget* g = widget_de(etiqueta);
  if (!g || !GTK_IS_LABEL(g)) return 0;
  return pango_layout_get_line_count(gtk_label_get_layout(GTK_LABEL(g)));
}

bool lista_abierta(wxWindow* combo) { return menu_visible(combo) != nullptr; }

wxPoint punto_de_entrada(wxWindow* combo, int indice) {
  GtkWidget* menu = menu_visible(combo);
  if (!menu) return {-1, -1};
  GList* hijos = gtk_container_get_children(GTK_CONTAINER(menu));
  GtkWidget* item = static_cast<GtkWidget*>(g_list_nth_data(hijos, indice));
  g_list_free(hijos);
  if (!item) return {-1, -1};
  GtkWidget* arriba = gtk_widget_get_toplevel(item);
  int ox = 0, oy = 0, x = 0, y = 0;
  gdk_window_get_origin(gtk_widget_get_window(arriba), &ox, &oy);
  gtk_widget_translate_coordinates(item, arriba, gtk_widget_get_allocated_width(item) / 2,
                                   gtk_widget_get_allocated_height(item) / 2, &x, &y);
  return {ox + x, oy + y};
}

}  // namespace bolmira::nativo
