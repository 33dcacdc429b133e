// The trial of whether WebKit's web sandbox can start here, run once for the
// whole run before the first web process: where it cannot, WebKit would
// abort the program, so the pane stays empty instead.
#pragma once

#include <sys/types.h>

#include <mutex>
#include <optional>

namespace bolmira::web {

class bus_de_sesion;

class prueba_sandbox {
 public:
  // The sandbox's D-Bus proxy needs the session bus `bus` to answer.
  explicit prueba_sandbox(const bus_de_sesion& bus) : bus_(bus) {}
  prueba_sandbox(const prueba_sandbox&) = delete;
  prueba_sandbox& operator=(const prueba_sandbox&) = delete;

  // Starts the trial in the background, once the toolkit is up: off the way
  // of GTK's opening of the display.
  void probar();
  // Waits for the trial (starting it if need be): true if the sandbox runs.
  // Where it does not, says why in a debug line. The trial runs once for the
  // whole run, whatever the windows made; on any thread (the module's load
  // asks first, and the window's box waits for the same answer).
  bool disponible();

 private:
  const bus_de_sesion& bus_;
  pid_t prueba_ = 0;        // the trial running, 0 before it, -1 if it could not start
  int salida_ = -1;         // the read end of what the trial writes
  std::mutex veredicto_m_;  // the trial's answer is taken on one thread
  std::optional<bool> veredicto_;

  void iniciar();
  bool esperar();
};

}  // namespace bolmira::web
