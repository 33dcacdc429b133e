// What the web sandbox leaves behind, taken away: its processes as the
// program closes, its folders at the run's end and those of earlier runs
// that did not reach theirs, told apart by a mark each run leaves while it
// lasts.
#pragma once

#include <sys/types.h>

namespace bolmira::web {

class restos_sandbox {
 public:
  restos_sandbox() = default;
  // Removes the sandbox folders this process's web processes left, and
  // this run's mark (anotar_ejecucion).
  ~restos_sandbox();
  restos_sandbox(const restos_sandbox&) = delete;
  restos_sandbox& operator=(const restos_sandbox&) = delete;

  // Marks this run as the program's, before its first web process, and
  // removes the sandbox folders that earlier runs of the program left and
  // whose process is gone (restos_sandbox.cpp says how they are told apart).
  // On any thread.
  static void anotar_ejecucion();

  // Ends the pane's sandboxed processes at once, as the program closes and
  // before WebKit lets go of them (restos_sandbox.cpp says why); the
  // bubblewrap `salvo` (the pane's own bus, which they use until they end)
  // is left to its owner.
  static void terminar_sandbox(pid_t salvo);
};

}  // namespace bolmira::web
