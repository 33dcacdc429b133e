// The web module's load: on a thread of its own while the window is made and
// shows, its libraries first, one at a time and paced, from the list the
// build wrote beside it, then the module, found relative to the program, and
// its interface, checked against the program's; without a list to trust, the
// module on the main thread once the window has drawn. Under the load's time
// limit (limite_carga.h). Used by the pane's owner.
#pragma once

#include <gmodule.h>

#include <atomic>
#include <functional>
#include <string>

#include "web/interfaz_web.h"

namespace bolmira::web {

class carga_modulo {
 public:
  // Starts the load and its time limit at once. On the loading thread,
  // before any library, `antes` runs: the owner's steps off the window's way,
  // and why the module is not wanted (null where it is). `al_terminar` runs
  // on the main thread once the load is over, given the module's interface,
  // or null where there is none (not wanted, the module missing, unopenable
  // or of another interface, the load not ended within its limit): a debug
  // line says which. Not called once the load is stopped. `pintada`, the
  // owner's word that the window has drawn (no more pauses, and the module
  // may be opened on the main thread), outlives the load.
  carga_modulo(std::function<const char*()> antes, const std::atomic<bool>& pintada,
               std::function<void(const bolmira_web_interfaz*)> al_terminar);
  // Stops the load after its current library and waits for its thread.
  ~carga_modulo();
  carga_modulo(const carga_modulo&) = delete;
  carga_modulo& operator=(const carga_modulo&) = delete;

  // The pacing: the window's controls are made (shorter pauses).
  void controles_hechos() { hecha_ = true; }
  // The window has just drawn (`pintada` says so from now on): a module
  // waiting for it is opened.
  void ventana_pintada();
  // The program is closing, or the load's time limit has passed: no further
  // library is opened, and al_terminar is not called.
  void parar() { cancelada_ = true; }
  // Stops the load and waits a short while for it (limite_carga): false if
  // it has not ended, and is given up; its thread may then still use this
  // object, which must be left as it is.
  bool esperar_al_cerrar();

 private:
  enum class piezas { abiertas, no_fiables, paradas };

  static gpointer cargar(gpointer yo);
  static gboolean terminada(gpointer yo);
  static gboolean abrir_en_el_hilo_principal(gpointer yo);
  piezas abrir_piezas() const;
  // Stopped, or the program asked to end (its signal still pending).
  bool parada() const;
  void abandonar();
  void tomar_interfaz(gpointer entrada);
  void acabar();

  std::function<const char*()> antes_;
  std::function<void(const bolmira_web_interfaz*)> al_terminar_;
  GThread* hilo_ = nullptr;
  guint aviso_ = 0;  // the idle that tells the main thread the load is over, or opens the module
  const std::atomic<bool>& pintada_;
  std::atomic<bool> cancelada_{false};
  std::atomic<bool> hecha_{false};
  // Written by the thread, read on the main thread once it has ended.
  std::string ruta_;
  void* modulo_ = nullptr;  // dlopen's, or GModule's on the main thread
  const bolmira_web_interfaz* interfaz_ = nullptr;
  std::string error_;
  const char* no_querido_ = nullptr;  // why the module is not wanted
  bool en_hilo_principal_ = false;    // no list to trust: the module is the main thread's to open
  bool esperando_pintura_ = false;    // on the main thread: it opens once the window has drawn
};

}  // namespace bolmira::web
