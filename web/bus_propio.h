// The pane's own session bus: a D-Bus daemon of the program's, for its web
// processes only, where nothing answers but a stand-in for the desktop's
// Settings portal.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <glib.h>

namespace bolmira::web {

class bus_propio {
 public:
  bus_propio() = default;
  // Ends the bus and the thread that serves the portal on it.
  ~bus_propio();
  bus_propio(const bus_propio&) = delete;
  bus_propio& operator=(const bus_propio&) = delete;

  // Starts the bus (bus_propio.cpp says why and how), once for the run: on
  // the main thread, which it ends with, once the web sandbox is known to
  // run. `listo` runs once on the main thread when the bus answers, with its
  // address, or when it cannot be made, with null (a debug line says why).
  void arrancar(std::function<void(const char* direccion)> listo);

  // Whether `listo` has run.
  bool decidido() const { return decidido_; }
  // The daemon's bubblewrap, ended with its process group when this ends;
  // 0 where none started.
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;  // the daemon's bubblewrap
  std::string direccion_;
  std::thread hilo_;                  // connects, owns the portal's name and serves it
  GMainContext* contexto_ = nullptr;  // the thread's
  GMainLoop* bucle_ = nullptr;
  std::mutex m_;     // the answer, handed from the thread
  guint aviso_ = 0;  // the answer's idle on the main loop, pending
  bool bien_ = false;
  bool decidido_ = false;
  std::function<void(const char*)> listo_;

  void servir(int direcciones);
  static gboolean avisar(gpointer yo);
  static gboolean parar(gpointer bucle);
};

}  // namespace bolmira::web
