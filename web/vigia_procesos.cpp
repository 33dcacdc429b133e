// The pane's processes watched through a descriptor of each (vigia_procesos.h).
#include "web/vigia_procesos.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <glib-unix.h>
#include <algorithm>

#include "web/fin_procesos.h"
#include "web/procesos.h"

namespace bolmira::web {

struct vigia_procesos::vigilado {
  vigia_procesos* vigia;
  pid_t pid;
  procesos::clase clase;
  int fd;  // a pidfd: readable once the process has ended
  guint fuente;
};

void vigia_procesos::mirar() {
  for (const procesos::proceso h : procesos::hijos(getpid())) {
    const pid_t hijo = h.pid;
    const procesos::clase c = procesos::de(hijo);
    if (c != procesos::clase::red && c != procesos::clase::sandbox_web &&
        c != procesos::clase::sandbox_proxy)
      continue;
    if (std::any_of(vigilados_.begin(), vigilados_.end(),
                    [hijo](const vigilado* v) { return v->pid == hijo; }))
      continue;
    // A child of the program's, not yet reaped: its PID is its own.
    const int fd = int(syscall(SYS_pidfd_open, hijo, 0));
    if (fd < 0) continue;  // a kernel before 5.3: nothing is watched
    auto* v = new vigilado{this, hijo, c, fd, 0};
    v->fuente = g_unix_fd_add(fd, G_IO_IN, al_terminar, v);
    vigilados_.push_back(v);
  }
}

void vigia_procesos::parar() {
  for (vigilado* v : vigilados_) {
    g_source_remove(v->fuente);
    close(v->fd);
    delete v;
  }
  vigilados_.clear();
}

gboolean vigia_procesos::al_terminar(gint fd, GIOCondition, gpointer datos) {
  auto* v = static_cast<vigilado*>(datos);
  vigia_procesos* vigia = v->vigia;
  const procesos::clase c = v->clase;
  vigia->vigilados_.erase(std::find(vigia->vigilados_.begin(), vigia->vigilados_.end(), v));
  close(fd);
  delete v;
  // A sandbox that ends as asked (the page moved to another web process)
  // takes what runs in it along.
  if (c == procesos::clase::red)
    g_debug("the pane's network process ended: WebKit starts another for the next load");
  else if (fin_procesos::terminar_huerfanos() > 0)
    g_debug("the sandbox (bubblewrap) of the pane's %s ended: what ran in it is ended too",
            c == procesos::clase::sandbox_web ? "web process" : "D-Bus proxy");
  return G_SOURCE_REMOVE;
}

}  // namespace bolmira::web
