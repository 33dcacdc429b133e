// The advertising pane's web view and the desktop opener behind the logo,
// behind a small interface: no WebKit or GTK type leaves web/.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bolmira::web {

// Before the toolkit starts (no threads yet): hides EGL from this process
// until the pane's web context exists, and keeps GL drivers from writing a
// shader cache (vista.cpp, "The environment", says why and on what it rests).
void preparar_entorno();

// The environment variables the program set for itself and still holds:
// programs of the user's that it starts (the opener) are given none of them.
std::vector<std::string> variables_propias();

// Starts trying, in the background, whether the web sandbox can run here;
// vista::crear waits for the answer. Started once the toolkit is up: run
// while GTK opened the display, the trial slowed the start by ~5 ms.
void probar_sandbox();

// The pane: a WebKit view whose page stays inside it. Its web process runs
// sandboxed with bounded memory, nothing is kept on disk, and whatever the
// page asks beyond showing itself (dialogs, choosers, printing, fullscreen,
// downloads, permissions, new windows, the clipboard) is refused quietly.
class vista {
 public:
  // Null where the sandbox cannot start here: then there is no web view.
  static std::unique_ptr<vista> crear();
  ~vista();
  vista(const vista&) = delete;
  vista& operator=(const vista&) = delete;

  // The GtkWidget to host in the window: a box holding the view. The box
  // stands for the view with the window toolkit: the focus given to it goes
  // to the view, the view's focus changes are reported as the box's.
  void* widget() const { return caja_; }

  void navegar(const std::string& direccion);

  // The name a screen reader gives the pane and, once the pane takes the
  // focus, the page shown in it.
  void nombrar(const std::string& nombre);

  // Tab and Shift+Tab in the view call `salir` (true for forward) instead of
  // walking the page.
  void al_tabular(std::function<void(bool adelante)> salir);

 private:
  vista(void* caja, void* web) : caja_(caja), vista_(web) {}
  // The view's focus-in and focus-out handler (GtkWidget*, GdkEventFocus*).
  static int al_cambiar_foco(void* v, void* ev, void* yo);
  // Puts the focus on the page's root element, named after the pane.
  static int enfocar_pagina(void* yo);
  void* caja_;
  void* vista_;
  bool nombrada_ = false;           // the page takes the focus only once it has the pane's name
  unsigned enfoque_pendiente_ = 0;  // the idle that puts the focus on the page
  std::function<void(bool)> salir_;
};

// Hands `direccion` to the desktop's opener with the user's own environment;
// not waited for, and nothing it prints or returns reaches the program.
void abrir_en_navegador(const std::string& direccion);

}  // namespace bolmira::web
