// The pane's processes watched while it has a view: the network process and
// the sandboxes (bubblewrap) of its web process and D-Bus proxy. One that
// ends while nobody asked says so in a debug line; a bubblewrap killed
// leaves its sandbox running, which is ended then (the web process with it,
// which WebKit then sees, and the pane shows empty).
#pragma once

#include <glib.h>
#include <sys/types.h>

#include <vector>

namespace bolmira::web {

class vigia_procesos {
 public:
  vigia_procesos() = default;
  ~vigia_procesos() { parar(); }
  vigia_procesos(const vigia_procesos&) = delete;
  vigia_procesos& operator=(const vigia_procesos&) = delete;

  // Looks at the program's children again and watches the pane's that it
  // does not watch yet. On the main thread.
  void mirar();
  // Watches nothing more: the view goes, and what ends from here on was asked
  // to.
  void parar();

 private:
  struct vigilado;
  std::vector<vigilado*> vigilados_;

  static gboolean al_terminar(gint fd, GIOCondition, gpointer datos);
};

}  // namespace bolmira::web
