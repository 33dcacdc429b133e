// The pane's processes read from /proc (procesos.h).
#include "web/procesos.h"

#include <dirent.h>
#include <unistd.h>

#include <glib.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bolmira::web::procesos {

namespace {

// Gives "" both for an empty file and for one that can't be read, such as when the process has
// ended, so callers need no separate error path.
std::string de_proc(pid_t pid, const char* que) {
  gchar* texto = nullptr;
  gsize largo = 0;
  const std::string ruta = "/proc/" + std::to_string(pid) + "/" + que;
  if (!g_file_get_contents(ruta.c_str(), &texto, &largo, nullptr)) return {};
  // Built with the length because cmdline separates its arguments with NULs, which de() later
  // splits on; a plain C string would stop at the first.
  std::string r(texto, largo);
  g_free(texto);
  return r;
}

std::string ejecutable(pid_t pid) {
  char* e = g_file_read_link(("/proc/" + std::to_string(pid) + "/exe").c_str(), nullptr);
  std::string r = e ? e : "";
  g_free(e);
  return r;
}

bool termina_en(const std::string& texto, const char* fin) {
  const size_t n = std::strlen(fin);
  return texto.size() >= n && texto.compare(texto.size() - n, n, fin) == 0;
}

}  // namespace

// The kernel lists children under the thread that made them, so each thread's list is read and
// joined. A thread that ends midway reads as "" and adds nothing.
std::vector<proceso> hijos(pid_t pid) {
  std::vector<proceso> todos;
  const std::string tareas = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(tareas.c_str());
  if (!d) return todos;
  while (const dirent* t = readdir(d)) {
    if (t->d_name[0] == '.') continue;
    const std::string lista =
        de_proc(pid, ("task/" + std::string(t->d_name) + "/children").c_str());
    const char* p = lista.c_str();
    // strtol skips the spaces between PIDs and leaves fin at p when no number remains: "12 34 "
    // yields 12, then 34, then stops.
    for (char* fin = nullptr;; p = fin) {
      const long h = std::strtol(p, &fin, 10);
      if (fin == p) break;
      if (h > 0) todos.push_back({pid_t(h)});
    }
  }
  closedir(d);
  return todos;
}

std::string nombre(pid_t pid) {
  std::string n = de_proc(pid, "comm");
  while (!n.empty() && n.back() == '\n') n.pop_back();
  return n;
}

namespace {

// /proc/<pid>/stat's state and parent, which follow the command's closing
// ')' (the name may hold spaces and parentheses); false once gone.
bool estado_y_padre(pid_t pid, char* estado, long* padre) {
  const std::string linea = de_proc(pid, "stat");
  // The last ')' is sought because the name may hold one: in "7 (a) b) S 1" the state is S and the
  // parent 1.
  const size_t cierre = linea.rfind(')');
  return cierre != std::string::npos &&
         std::sscanf(linea.c_str() + cierre + 1, " %c %ld", estado, padre) == 2;
}

}  // namespace

// A zombie keeps its /proc entry until reaped, so a readable stat alone doesn't prove life.
bool vivo(pid_t pid) {
  char estado = 0;
  long padre = 0;
  return estado_y_padre(pid, &estado, &padre) && estado != 'Z' && estado != 'X';
}

pid_t padre(pid_t pid) {
  char estado = 0;
  long p = 0;
  return estado_y_padre(pid, &estado, &p) ? pid_t(p) : 0;
}

clase de(pid_t pid) {
  const std::string n = nombre(pid);
  // The kernel's 15-byte cut of WebKitNetworkProcess; the full name would never match.
  if (n == "WebKitNetworkPr") return clase::red;
  if (n == "bwrap") {
    // What WebKit runs in it follows "--"; the trial's has none.
    const std::string orden = de_proc(pid, "cmdline");
    std::vector<std::string> argumentos;
    for (size_t i = 0; i < orden.size();) {
      const size_t fin = orden.find('\0', i);
      argumentos.push_back(orden.substr(i, fin - i));  // to the end when no NUL follows
      if (fin == std::string::npos) break;
      i = fin + 1;
    }
    // The bound keeps argumentos[i + 1] valid when "--" comes last.
    for (size_t i = 0; i + 1 < argumentos.size(); ++i) {
      if (argumentos[i] != "--") continue;
      if (termina_en(argumentos[i + 1], "/WebKitWebProcess")) return clase::sandbox_web;
      if (termina_en(argumentos[i + 1], "/xdg-dbus-proxy")) return clase::sandbox_proxy;
      if (termina_en(argumentos[i + 1], "/dbus-daemon")) return clase::bus_propio;
    }
    return clase::sandbox_prueba;
  }
  // A child that has not yet run what it was made for runs the program still.
  const std::string propio = ejecutable(getpid());
  // Two unreadable links would both be "" and compare equal, hence the check for empty.
  if (!propio.empty() && ejecutable(pid) == propio) return clase::sin_ejecutar;
  return clase::otro;
}

// Recurses before adding the child itself, so if A and its child B both match, B precedes A. `pid`
// itself is not tested.
std::vector<proceso> llamados_bajo(pid_t pid, const char* llamado) {
  std::vector<proceso> hallados;
  for (const proceso h : hijos(pid)) {
    for (const proceso d : llamados_bajo(h.pid, llamado)) hallados.push_back(d);
    if (nombre(h.pid) == llamado) hallados.push_back(h);
  }
  return hallados;
}

}  // namespace bolmira::web::procesos
