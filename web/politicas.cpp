// The pane's web view in its safe form: its context and settings, and the
// refusals of everything a page asks beyond showing itself.
#include "web/politicas.h"

namespace bolmira::web {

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
  WebKitURIRequest* pedido = webkit_download_get_request(descarga);
  g_debug("the page started a download of %s: cancelled",
          pedido ? webkit_uri_request_get_uri(pedido) : "(no address)");
  webkit_download_cancel(descarga);
}

gboolean rechazar_permiso(WebKitWebView*, WebKitPermissionRequest* peticion, gpointer) {
  webkit_permission_request_deny(peticion);
  return TRUE;
}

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
    g_debug("%s not shown: %s", webkit_uri_response_get_uri(r),
            adjunto ? "sent as an attachment" : "of a type the pane cannot show");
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

}  // namespace

WebKitWebView* vista_segura(const bolmira_web_anfitrion& anfitrion) {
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
  anfitrion.devolver_egl(anfitrion.datos);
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
  // A window the page opens without a click reaches the pane's own rules,
  // which drop it and say so; WebKit's pop-up blocker would drop it unsaid.
  // No window is ever made: the view's "create" gives WebKit none.
  webkit_settings_set_javascript_can_open_windows_automatically(ajustes, TRUE);
  webkit_settings_set_javascript_can_access_clipboard(ajustes, FALSE);
  webkit_settings_set_enable_developer_extras(ajustes, FALSE);
  webkit_settings_set_enable_fullscreen(ajustes, FALSE);
  apagar_funcion(ajustes, "AsyncClipboardAPI");  // navigator.clipboard
  // One static page: drawn without GL (entorno_gl.cpp says why this matters).
  webkit_settings_set_hardware_acceleration_policy(ajustes,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  g_signal_connect(w, "permission-request", G_CALLBACK(rechazar_permiso), nullptr);
  g_signal_connect(w, "decide-policy", G_CALLBACK(decidir), nullptr);
  g_signal_connect(w, "print", G_CALLBACK(sin_impresion), nullptr);
  g_signal_connect(w, "enter-fullscreen", G_CALLBACK(nada), nullptr);
  g_signal_connect(w, "run-file-chooser", G_CALLBACK(sin_selector_de_archivo), nullptr);
  g_signal_connect(w, "run-color-chooser", G_CALLBACK(sin_selector_de_color), nullptr);
  g_signal_connect(w, "authenticate", G_CALLBACK(sin_credenciales), nullptr);
  g_signal_connect(w, "script-dialog", G_CALLBACK(sin_dialogo), nullptr);
  g_signal_connect(w, "context-menu", G_CALLBACK(recortar_menu), nullptr);
  return WEBKIT_WEB_VIEW(w);
}

}  // namespace bolmira::web
