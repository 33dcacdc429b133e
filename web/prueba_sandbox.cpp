// The web sandbox's trial: bubblewrap and the D-Bus proxy run as WebKit runs
// them.
#include "web/prueba_sandbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <glib.h>
#include <cerrno>
#include <string>

#include "web/bus_sesion.h"

extern char** environ;

namespace bolmira::web {

// WebKit aborts the whole program when its sandbox cannot start (no user
// namespaces, bubblewrap or the D-Bus proxy missing or refused, a /sys it
// cannot bind, a session bus that is gone). Before the first web process
// the same programs are tried with the confinement WebKit asks for: its own
// namespaces (no user namespace of its own: bubblewrap makes one where it
// needs to), the folders it binds without "-try", and the D-Bus proxy run
// inside, as WebKit runs it first.
namespace {

// What the trial wrote, for the debug line: its last line (bubblewrap says
// why it failed last), at most 300 bytes.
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

void prueba_sandbox::probar() {
  const std::lock_guard<std::mutex> cerrojo(veredicto_m_);
  if (!veredicto_) iniciar();
}

void prueba_sandbox::iniciar() {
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

bool prueba_sandbox::disponible() {
  const std::lock_guard<std::mutex> cerrojo(veredicto_m_);
  if (!veredicto_) veredicto_ = esperar();
  return *veredicto_;
}

bool prueba_sandbox::esperar() {
  if (prueba_ == 0) iniciar();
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
  if (!bus_.responde()) {
    g_debug("the session bus %s does not answer: the pane stays empty", bus_.direccion());
    return false;
  }
  g_debug("the web sandbox runs here");
  return true;
}

}  // namespace bolmira::web
