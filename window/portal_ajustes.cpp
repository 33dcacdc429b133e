// The Settings portal's client (portal_ajustes.h): ReadOne, or Read on a
// portal older than version 2, and the SettingChanged signal of the
// appearance namespace, of which only the contrast key is taken.
#include "window/portal_ajustes.h"

#include <string_view>

namespace bolmira::nativo {
namespace {
constexpr const char* portal = "org.freedesktop.portal.Desktop";
constexpr const char* ruta_portal = "/org/freedesktop/portal/desktop";
constexpr const char* ajustes = "org.freedesktop.portal.Settings";
constexpr const char* apariencia = "org.freedesktop.appearance";
constexpr const char* clave_contraste = "contrast";
}  // namespace

portal_ajustes::portal_ajustes(std::function<void()> cambio) : cambio_(std::move(cambio)) {
  g_bus_get(G_BUS_TYPE_SESSION, cancelar_, al_tener_bus, this);
}

portal_ajustes::~portal_ajustes() {
  g_cancellable_cancel(cancelar_);
  if (suscripcion_) g_dbus_connection_signal_unsubscribe(bus_, suscripcion_);
  g_clear_object(&bus_);  // GLib's shared connection stays
  g_object_unref(cancelar_);
}

// Each answer comes after the client may have gone: cancelled, it touches
// nothing of it.
void portal_ajustes::al_tener_bus(GObject*, GAsyncResult* r, gpointer p) {
  GDBusConnection* bus = g_bus_get_finish(r, nullptr);
  if (!bus) return;
  auto* yo = static_cast<portal_ajustes*>(p);
  yo->bus_ = bus;
  yo->suscripcion_ = g_dbus_connection_signal_subscribe(
      bus, portal, ajustes, "SettingChanged", ruta_portal, apariencia, G_DBUS_SIGNAL_FLAGS_NONE,
      al_cambiar, yo, nullptr);
  yo->leer("ReadOne");
}

void portal_ajustes::leer(const char* metodo) {
  metodo_ = metodo;
  g_dbus_connection_call(bus_, portal, ruta_portal, ajustes, metodo,
                         g_variant_new("(ss)", apariencia, clave_contraste), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, cancelar_, al_leer, this);
}

// A portal older than ReadOne (before version 2) answers Read, with the
// value wrapped once more.
void portal_ajustes::al_leer(GObject* bus, GAsyncResult* r, gpointer p) {
  GError* error = nullptr;
  GVariant* respuesta = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), r, &error);
  if (!respuesta) {
    const bool cancelado = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    const bool desconocido = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
    g_error_free(error);
    if (cancelado) return;
    auto* yo = static_cast<portal_ajustes*>(p);
    if (desconocido && std::string_view(yo->metodo_) == "ReadOne") yo->leer("Read");
    return;  // no portal, or one without the setting
  }
  GVariant* valor = nullptr;
  g_variant_get(respuesta, "(v)", &valor);
  g_variant_unref(respuesta);
  static_cast<portal_ajustes*>(p)->tomar(valor);
}

void portal_ajustes::al_cambiar(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar*, GVariant* parametros, gpointer p) {
  const gchar *espacio = nullptr, *clave = nullptr;
  GVariant* valor = nullptr;
  g_variant_get(parametros, "(&s&sv)", &espacio, &clave, &valor);
  // The namespace's other keys (the dark style's color-scheme among them)
  // are uint32 too: only contrast asks for more contrast.
  if (std::string_view(espacio) == apariencia && std::string_view(clave) == clave_contraste)
    static_cast<portal_ajustes*>(p)->tomar(valor);
  else
    g_variant_unref(valor);
}

void portal_ajustes::tomar(GVariant* valor) {
  while (valor && g_variant_is_of_type(valor, G_VARIANT_TYPE_VARIANT)) {
    GVariant* dentro = g_variant_get_variant(valor);
    g_variant_unref(valor);
    valor = dentro;
  }
  if (valor && g_variant_is_of_type(valor, G_VARIANT_TYPE_UINT32))
    contraste_ = g_variant_get_uint32(valor);
  if (valor) g_variant_unref(valor);
  cambio_();
}

}  // namespace bolmira::nativo
