// The desktop's opener (abridor.h).
#include "web/abridor.h"

#include <glib.h>

#include "web/entorno.h"
#include "web/reinicio.h"
#include "window/senales_de_fin.h"

namespace bolmira::web {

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

// The user's program gets the signal mask the program was started with,
// not the signals it keeps blocked for itself (app/main.cpp), as any program
// started from the desktop does, and those the program was started with
// ignored still ignored (GLib has just set them to their default action).
void senales_normales(gpointer) {
  pthread_sigmask(SIG_SETMASK, &reinicio::mascara_de_inicio(), nullptr);
  for (int senal : senales_de_fin::lista)
    if (senales_de_fin::ignorada_al_empezar(senal)) signal(senal, SIG_IGN);
}

}  // namespace

void abrir_con_el_escritorio(const entorno& env, const char* direccion) {
  gchar** entorno_usuario = env.entorno_del_usuario();
  gchar* argv[] = {const_cast<gchar*>("xdg-open"), const_cast<gchar*>(direccion), nullptr};
  GPid pid = 0;
  GError* error = nullptr;
  const auto banderas = GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL |
                                    G_SPAWN_STDERR_TO_DEV_NULL | G_SPAWN_DO_NOT_REAP_CHILD);
  if (g_spawn_async(nullptr, argv, entorno_usuario, banderas, senales_normales, nullptr, &pid,
                    &error)) {
    g_debug("opening %s with the desktop's opener", direccion);
    g_child_watch_add(pid, al_terminar_abridor, g_strdup(direccion));
  } else {
    g_debug("the desktop's opener could not start for %s: %s", direccion, error->message);
    g_error_free(error);
  }
  g_strfreev(entorno_usuario);
}

}  // namespace bolmira::web
