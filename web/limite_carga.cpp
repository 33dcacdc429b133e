// The web module's load under a time limit: a watch of its own, the answer
// asked of the main thread past the limit, and the program's start again
// when the main thread is held up behind the load.
#include "web/limite_carga.h"

#include <dirent.h>
#include <fcntl.h>
#include <glib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

extern char** environ;

namespace bolmira::web::limite_carga {

namespace {

using reloj = std::chrono::steady_clock;

// The mark a start again leaves for the new image, read once at its start.
constexpr const char* marca_de_reinicio = "BOLMIRA_CARGA_SIN_FIN";

// Past the limit, how long the main thread has to take the watch's idle: an
// idle it takes in microseconds when it runs; a window that cannot take it
// for this long is not answering its user either.
constexpr auto plazo_de_respuesta = std::chrono::seconds(3);

// How long the close waits for the load: it stops after its current
// library, a few milliseconds; the close itself must take well under a
// second.
constexpr auto plazo_al_cerrar = std::chrono::milliseconds(500);

// A descriptor's number, as a type of the program's own: a std::vector<int>
// would be exported, as a library loaded with the program defines it too.
struct descriptor {
  int n;
  bool operator<(descriptor o) const { return n < o.n; }
};

struct inicio {
  std::vector<std::string> argumentos;
  std::vector<std::string> variables;
  std::vector<descriptor> descriptores;  // open at the start: the launcher's, handed on
  sigset_t mascara;
  sigset_t ignoradas;  // signals ignored at the start
  bool reiniciada = false;
};

struct vigilancia {
  std::mutex m;
  std::condition_variable cambio;
  reloj::time_point limite;
  bool vigilada = false;
  bool terminada = false;
  bool atendida = false;  // the main thread took the limit (or the close did)
  bool abandonada = false;
  std::function<void()> al_abandonar;
};

// Never destroyed: the watch and a load given up may outlive main().
inicio& datos_de_inicio() {
  static auto* d = new inicio;
  return *d;
}

vigilancia& estado() {
  static auto* v = new vigilancia;
  return *v;
}

std::vector<descriptor> descriptores_abiertos() {
  std::vector<descriptor> abiertos;
  DIR* carpeta = opendir("/proc/self/fd");
  if (!carpeta) return abiertos;
  const int propio = dirfd(carpeta);
  while (dirent* d = readdir(carpeta)) {
    char* fin = nullptr;
    const long fd = std::strtol(d->d_name, &fin, 10);
    if (fin != d->d_name && *fin == '\0' && fd != propio) abiertos.push_back({int(fd)});
  }
  closedir(carpeta);
  std::sort(abiertos.begin(), abiertos.end());
  return abiertos;
}

// Every descriptor the run opened is closed by the exec; those the program
// was started with are handed on as they came.
void cerrar_al_ejecutar(const std::vector<descriptor>& heredados) {
  for (const descriptor d : descriptores_abiertos()) {
    const int fd = d.n;
    if (fd <= 2 || std::binary_search(heredados.begin(), heredados.end(), d)) continue;
    const int banderas = fcntl(fd, F_GETFD);
    if (banderas >= 0 && !(banderas & FD_CLOEXEC)) fcntl(fd, F_SETFD, banderas | FD_CLOEXEC);
  }
}

// A child outlives an exec as the new image's child, which knows nothing of
// it: each one still there (the sandbox trial, should it be running) is
// ended and reaped first.
void terminar_hijos() {
  const pid_t propio = getpid();
  DIR* procesos = opendir("/proc");
  if (procesos) {
    while (dirent* d = readdir(procesos)) {
      char* fin = nullptr;
      const long pid = std::strtol(d->d_name, &fin, 10);
      if (fin == d->d_name || *fin != '\0') continue;
      const std::string ruta = std::string("/proc/") + d->d_name + "/stat";
      FILE* f = std::fopen(ruta.c_str(), "re");
      if (!f) continue;
      char linea[512] = {};
      const bool leida = std::fgets(linea, sizeof linea, f) != nullptr;
      std::fclose(f);
      // pid (name) state ppid …: the name may hold spaces and parentheses.
      const char* tras_nombre = leida ? std::strrchr(linea, ')') : nullptr;
      char estado_proceso = 0;
      int padre = 0;
      if (tras_nombre && std::sscanf(tras_nombre + 1, " %c %d", &estado_proceso, &padre) == 2 &&
          padre == propio)
        kill(pid_t(pid), SIGKILL);
    }
    closedir(procesos);
  }
  while (waitpid(-1, nullptr, __WALL) > 0) {
  }
}

// The same program again, as it was started, with the mark that keeps its
// pane empty. On the watch's thread, the main thread held up: nothing here
// waits for the loader's lock (no dlopen, no exit()).
[[noreturn]] void empezar_de_nuevo() {
  const inicio& d = datos_de_inicio();
  g_debug(
      "the web module's load did not end within %d s and holds the window up: "
      "the program starts again, its pane empty for that run",
      segundos_de_limite);
  std::vector<char*> argv;
  for (const auto& a : d.argumentos) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const std::string marca = std::string(marca_de_reinicio) + "=1";
  std::vector<char*> envp;
  for (const auto& v : d.variables) envp.push_back(const_cast<char*>(v.c_str()));
  envp.push_back(const_cast<char*>(marca.c_str()));
  envp.push_back(nullptr);

  cerrar_al_ejecutar(d.descriptores);
  terminar_hijos();
  // What exec keeps of the signals: this thread's mask and which are
  // ignored (a handler becomes the default), as they were at the start.
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction accion {};
    if (sigaction(s, nullptr, &accion) != 0) continue;
    const bool ignorada = accion.sa_handler == SIG_IGN;
    if (ignorada != (sigismember(&d.ignoradas, s) == 1)) signal(s, ignorada ? SIG_DFL : SIG_IGN);
  }
  pthread_sigmask(SIG_SETMASK, &d.mascara, nullptr);
  std::fflush(nullptr);
  // By its path, which names the process as before (by /proc/self/exe it
  // would be named "exe"); that path gone, by the running image.
  char ruta[4096] = {};
  const ssize_t largo = readlink("/proc/self/exe", ruta, sizeof ruta - 1);
  if (largo > 0 && access(ruta, X_OK) == 0) execve(ruta, argv.data(), envp.data());
  execve("/proc/self/exe", argv.data(), envp.data());
  g_warning("the program cannot start again: %s", std::strerror(errno));
  _exit(EXIT_FAILURE);
}

// Past the limit, on the main thread: the main thread runs, so the window
// does; the pane stays empty.
gboolean atender(gpointer) {
  vigilancia& v = estado();
  std::function<void()> al_abandonar;
  {
    std::lock_guard<std::mutex> l(v.m);
    if (v.atendida) return G_SOURCE_REMOVE;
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

gpointer vigilar_carga(gpointer) {
  vigilancia& v = estado();
  std::unique_lock<std::mutex> l(v.m);
  if (v.cambio.wait_until(l, v.limite, [&] { return v.terminada || v.atendida; })) return nullptr;
  g_idle_add_full(G_PRIORITY_HIGH, atender, nullptr, nullptr);
  // A load that ends meanwhile lets go of what held the main thread up.
  if (v.cambio.wait_until(l, v.limite + plazo_de_respuesta,
                          [&] { return v.atendida || v.terminada; }))
    return nullptr;
  // Held through the exec: the main thread cannot answer in between.
  empezar_de_nuevo();
}

}  // namespace

void al_empezar(int argc, char** argv) {
  inicio& d = datos_de_inicio();
  d.argumentos.assign(argv, argv + argc);
  if (g_getenv(marca_de_reinicio)) {
    d.reiniciada = true;
    g_unsetenv(marca_de_reinicio);
  }
  for (char** v = environ; v && *v; ++v) d.variables.emplace_back(*v);
  d.descriptores = descriptores_abiertos();
  pthread_sigmask(SIG_SETMASK, nullptr, &d.mascara);
  sigemptyset(&d.ignoradas);
  for (int s = 1; s < NSIG; ++s) {
    struct sigaction accion {};
    if (sigaction(s, nullptr, &accion) == 0 && accion.sa_handler == SIG_IGN)
      sigaddset(&d.ignoradas, s);
  }
  if (d.reiniciada)
    g_debug(
        "started again after the web module's load did not end within %d s: "
        "the pane stays empty for this run",
        segundos_de_limite);
}

bool reiniciada() { return datos_de_inicio().reiniciada; }

void vigilar(std::function<void()> al_abandonar) {
  vigilancia& v = estado();
  {
    std::lock_guard<std::mutex> l(v.m);
    if (v.vigilada) return;
    v.vigilada = true;
    v.limite = reloj::now() + std::chrono::seconds(segundos_de_limite);
    v.al_abandonar = std::move(al_abandonar);
  }
  g_thread_unref(g_thread_new("bolmira-limite", vigilar_carga, nullptr));
}

void terminada() {
  vigilancia& v = estado();
  {
    std::lock_guard<std::mutex> l(v.m);
    v.terminada = true;
  }
  v.cambio.notify_all();
}

bool abandonada() {
  vigilancia& v = estado();
  std::lock_guard<std::mutex> l(v.m);
  return v.abandonada;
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
