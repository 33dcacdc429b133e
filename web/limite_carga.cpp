// The web module's load under a time limit: a watch of its own, the answer
// asked of the main thread past the limit, and the start again (reinicio.h)
// when the main thread is held up behind the load.
#include "web/limite_carga.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "web/reinicio.h"

namespace bolmira::web::limite_carga {

namespace {

using reloj = std::chrono::steady_clock;

// Past the limit, how long the main thread has to take the watch's idle: an
// idle it takes in microseconds when it runs; a window that cannot take it
// for this long is not answering its user either.
constexpr auto plazo_de_respuesta = std::chrono::seconds(3);

// How long the close waits for the load, which stops after its current
// library: the close itself must take well under a second.
constexpr auto plazo_al_cerrar = std::chrono::milliseconds(500);

struct vigilancia {
  std::mutex m;
  std::condition_variable cambio;
  reloj::time_point limite;
  unsigned vuelta = 0;  // the part of the load watched: each has a watch of its own
  bool vigilada = false;
  bool terminada = false;
  bool atendida = false;  // the main thread took the limit (or the close did)
  bool abandonada = false;
  std::function<void()> al_abandonar;
};

// Never destroyed: the watch and a load given up may outlive main().
vigilancia& estado() {
  static auto* v = new vigilancia;
  return *v;
}

// Whether the load was given up: its thread is never joined.
bool abandonada() {
  vigilancia& v = estado();
  std::lock_guard<std::mutex> l(v.m);
  return v.abandonada;
}

// Past the limit, on the main thread: the main thread runs, so the window
// does; the pane stays empty.
gboolean atender(gpointer vuelta) {
  vigilancia& v = estado();
  std::function<void()> al_abandonar;
  {
    std::lock_guard<std::mutex> l(v.m);
    if (v.atendida || v.vuelta != GPOINTER_TO_UINT(vuelta)) return G_SOURCE_REMOVE;
    v.atendida = true;
    if (!v.terminada) {
      v.abandonada = true;
      al_abandonar = std::move(v.al_abandonar);
    }
  }
  v.cambio.notify_all();
  if (al_abandonar) {
    g_debug("the web module's load did not end within %d s, the pane stays empty",
            segundos_de_limite);
    al_abandonar();
  }
  return G_SOURCE_REMOVE;
}

gpointer vigilar_carga(gpointer dato) {
  const unsigned vuelta = GPOINTER_TO_UINT(dato);
  vigilancia& v = estado();
  std::unique_lock<std::mutex> l(v.m);
  const auto acabada = [&] { return v.vuelta != vuelta || v.terminada || v.atendida; };
  if (v.cambio.wait_until(l, v.limite, acabada)) return nullptr;
  g_idle_add_full(G_PRIORITY_HIGH, atender, GUINT_TO_POINTER(vuelta), nullptr);
  // A load that ends meanwhile lets go of what held the main thread up.
  if (v.cambio.wait_until(l, v.limite + plazo_de_respuesta, acabada)) return nullptr;
  // Held through the exec: the main thread cannot answer in between.
  g_debug(
      "the web module's load did not end within %d s and holds the window up: "
      "the program starts again, its pane empty for that run",
      segundos_de_limite);
  reinicio::empezar_de_nuevo();
}

}  // namespace

void vigilar(std::function<void()> al_abandonar) {
  vigilancia& v = estado();
  unsigned vuelta = 0;
  {
    std::lock_guard<std::mutex> l(v.m);
    if (v.abandonada) return;
    vuelta = ++v.vuelta;
    v.vigilada = true;
    v.terminada = v.atendida = false;
    v.limite = reloj::now() + std::chrono::seconds(segundos_de_limite);
    v.al_abandonar = std::move(al_abandonar);
  }
  v.cambio.notify_all();  // an earlier part's watch, if still waiting, ends
  g_thread_unref(g_thread_new("bolmira-limite", vigilar_carga, GUINT_TO_POINTER(vuelta)));
}

void terminada() {
  vigilancia& v = estado();
  {
    std::lock_guard<std::mutex> l(v.m);
    v.terminada = true;
    v.al_abandonar = nullptr;
  }
  v.cambio.notify_all();
}

bool esperar_al_cerrar() {
  vigilancia& v = estado();
  bool dejada = false;
  {
    std::unique_lock<std::mutex> l(v.m);
    if (!v.vigilada || v.abandonada) return !v.abandonada;
    const auto hasta = std::min(v.limite, reloj::now() + plazo_al_cerrar);
    v.cambio.wait_until(l, hasta, [&] { return v.terminada; });
    if (!v.terminada && !v.atendida) {
      v.atendida = true;
      v.abandonada = dejada = true;
      v.al_abandonar = nullptr;
    }
  }
  v.cambio.notify_all();
  if (dejada) g_debug("the web module's load has not ended as the program closes: left behind");
  return !abandonada();
}

void terminar_si_abandonada(int estado_de_salida) {
  if (!abandonada()) return;
  std::fflush(nullptr);
  _exit(estado_de_salida);
}

}  // namespace bolmira::web::limite_carga
