// The web sandbox's leftovers: its processes at close, its folders and the
// runs' marks.
#include "web/restos_sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <glib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bolmira::web {

// The sandbox leaves a folder per web and network process under the runtime
// folder (for the desktop portal; ~/.cache without one), webkit-<pid>-<n>,
// and does not take it away: the program's own are removed at its end. A run
// that did not reach its end (killed, crashed) leaves them behind, and their
// name says only which process made them, not which program: any WebKit
// program makes the same. So each run of this program marks itself while it
// lasts with a file of its own, bolmira/<pid> beside them, holding its PID
// namespace, and at the next start the folders of a marked run whose process
// is gone are removed with its mark. A folder without a mark, of a live
// process, of another user or of a run in another PID namespace (whose PIDs
// mean nothing here) is left alone.
namespace {

std::string carpeta_del_sandbox() { return std::string(g_get_user_runtime_dir()) + "/.flatpak"; }
std::string carpeta_de_marcas() { return std::string(g_get_user_runtime_dir()) + "/bolmira"; }

std::string espacio_de_pids() {
  char* e = g_file_read_link("/proc/self/ns/pid", nullptr);
  std::string r = e ? e : "";
  g_free(e);
  return r;
}

// Removes the folders webkit-<pid>-* of `pid` that this user owns; each holds
// files only.
void quitar_carpetas_de(pid_t pid) {
  const std::string base = carpeta_del_sandbox();
  const std::string prefijo = "webkit-" + std::to_string(pid) + "-";
  const int raiz = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (raiz < 0) return;
  if (DIR* d = fdopendir(dup(raiz))) {
    std::vector<std::string> suyas;
    while (const dirent* e = readdir(d)) {
      const char* resto = e->d_name + prefijo.size();
      if (std::strncmp(e->d_name, prefijo.c_str(), prefijo.size()) == 0 && *resto &&
          std::strspn(resto, "0123456789") == std::strlen(resto))
        suyas.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string& n : suyas) {
      const int c = openat(raiz, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (c < 0) continue;
      struct stat st;
      if (fstat(c, &st) != 0 || st.st_uid != geteuid()) {
        close(c);
        continue;
      }
      if (DIR* dd = fdopendir(c)) {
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
  // Gone too if these were the only ones (fails quietly otherwise).
  rmdir(base.c_str());
}

bool proceso_vivo(pid_t pid) { return kill(pid, 0) == 0 || errno == EPERM; }

}  // namespace

void restos_sandbox::anotar_ejecucion() {
  const std::string marcas = carpeta_de_marcas();
  const std::string espacio = espacio_de_pids();
  if (espacio.empty()) return;
  mkdir(marcas.c_str(), 0700);
  const int raiz = open(marcas.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (raiz < 0) return;
  struct stat st;
  if (fstat(raiz, &st) != 0 || st.st_uid != geteuid()) {
    close(raiz);
    return;
  }
  const std::string propia = std::to_string(getpid());
  const int f =
      openat(raiz, propia.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (f >= 0) {
    const std::string texto = espacio + "\n";
    const bool escrita = write(f, texto.data(), texto.size()) == ssize_t(texto.size());
    close(f);
    if (!escrita) unlinkat(raiz, propia.c_str(), 0);
  }
  if (DIR* d = fdopendir(dup(raiz))) {
    std::vector<std::string> idas;  // by name: the runs' PIDs
    while (const dirent* e = readdir(d)) {
      char* fin = nullptr;
      const long pid = std::strtol(e->d_name, &fin, 10);
      if (pid <= 0 || *fin || pid == getpid() || proceso_vivo(pid_t(pid))) continue;
      const int m = openat(raiz, e->d_name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      if (m < 0) continue;
      char dicho[128] = {};
      const bool suya = fstat(m, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
                        read(m, dicho, sizeof dicho - 1) > 0;
      close(m);
      if (suya && std::string(dicho) == espacio + "\n") idas.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string& ida : idas) {
      quitar_carpetas_de(pid_t(std::strtol(ida.c_str(), nullptr, 10)));
      unlinkat(raiz, ida.c_str(), 0);
      g_debug("removed the web sandbox's folders of an earlier run that did not end (%s)",
              ida.c_str());
    }
  }
  close(raiz);
}

namespace {
bool es_proceso_web(pid_t pid) {
  gchar* nombre = nullptr;
  if (!g_file_get_contents(("/proc/" + std::to_string(pid) + "/comm").c_str(), &nombre, nullptr,
                           nullptr))
    return false;
  // The kernel keeps the first 15 bytes of the name.
  const bool es = std::strcmp(g_strstrip(nombre), "WebKitWebProces") == 0;
  g_free(nombre);
  return es;
}

// Calls `hacer` with each child of `pid`.
template <typename F>
void por_cada_hijo(pid_t pid, F hacer) {
  const std::string tareas = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tareas.c_str());
  if (!d) return;
  while (const dirent* t = readdir(d)) {
    if (t->d_name[0] == '.') continue;
    gchar* hijos = nullptr;
    if (!g_file_get_contents((tareas + "/" + t->d_name + "/children").c_str(), &hijos, nullptr,
                             nullptr))
      continue;
    gchar** lista = g_strsplit(g_strstrip(hijos), " ", -1);
    for (gchar** h = lista; *h; ++h)
      if (**h) hacer(pid_t(std::strtol(*h, nullptr, 10)));
    g_strfreev(lista);
    g_free(hijos);
  }
  closedir(d);
}

// Kills the web processes under `pid`, wherever they are in its tree.
// (Killed before their bubblewrap, the D-Bus proxies left their sockets
// behind: only the web processes are.)
void matar_procesos_web_bajo(pid_t pid) {
  por_cada_hijo(pid, [](pid_t hijo) {
    matar_procesos_web_bajo(hijo);
    if (es_proceso_web(hijo)) kill(hijo, SIGKILL);
  });
}

// Whether the bubblewrap whose /proc folder is `proceso` runs one of
// WebKit's D-Bus proxies: the command after its "--".
bool es_de_un_proxy(const std::string& proceso) {
  gchar* orden = nullptr;
  gsize largo = 0;
  if (!g_file_get_contents((proceso + "/cmdline").c_str(), &orden, &largo, nullptr)) return false;
  bool proxy = false;
  for (gsize i = 0; i < largo; i += std::strlen(orden + i) + 1) {
    if (std::strcmp(orden + i, "--") != 0) continue;
    const gsize siguiente = i + 3;
    proxy = siguiente < largo && g_str_has_suffix(orden + siguiente, "/xdg-dbus-proxy");
    break;
  }
  g_free(orden);
  return proxy;
}

// A process's end, awaited through a descriptor of it.
struct fin_esperado {
  int pidfd;
};

// Kills this process's children that run bubblewrap, but `salvo`: those of
// WebKit's D-Bus proxies (`proxies`) or the others. Of the others, the
// process each starts inside, the first of a PID namespace whose end ends
// everything in it, is killed too, and its end kept in `fines`.
void matar_sandboxes(pid_t salvo, bool proxies, std::vector<fin_esperado>& fines) {
  const pid_t yo = getpid();
  DIR* d = opendir("/proc");
  if (!d) return;
  while (const dirent* e = readdir(d)) {
    char* fin = nullptr;
    const long pid = std::strtol(e->d_name, &fin, 10);
    if (pid <= 0 || *fin) continue;
    const std::string estado_proc = "/proc/" + std::string(e->d_name);
    gchar* stat = nullptr;
    if (!g_file_get_contents((estado_proc + "/stat").c_str(), &stat, nullptr, nullptr)) continue;
    // The parent's PID follows the state, after the command's closing ')'.
    const char* cierre = std::strrchr(stat, ')');
    long padre = 0;
    const bool hijo = cierre && std::sscanf(cierre + 1, " %*c %ld", &padre) == 1 && padre == yo;
    g_free(stat);
    if (!hijo || pid == salvo) continue;
    char* programa = g_file_read_link((estado_proc + "/exe").c_str(), nullptr);
    if (programa && std::strcmp(programa, "/usr/bin/bwrap") == 0 &&
        es_de_un_proxy(estado_proc) == proxies) {
      if (!proxies)
        por_cada_hijo(pid_t(pid), [&fines](pid_t dentro) {
          if (const int f = int(syscall(SYS_pidfd_open, dentro, 0)); f >= 0) fines.push_back({f});
          kill(dentro, SIGKILL);
        });
      kill(pid_t(pid), SIGKILL);
    }
    g_free(programa);
  }
  closedir(d);
}

// Waits for the processes of `fines` to end, `ms` at most.
void esperar_fines(std::vector<fin_esperado>& fines, int ms) {
  const gint64 limite = g_get_monotonic_time() + gint64(ms) * 1000;
  for (const fin_esperado& f : fines) {
    pollfd p{f.pidfd, POLLIN, 0};
    for (gint64 queda; (queda = limite - g_get_monotonic_time()) > 0;)
      if (poll(&p, 1, int(queda / 1000) + 1) >= 0 || errno != EINTR) break;
    close(f.pidfd);
  }
  fines.clear();
}
}  // namespace

// The web process and the D-Bus proxies each run under a bubblewrap of this
// process's own. Left to end as WebKit lets go of them, one still starting
// when the program closes says so on the program's standard error (a proxy
// socket WebKit has already removed, a connection gone mid-start); killed
// first, a whole sandbox goes and says nothing. The web process is killed
// before its bubblewrap: left to bubblewrap's --die-with-parent, it
// outlived its sandbox by a moment, saw the network process go (it
// is no sandbox's, and ends as its connection closes) with the page's load
// under way, and said so ("WebKit encountered an internal error"). The web
// processes and their sandboxes go before the D-Bus proxies': one still
// starting outlived its proxy, killed first, by a moment, and said its
// session bus was gone.
void restos_sandbox::terminar_sandbox(pid_t salvo) {
  matar_procesos_web_bajo(getpid());
  std::vector<fin_esperado> fines;
  matar_sandboxes(salvo, false, fines);
  esperar_fines(fines, 500);
  matar_sandboxes(salvo, true, fines);
}

restos_sandbox::~restos_sandbox() {
  quitar_carpetas_de(getpid());
  const std::string marcas = carpeta_de_marcas();
  unlink((marcas + "/" + std::to_string(getpid())).c_str());
  rmdir(marcas.c_str());
}

}  // namespace bolmira::web
