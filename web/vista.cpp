// The advertising pane's WebKit view in its safe form, the start-up work
// around it (environment, sandbox trial) and the desktop opener. Every WebKit
// call of the program is here.
#include "web/vista.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace bolmira::web {

// ---------------------------------------------------------------------------
// The environment
// ---------------------------------------------------------------------------
// Hiding EGL from this process while WebKit starts. The pane draws in
// software (hardware acceleration off), yet WebKit's first web context sets
// up an EGL display in the window's own process, which loads and starts the
// GL driver: about 70 ms of the start and 50 MB (make bench). So:
//  - preparar_entorno(), before the toolkit starts and any thread exists,
//    points glvnd's vendor search (__EGL_VENDOR_LIBRARY_DIRS) at /dev/null,
//    unless the user set it or __EGL_VENDOR_LIBRARY_FILENAMES: glvnd then
//    finds no vendor and the display fails quietly;
//  - vista::crear() gives EGL back as soon as the context exists, before the
//    first web process starts (with the first load): the web process needs
//    EGL to draw. It is given back by setting glvnd's own default folders,
//    Debian's /etc/glvnd/egl_vendor.d and /usr/share/glvnd/egl_vendor.d, in
//    place: GTK's and WebKit's threads may read the environment by then, and
//    replacing a value, unlike removing a variable, moves no other entry
//    under them;
//  - the opener gets neither variable (variables_propias()).
// It rests on WebKit making this process's EGL display when the context is
// made and on hardware acceleration staying off; Panel.LaPaginaSeDibuja-
// SinEglEnLaVentana guards it (the page is drawn, no EGL driver in this
// process). MESA_SHADER_CACHE_DISABLE keeps a driver from writing its shader
// cache into the user's folders: the program stores nothing.
namespace {
constexpr const char* sin_cache_de_shaders = "MESA_SHADER_CACHE_DISABLE";
constexpr const char* carpetas_egl = "__EGL_VENDOR_LIBRARY_DIRS";
// Which of the two the program set itself (the user had not).
bool cache_de_shaders_propia = false;
bool egl_propio = false;
bool egl_oculto = false;

void devolver_egl() {
  if (egl_oculto)
    g_setenv(carpetas_egl, "/etc/glvnd/egl_vendor.d:/usr/share/glvnd/egl_vendor.d", TRUE);
  egl_oculto = false;
}
}  // namespace

void preparar_entorno() {
  cache_de_shaders_propia =
      !g_getenv(sin_cache_de_shaders) && g_setenv(sin_cache_de_shaders, "true", FALSE);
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

// ---------------------------------------------------------------------------
// The sandbox trial
// ---------------------------------------------------------------------------
namespace {
// WebKit aborts the whole program when its sandbox cannot start (no user
// namespaces, bubblewrap or the D-Bus proxy missing or refused, a session bus
// that is gone). The same programs are tried, in the same confinement,
// before the first web process.
pid_t prueba_sandbox = 0;

// The socket of a unix:path= or unix:abstract= bus address, as sockaddr_un;
// false for any other kind of address.
bool direccion_de_bus(const char* direccion, sockaddr_un& destino, socklen_t& largo) {
  std::string d(direccion);
  d = d.substr(0, d.find(';'));  // the first address is the one connected to
  if (d.rfind("unix:", 0) != 0) return false;
  std::string ruta;
  bool abstracta = false;
  for (size_t i = 5; i < d.size();) {
    const size_t fin = std::min(d.find(',', i), d.size());
    const std::string par = d.substr(i, fin - i);
    if (par.rfind("path=", 0) == 0) ruta = par.substr(5);
    if (par.rfind("abstract=", 0) == 0) ruta = par.substr(9), abstracta = true;
    i = fin + 1;
  }
  if (ruta.empty()) return false;
  char* claro = g_uri_unescape_string(ruta.c_str(), nullptr);
  if (!claro) return false;
  ruta = claro;
  g_free(claro);
  const size_t inicio = abstracta ? 1 : 0;
  if (ruta.size() + inicio >= sizeof destino.sun_path) return false;
  destino = {};
  destino.sun_family = AF_UNIX;
  std::memcpy(destino.sun_path + inicio, ruta.data(), ruta.size());
  largo = socklen_t(offsetof(sockaddr_un, sun_path) + inicio + ruta.size() + (abstracta ? 0 : 1));
  return true;
}

// The web process's D-Bus proxy needs the session bus it was given: a bus
// address left over from an ended session would abort the program. A local
// connect answers at once; other kinds of address are left to the proxy.
bool bus_alcanzable() {
  const char* direccion = g_getenv("DBUS_SESSION_BUS_ADDRESS");
  sockaddr_un destino;
  socklen_t largo = 0;
  if (!direccion || !direccion_de_bus(direccion, destino, largo)) return true;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const bool bien = connect(s, reinterpret_cast<sockaddr*>(&destino), largo) == 0;
  close(s);
  return bien;
}

bool sandbox_disponible() {
  if (prueba_sandbox == 0) probar_sandbox();
  if (prueba_sandbox == 0) return false;
  int estado = 0;
  const pid_t r = waitpid(prueba_sandbox, &estado, 0);
  prueba_sandbox = 0;
  return r > 0 && WIFEXITED(estado) && WEXITSTATUS(estado) == 0 && bus_alcanzable();
}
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

// ---------------------------------------------------------------------------
// The view: what the page may not do
// ---------------------------------------------------------------------------
namespace {
// The page's memory: past the limit WebKit frees caches, and at the kill
// fraction of it ends the web process (the pane goes blank). Checked five
// times a second, so a page growing at hundreds of MB a second is ended
// within about a hundred MB of the line.
constexpr guint limite_memoria_mb = 384;
constexpr double fraccion_de_muerte = 1.5;
constexpr double intervalo_de_medida_s = 0.2;

// Runs in every frame of the page, before its own scripts. A page can write
// the clipboard through execCommand or rewrite what the user copies in a
// copy handler; both are refused. Kept from the page's reach: the originals
// are taken before the page runs, and the copy listener is the first one.
constexpr const char* guion_portapapeles = R"js((() => {
  const original = Document.prototype.execCommand;
  const prohibidas = new Set(["copy", "cut", "paste"]);
  const llamar = Function.prototype.call.bind(original);
  const parar = Function.prototype.call.bind(Event.prototype.stopImmediatePropagation);
  Object.defineProperty(Document.prototype, "execCommand", {
    value: function (orden, ...resto) {
      if (prohibidas.has(String(orden).toLowerCase())) return false;
      return llamar(this, orden, ...resto);
    },
  });
  for (const tipo of ["copy", "cut"]) window.addEventListener(tipo, e => parar(e), true);
})();)js";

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

// Printing, fullscreen: nothing happens.
gboolean nada(WebKitWebView*, gpointer) { return TRUE; }
gboolean sin_impresion(WebKitWebView*, WebKitPrintOperation*, gpointer) { return TRUE; }

gboolean sin_selector_de_archivo(WebKitWebView*, WebKitFileChooserRequest* peticion, gpointer) {
  webkit_file_chooser_request_cancel(peticion);
  return TRUE;
}

gboolean sin_selector_de_color(WebKitWebView*, WebKitColorChooserRequest* peticion, gpointer) {
  webkit_color_chooser_request_cancel(peticion);
  return TRUE;
}

// A login prompt drawn by the program would lend the page the program's
// authority: the request goes on unauthenticated and the page gets its 401.
gboolean sin_credenciales(WebKitWebView*, WebKitAuthenticationRequest* peticion, gpointer) {
  webkit_authentication_request_authenticate(peticion, nullptr);
  return TRUE;
}

// alert, confirm and prompt answer at once as if dismissed (confirm false,
// prompt null); a page is always let go when the pane leaves it.
gboolean sin_dialogo(WebKitWebView*, WebKitScriptDialog* dialogo, gpointer) {
  const auto tipo = webkit_script_dialog_get_dialog_type(dialogo);
  if (tipo == WEBKIT_SCRIPT_DIALOG_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialogo, FALSE);
  if (tipo == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM)
    webkit_script_dialog_confirm_set_confirmed(dialogo, TRUE);
  return TRUE;
}

// The context menu keeps copying what the user picked and moving about the
// page; opening, downloading, pasting and inspecting go.
gboolean recortar_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
  static constexpr WebKitContextMenuAction permitidas[] = {
      WEBKIT_CONTEXT_MENU_ACTION_COPY,
      WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD,
      WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD,
      WEBKIT_CONTEXT_MENU_ACTION_GO_BACK,
      WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD,
      WEBKIT_CONTEXT_MENU_ACTION_STOP,
      WEBKIT_CONTEXT_MENU_ACTION_RELOAD,
  };
  GList* items = g_list_copy(webkit_context_menu_get_items(menu));
  for (GList* l = items; l; l = l->next) {
    auto* item = static_cast<WebKitContextMenuItem*>(l->data);
    const auto accion = webkit_context_menu_item_get_stock_action(item);
    bool queda = false;
    for (auto p : permitidas) queda = queda || accion == p;
    if (!queda) webkit_context_menu_remove(menu, item);
  }
  g_list_free(items);                                 // separators went with the rest
  return webkit_context_menu_get_n_items(menu) == 0;  // TRUE: no menu at all
}

void apagar_funcion(WebKitSettings* ajustes, const char* identificador) {
  WebKitFeatureList* lista = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(lista); ++i) {
    WebKitFeature* f = webkit_feature_list_get(lista, i);
    if (g_strcmp0(webkit_feature_get_identifier(f), identificador) == 0)
      webkit_settings_set_feature_enabled(ajustes, f, FALSE);
  }
  webkit_feature_list_unref(lista);
}

gboolean tecla_en_vista(GtkWidget*, GdkEventKey* ev, gpointer p) {
  const bool tab = ev->keyval == GDK_KEY_Tab || ev->keyval == GDK_KEY_ISO_Left_Tab ||
                   ev->keyval == GDK_KEY_KP_Tab;
  if (!tab || (ev->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK))) return FALSE;
  auto* salir = static_cast<std::function<void(bool)>*>(p);
  if (*salir) (*salir)(!(ev->state & GDK_SHIFT_MASK) && ev->keyval != GDK_KEY_ISO_Left_Tab);
  return TRUE;
}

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

// The script world of the program's own scripts, apart from the page's.
constexpr const char* mundo_propio = "bolmira";

// A text as a JavaScript string literal: every character but letters,
// digits and spaces escaped.
std::string literal_js(const std::string& texto) {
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
}  // namespace

int vista::enfocar_pagina(void* yo) {
  auto* self = static_cast<vista*>(yo);
  self->enfoque_pendiente_ = 0;
  // Unless the user has put the focus on something inside the page.
  constexpr const char* guion =
      "(() => { const r = document.documentElement, a = document.activeElement;"
      " if (!r || (a && a !== document.body && a !== r)) return;"
      " if (a === r) r.blur(); r.focus({preventScroll: true}); })()";
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(self->vista_), guion, -1, mundo_propio,
                                      nullptr, nullptr, nullptr, nullptr);
  return G_SOURCE_REMOVE;
}

// The view's focus changes: WebKit handles them, the window toolkit hears
// them as the box's, and a screen reader is told the page's own. The page's
// root element becomes the pane's focus stop, a document named after the
// pane (unless the user has put the focus on something inside the page):
// the reader then reads the page with its usual commands. It runs apart
// from the page's scripts, which cannot stand in its way.
int vista::al_cambiar_foco(void* widget, void* evento, void* yo) {
  auto* self = static_cast<vista*>(yo);
  auto* v = static_cast<GtkWidget*>(widget);
  auto* ev = static_cast<GdkEventFocus*>(evento);
  auto* clase = GTK_WIDGET_GET_CLASS(v);
  if (ev->in)
    clase->focus_in_event(v, ev);
  else
    clase->focus_out_event(v, ev);
  gboolean atendido = FALSE;
  g_signal_emit_by_name(self->caja_, ev->in ? "focus-in-event" : "focus-out-event", ev, &atendido);
  // Only when the keyboard brings the focus: a click goes to what it hits
  // (and keeps the selection it makes). After the toolkit has told the
  // screen reader of the box's and the view's focus (in an idle of its own),
  // so that the page's comes last and stays.
  GdkEvent* causa = gtk_get_current_event();
  const bool con_teclado = causa && causa->type == GDK_KEY_PRESS;
  if (causa) gdk_event_free(causa);
  if (ev->in && con_teclado && self->nombrada_ && !self->enfoque_pendiente_)
    self->enfoque_pendiente_ = g_idle_add_full(G_PRIORITY_LOW, enfocar_pagina, self, nullptr);
  // Handled here: the view's own handlers have run.
  return TRUE;
}

namespace {

// The sandbox leaves a folder per web and network process under the
// runtime folder (for the desktop portal) and does not take it away: the
// program's own are removed at its end.
void quitar_restos_del_sandbox() {
  const std::string flatpak = std::string(g_get_user_runtime_dir()) + "/.flatpak";
  const std::string prefijo = "webkit-" + std::to_string(getpid()) + "-";
  const int raiz = open(flatpak.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (raiz < 0) return;
  if (DIR* d = fdopendir(dup(raiz))) {
    std::vector<std::string> nuestras;
    while (const dirent* e = readdir(d))
      if (std::strncmp(e->d_name, prefijo.c_str(), prefijo.size()) == 0)
        nuestras.push_back(e->d_name);
    closedir(d);
    for (const std::string& n : nuestras) {
      const int c = openat(raiz, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (c < 0) continue;
      if (DIR* dd = fdopendir(c)) {  // holds files only
        std::vector<std::string> archivos;
        while (const dirent* e = readdir(dd))
          if (e->d_type != DT_DIR) archivos.push_back(e->d_name);
        for (const std::string& a : archivos) unlinkat(dirfd(dd), a.c_str(), 0);
        closedir(dd);
      } else {
        close(c);
      }
      unlinkat(raiz, n.c_str(), AT_REMOVEDIR);
    }
  }
  close(raiz);
  // Gone too if the program's were the only ones (fails quietly otherwise).
  rmdir(flatpak.c_str());
}
}  // namespace

std::unique_ptr<vista> vista::crear() {
  if (!sandbox_disponible()) {  // the pane stays empty; the sandbox is never dropped
    devolver_egl();
    return nullptr;
  }
  // Its own context, so that it is ephemeral (cookies, cache and local
  // storage live in memory only), bounded in memory and sandboxed before its
  // first web process.
  WebKitMemoryPressureSettings* memoria = webkit_memory_pressure_settings_new();
  webkit_memory_pressure_settings_set_memory_limit(memoria, limite_memoria_mb);
  webkit_memory_pressure_settings_set_strict_threshold(memoria, 0.75);  // before the lower one
  webkit_memory_pressure_settings_set_conservative_threshold(memoria, 0.5);
  webkit_memory_pressure_settings_set_kill_threshold(memoria, fraccion_de_muerte);
  webkit_memory_pressure_settings_set_poll_interval(memoria, intervalo_de_medida_s);
  WebKitWebsiteDataManager* datos = webkit_website_data_manager_new_ephemeral();
  auto* contexto =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", datos,
                                      "memory-pressure-settings", memoria, nullptr));
  g_object_unref(datos);
  webkit_memory_pressure_settings_free(memoria);
  devolver_egl();
  webkit_web_context_set_sandbox_enabled(contexto, TRUE);
  g_signal_connect(contexto, "download-started", G_CALLBACK(rechazar_descarga), nullptr);

  WebKitUserContentManager* contenido = webkit_user_content_manager_new();
  WebKitUserScript* guion =
      webkit_user_script_new(guion_portapapeles, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenido, guion);
  webkit_user_script_unref(guion);

  GtkWidget* w = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexto,
                                         "user-content-manager", contenido, nullptr));
  g_object_unref(contexto);  // the view keeps both
  g_object_unref(contenido);
  WebKitSettings* ajustes = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(w));
  webkit_settings_set_javascript_can_open_windows_automatically(ajustes, FALSE);
  webkit_settings_set_javascript_can_access_clipboard(ajustes, FALSE);
  webkit_settings_set_enable_developer_extras(ajustes, FALSE);
  webkit_settings_set_enable_fullscreen(ajustes, FALSE);
  apagar_funcion(ajustes, "AsyncClipboardAPI");  // navigator.clipboard
  // One static page: drawn without GL (see "The environment" above).
  webkit_settings_set_hardware_acceleration_policy(ajustes,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(w, "permission-request", G_CALLBACK(rechazar_permiso), nullptr);
  g_signal_connect(w, "create", G_CALLBACK(sin_ventana_nueva), nullptr);
  g_signal_connect(w, "decide-policy", G_CALLBACK(decidir), nullptr);
  g_signal_connect(w, "print", G_CALLBACK(sin_impresion), nullptr);
  g_signal_connect(w, "enter-fullscreen", G_CALLBACK(nada), nullptr);
  g_signal_connect(w, "run-file-chooser", G_CALLBACK(sin_selector_de_archivo), nullptr);
  g_signal_connect(w, "run-color-chooser", G_CALLBACK(sin_selector_de_color), nullptr);
  g_signal_connect(w, "authenticate", G_CALLBACK(sin_credenciales), nullptr);
  g_signal_connect(w, "script-dialog", G_CALLBACK(sin_dialogo), nullptr);
  g_signal_connect(w, "context-menu", G_CALLBACK(recortar_menu), nullptr);
  // A web process that ends (past its memory line, or killed) leaves the
  // pane blank: loading again could loop on a page that always grows.

  // At the program's end, once the view and its processes are gone.
  static const bool limpieza = std::atexit(quitar_restos_del_sandbox) == 0;
  (void)limpieza;
  AtkObjectClass* accesible = ATK_OBJECT_GET_CLASS(gtk_widget_get_accessible(w));
  if (accesible->ref_state_set != estados_de_vista) {
    estados_de_webkit = accesible->ref_state_set;
    accesible->ref_state_set = estados_de_vista;
  }
  GtkWidget* caja = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(caja), w, TRUE, TRUE, 0);
  gtk_widget_show(w);
  g_signal_connect_swapped(caja, "grab-focus", G_CALLBACK(gtk_widget_grab_focus), w);
  std::unique_ptr<vista> v(new vista(caja, w));
  g_signal_connect(w, "focus-in-event", G_CALLBACK(al_cambiar_foco), v.get());
  g_signal_connect(w, "focus-out-event", G_CALLBACK(al_cambiar_foco), v.get());
  g_signal_connect(w, "key-press-event", G_CALLBACK(tecla_en_vista), &v->salir_);
  return v;
}

vista::~vista() {
  g_signal_handlers_disconnect_by_data(vista_, &salir_);
  g_signal_handlers_disconnect_by_data(vista_, this);
  if (enfoque_pendiente_) g_source_remove(enfoque_pendiente_);
}

void vista::navegar(const std::string& direccion) {
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vista_), direccion.c_str());
}

void vista::nombrar(const std::string& nombre) {
  nombrada_ = true;
  // Every page's root element is a document named after the pane, which can
  // take the focus; set apart from the page's scripts, before it shows.
  const std::string guion =
      "(() => { const r = document.documentElement; if (!r) return;"
      " r.setAttribute('role', 'document'); r.setAttribute('aria-label', " +
      literal_js(nombre) + "); r.tabIndex = -1; })()";
  WebKitUserScript* s = webkit_user_script_new_for_world(
      guion.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, mundo_propio, nullptr, nullptr);
  webkit_user_content_manager_add_script(
      webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(vista_)), s);
  webkit_user_script_unref(s);
}

void vista::al_tabular(std::function<void(bool adelante)> salir) { salir_ = std::move(salir); }

// ---------------------------------------------------------------------------
// The opener
// ---------------------------------------------------------------------------
void abrir_en_navegador(const std::string& direccion) {
  // The opener runs directly, with the address as its only argument.
  gchar** entorno = g_get_environ();
  for (const std::string& v : variables_propias()) entorno = g_environ_unsetenv(entorno, v.c_str());
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(direccion.c_str()), nullptr};
  GPid pid = 0;
  const auto banderas = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                    G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD);
  if (g_spawn_async(nullptr, argv, entorno, banderas, nullptr, nullptr, &pid, nullptr))
    g_child_watch_add(
        pid, [](GPid p, gint, gpointer) { g_spawn_close_pid(p); }, nullptr);
  g_strfreev(entorno);
}

}  // namespace bolmira::web
