// The pane's environment step, its sandbox trial and the sandbox's leftovers.
#include "web/entorno.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gio/gio.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace bolmira::web {

// ---------------------------------------------------------------------------
// Hiding EGL from this process while WebKit starts
// ---------------------------------------------------------------------------
// The pane draws in software (hardware acceleration off), yet WebKit's first
// web context sets up an EGL display in the window's own process, which
// loads and starts the GL driver: about 70 ms of the start and 50 MB (make
// bench). So:
//  - the constructor, before the toolkit starts and any thread exists,
//    points glvnd's vendor search (__EGL_VENDOR_LIBRARY_DIRS) at /dev/null,
//    unless the user set it or __EGL_VENDOR_LIBRARY_FILENAMES: glvnd then
//    finds no vendor and the display fails quietly;
//  - devolver_egl(), called as soon as the context exists and before the
//    first web process starts (with the first load), gives EGL back: the web
//    process needs it to draw. It is given back by setting glvnd's own
//    default folders, Debian's /etc/glvnd/egl_vendor.d and
//    /usr/share/glvnd/egl_vendor.d, in place: GTK's and WebKit's threads may
//    read the environment by then, and replacing a value, unlike removing a
//    variable, moves no other entry under them;
//  - the opener gets neither variable (entorno_del_usuario()).
// It rests on WebKit making this process's EGL display when the context is
// made and on hardware acceleration staying off; Panel.LaPaginaSeDibuja-
// SinEglEnLaVentana guards it (the page is drawn, no EGL driver in this
// process). MESA_SHADER_CACHE_DISABLE keeps a driver from writing its shader
// cache into the user's folders: the program stores nothing.
namespace {
constexpr const char* sin_cache_de_shaders = "MESA_SHADER_CACHE_DISABLE";
constexpr const char* carpetas_egl = "__EGL_VENDOR_LIBRARY_DIRS";
}  // namespace

entorno::entorno() {
  cache_de_shaders_propia_ =
      !g_getenv(sin_cache_de_shaders) && g_setenv(sin_cache_de_shaders, "true", FALSE);
  egl_propio_ = !g_getenv("__EGL_VENDOR_LIBRARY_FILENAMES") && !g_getenv(carpetas_egl) &&
                g_setenv(carpetas_egl, "/dev/null", FALSE);
  egl_oculto_ = egl_propio_;
}

// ---------------------------------------------------------------------------
// The session bus, kept from the web processes
// ---------------------------------------------------------------------------
// WebKit gives each web process a D-Bus proxy to the session bus on which
// the process may own an MPRIS name: any audio or video element, a muted ad
// included, then shows in the desktop's media controls as a player, and
// the keyboard's media keys go to the ad. There is no setting for it; WebKit
// makes the proxy only when DBUS_SESSION_BUS_ADDRESS is set in this process
// when it launches a web process, which it may do at any time (a page that
// moves to another site gets a new one). So once this process holds its own
// connection to the bus (GLib's, which every later user in the process
// shares), the variable is hidden for the rest of the run by changing one
// byte of its name in place: unlike unsetting and setting it again, which
// move and reallocate the environment under threads that read it, a byte
// written in place leaves every reader a whole string. Without a bus
// address nothing is hidden. The opener gets the variable back
// (entorno_del_usuario).
namespace {
constexpr char bus_de_sesion[] = "DBUS_SESSION_BUS_ADDRESS=";
}

void entorno::ocultar_bus_de_sesion() {
  if (bus_oculto_) return;
  for (char** e = environ; e && *e; ++e) {
    if (std::strncmp(*e, bus_de_sesion, sizeof bus_de_sesion - 1) != 0) continue;
    // GLib's shared connection, made now if nothing in the process made it.
    if (GDBusConnection* c = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr))
      conexion_ = c;  // held for the run: the process keeps its bus
    bus_oculto_ = *e;
    bus_oculto_[0] = 'd';  // "dBUS_SESSION_BUS_ADDRESS": found by no one
    g_debug("the session bus is kept from the pane's web processes");
    return;
  }
}

const char* entorno::bus_del_usuario() const {
  return bus_oculto_ ? bus_oculto_ + sizeof bus_de_sesion - 1
                     : g_getenv("DBUS_SESSION_BUS_ADDRESS");
}

char** entorno::entorno_del_usuario() const {
  gchar** e = g_get_environ();
  if (cache_de_shaders_propia_) e = g_environ_unsetenv(e, sin_cache_de_shaders);
  if (egl_propio_) e = g_environ_unsetenv(e, carpetas_egl);
  if (bus_oculto_) {
    const std::string oculto(bus_oculto_, sizeof bus_de_sesion - 2);
    e = g_environ_unsetenv(e, oculto.c_str());
    e = g_environ_setenv(e, "DBUS_SESSION_BUS_ADDRESS", bus_del_usuario(), TRUE);
  }
  return e;
}

// ---------------------------------------------------------------------------
// The sandbox trial
// ---------------------------------------------------------------------------
// WebKit aborts the whole program when its sandbox cannot start (no user
// namespaces, bubblewrap or the D-Bus proxy missing or refused, a /sys it
// cannot bind, a session bus that is gone). Before the first web process
// the same programs are tried with the confinement WebKit asks for: its own
// namespaces (no user namespace of its own: bubblewrap makes one where it
// needs to), the folders it binds without "-try", and the D-Bus proxy run
// inside, as WebKit runs it first.
namespace {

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
bool bus_alcanzable(const char* direccion) {
  sockaddr_un destino;
  socklen_t largo = 0;
  if (!direccion || !direccion_de_bus(direccion, destino, largo)) return true;
  const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  const bool bien = connect(s, reinterpret_cast<sockaddr*>(&destino), largo) == 0;
  close(s);
  return bien;
}

// What the trial wrote, for the debug line: its last line, at most 300 bytes.
std::string ultima_linea(int fd) {
  std::string todo;
  char trozo[512];
  for (ssize_t n; (n = read(fd, trozo, sizeof trozo)) > 0 && todo.size() < 65536;)
    todo.append(trozo, size_t(n));
  while (!todo.empty() && (todo.back() == '\n' || todo.back() == '\r')) todo.pop_back();
  const size_t corte = todo.rfind('\n');
  if (corte != std::string::npos) todo.erase(0, corte + 1);
  return todo.substr(0, 300);
}
}  // namespace

void entorno::probar_sandbox() {
  const std::lock_guard<std::mutex> cerrojo(veredicto_m_);
  if (!veredicto_) iniciar_prueba();
}

void entorno::iniciar_prueba() {
  if (prueba_ != 0) return;
  // clang-format off
  const char* argv[] = {
      "/usr/bin/bwrap", "--unshare-uts", "--unshare-pid", "--unshare-ipc", "--unshare-net",
      "--die-with-parent", "--ro-bind", "/etc", "/etc", "--dev", "/dev", "--proc", "/proc",
      "--tmpfs", "/tmp",
      "--ro-bind", "/sys/block", "/sys/block", "--ro-bind", "/sys/bus", "/sys/bus",
      "--ro-bind", "/sys/class", "/sys/class", "--ro-bind", "/sys/dev", "/sys/dev",
      "--ro-bind", "/sys/devices", "/sys/devices",
      "--ro-bind-try", "/usr", "/usr", "--ro-bind-try", "/lib", "/lib",
      "--ro-bind-try", "/lib64", "/lib64",
      "--ro-bind", "/usr/bin/xdg-dbus-proxy", "/usr/bin/xdg-dbus-proxy",
      "/usr/bin/xdg-dbus-proxy", "--help", nullptr};
  // clang-format on
  int tubo[2];
  if (pipe2(tubo, O_CLOEXEC) != 0) {
    g_debug("the web sandbox cannot be tried, the pane stays empty: no pipe: %s",
            g_strerror(errno));
    prueba_ = -1;
    return;
  }
  // posix_spawn rather than fork: the window's process is large by now, and a
  // fork would copy its page tables and make it fault on every page it writes.
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
  posix_spawn_file_actions_addclosefrom_np(&acciones, 3);
  pid_t pid = 0;
  if (const int e =
          posix_spawn(&pid, argv[0], &acciones, nullptr, const_cast<char**>(argv), environ)) {
    g_debug("the web sandbox cannot start here, the pane stays empty: %s cannot be run: %s",
            argv[0], g_strerror(e));
    pid = -1;
  }
  posix_spawn_file_actions_destroy(&acciones);
  close(tubo[1]);
  if (pid <= 0) {
    close(tubo[0]);
  } else {
    salida_ = tubo[0];
  }
  prueba_ = pid;
}

bool entorno::sandbox_disponible() {
  const std::lock_guard<std::mutex> cerrojo(veredicto_m_);
  if (!veredicto_) veredicto_ = esperar_prueba();
  return *veredicto_;
}

bool entorno::esperar_prueba() {
  if (prueba_ == 0) iniciar_prueba();
  if (prueba_ <= 0) return false;
  int estado = 0;
  const pid_t r = waitpid(prueba_, &estado, 0);
  prueba_ = 0;
  const std::string dicho = ultima_linea(salida_);
  close(salida_);
  salida_ = -1;
  if (r <= 0 || !WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
    g_debug("the web sandbox cannot start here, the pane stays empty: bubblewrap %s %d: %s",
            WIFSIGNALED(estado) ? "ended by signal" : "exited with",
            WIFSIGNALED(estado) ? WTERMSIG(estado) : WEXITSTATUS(estado),
            dicho.empty() ? "(nothing said)" : dicho.c_str());
    return false;
  }
  const char* bus = bus_del_usuario();
  if (!bus_alcanzable(bus)) {
    g_debug("the session bus %s does not answer: the pane stays empty", bus);
    return false;
  }
  g_debug("the web sandbox runs here");
  return true;
}

// ---------------------------------------------------------------------------
// The sandbox's leftovers
// ---------------------------------------------------------------------------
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

void entorno::anotar_ejecucion() {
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

// The web process and the D-Bus proxies each run under a bubblewrap of this
// process's own. Left to end as WebKit lets go of them, one still starting
// when the program closes says so on the program's standard error (a proxy
// socket WebKit has already removed, a connection gone mid-start); killed
// first, a whole sandbox goes at once (bubblewrap's --die-with-parent takes
// what runs inside) and says nothing. WebKit's network process is no
// sandbox's: it ends by itself when its connection closes.
void entorno::terminar_sandbox() {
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
    if (!hijo) continue;
    char* programa = g_file_read_link((estado_proc + "/exe").c_str(), nullptr);
    if (programa && std::strcmp(programa, "/usr/bin/bwrap") == 0) kill(pid_t(pid), SIGKILL);
    g_free(programa);
  }
  closedir(d);
}

entorno::~entorno() {
  if (bus_oculto_) bus_oculto_[0] = 'D';
  if (conexion_) g_object_unref(conexion_);
  quitar_carpetas_de(getpid());
  const std::string marcas = carpeta_de_marcas();
  unlink((marcas + "/" + std::to_string(getpid())).c_str());
  rmdir(marcas.c_str());
}

}  // namespace bolmira::web
