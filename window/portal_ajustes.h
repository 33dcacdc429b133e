// A client of the desktop's Settings portal on the session bus: its
// appearance contrast setting, read once and followed, without starting a
// portal that is not running.
#pragma once

#include <gio/gio.h>

#include <functional>

namespace bolmira::nativo {

class portal_ajustes {
 public:
  // Asks for the setting, not waiting for the answer; `cambio` is called
  // each time it is read or changes, from the main loop.
  explicit portal_ajustes(std::function<void()> cambio);
  ~portal_ajustes();
  portal_ajustes(const portal_ajustes&) = delete;
  portal_ajustes& operator=(const portal_ajustes&) = delete;

  // The portal asks for more contrast.
  bool pide_contraste() const { return contraste_ == 1; }

 private:
  static void al_tener_bus(GObject*, GAsyncResult* r, gpointer yo);
  static void al_leer(GObject* bus, GAsyncResult* r, gpointer yo);
  static void al_cambiar(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                         GVariant* parametros, gpointer yo);
  void leer(const char* metodo);
  void tomar(GVariant* valor);

  std::function<void()> cambio_;
  GCancellable* cancelar_ = g_cancellable_new();  // what is asked, dropped with the client
  GDBusConnection* bus_ = nullptr;
  guint suscripcion_ = 0;
  const char* metodo_ = nullptr;  // the one read in flight
  guint32 contraste_ = 0;         // org.freedesktop.appearance contrast: 1 asks for more
};

}  // namespace bolmira::nativo
