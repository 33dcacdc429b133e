// What the web sandbox leaves on disk, taken away: its folders and its D-Bus
// proxies' sockets at the run's end, and those of earlier runs that did not
// reach theirs, told apart by a mark each run keeps while it lasts.
#pragma once

#include <vector>

#include "web/procesos.h"

namespace bolmira::web {

class restos_sandbox {
 public:
  restos_sandbox() = default;
  // Removes the sandbox folders and sockets this run's processes left (they
  // have ended by now: fin_procesos), and this run's mark.
  ~restos_sandbox();
  restos_sandbox(const restos_sandbox&) = delete;
  restos_sandbox& operator=(const restos_sandbox&) = delete;

  // Marks this run as the program's, before its first web process, and
  // removes what earlier runs of the program left and whose run is gone
  // (restos_sandbox.cpp says how they are told apart). Where no mark can be
  // kept a debug line says so. On any thread, once a run.
  static void anotar_ejecucion();

  // Writes the sockets of this run's D-Bus proxies into its mark, for a
  // later start to remove should this run not reach its end. On the main
  // thread, once the proxies run (WebKit starts them with the first view).
  static void anotar_sockets();

  // The first process (PID 1 inside) of each of this run's sandboxes that
  // runs, as bubblewrap wrote it into the sandbox's folder.
  static std::vector<procesos::proceso> sandboxes_propios();
};

}  // namespace bolmira::web
