// The advertising pane's one owner for the whole run: the environment step,
// the sandbox trial, the web view and its policies (what the page may not
// do, where a click on the ad goes, no sound before a click), the desktop's
// opener and the cleanup at the end. No WebKit or GTK type leaves web/.
#pragma once

#include <memory>
#include <string_view>

#include "window/panel.h"

namespace bolmira::web {

struct funciones_web;

// The WebKit side linked in, for the tests that drive the pane directly.
const funciones_web* funciones_enlazadas();

class panel_anuncios : public panel {
 public:
  // Made before the toolkit starts and any thread exists (the environment
  // step); destroyed after the window, when the program ends. Given no
  // WebKit side (the program), it loads the web module on a thread of its
  // own while the window is made, and the view follows the window's first
  // paint: WebKit's libraries stay off the path to the first frame.
  explicit panel_anuncios(const funciones_web* enlazadas = nullptr);
  ~panel_anuncios() override;
  panel_anuncios(const panel_anuncios&) = delete;
  panel_anuncios& operator=(const panel_anuncios&) = delete;

  // Once the toolkit is up: starts the sandbox trial in the background, and
  // the web module's load, to run while the window's controls are made.
  void preparar();

  void* crear_widget() override;
  void navegar(std::string_view direccion) override;
  void nombrar(std::string_view nombre) override;
  void al_tabular(std::function<void(bool adelante)> salir) override;
  // Only http and https addresses are handed on; the opener runs with the
  // user's own environment, and nothing it prints or returns reaches the
  // program.
  void abrir(std::string_view direccion) override;

  struct estado;

 private:
  std::unique_ptr<estado> e_;
};

// Whether the program has been asked to end and not yet taken it: SIGTERM,
// SIGINT or SIGHUP pending (the program blocks them from its start and the
// window reads them). The module's load stops at it too.
bool fin_pedido();

}  // namespace bolmira::web
